#include "u_FormDummy.h"

#include "common/unitDefine.h"
#include "platform/vcl/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TFormDummy* FormDummy = nullptr;
const QString VersionText = QStringLiteral("v1.09");

// Frameless: no sliver of a title bar shows at the screen's edge.
TFormDummy::TFormDummy(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("OrvixView Smart"));  // replaced when shown
  setWindowOpacity(1.0 / 255.0);
  FormCreate();
}

void TFormDummy::FormCreate() {
  // X11 has no zero-sized windows; one pixel below the screen is as invisible.
  resize(1, 1);
}

void TFormDummy::FormShow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  move(0, screen ? screen->geometry().height() : 0);
  const QString title = ApplicationTitle();
  if (auto* app = dynamic_cast<platform::TApplication*>(qApp)) app->Title = title;
  QGuiApplication::setApplicationDisplayName(QString());
  setWindowTitle(title + u' ' + VersionText);
  if (OnShowMainForm) OnShowMainForm();
}

void TFormDummy::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFormDummy::closeEvent(QCloseEvent* event) {
  // Closing the main form ends the message loop.
  event->accept();
  platform::TApplication::Terminate();
}
