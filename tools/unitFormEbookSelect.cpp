/*
 * Shows a small frameless, modal dialog that asks which kind of book to make. The two picture
 * buttons set Result to ctPDF or ctEbook and the X button sets it to ctNothing; each one then
 * closes the dialog. The caller reads Result once the dialog has closed. Every programmatic show
 * resets Result to ctNothing, so a dialog closed any other way reports nothing.
 */
#include "tools/unitFormEbookSelect.h"

#include "common/u_Language.h"
#include "common/unitTools.h"

#include <QShowEvent>

// N is required; without it the function returns false and leaves the button unchanged. A missing
// O takes N, and a missing D takes whatever O became. For example, with only N and D present the
// button gets (n, n, d).
bool LoadBookButtonPictures(TvxBitmapStateButton* AButton, const QString& ALanguage, const QString& AWord) {
  TvxBitmap n, o, d;
  const QString stem = ALanguage + QStringLiteral("RES_PNG_");
  if (!LoadResPicture(stem + QStringLiteral("N_") + AWord, n)) return false;
  // The normal picture alone serves for buttons that have no other states.
  if (!LoadResPicture(stem + QStringLiteral("O_") + AWord, o)) o = n;
  if (!LoadResPicture(stem + QStringLiteral("D_") + AWord, d)) d = o;
  AButton->SetBitmaps(n, o, d);
  return true;
}

TFormEbookSelect::TFormEbookSelect(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint) {
  // The scene draws the whole look, so the translucent, frameless window lets the rounded corners
  // of Rectangle1 show what lies behind.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setWindowTitle(QStringLiteral("FormEbookSelect"));
  resize(250, 125);
  CreateControls();
  FormCreate();
}

void TFormEbookSelect::CreateControls() {
  vxScene = new TvxScene(this);
  vxScene->SetTransparency(true);
  Root = new TvxBackground;
  Root->SetAlign(vaClient);
  vxScene->SetRoot(Root);
  Rectangle1 = new TvxRectangle(Root);
  Rectangle1->SetAlign(vaClient);
  Rectangle1->SetXRadius(3);
  Rectangle1->SetYRadius(3);
  Rectangle1->SetFillColor(vxColorFromStr(QStringLiteral("#FF343434")));
  Rectangle1->SetStroke(TvxBrush::None());
  Root->AddObject(Rectangle1);
  lblTitle = new TvxText(Rectangle1);
  lblTitle->SetBounds(12, 10, 200, 26);
  lblTitle->SetFill(TvxBrush::Solid(0xFFFFFFFF));
  lblTitle->SetHorzTextAlign(vtaLeading);
  lblTitle->SetHitTest(false);
  Rectangle1->AddObject(lblTitle);
  // The two picture buttons share their top, size and cursor and differ only in x. At 20 and 134,
  // each 96 wide, they leave an 18-pixel gap.
  auto button = [this](float X) {
    auto* b = new TvxBitmapStateButton(Rectangle1);
    b->SetBounds(X, 45, 96, 69);
    b->SetCursor(QCursor(Qt::PointingHandCursor));
    Rectangle1->AddObject(b);
    return b;
  };
  btnCreatePDF = button(20);
  btnCreateEbook = button(134);
  btnQuit = new TvxHudCircleButton(Rectangle1);
  btnQuit->SetBounds(226, 6, 18, 18);
  btnQuit->SetText(QStringLiteral("X"));
  Rectangle1->AddObject(btnQuit);
  btnMinimize = new TvxHudCircleButton(Rectangle1);
  btnMinimize->SetBounds(204, 6, 18, 18);
  btnMinimize->SetVisible(false);
  Rectangle1->AddObject(btnMinimize);
}

void TFormEbookSelect::FormCreate() {
  const QString language = LanguageTexts ? LanguageTexts->Language() : QString();
  if (LanguageTexts) lblTitle->SetText(LanguageTexts->u_EBookUI().MsgDialogEbook);
  // The form's own pictures are the English set; a language of that exact
  // name asks for its resource pictures by name.
  const QString set = language == QStringLiteral("English") ? language : QStringLiteral("ENGLISH");
  LoadBookButtonPictures(btnCreatePDF, set, QStringLiteral("CREATEPDF"));
  LoadBookButtonPictures(btnCreateEbook, set, QStringLiteral("CREATEORVIXZOOM"));
  btnCreatePDF->OnClick = [this](QObject*) { Choose(ctPDF); };
  btnCreateEbook->OnClick = [this](QObject*) { Choose(ctEbook); };
  btnQuit->OnClick = [this](QObject*) { Choose(ctNothing); };
}

void TFormEbookSelect::Choose(_TEbookCreateType AResult) {
  Result = AResult;
  close();
}

void TFormEbookSelect::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Spontaneous show events from the window system neither reset Result nor move the dialog. For a
  // 250x125 dialog, rect().center() is (124,62), so a parent centred at (960,540) puts the
  // top-left at (836,478).
  if (!AEvent->spontaneous()) {
    Result = ctNothing;
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  }
}

void TFormEbookSelect::resizeEvent(QResizeEvent* AEvent) {
  QDialog::resizeEvent(AEvent);
  // The scene covers the dialog after every resize.
  vxScene->setGeometry(rect());
}
