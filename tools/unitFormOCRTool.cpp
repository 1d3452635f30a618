/*
 * Edits the OCR pre-processing options held in OCRConfig->Value beside a camera snapshot and a
 * preview of the processed result. Construction builds three columns (picture, options, picture)
 * and fills the controls from the configuration. The first show measures skew on the snapshot and
 * writes it into the label through FormatSkewText. Apply previews and stores, OK stores and
 * accepts, and Close or the window's X rejects without storing. Each store writes the
 * configuration file straight away.
 */
#include "tools/unitFormOCRTool.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WindowHints.h"
#include "platform/scene/vxMakeChild.h"
#include "ocr/unitOCRAssist.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

const QString kMsgSaveFailed = QStringLiteral("설정을 저장하지 못했습니다.\n%1");
const QString kMsgNoLibrary = QStringLiteral("문자 인식 전처리 라이브러리가 없어 전처리를 할 수 없습니다.");
const QString kMsgNoPicture = QStringLiteral("카메라 화면이 없어 기울기를 잴 수 없습니다.");

// The heading is docked at the top of its column, and hit testing is off so that clicks pass
// through it.
TvxText* MakeHeading(TvxVisualObject* AParent) {
  auto* t = new TvxText(AParent);
  t->SetHeight(26);
  t->SetAlign(vaTop);
  t->SetFill(TvxBrush::Solid(vxColorFromStr("#FFF8F4C5")));
  TvxFont font;
  font.Bold = true;
  font.Size = 13;
  t->SetFont(font);
  t->SetHitTest(false);
  AParent->AddObject(t);
  return t;
}

// The viewer fills whatever the heading leaves of its column, inset by 4 pixels, with scroll bars
// hidden.
TvxImageViewer* MakeViewer(TvxVisualObject* AParent) {
  auto* v = new TvxImageViewer(AParent);
  v->SetAlign(vaClient);
  v->SetPadding(vxBounds(4, 4, 4, 4));
  v->SetMouseTracking(true);
  v->SetShowScrollBars(false);
  v->SetBitmapScale(1);
  AParent->AddObject(v);
  return v;
}

// Without loaded language texts, this returns a static default-constructed record, so every caller
// always gets a valid reference.
const Tu_OCRConfig& Texts() {
  static const Tu_OCRConfig none;
  return LanguageTexts ? LanguageTexts->u_OCRConfig() : none;
}

}  // namespace

// For example, "Skew %5.1f%%" with 2.345 gives "Skew   2.3%". "%d %.2f" with 1.5 gives "%d 1.50",
// because %d does not match the pattern and is copied as written. A "%%" is turned into "%" even
// after the placeholder has been used.
QString FormatSkewText(const QString& APattern, double AAngle) {
  // Flags, a width and a precision of sensible size, then a floating-point conversion.
  static const QRegularExpression placeholder(QStringLiteral("%([-+ 0#]{0,4})(\\d{0,2})(?:\\.(\\d{1,2}))?([fFeEgG])"));
  QString out;
  bool done = false;
  for (qsizetype i = 0; i < APattern.size();) {
    if (APattern[i] == u'%' && i + 1 < APattern.size() && APattern[i + 1] == u'%') {
      out += u'%';
      i += 2;
      continue;
    }
    // The regex is tried only at a '%' and only until one placeholder has matched. Anchoring makes
    // the match start exactly at i.
    const QRegularExpressionMatch m =
        done || APattern[i] != u'%'
            ? QRegularExpressionMatch()
            : placeholder.match(APattern, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch()) {
      out += APattern[i++];
      continue;
    }
    // The rebuilt conversion holds exactly one floating-point specifier, so asprintf reads exactly
    // the one double it is given.
    const QByteArray conversion = "%" + m.captured(1).toLatin1() + m.captured(2).toLatin1() +
                                  (m.captured(3).isEmpty() ? QByteArray() : "." + m.captured(3).toLatin1()) +
                                  m.captured(4).toLatin1();
    out += QString::asprintf(conversion.constData(), AAngle);
    done = true;
    // Scanning resumes just past the placeholder, and `done` keeps any later ones as plain text.
    i = m.capturedEnd();
  }
  return out;
}

TFormOCRTool::TFormOCRTool(QWidget* AOwner) : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setMinimumSize(MinWidth, MinHeight);
  CreateControls();
  FormCreate();
}

void TFormOCRTool::CreateControls() {
  vxScene = new TvxScene(this);
  vxScene->SetTransparency(true);
  Root = new TvxBackground;
  Root->SetAlign(vaClient);
  vxScene->SetRoot(Root);
  OCRConfigWindow = new TvxHudWindow(Root);
  OCRConfigWindow->SetAlign(vaClient);
  OCRConfigWindow->SetMargins(vxBounds(14, 34, 14, 14));
  OCRConfigWindow->SetTextAlign(vtaLeading);
  OCRConfigWindow->OnCloseClick = [this](QObject*) { reject(); };
  Root->AddObject(OCRConfigWindow);

  layoutClient = new TvxLayout(OCRConfigWindow);
  layoutClient->SetAlign(vaClient);
  OCRConfigWindow->AddObject(layoutClient);
  // These starting columns are 300, 243 and 300 wide, so 543 is 300 plus ControlWidth. FormResize
  // recomputes them from the client width.
  layoutLeft = vxMakeChild<TvxLayout>(layoutClient, 0, 0, 300, 400);
  layoutControl = vxMakeChild<TvxLayout>(layoutClient, 300, 0, ControlWidth, 400);
  layoutRight = vxMakeChild<TvxLayout>(layoutClient, 543, 0, 300, 400);
  txtOriginal = MakeHeading(layoutLeft);
  imgOriginal = MakeViewer(layoutLeft);
  txtResult = MakeHeading(layoutRight);
  imgResult = MakeViewer(layoutRight);

  TvxLayout* c = layoutControl;
  chkUseAssist = vxMakeChild<TvxCheckBox>(c, 6, 8, 231, 19);
  grpDeskew = vxMakeChild<TvxHudGroupBox>(c, 0, 38, ControlWidth, 118);
  lblSkewAngle = vxMakeChild<TvxHudLabel>(grpDeskew, 10, 20, 223, 30);
  lblSkewAngle->SetWordWrap(true);
  chkDeskew = vxMakeChild<TvxCheckBox>(grpDeskew, 10, 54, 223, 19);
  lblRotate = vxMakeChild<TvxHudLabel>(grpDeskew, 10, 86, 90, 15);
  cmbRotation = vxMakeChild<TvxHudComboBox>(grpDeskew, 110, 82, 123, 22);
  // Items are listed in this order so that ItemIndex times 90 gives the rotation in degrees.
  for (const char* s : {"0", "90", "180", "270"}) {
    auto* item = new TvxListBoxItem(cmbRotation);
    item->SetTextAlign(vtaCenter);
    item->SetText(QString::fromLatin1(s));
    cmbRotation->AddObject(item);
  }
  cmbRotation->SetItemIndex(0);
  grpEtc = vxMakeChild<TvxHudGroupBox>(c, 0, 164, ControlWidth, 72);
  chkGreyScale = vxMakeChild<TvxCheckBox>(grpEtc, 10, 20, 223, 19);
  chkRemoveLines = vxMakeChild<TvxCheckBox>(grpEtc, 10, 44, 223, 19);
  grpDespeckle = vxMakeChild<TvxHudGroupBox>(c, 0, 244, ControlWidth, 84);
  lblDilate = vxMakeChild<TvxHudLabel>(grpDespeckle, 10, 24, 120, 15);
  spnDilate = vxMakeChild<TvxHudSpinBox>(grpDespeckle, 140, 20, 93, 22);
  spnDilate->SetMin(1);
  spnDilate->SetMax(10);
  spnDilate->SetValue(1);
  lblMinPixel = vxMakeChild<TvxHudLabel>(grpDespeckle, 10, 54, 120, 15);
  spnMinPixel = vxMakeChild<TvxHudSpinBox>(grpDespeckle, 140, 50, 93, 22);
  spnMinPixel->SetMin(0);
  spnMinPixel->SetMax(100);
  spnMinPixel->SetValue(0);
  txtPS = vxMakeChild<TvxText>(c, 2, 334, ControlWidth - 4, 40);
  txtPS->SetFill(TvxBrush::Solid(vxColorFromStr("#FFFEFF4D")));
  txtPS->SetHorzTextAlign(vtaLeading);
  txtPS->SetHitTest(false);
  pnlButtons = vxMakeChild<TvxHudPanel>(c, 0, 378, ControlWidth, 36);
  btnApply = vxMakeChild<TvxHudButton>(pnlButtons, 6, 7, 75, 22);
  btnOk = vxMakeChild<TvxHudButton>(pnlButtons, 84, 7, 75, 22);
  btnClose = vxMakeChild<TvxHudButton>(pnlButtons, 162, 7, 75, 22);
}

// The left edge is always x 0, and the size never drops below the minimum. For example, a work
// area of 800x600 with its top at 30 gives a geometry of (0,30,900,600).
void TFormOCRTool::FitWorkArea(const QRect& AWork) {
  setGeometry(0, AWork.top(), std::max(AWork.width(), MinWidth), std::max(AWork.height(), MinHeight));
}

void TFormOCRTool::FormCreate() {
  // Without a primary screen, the window keeps its minimum size.
  if (QScreen* screen = QGuiApplication::primaryScreen()) FitWorkArea(screen->availableGeometry());
  // A projector plugged in while it is open: its buttons and the result stay on the screen.
  platform::FollowWorkArea(this, [this](const QRect& AWork) { FitWorkArea(AWork); });
  vxScene->setGeometry(rect());
  // Setting this makes the first showEvent run FormShow.
  FFirstTime = true;
  // Values from ocrconfig.ini may lie outside what the controls offer.
  const TOCRConfigRecord& o = OCRConfig->Value;
  chkUseAssist->SetIsChecked(o.UseOption);
  chkDeskew->SetIsChecked(o.Deskew);
  chkGreyScale->SetIsChecked(o.Greyscale);
  chkRemoveLines->SetIsChecked(o.RemoveLines);
  // The stored rotation is clamped to an index, so 5 selects 3 and -1 selects 0. Dilate and
  // MinPixel are handed to the spin boxes as stored.
  cmbRotation->SetItemIndex(std::clamp(o.Rotation, 0, 3));
  spnDilate->SetValue(o.Dilate);
  spnMinPixel->SetValue(o.MinPixel);

  const Tu_OCRConfig& t = Texts();
  OCRConfigWindow->SetText(t.txtWindow);
  setWindowTitle(t.txtWindow);
  txtOriginal->SetText(t.txtOriginal);
  txtResult->SetText(t.txtResult);
  chkUseAssist->SetText(t.txtUseOption);
  grpDeskew->SetText(t.txtGroupDeskew);
  chkDeskew->SetText(t.txtCheckDeskew);
  lblRotate->SetText(t.txtLabelRotate);
  grpDespeckle->SetText(t.txtGroupDespeckle);
  lblDilate->SetText(t.txtLabelDialte);
  lblMinPixel->SetText(t.txtLabelMinPixel);
  grpEtc->SetText(t.txtGroupEtc);
  chkGreyScale->SetText(t.txtCheckGreyscale);
  chkRemoveLines->SetText(t.txtCheckRemoveLines);
  btnApply->SetText(t.txtButtonApply);
  btnOk->SetText(t.txtButtonOk);
  btnClose->SetText(t.txtButtonClose);
  txtPS->SetText(t.txtPS);

  // The tags 1, 2 and 3 choose the action in ButtonClick.
  const std::pair<TvxHudButton*, int> buttons[] = {{btnApply, 1}, {btnOk, 2}, {btnClose, 3}};
  for (const auto& [button, tag] : buttons) {
    button->SetTag(tag);
    button->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
  }
}

void TFormOCRTool::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Only the first show measures skew; later shows leave the label as it was.
  if (FFirstTime) FormShow();
}

void TFormOCRTool::FormShow() {
  FFirstTime = false;
  cmbRotation->SetItemIndex(std::clamp(OCRConfig->Value.Rotation, 0, 3));
  FormResize();
  // The library is checked before the picture. A NoAngle result from the measurement shows the
  // same message as a missing library.
  if (!OCRAssist || !OCRAssist->Loaded()) {
    lblSkewAngle->SetText(kMsgNoLibrary);
    return;
  }
  if (imgOriginal->Bitmap().Empty()) {
    lblSkewAngle->SetText(kMsgNoPicture);
    return;
  }
  const double angle = OCRAssist->GetSkewAngle(imgOriginal->Bitmap());
  lblSkewAngle->SetText(angle == TOCRAssist::NoAngle ? kMsgNoLibrary
                                                      : FormatSkewText(Texts().txtLabelDeskew, angle));
}

void TFormOCRTool::resizeEvent(QResizeEvent* AEvent) {
  QDialog::resizeEvent(AEvent);
  vxScene->setGeometry(rect());
  FormResize();
}

// Both pictures share the room beside the centred options.
void TFormOCRTool::FormResize() {
  // For example, a width of 843 gives side 300 and columns 0–300, 300–543 and 543–843. A width
  // below 243 gives side 0, and the options column still takes its full 243.
  const float w = layoutClient->Width(), h = layoutClient->Height();
  const float side = std::max(0.0f, (w - ControlWidth) / 2);
  layoutLeft->SetBounds(0, 0, side, h);
  layoutControl->SetBounds(side, 0, ControlWidth, h);
  layoutRight->SetBounds(side + ControlWidth, 0, side, h);
}

void TFormOCRTool::ButtonClick(QObject* Sender) {
  auto* control = dynamic_cast<TvxObject*>(Sender);
  // A sender that is not a TvxObject has no tag and is ignored.
  if (!control) return;
  switch (control->Tag()) {
    case 1:
      // Previewing before storing makes the result on screen match the options just stored.
      Preview();
      StoreOptions();
      break;
    case 2:
      StoreOptions();
      accept();
      break;
    case 3: reject(); break;
    default: break;
  }
}

// Always from the untouched snapshot, never from the last result.
void TFormOCRTool::Preview() {
  // The copy is processed in place, so the untouched snapshot stays available for the next Apply.
  // Without OCRAssist, the result shows the copy unchanged.
  TvxBitmap copy;
  copy.Assign(imgOriginal->Bitmap());
  if (OCRAssist)
    OCRAssist->ImageProcess(copy, copy, chkDeskew->IsChecked(), chkGreyScale->IsChecked(), chkRemoveLines->IsChecked(),
                            static_cast<int32_t>(std::lrint(spnMinPixel->Value())),
                            static_cast<int32_t>(std::lrint(spnDilate->Value())),
                            std::max(0, cmbRotation->ItemIndex()) * 90);
  // The spin values are rounded to the nearest integer. A combo box with no selection (-1) counts
  // as 0 degrees.
  imgResult->SetBitmap(copy);
}

void TFormOCRTool::StoreOptions() {
  TOCRConfigRecord& o = OCRConfig->Value;
  o.UseOption = chkUseAssist->IsChecked();
  o.Deskew = chkDeskew->IsChecked();
  o.Greyscale = chkGreyScale->IsChecked();
  o.RemoveLines = chkRemoveLines->IsChecked();
  // No selection (-1) is stored as rotation 0.
  o.Rotation = std::max(0, cmbRotation->ItemIndex());
  o.Dilate = static_cast<int32_t>(std::lrint(spnDilate->Value()));
  o.MinPixel = static_cast<int32_t>(std::lrint(spnMinPixel->Value()));
  // Written at once, as the settings dialog does, so an abrupt end loses nothing.
  if (!OCRConfig->Save())
    platform::MessageBox(this, kMsgSaveFailed.arg(OCRConfig->FileName()), windowTitle(),
                         platform::mbOK | platform::mbIconError);
}

void ShowOCRTool(QWidget* AOwner, const TvxBitmap& ASnapShot) {
  // The snapshot is set before exec because the first showEvent measures skew on it. The result of
  // exec is not read, since OK and Apply have already stored into OCRConfig.
  TFormOCRTool form(AOwner);
  form.imgOriginal->SetBitmap(ASnapShot);
  form.exec();
}
