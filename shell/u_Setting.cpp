/*
 * Builds the modal settings dialog on a scene of vx controls, fills it from Config->DefaultConfig
 * each time it is shown, and writes edits back on Confirm or Apply. Construction runs
 * CreateControls, then FormCreate wires every button to ButtonClick by tag, fills the combos and
 * sets the texts. Each non-spontaneous show loads the settings and only afterwards attaches the
 * format combo's handler, so loading never reopens the camera; done() detaches it again and, on
 * reject, pops the search-site addresses pushed at load. Camera lists come from the TDSVideo given
 * through SetDSVideo, whose list-change callbacks refill the combos. Every store ends in
 * SaveConfigFiles, which writes the config, video property and search-site files.
 */
#include "shell/u_Setting.h"

#include "common/selectdir.h"
#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/unitTools.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dshow/PropertyPage.h"
#include "platform/scene/vxMakeChild.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WindowHints.h"
#include "tools/unitFormOCRTool.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

// Opened by the remote-support button (tag 11) through ShellOpen.
const char* const RemoteSupportUrl = "http://remote.quorin.example/support";

namespace {

// Design size of the dialog in pixels; ShowModal scales it down when the screen's work area is
// smaller.
constexpr int kWidth = 453;
constexpr int kHeight = 593;
// Part of the dialog title and the caption handed to the folder picker.
const QString kCaption = QStringLiteral("Lumidesk");
// Texts of the checks this dialog makes beyond the language file.
const QString kMsgNoCamera = QStringLiteral("실행 중인 카메라가 없습니다. 카메라를 먼저 선택해 주세요.");
// %1 receives the offending paths, one per line, from TellMissingPaths.
const QString kMsgPathMissing = QStringLiteral("다음 경로가 없습니다. 확인해 주세요.\n%1");
const QString kMsgPathLineBreak =
    QStringLiteral("이름에 줄바꿈이 들어 있는 경로는 설정 파일에 저장할 수 없습니다. 다른 폴더를 골라 주세요.\n%1");

// A line break cannot be kept in the settings file.
bool HasLineBreak(const QString& APath) { return APath.contains(u'\n') || APath.contains(u'\r'); }

// Creates a left-aligned, non-wrapping white label with hit testing off, so clicks pass to what
// lies beneath, and adds it to AParent.
TvxText* MakeText(TvxVisualObject* AParent, float X, float Y, float W, float H) {
  auto* t = new TvxText(AParent);
  t->SetBounds(X, Y, W, H);
  t->SetFill(TvxBrush::Solid(0xFFFFFFFF));
  t->SetHorzTextAlign(vtaLeading);
  t->SetWordWrap(false);
  t->SetHitTest(false);
  AParent->AddObject(t);
  return t;
}

TvxLayout* MakeLayout(TvxVisualObject* AParent, float X, float Y, float W, float H) {
  return vxMakeChild<TvxLayout>(AParent, X, Y, W, H);
}

// Builds a three-state picture button from the resources ARes with the suffixes _N, _O and _D;
// without WorkTool it returns before SetBitmaps, so no bitmaps are assigned.
TvxBitmapStateButton* MakePicture(TvxVisualObject* AParent, float X, float Y, float W, float H, const QString& ARes) {
  auto* b = vxMakeChild<TvxBitmapStateButton>(AParent, X, Y, W, H);
  TvxBitmap n, o, d;
  try {
    if (!WorkTool) return b;
    WorkTool->LoadRes(ARes + "_N", n);
    WorkTool->LoadRes(ARes + "_O", o);
    WorkTool->LoadRes(ARes + "_D", d);
  } catch (const std::exception&) {
    // A missing picture leaves the button blank but usable.
  }
  // Also reached after a caught load failure, so any states loaded before the failure are kept.
  b->SetBitmaps(n, o, d);
  return b;
}

// Replaces the combo's items with ATexts, tagging item i with AFirstTag + i; with AFirstTag 2 the
// first three items get tags 2, 3 and 4, so the tag, not the index, carries the stored value.
void FillTagged(TvxHudComboBox* ABox, const QStringList& ATexts, int AFirstTag) {
  ClearHudComboBox(ABox);
  for (int i = 0; i < ATexts.size(); ++i) {
    auto* item = new TvxListBoxItem(ABox);
    item->SetTextAlign(vtaCenter);
    item->SetText(ATexts[i]);
    item->SetTag(AFirstTag + i);
    ABox->AddObject(item);
  }
}

// Text of the selected item, or an empty string when nothing is selected.
QString SelectedText(const TvxHudComboBox* ABox) {
  const TvxListBoxItem* item = ABox->Selected();
  return item ? item->Text() : QString();
}

// Without the language object (tests, a failed start) the texts stay empty.
const Tu_SettingUI& Texts() {
  // Default-constructed fallback returned while LanguageTexts is null.
  static const Tu_SettingUI none;
  return LanguageTexts ? LanguageTexts->u_SettingUI() : none;
}

// Empty paths are refused before QFileInfo is asked, so an empty box never counts as an existing
// folder or file.
bool FolderExists(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isDir(); }
bool FileExists(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isFile(); }

// Handlers taken off for the length of a scope and put back on every way out.
template <class T>
class THandlerPause {
public:
  // Moves the handler into FSaved and clears the original, so changes made inside the scope fire
  // nothing; the destructor moves it back even if the scope ends by an exception. The referenced
  // handler must outlive the pause.
  THandlerPause(T& AHandler) : FHandler(AHandler), FSaved(std::move(AHandler)) { AHandler = nullptr; }
  ~THandlerPause() { FHandler = std::move(FSaved); }

private:
  T& FHandler;
  T FSaved;
};

}  // namespace

// Frameless, translucent and modal. OpenOCRTool defaults to ShowOCRTool and may be replaced before
// the OCR button is used. The controls must exist before FormCreate wires and labels them.
TSettingForm::TSettingForm(QWidget* AOwner) : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  resize(kWidth, kHeight);
  OpenOCRTool = ShowOCRTool;
  CreateControls();
  FormCreate();
}

TSettingForm::~TSettingForm() {
  // The site list and the capture component outlive this dialog: they let go of it first.
  if (FDSVideo) {
    FDSVideo->SetOnVideoDeviceListChange(nullptr);
    FDSVideo->SetOnVideoFormatListChange(nullptr);
  }
}

// Builds the whole control tree at fixed design coordinates; the scene scale set in ShowModal
// later shrinks it uniformly.
void TSettingForm::CreateControls() {
  vxScene = new TvxScene(this);
  vxScene->SetTransparency(true);
  vxScene->setGeometry(0, 0, kWidth, kHeight);
  Root = new TvxBackground;
  Root->SetAlign(vaClient);
  vxScene->SetRoot(Root);

  // The hud window fills the root inside its margins; its own close button is hidden because
  // vxBtnClose, tagged like Cancel, takes its place.
  SettingWindow = new TvxHudWindow(Root);
  SettingWindow->SetAlign(vaClient);
  SettingWindow->SetMargins(vxBounds(14, 12, 14, 16));
  SettingWindow->SetTextAlign(vtaLeading);
  SettingWindow->SetShowCloseButton(false);
  Root->AddObject(SettingWindow);

  // Top strip 22 pixels high, holding only the close picture at its right edge.
  Layout4 = new TvxLayout(SettingWindow);
  Layout4->SetHeight(22);
  Layout4->SetAlign(vaTop);
  SettingWindow->AddObject(Layout4);
  vxBtnClose = MakePicture(Layout4, 0, 0, 24, 22, "SETTING_CLOSE");
  vxBtnClose->SetAlign(vaRight);

  // The single tab holds Layout1, which carries every setting control created below.
  HudTabControl1 = vxMakeChild<TvxHudTabControl>(SettingWindow, 14, 34, 425, 515);
  tabStandard = new TvxTabItem(HudTabControl1);
  HudTabControl1->AddObject(tabStandard);
  Layout1 = new TvxLayout(tabStandard);
  Layout1->SetAlign(vaClient);
  tabStandard->AddObject(Layout1);

  // Bottom strip with Confirm, Apply and Cancel, right-aligned inside a 300-pixel-wide layout.
  Layout2 = new TvxLayout(SettingWindow);
  Layout2->SetHeight(28);
  Layout2->SetAlign(vaBottom);
  SettingWindow->AddObject(Layout2);
  Layout3 = new TvxLayout(Layout2);
  Layout3->SetWidth(300);
  Layout3->SetAlign(vaRight);
  Layout2->AddObject(Layout3);
  vxBtnConfirm = vxMakeChild<TvxHudButton>(Layout3, 24, 3, 80, 22);
  vxBtnApply = vxMakeChild<TvxHudButton>(Layout3, 117, 3, 80, 22);
  vxBtnCancel = vxMakeChild<TvxHudButton>(Layout3, 208, 3, 80, 22);

  TvxLayout* l1 = Layout1;
  txtVideoDevice = MakeText(l1, 15, 13, 110, 15);
  btnRemakeVideoDevice = vxMakeChild<TvxHudButton>(l1, 122, 6, 80, 22);
  vxCmbDeviceList = vxMakeChild<TvxHudComboBox>(l1, 15, 30, 255, 22);
  vxBtnVideoFilter = vxMakeChild<TvxHudButton>(l1, 330, 30, 80, 22);
  txtCameraResolution = MakeText(l1, 15, 69, 130, 15);
  vxCmbFormatList = vxMakeChild<TvxHudComboBox>(l1, 145, 66, 265, 22);
  // The capture and record resolution rows stay hidden, yet their combos are still filled, loaded
  // and read when settings are applied.
  Text7 = MakeText(l1, 30, 88, 100, 15);
  Text7->SetVisible(false);
  vxCmbCaptureResolution = vxMakeChild<TvxHudComboBox>(l1, 145, 85, 265, 22);
  vxCmbCaptureResolution->SetVisible(false);
  txtRecordResolution = MakeText(l1, 30, 92, 100, 15);
  txtRecordResolution->SetVisible(false);
  vxCmbRecordResolution = vxMakeChild<TvxHudComboBox>(l1, 145, 89, 265, 22);
  vxCmbRecordResolution->SetVisible(false);
  txtBasicRotation = MakeText(l1, 15, 104, 130, 15);
  vxCmbDefaultRotation = vxMakeChild<TvxHudComboBox>(l1, 145, 101, 265, 22);

  Layout5 = MakeLayout(l1, 15, 149, 395, 40);
  txtCaptureFolder = MakeText(Layout5, 0, 0, 360, 15);
  vxEdtSavePath = vxMakeChild<TvxHudTextBox>(Layout5, 0, 16, 360, 22);
  vxBtnSavePath = MakePicture(Layout5, 375, 15, 20, 23, "SETTING_FOLDER");

  txtImageEditor = MakeText(l1, 15, 197, 360, 15);
  vxEdtImageEditor = vxMakeChild<TvxHudTextBox>(l1, 15, 213, 360, 22);
  vxBtnOpenImageEditor = MakePicture(l1, 390, 212, 20, 23, "SETTING_FOLDER");

  LayoutBoard = MakeLayout(l1, 15, 243, 395, 40);
  txtBoardFolder = MakeText(LayoutBoard, 0, 0, 360, 15);
  vxEdtBoardSavePath = vxMakeChild<TvxHudTextBox>(LayoutBoard, 0, 16, 360, 22);
  vxBtnOpenBoardSaveFolder = MakePicture(LayoutBoard, 375, 15, 20, 23, "SETTING_FOLDER");

  // The search-site and English TTS rows share the same position; FormCreate makes at most one of
  // them visible, depending on ProductVariant.
  LayoutSearchSite = MakeLayout(l1, 15, 287, 395, 40);
  txtSearchSite = MakeText(LayoutSearchSite, 0, 0, 300, 15);
  cmbSearchSite = vxMakeChild<TvxHudComboTextBox>(LayoutSearchSite, 0, 17, 300, 22);
  btnSearchDefault = vxMakeChild<TvxHudButton>(LayoutSearchSite, 314, 17, 80, 22);

  LayoutTTSEnglish = MakeLayout(l1, 15, 287, 395, 40);
  txtTTSEnglish = MakeText(LayoutTTSEnglish, 0, 0, 360, 15);
  edtTTSEnglishFolder = vxMakeChild<TvxHudTextBox>(LayoutTTSEnglish, 0, 16, 360, 22);
  vxBtnTTSEnglishFolder = MakePicture(LayoutTTSEnglish, 375, 15, 20, 23, "SETTING_FOLDER");

  LayoutImageSaveType = MakeLayout(l1, 15, 333, 170, 52);
  txtImageType = MakeText(LayoutImageSaveType, 0, 5, 160, 15);
  vxCmbSaveImage = vxMakeChild<TvxHudComboBox>(LayoutImageSaveType, 1, 28, 140, 22);

  LayoutOCR = MakeLayout(l1, 198, 333, 212, 52);
  txtOCROption = MakeText(LayoutOCR, 0, 5, 80, 15);
  rdoOCRKorean = vxMakeChild<TvxRadioButton>(LayoutOCR, 4, 28, 90, 19);
  rdoOCREnglish = vxMakeChild<TvxRadioButton>(LayoutOCR, 99, 28, 90, 19);
  // A shared group name makes the two radio buttons exclusive; Korean stays checked until
  // LoadSettings reads the config.
  for (TvxRadioButton* r : {rdoOCRKorean, rdoOCREnglish}) r->SetGroupName("grpOCR");
  rdoOCRKorean->SetIsChecked(true);
  btnOCRTool = vxMakeChild<TvxHudButton>(LayoutOCR, 81, 3, 80, 22);

  txtMenuScale = MakeText(l1, 15, 394, 360, 15);
  // Makes a rounded, outlined rectangle that serves as a button, with a client-aligned label
  // returned through AText; SetMenuSizeLook later fills one of the pair to mark the current
  // choice.
  auto makeSizeButton = [l1](float X, TvxText*& AText) {
    auto* r = vxMakeChild<TvxRectangle>(l1, X, 418, 90, 22);
    r->SetXRadius(3);
    r->SetYRadius(3);
    r->SetStrokeColor(0xFFFFFFFF);
    AText = new TvxText(r);
    AText->SetAlign(vaClient);
    AText->SetHitTest(false);
    AText->SetWordWrap(false);
    r->AddObject(AText);
    return r;
  };
  vxBtnMenuLarger = makeSizeButton(15, vxTxtLarger);
  vxBtnMenuSmaller = makeSizeButton(120, vxTxtSmaller);
  // Both hud buttons take their texts from ApplyTexts and their actions from tags 11 and 12.
  vxBtnRequestRemote = vxMakeChild<TvxHudButton>(l1, 15, 456, 170, 22);
  vxBtnHelp = vxMakeChild<TvxHudButton>(l1, 240, 456, 170, 22);
}

// ------------------------------------------------------------------ creation

void TSettingForm::FormCreate() {
  // FSettingMode stays false until FormShow has loaded the settings.
  FSettingMode = false;
  InitButtons();
  FillCombos();
  ApplyTexts();
  // Rows that do not belong to the current ProductVariant are hidden here rather than left out of
  // the tree, so every control pointer stays valid.
  LayoutOCR->SetVisible(ProductVariant == 0);
  LayoutSearchSite->SetVisible(ProductVariant == 0);
  if (SearchSite) SearchSite->SetSyncObject(cmbSearchSite);
  LayoutTTSEnglish->SetVisible(ProductVariant == 1);
}

// Every button shares ButtonClick, which dispatches on the tag; Cancel and the close picture both
// get 15, so they act the same.
void TSettingForm::InitButtons() {
  struct TButton {
    TvxVisualObject* Control;
    int Tag;
  };
  const TButton buttons[] = {
      {vxBtnOpenBoardSaveFolder, 1}, {vxBtnOpenImageEditor, 2}, {vxBtnSavePath, 3},     {btnRemakeVideoDevice, 4},
      {vxBtnVideoFilter, 5},         {btnSearchDefault, 6},     {btnOCRTool, 7},        {vxBtnTTSEnglishFolder, 8},
      {vxBtnMenuLarger, 9},          {vxBtnMenuSmaller, 10},    {vxBtnRequestRemote, 11}, {vxBtnHelp, 12},
      {vxBtnConfirm, 13},            {vxBtnApply, 14},          {vxBtnCancel, 15},      {vxBtnClose, 15},
  };
  for (const TButton& b : buttons) {
    b.Control->SetTag(b.Tag);
    b.Control->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
  }
  for (TvxVisualObject* picture : {static_cast<TvxVisualObject*>(vxBtnOpenBoardSaveFolder),
                                   static_cast<TvxVisualObject*>(vxBtnOpenImageEditor),
                                   static_cast<TvxVisualObject*>(vxBtnSavePath),
                                   static_cast<TvxVisualObject*>(vxBtnTTSEnglishFolder)})
    picture->SetCursor(Qt::PointingHandCursor);
  // The device combo reacts at once, while the format combo's handler stays off until FormShow, so
  // filling lists during setup cannot open a camera.
  vxCmbDeviceList->OnChange = [this](QObject* Sender) { DeviceComboChange(Sender); };
  vxCmbFormatList->OnChange = nullptr;
  rdoOCRKorean->SetTag(0);
  rdoOCREnglish->SetTag(1);
}

// Record resolutions are tagged from 2 and the others from 0; LoadSettings subtracts 2 and
// ApplySettings adds 2 to match the record combo's index.
void TSettingForm::FillCombos() {
  FillTagged(vxCmbCaptureResolution, QStringList(CaptureResolutionText.begin(), CaptureResolutionText.end()), 0);
  FillTagged(vxCmbRecordResolution, QStringList(RecordResolutionText.begin(), RecordResolutionText.end()), 2);
  FillTagged(vxCmbDefaultRotation, QStringList(RotateValueText.begin(), RotateValueText.end()), 0);
  FillTagged(vxCmbSaveImage, QStringList(CaptureFormatText.begin(), CaptureFormatText.end()), 0);
}

// Labels every control from the language texts; each row holds a reference into t, which lives as
// long as the language object or the static fallback.
void TSettingForm::ApplyTexts() {
  const Tu_SettingUI& t = Texts();
  const QString title = t.Title + " (" + kCaption + ") " + "v1.09";
  SettingWindow->SetText(title);
  setWindowTitle(title);
  tabStandard->SetText(t.StandardSetting);
  struct TTextRow {
    TvxText* Control;
    const QString& Text;
  };
  const TTextRow texts[] = {
      {txtVideoDevice, t.TextVideoDevice},   {txtCameraResolution, t.TextCameraResolution},
      {txtRecordResolution, t.TextRecordResolution}, {txtBasicRotation, t.TextBasicRotation},
      {txtCaptureFolder, t.TextCaptureFolder}, {txtImageEditor, t.TextImageEditor},
      {txtBoardFolder, t.TextBoardFolder},   {txtSearchSite, t.TextSearchSite},
      {txtTTSEnglish, t.TextTTSEnglish},     {txtImageType, t.TextImageType},
      {txtOCROption, t.TextOCROption},       {txtMenuScale, t.TextMenuScale},
      {vxTxtLarger, t.ButtonMenuLarger},     {vxTxtSmaller, t.ButtonMenuSmaller},
  };
  // Rows and buttons are table-driven, so a new label needs only a new row here.
  for (const TTextRow& r : texts) r.Control->SetText(r.Text);
  struct TButtonRow {
    TvxCustomButton* Control;
    const QString& Text;
  };
  const TButtonRow buttons[] = {
      {btnRemakeVideoDevice, t.ButtonRemakeVideo}, {vxBtnVideoFilter, t.ButtonVideoFilter},
      {btnSearchDefault, t.ButtonSearchDefault},   {btnOCRTool, t.ButtonOCRTool},
      {vxBtnRequestRemote, t.ButtonRequestRemote}, {vxBtnHelp, t.ButtonHelp},
      {vxBtnConfirm, t.ButtonConfirm},             {vxBtnApply, t.ButtonApply},
      {vxBtnCancel, t.ButtonCancel},
  };
  for (const TButtonRow& r : buttons) r.Control->SetText(r.Text);
  rdoOCRKorean->SetText(t.TextRDOKorean);
  rdoOCREnglish->SetText(t.TextRDOEnglish);
}

// ------------------------------------------------------------- show and close

int TSettingForm::ShowModal() {
  // Placed before it is mapped: a move while the window manager maps it can
  // leave the program believing the dialog still sits at the screen's corner,
  // and its drop-down lists then open there.
  if (QScreen* screen = platform::HomeScreen()) {
    // At a whole desktop scale a low screen cannot hold the dialog: it is
    // laid out at the largest scale that fits, so every button stays reachable.
    const QRect work = screen->availableGeometry();
    // ScaleToFit gives the factor for the design size against the work area; with k 0.9 the dialog
    // becomes 408 by 534 pixels (lrint of 407.7 and 533.7) and the scene draws at 0.9.
    const float k = platform::ScaleToFit(QSize(kWidth, kHeight), work);
    resize(int(std::lrint(kWidth * k)), int(std::lrint(kHeight * k)));
    vxScene->setGeometry(rect());
    vxScene->SetSceneScale(k);
    // Centres the scaled dialog in the work area, using its new size.
    move(work.center() - QPoint(width() / 2, height() / 2));
  }
  // exec runs the modal loop; the show inside it triggers FormShow, and the result is the code
  // later passed to done().
  return exec();
}

void TSettingForm::showEvent(QShowEvent* AEvent) {
  // A window restored from the taskbar is shown again by the system: the edits stay.
  if (!AEvent->spontaneous()) FormShow();
  QDialog::showEvent(AEvent);
}

void TSettingForm::FormShow() {
  // Cleared on each showing, so IsApplied reflects only what was applied during this session of
  // the dialog.
  IsApplied = false;
  LoadSettings();
  // Attached only after LoadSettings has set the format index, so selecting the saved format does
  // not restart the camera.
  vxCmbFormatList->OnChange = [this](QObject* Sender) { FormatComboChange(Sender); };
  FSettingMode = true;
}

void TSettingForm::done(int AResult) {
  // Every way out but Confirm (Cancel, the close picture, Escape, a close
  // request) puts the web-search addresses back.
  if (AResult == QDialog::Rejected && SearchSite) SearchSite->Pop();
  // FormClose runs before the base done(), detaching the format handler and cancelling any pending
  // OCR snapshot.
  FormClose();
  QDialog::done(AResult);
}

void TSettingForm::FormClose() {
  vxCmbFormatList->OnChange = nullptr;
  FSettingMode = false;
  // A snapshot that arrives after the dialog closed is then dropped by OCRToolShot.
  FOCRShotPending = false;
}

void TSettingForm::keyPressEvent(QKeyEvent* AEvent) {
  // Enter belongs to the focused box (committed already), not to a default button.
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(AEvent);
}

// ----------------------------------------------------------------- settings

void TSettingForm::LoadSettings() {
  // Without Config the controls keep whatever they showed before.
  if (!Config) return;
  const TDefaultConfig& c = Config->DefaultConfig;
  {
    // The device handler is paused while the saved device is selected, so showing the dialog never
    // switches the camera; the index is -1 when there is no video or the device is no longer
    // listed.
    THandlerPause<TNotifyEvent> pause(vxCmbDeviceList->OnChange);
    vxCmbDeviceList->SetItemIndex(FDSVideo ? FDSVideo->VideoDevices().indexOf(c.VideoDevice) : -1);
  }
  // The format combo has no handler yet, so this never switches the camera.
  vxCmbFormatList->SetItemIndex(FDSVideo ? FDSVideo->GetSFIndex(c.VideoFormat) : -1);
  // Selected by tag, so an unknown stored value leaves the current selection untouched.
  SetCaptureFormat(c.SaveResolution);
  // Record resolutions are tagged from 2, so the stored value minus 2 is the index; a stored 3
  // selects index 1.
  vxCmbRecordResolution->SetItemIndex(static_cast<int>(c.RecordResolution) - 2);
  vxCmbDefaultRotation->SetItemIndex(c.DefaultRotation);
  vxEdtSavePath->SetText(c.SavePath);
  vxEdtBoardSavePath->SetText(c.BoardSavePath);
  vxEdtImageEditor->SetText(c.ImageEditorPath);
  edtTTSEnglishFolder->SetText(c.TTSEnglishPath);
  SetMenuSizeLook(c.MenuSizeLarge);
  SetSaveImageFormat(c.SaveImageFormat);
  if (c.OCRLanguage != 0)
    rdoOCREnglish->SetIsChecked(true);
  else
    rdoOCRKorean->SetIsChecked(true);
  cmbSearchSite->SetItemIndex(c.SearchSiteIndex);
  // Saves the current search-site addresses so a rejected dialog can restore them with Pop.
  if (SearchSite) SearchSite->Push();
}

// A null video is ignored and any earlier one stays attached. The callbacks capture this, which is
// why the destructor clears them.
void TSettingForm::SetDSVideo(TDSVideo* AValue) {
  if (!AValue) return;
  FDSVideo = AValue;
  FDSVideo->SetOnVideoDeviceListChange([this](QObject* Sender) { DeviceListChanged(Sender); });
  FDSVideo->SetOnVideoFormatListChange([this](QObject* Sender) { FormatListChanged(Sender); });
}

// Returns the selected item's tag, not its index, or -1 when nothing is selected.
int TSettingForm::CaptureFormat() const {
  const TvxListBoxItem* item = vxCmbCaptureResolution->Selected();
  return item ? item->Tag() : -1;
}

// Selects the first item whose tag equals AValue; an unknown value leaves the selection unchanged.
void TSettingForm::SetCaptureFormat(int AValue) {
  for (int i = 0; i < vxCmbCaptureResolution->Count(); ++i)
    if (vxCmbCaptureResolution->ListBox()->ListItems(i)->Tag() == AValue) {
      vxCmbCaptureResolution->SetItemIndex(i);
      return;
    }
}

int TSettingForm::SaveImageFormat() const {
  const TvxListBoxItem* item = vxCmbSaveImage->Selected();
  return item ? item->Tag() : -1;
}

void TSettingForm::SetSaveImageFormat(int AValue) {
  for (int i = 0; i < vxCmbSaveImage->Count(); ++i)
    if (vxCmbSaveImage->ListBox()->ListItems(i)->Tag() == AValue) {
      vxCmbSaveImage->SetItemIndex(i);
      return;
    }
}

// Fills the chosen rectangle white with black text and clears the other with white text, then
// records the choice in the config at once; ButtonClick writes it to file straight after.
void TSettingForm::SetMenuSizeLook(bool ALarge) {
  TvxRectangle* on = ALarge ? vxBtnMenuLarger : vxBtnMenuSmaller;
  TvxRectangle* off = ALarge ? vxBtnMenuSmaller : vxBtnMenuLarger;
  on->SetFill(TvxBrush::Solid(vxColorFromStr("#FFFFFFFF")));
  off->SetFill(TvxBrush::None());
  (ALarge ? vxTxtLarger : vxTxtSmaller)->SetFill(TvxBrush::Solid(vxColorFromStr("#FF000000")));
  (ALarge ? vxTxtSmaller : vxTxtLarger)->SetFill(TvxBrush::Solid(vxColorFromStr("#FFFFFFFF")));
  if (Config) Config->DefaultConfig.MenuSizeLarge = ALarge;
}

// ----------------------------------------------------------- camera handlers

void TSettingForm::DeviceListChanged(QObject*) {
  // Refills the device combo whenever the capture component reports a new device list.
  if (FDSVideo) FillHudComboBox(vxCmbDeviceList, FDSVideo->VideoDevices());
}

void TSettingForm::FormatListChanged(QObject*) {
  // Cleared first, so a missing video leaves an empty format list.
  ClearHudComboBox(vxCmbFormatList);
  if (!FDSVideo) return;
  FillHudComboBox(vxCmbFormatList, FDSVideo->VideoShortFormats());
  // The widest format comes first; while shown, choosing it opens the camera.
  if (vxCmbFormatList->Count() > 0) vxCmbFormatList->SetItemIndex(0);
}

// Switches only when a device is selected and differs from the current one, so re-selecting the
// running device does nothing.
void TSettingForm::DeviceComboChange(QObject*) {
  const QString device = SelectedText(vxCmbDeviceList);
  if (FDSVideo && !device.isEmpty() && device != FDSVideo->CurrentVideoDevice())
    FDSVideo->SetCurrentVideoDevice(device);
}

void TSettingForm::FormatComboChange(QObject*) {
  if (vxCmbFormatList->ItemIndex() >= 0) OpenSelectedFormat();
}

// With no format selected, the filter, Confirm and Apply buttons are disabled until a format is
// opened again.
void TSettingForm::OpenSelectedFormat() {
  if (!vxCmbFormatList->Selected()) {
    for (TvxHudButton* b : {vxBtnVideoFilter, vxBtnConfirm, vxBtnApply}) b->SetEnabled(false);
    return;
  }
  // A format with no camera chosen (after a re-scan) names no camera to open:
  // the running camera is left alone.
  if (!FDSVideo || !vxCmbDeviceList->Selected()) return;
  {
    // Both combo handlers and the format-list callback are off while the camera stops and reopens,
    // because reopening can refill the lists and would otherwise re-enter this method. TRestore
    // puts the callback back when the block ends, unless the video object is gone, which the
    // QPointer shows.
    THandlerPause<TNotifyEvent> pauseDevice(vxCmbDeviceList->OnChange);
    THandlerPause<TNotifyEvent> pauseFormat(vxCmbFormatList->OnChange);
    TNotifyEvent listHandler = FDSVideo->OnVideoFormatListChange();
    FDSVideo->SetOnVideoFormatListChange(nullptr);
    struct TRestore {
      QPointer<TDSVideo> Video;
      TNotifyEvent Handler;
      ~TRestore() {
        if (Video) Video->SetOnVideoFormatListChange(std::move(Handler));
      }
    } restore{FDSVideo, std::move(listHandler)};
    FDSVideo->Stop();
    // The combo shows short format names; GetLFbySF maps the selected one to the long form handed,
    // with the device name, to Callback_OpenVideo.
    const QString format = FDSVideo->GetLFbySF(SelectedText(vxCmbFormatList));
    if (Callback_OpenVideo) Callback_OpenVideo(SelectedText(vxCmbDeviceList), format);
  }
  // Reached whenever a video exists and both a device and a format are selected, so buttons
  // disabled by an empty format become usable again.
  for (TvxHudButton* b : {vxBtnVideoFilter, vxBtnConfirm, vxBtnApply}) b->SetEnabled(true);
}

// ------------------------------------------------------------------ buttons

// Cancelled, the start folder stands, so the box keeps or gets it.
QString TSettingForm::SelectFolder(const QString& AStartFolder) {
  const Tu_SettingUI& t = Texts();
  QString dir;
  // SelectDirectoryEx writes the chosen folder into dir and leaves it empty when the user cancels.
  SelectDirectoryEx(AStartFolder, 0, this, kCaption, t.SelDirButtonText, t.SelDirInputTitle, t.SelDirQueryText, dir);
  return dir.isEmpty() ? AStartFolder : dir;
}

void TSettingForm::ButtonClick(QObject* Sender) {
  auto* control = dynamic_cast<TvxObject*>(Sender);
  if (!control) return;
  // The board and TTS pickers start in the documents folder when their box does not name an
  // existing folder; the capture-folder picker starts from the box's text as it is.
  auto folderOrDocuments = [](const QString& APath) {
    return FolderExists(APath) ? APath : WorkTool->GetMyDocuments();
  };
  switch (control->Tag()) {
    case 1: vxEdtBoardSavePath->SetText(SelectFolder(folderOrDocuments(vxEdtBoardSavePath->Text()))); break;
    case 2: {
      platform::TOpenDialog dialog(this);
      // The editor box changes only when the open dialog is confirmed.
      if (dialog.Execute()) vxEdtImageEditor->SetText(dialog.FileName);
      break;
    }
    case 3: vxEdtSavePath->SetText(SelectFolder(vxEdtSavePath->Text())); break;
    case 4:
      if (FDSVideo) {
        // The camera is stopped before the re-scan; the new list reaches the combo through
        // DeviceListChanged.
        FDSVideo->Stop();
        FDSVideo->MakeVideoDeviceList();
      }
      break;
    case 5:
      // The property page needs a running camera; without one the user is told so.
      if (!FDSVideo || !FDSVideo->VideoSourceFilter()) {
        platform::MessageBox(this, kMsgNoCamera, ApplicationTitle(), platform::mbOK | platform::mbIconWarning);
        break;
      }
      try {
        // Property-page errors are shown as a warning instead of escaping the click handler.
        platform::dshow::ShowFilterPropertyPage(this, FDSVideo->VideoSourceFilter());
      } catch (const platform::dshow::EDShowError& e) {
        platform::MessageBox(this, QString::fromUtf8(e.what()), ApplicationTitle(), platform::mbOK | platform::mbIconWarning);
      }
      break;
    case 6:
      // Restores the default site addresses in the search-site list; a later Cancel can still pop
      // back to what was pushed at load.
      if (SearchSite) SearchSite->SetWithDefault();
      break;
    case 7:
      // A closed camera would leave the request waiting and open the window
      // much later; only a playing camera is asked for its picture.
      if (!FDSVideo || !FDSVideo->IsPlaying()) {
        platform::MessageBox(this, kMsgNoCamera, ApplicationTitle(), platform::mbOK | platform::mbIconWarning);
        break;
      }
      // The pending flag lets OCRToolShot ignore a picture that arrives after the dialog closed.
      FOCRShotPending = true;
      FDSVideo->QuerySnapShot([this](QObject* S, TvxBitmap* V) { OCRToolShot(S, V); });
      break;
    case 8: edtTTSEnglishFolder->SetText(SelectFolder(folderOrDocuments(edtTTSEnglishFolder->Text()))); break;
    case 9:
    case 10:
      // Tag 9 is the larger size; the choice is written to file at once, whatever Confirm or
      // Cancel does afterwards.
      SetMenuSizeLook(control->Tag() == 9);
      SaveConfigFiles();
      break;
    case 11: ShellOpen(QString::fromLatin1(RemoteSupportUrl)); break;
    case 12: break;
    case 13:
      // Confirm closes only when ApplySettings accepts; Apply stores silently and keeps the dialog
      // open.
      if (ApplySettings(false)) accept();
      break;
    case 14: ApplySettings(true); break;
    case 15: reject(); break;
    default: break;
  }
}

void TSettingForm::OCRToolShot(QObject*, TvxBitmap* Value) {
  // The copy is taken before the flush hands the picture back to the camera.
  TvxBitmap shot;
  if (Value) shot.Assign(*Value);
  if (FDSVideo) FDSVideo->FlushSnapShot();
  // The camera's snapshot is flushed even when unused; the copy is handed on only while a request
  // is pending and the dialog is visible.
  if (!FOCRShotPending || !isVisible()) return;
  FOCRShotPending = false;
  if (OpenOCRTool) OpenOCRTool(this, shot);
}

// Empty board and editor boxes mean the documents folder and the system
// paint program; every other path must exist.
bool TSettingForm::SavePathOk() const {
  // The capture folder may not be empty, since an empty box fails FolderExists.
  return !HasLineBreak(vxEdtSavePath->Text()) && FolderExists(vxEdtSavePath->Text());
}
bool TSettingForm::BoardPathOk() const {
  const QString p = vxEdtBoardSavePath->Text();
  return p.isEmpty() || (!HasLineBreak(p) && FolderExists(p));
}
bool TSettingForm::EditorPathOk() const {
  const QString p = vxEdtImageEditor->Text();
  return p.isEmpty() || (!HasLineBreak(p) && FileExists(p));
}

// Collects each path that breaks its rule; the TTS folder is checked only for line breaks, so a
// missing TTS folder is accepted.
QStringList TSettingForm::MissingPaths() const {
  QStringList missing;
  if (!SavePathOk()) missing << vxEdtSavePath->Text();
  if (!BoardPathOk()) missing << vxEdtBoardSavePath->Text();
  if (!EditorPathOk()) missing << vxEdtImageEditor->Text();
  if (HasLineBreak(edtTTSEnglishFolder->Text())) missing << edtTTSEnglishFolder->Text();
  return missing;
}

// Paths with line breaks get the line-break message and the rest the missing-path message, an
// empty path shown as two quotes; both parts go into one box, separated by a blank line.
void TSettingForm::TellMissingPaths(QStringList AMissing) {
  QStringList missing, broken;
  for (const QString& m : AMissing) {
    if (HasLineBreak(m))
      broken << m;
    else
      missing << (m.isEmpty() ? QStringLiteral("\"\"") : m);
  }
  QStringList text;
  if (!missing.isEmpty()) text << kMsgPathMissing.arg(missing.join('\n'));
  if (!broken.isEmpty()) text << kMsgPathLineBreak.arg(broken.join('\n'));
  platform::MessageBox(this, text.join(QStringLiteral("\n\n")), ApplicationTitle(), platform::mbOK | platform::mbIconWarning);
}

// ASilent is true for Apply. Returns whether the settings were accepted; each path field is stored
// only when it passes its own check.
bool TSettingForm::ApplySettings(bool ASilent) {
  if (!Config) return false;
  TDefaultConfig& c = Config->DefaultConfig;
  // The OCR language is taken in every case, also when the rest is refused.
  c.OCRLanguage = rdoOCRKorean->IsChecked() ? ocrKorean : ocrEnglish;
  // Confirm names a missing path and stays open; Apply stores the rest and
  // names what it left out.
  const QStringList missing = MissingPaths();
  // For Confirm with bad paths, only the OCR language and what Config already held are saved
  // before the dialog stays open.
  if (!ASilent && !missing.isEmpty()) {
    SaveConfigFiles();
    TellMissingPaths(missing);
    return false;
  }
  if (FDSVideo) FDSVideo->SaveToConfig();
  bool accepted = true;
  // Without a selected device or format, Confirm asks whether to go on and a No refuses the whole
  // apply; Apply skips the question, stores the rest and leaves the stored camera unchanged.
  if (!vxCmbDeviceList->Selected() || !vxCmbFormatList->Selected()) {
    if (!ASilent) {
      const Tu_SettingUI& t = Texts();
      accepted = platform::MessageBox(this, t.MsgInvalidCameraSet, t.MsgCaptionInvalidCameraSet,
                                      platform::mbYesNo | platform::mbIconWarning) == platform::idYes;
    }
  } else {
    c.VideoDevice = SelectedText(vxCmbDeviceList);
    // The long format name is stored, the same form LoadSettings passes to GetSFIndex.
    c.VideoFormat = FDSVideo ? FDSVideo->GetLFbySF(SelectedText(vxCmbFormatList)) : QString();
  }
  if (accepted) {
    if (CaptureFormat() >= 0) c.SaveResolution = static_cast<TCaptureResolution>(CaptureFormat());
    if (vxCmbRecordResolution->ItemIndex() >= 0)
      c.RecordResolution = static_cast<TCaptureResolution>(vxCmbRecordResolution->ItemIndex() + 2);
    if (vxCmbDefaultRotation->ItemIndex() >= 0)
      c.DefaultRotation = static_cast<TRotateValue>(vxCmbDefaultRotation->ItemIndex());
    if (SaveImageFormat() >= 0) c.SaveImageFormat = static_cast<TCaptureFormat>(SaveImageFormat());
    if (BoardPathOk()) c.BoardSavePath = vxEdtBoardSavePath->Text();
    if (EditorPathOk()) c.ImageEditorPath = vxEdtImageEditor->Text();
    if (SavePathOk()) c.SavePath = vxEdtSavePath->Text();
    if (cmbSearchSite->ItemIndex() >= 0) c.SearchSiteIndex = cmbSearchSite->ItemIndex();
    if (!HasLineBreak(edtTTSEnglishFolder->Text())) c.TTSEnglishPath = edtTTSEnglishFolder->Text();
    if (SearchSite) SearchSite->Apply();
  }
  IsApplied = accepted;
  // On refusal the search-site addresses are restored, yet the files are still saved below, so the
  // OCR language taken above persists.
  if (!accepted && SearchSite) SearchSite->Pop();
  SaveConfigFiles();
  // Apply reaches here with bad paths and reports what it left out after saving the rest.
  if (!missing.isEmpty()) TellMissingPaths(missing);
  return accepted;
}

// What the dialog stored reaches the files at once, so an abrupt end of the
// program (a crash, the updater replacing files) loses nothing.
void TSettingForm::SaveConfigFiles() {
  int error = 0;
  // The same error variable serves all three saves; each failure is passed to SettingsNotSaved,
  // and TellSettingsNotSaved is called once after all of them.
  if (Config && !Config->Save(&error)) SettingsNotSaved(Config->FileName(), error);
  if (VideoPropertyConfig && !VideoPropertyConfig->Save(&error))
    SettingsNotSaved(VideoPropertyConfig->FileName(), error);
  // The search-site list is saved as SearchSite.lst under SettingsPath().
  if (SearchSite && !SearchSite->Save(&error)) SettingsNotSaved(SettingsPath() + QStringLiteral("SearchSite.lst"), error);
  TellSettingsNotSaved();
}
