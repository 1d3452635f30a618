/*
 * Builds a frameless, translucent tool window whose vector scene draws a black rounded rectangle
 * holding the message text, with a busy indicator aligned right. OpenMsg puts in the text, centres
 * the box on the home screen's work area, shows and raises it, then runs pending events and
 * repaints at once. The indicator is switched on from showEvent and off from closeEvent, so it
 * turns only while the box is open.
 */
#include "shell/DlgWaitFor.h"
#include "platform/vcl/WindowHints.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

// Null until the shell's form creation makes the box; its teardown deletes it and sets this back
// to null.
TDlgWaitFor* DlgWaitFor = nullptr;

TDlgWaitFor::TDlgWaitFor(QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName("DlgWaitFor");
  setWindowTitle("Waiting for a finish");
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(632, 85);

  vgScene1 = new TvxScene(this);
  vgScene1->setObjectName("vgScene1");
  vgScene1->SetTransparency(true);
  // Must match the resize above: the scene alone paints the translucent window.
  vgScene1->setGeometry(0, 0, 632, 85);

  Root1 = new TvxBackground(this);
  Root1->SetName("Root1");
  Root1->SetAlign(vaClient);
  vgScene1->SetRoot(Root1);

  Rectangle1 = new TvxRectangle(this);
  Rectangle1->SetName("Rectangle1");
  Rectangle1->SetXRadius(5);
  Rectangle1->SetYRadius(5);
  Rectangle1->SetFillColor(0xFF000000);
  Rectangle1->SetStrokeColor(0xFFFFFFFF);
  Rectangle1->SetStrokeThickness(3);
  Rectangle1->SetAlign(vaClient);
  Root1->AddObject(Rectangle1);

  txtMsg = new TvxText(this);
  txtMsg->SetName("txtMsg");
  txtMsg->SetFillColor(0xFFFFFFFF);
  TvxFont font;
  font.Size = 12;
  txtMsg->SetFont(font);
  txtMsg->SetText("Text");
  txtMsg->SetPadding(vxBounds(10, 20, 0, 20));
  txtMsg->SetAlign(vaClient);
  Rectangle1->AddObject(txtMsg);

  aniIndicator = new TvxAniIndicator(this);
  aniIndicator->SetName("aniIndicator");
  aniIndicator->SetSize(66, 65);
  aniIndicator->SetPadding(vxBounds(0, 10, 10, 10));
  aniIndicator->SetAlign(vaRight);
  Rectangle1->AddObject(aniIndicator);

  platform::CentreOnWorkArea(this);
}

void TDlgWaitFor::OpenMsg(const QString& AMsg) {
  txtMsg->SetText(AMsg);
  platform::CentreOnWorkArea(this);  // the screen as it is now
  show();
  // After show: RaiseWindow leaves a hidden window alone.
  platform::RaiseWindow(this);
  // Lets the window be mapped and exposed before the synchronous repaint below.
  QCoreApplication::processEvents();
  repaint();  // painted now, before the caller blocks the loop
}

void TDlgWaitFor::FormShow(QObject*) {
  if (!aniIndicator->Enabled()) aniIndicator->SetEnabled(true);
}

void TDlgWaitFor::FormClose(QObject*) {
  if (aniIndicator->Enabled()) aniIndicator->SetEnabled(false);
}

void TDlgWaitFor::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  FormShow(this);
}

void TDlgWaitFor::closeEvent(QCloseEvent* AEvent) {
  FormClose(this);
  QWidget::closeEvent(AEvent);
}
