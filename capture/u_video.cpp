/*
 * Shows the live camera picture in a frameless window that covers the work area, with an optional
 * compare picture on the left behind a splitter and floating button panels over the view. Camera
 * frames arrive in DSVideoFrame, go into ImgFrame's bitmap and, when a listener is set, into a
 * thumbnail handed to Callback_Navigation. The wheel zooms about the pointer and a left drag moves
 * the picture. In area mode, presses on LayoutFrame draw AreaSelection instead, and the panels'
 * buttons, dispatched by tag in SubToolButtonClick, save, copy, cut, search, speak or read the
 * area that AssignAreaBitmap cuts from the turned frame. The constructor builds the controls
 * before FormCreate wires them, and FormDestroy stops the camera before taking the hooks off.
 */
#include "capture/u_video.h"

#include "common/u_Config.h"
#include "common/u_FileNames.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitTools.h"

#include "common/u_WebSearch.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/codecs/Codecs.h"
#include "platform/codecs/PictureLoad.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/vcl/Application.h"
#include "ocr/unitOCRAssist.h"
#include "ocr/unitOCRReader.h"
#include "platform/vcl/WindowHints.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The most a compare picture may take and still be kept while the next is
// read: a 16-megapixel shot. With the most a picture may take to open, the
// program stays under a gigabyte.
constexpr int64_t kComparePictureKeptWhileLoading = 64ll << 20;

// Acknowledges the frame on every way out of the frame handler, so a
// failing display never stops delivery.
class TFrameFlush {
public:
  explicit TFrameFlush(TDSVideo* AVideo) : FVideo(AVideo) {}
  // Runs when the handler's scope ends, so FlushFrame is called on the early return for a null
  // frame as well as on the normal path; a null FVideo skips it.
  ~TFrameFlush() {
    if (FVideo) FVideo->FlushFrame();
  }
  // Not copyable, so each handler scope flushes exactly once.
  TFrameFlush(const TFrameFlush&) = delete;
  TFrameFlush& operator=(const TFrameFlush&) = delete;

private:
  TDSVideo* FVideo;
};

// Used as the index into the three resource prefixes of MakeButtonFace, in this order.
enum TButtonState { bsNormal, bsHot, bsDown };

// The 40 x 40 button pictures of the floating panels, by the short name
// each button is created with ("VIEW_N_OPEN", "VIEW_O_OPEN", "VIEW_D_OPEN").
TvxBitmap MakeButtonFace(const QString& AGlyph, TButtonState AState) {
  // Maps a button's short glyph to its resource suffix; a glyph missing from the table is used as
  // the suffix itself.
  static const QHash<QString, QString> pictures = {
      {"OPEN", "OPEN"}, {"+", "ZOOMIN"}, {"-", "ZOOMOUT"}, {"X", "ESCAPE"}, {"SAVE", "SAVE"}, {"COPY", "COPY"},
      {"CUT", "CUT"},   {"WEB", "WEB"},  {"OCR", "OCR"},   {"TTS", "TTS"},   {"PDF", "PDF"},   {"DOC", "DOC"},
      {"TXT", "TXT"}};
  static const char* const states[] = {"VIEW_N_", "VIEW_O_", "VIEW_D_"};
  TvxBitmap bmp;
  // The prefix for the state is joined to the suffix: glyph "-" in bsDown gives "VIEW_D_ZOOMOUT",
  // and "OPEN" in bsNormal gives "VIEW_N_OPEN".
  LoadResPicture(QString::fromLatin1(states[AState]) + pictures.value(AGlyph, AGlyph), bmp);
  return bmp;
}

// Pairs of "description|patterns"; the dialogs set FilterIndex 1, which picks the first pair
// covering every listed type.
const char* const kPictureFilter =
    "All Image Files (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG Files "
    "(*.jpg)|*.jpg|PNG Files (*.png)|*.png|Bitmap Files (*.bmp)|*.bmp|GIF Files (*.gif)|*.gif|TIFF Files "
    "(*.tif)|*.tif";

// Falls back to DefaultFileNamePattern while no language texts are loaded.
QString FileNamePattern() {
  return LanguageTexts ? LanguageTexts->FileSaveFormatStr() : DefaultFileNamePattern;
}

// Empty while no Config exists, so the dialogs then get an empty InitialDir.
QString SaveFolder() { return Config ? Config->DefaultConfig.SavePath : QString(); }

bool IsJpegName(const QString& AFileName) {
  return platform::PictureFormatOf(AFileName) == platform::TPictureFormat::Jpeg;
}

// Whether pictures are pre-processed before the reader gets them.
bool PreprocessWanted() { return OCRConfig && OCRConfig->Value.UseOption && OCRAssist && OCRAssist->Loaded(); }

// Pre-processing with the OCR options.
void Preprocess(TvxBitmap& ABitmap) {
  // Source and destination are the same bitmap, so the picture is replaced in place with every
  // option taken from the one config record.
  const TOCRConfigRecord& v = OCRConfig->Value;
  OCRAssist->ImageProcess(ABitmap, ABitmap, v.Deskew, v.Greyscale, v.RemoveLines, v.MinPixel, v.Dilate,
                          TOCRAssist::RotationDegrees(v.Rotation));
}

// A JPEG written for the reader keeps the 300 dpi the engine reads the size by.
platform::TPictureWriteOptions OCRWriteOptions(const QString& AFileName) {
  // Only JPEG names get the density; other formats keep the default options.
  platform::TPictureWriteOptions o;
  if (IsJpegName(AFileName)) o.JpegDensityDpi = 300;
  return o;
}

// A file that cannot be opened gives the same empty string as an empty file, and SearchArea treats
// both as nothing read.
QString ReadTextFile(const QString& AFileName) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = f.readAll();
  auto decoder = QStringDecoder::decoderForHtml(bytes);  // honours a byte-order mark, else UTF-8
  // With no usable decoder the bytes are read as UTF-8.
  if (!decoder.isValid()) return QString::fromUtf8(bytes);
  return decoder.decode(bytes);
}

}  // namespace

// CreateControls must run before FormCreate, which wires handlers, hints and the dragger to the
// objects it builds.
TVideoForm::TVideoForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("VideoForm"));
  setWindowTitle(QStringLiteral("VideoForm"));
  CreateControls();
  FormCreate();
}

TVideoForm::~TVideoForm() { FormDestroy(); }

// --- the form's layout

TvxRectangle* TVideoForm::CreatePanel(const QString& AName, TvxVisualObject* AParent, float X, float Y, float AWidth,
                                      float AHeight) {
  // Owned by the form as QObject parent and placed into the scene tree under AParent; corners are
  // rounded by 6 units.
  auto* panel = new TvxRectangle(this);
  panel->SetName(AName);
  panel->SetBounds(X, Y, AWidth, AHeight);
  panel->SetXRadius(6);
  panel->SetYRadius(6);
  TvxBrush fill;
  fill.Kind = vbkGradient;
  fill.Gradient.Color1 = 0xE0505560;
  fill.Gradient.Color2 = 0xE0262A30;
  panel->SetFill(fill);
  panel->SetStrokeColor(0xFF8A9099);
  // Without AddObject the panel would exist but never be laid out or drawn.
  AParent->AddObject(panel);
  return panel;
}

TvxBitmapStateButton* TVideoForm::CreateButton(const QString& AName, TvxVisualObject* APanel, float X, float Y,
                                               const QString& AGlyph) {
  // Every button is 40 x 40; the panels place them mostly on a 52-unit pitch (8, 60, 112, 164,
  // 216) with an 8-unit margin.
  auto* button = new TvxBitmapStateButton(this);
  button->SetName(AName);
  button->SetBounds(X, Y, 40, 40);
  button->SetBitmaps(MakeButtonFace(AGlyph, bsNormal), MakeButtonFace(AGlyph, bsHot), MakeButtonFace(AGlyph, bsDown));
  APanel->AddObject(button);
  return button;
}

// Builds the scene tree: Root1 holds LayoutDual (compare picture and its panel), the splitter and
// sbVideo; sbVideo holds LayoutFrame with ImgFrame and AreaSelection, plus the three hidden area
// and OCR panels.
void TVideoForm::CreateControls() {
  vxScene = new TvxScene(this);
  vxScene->setObjectName(QStringLiteral("vxScene"));
  // Only a starting size: FormCreate sets the window to the work area and sizes the scene again.
  vxScene->setGeometry(rect());

  Root1 = new TvxBackground(this);
  Root1->SetName(QStringLiteral("Root1"));
  Root1->SetFill(TvxBrush::Solid(0xFF1E1E1E));
  Root1->SetAlign(vaContents);
  vxScene->SetRoot(Root1);

  LayoutDual = new TvxLayout(this);
  LayoutDual->SetName(QStringLiteral("LayoutDual"));
  // In unscaled units; MatchScreenPixels multiplies it when the screen's pixel ratio changes.
  LayoutDual->SetWidth(479);
  LayoutDual->SetAlign(vaLeft);
  Root1->AddObject(LayoutDual);

  imgCompare = new TvxImageViewer(this);
  imgCompare->SetName(QStringLiteral("imgCompare"));
  imgCompare->SetCursor(QCursor(Qt::PointingHandCursor));
  imgCompare->SetMouseTracking(true);
  imgCompare->SetBitmapScale(1);
  LayoutDual->AddObject(imgCompare);

  // Sits at the right end of the 479-wide compare pane (263 + 214 = 477).
  pnlCompare = CreatePanel(QStringLiteral("pnlCompare"), LayoutDual, 263, 1, 214, 55);
  vxBtnCompareOpen = CreateButton(QStringLiteral("vxBtnCompareOpen"), pnlCompare, 8, 8, QStringLiteral("OPEN"));
  vxBtnCompareZoomIn = CreateButton(QStringLiteral("vxBtnCompareZoomIn"), pnlCompare, 60, 8, QStringLiteral("+"));
  vxBtnCompareZoomOut = CreateButton(QStringLiteral("vxBtnCompareZoomOut"), pnlCompare, 112, 8, QStringLiteral("-"));
  vxBtnCompareEscape = CreateButton(QStringLiteral("vxBtnCompareEscape"), pnlCompare, 163, 8, QStringLiteral("X"));

  Splitter = new TvxSplitter(this);
  Splitter->SetName(QStringLiteral("Splitter"));
  Splitter->SetWidth(9);
  Splitter->SetMinSize(100);
  Splitter->SetCursor(QCursor(Qt::SplitHCursor));
  Root1->AddObject(Splitter);  // after LayoutDual: aligned left beside it

  sbVideo = new TvxLayout(this);
  sbVideo->SetName(QStringLiteral("sbVideo"));
  sbVideo->SetAlign(vaClient);
  // Clipping keeps a zoomed or dragged live picture from painting over the splitter and compare
  // pane.
  sbVideo->SetClipChildren(true);
  Root1->AddObject(sbVideo);

  LayoutFrame = new TvxLayout(this);
  LayoutFrame->SetName(QStringLiteral("LayoutFrame"));
  // LayoutFrame takes hits so presses outside the picture, or over it while ImgFrame's hits are
  // off in area mode, reach the area handlers.
  LayoutFrame->SetHitTest(true);
  sbVideo->AddObject(LayoutFrame);

  ImgFrame = new TvxVideoImage(this);
  ImgFrame->SetName(QStringLiteral("ImgFrame"));
  ImgFrame->SetWrapMode(viwFit);
  ImgFrame->SetHitTest(true);
  LayoutFrame->AddObject(ImgFrame);

  AreaSelection = new TvxSelection(this);
  AreaSelection->SetName(QStringLiteral("AreaSelection"));
  // The selection takes no hits, so presses pass through it to LayoutFrame while an area is
  // redrawn.
  AreaSelection->SetHitTest(false);
  AreaSelection->SetGripSize(3);
  AreaSelection->SetProportional(false);
  AreaSelection->SetHideSelection(false);
  AreaSelection->SetVisible(false);
  LayoutFrame->AddObject(AreaSelection);

  // Three buttons in each of two rows: 8 + 3 x 40 + 2 x 12 + 9 = 161 wide and 8 + 2 x 40 + 12 + 10
  // = 110 high.
  pnlAreaLDesk = CreatePanel(QStringLiteral("pnlAreaLDesk"), sbVideo, 0, 0, 161, 110);
  pnlAreaLDesk->SetVisible(false);
  vxBtnAreaEbookSave = CreateButton(QStringLiteral("vxBtnAreaEbookSave"), pnlAreaLDesk, 8, 8, QStringLiteral("SAVE"));
  vxBtnAreaEbookCopy = CreateButton(QStringLiteral("vxBtnAreaEbookCopy"), pnlAreaLDesk, 60, 8, QStringLiteral("COPY"));
  vxBtnAreaEbookCut = CreateButton(QStringLiteral("vxBtnAreaEbookCut"), pnlAreaLDesk, 112, 8, QStringLiteral("CUT"));
  vxBtnAreaEbookInternet =
      CreateButton(QStringLiteral("vxBtnAreaEbookInternet"), pnlAreaLDesk, 8, 60, QStringLiteral("WEB"));
  vxBtnAreaEbookOCR = CreateButton(QStringLiteral("vxBtnAreaEbookOCR"), pnlAreaLDesk, 60, 60, QStringLiteral("OCR"));
  vxBtnAreaEbookEscape = CreateButton(QStringLiteral("vxBtnAreaEbookEscape"), pnlAreaLDesk, 112, 60, QStringLiteral("X"));

  pnlAreaPagewell = CreatePanel(QStringLiteral("pnlAreaPagewell"), sbVideo, 0, 0, 265, 55);
  pnlAreaPagewell->SetVisible(false);
  vxBtnAreaTTSSave = CreateButton(QStringLiteral("vxBtnAreaTTSSave"), pnlAreaPagewell, 8, 8, QStringLiteral("SAVE"));
  vxBtnAreaTTSCopy = CreateButton(QStringLiteral("vxBtnAreaTTSCopy"), pnlAreaPagewell, 60, 8, QStringLiteral("COPY"));
  vxBtnAreaTTSCut = CreateButton(QStringLiteral("vxBtnAreaTTSCut"), pnlAreaPagewell, 112, 8, QStringLiteral("CUT"));
  vxBtnAreaTTSTTS = CreateButton(QStringLiteral("vxBtnAreaTTSTTS"), pnlAreaPagewell, 164, 8, QStringLiteral("TTS"));
  vxBtnAreaTTSEscape = CreateButton(QStringLiteral("vxBtnAreaTTSEscape"), pnlAreaPagewell, 216, 8, QStringLiteral("X"));

  pnlOCRSub = CreatePanel(QStringLiteral("pnlOCRSub"), sbVideo, 0, 0, 213, 55);
  pnlOCRSub->SetVisible(false);
  vxBtnPDF = CreateButton(QStringLiteral("vxBtnPDF"), pnlOCRSub, 8, 8, QStringLiteral("PDF"));
  vxBtnWord = CreateButton(QStringLiteral("vxBtnWord"), pnlOCRSub, 60, 8, QStringLiteral("DOC"));
  vxBtnText = CreateButton(QStringLiteral("vxBtnText"), pnlOCRSub, 112, 8, QStringLiteral("TXT"));
  vxBtnOCRSubEscape = CreateButton(QStringLiteral("vxBtnOCRSubEscape"), pnlOCRSub, 163, 8, QStringLiteral("X"));
}

// All buttons share one click handler; the tag set here is what SubToolButtonClick dispatches on.
void TVideoForm::SetupButton(TvxBitmapStateButton* AButton, int ATag, const QString& AHint) {
  AButton->SetTag(ATag);
  AButton->OnClick = [this](QObject* Sender) { SubToolButtonClick(Sender); };
  AButton->SetCursor(QCursor(Qt::PointingHandCursor));
  AButton->SetShowHint(true);
  AButton->SetHint(AHint);
}

// --- creation and destruction

void TVideoForm::FormCreate() {
  // 1. The scene hook; the dragger's comes in front of it.
  vxScene->installEventFilter(this);
  // Remembered so FormDestroy removes the filter only when it was installed.
  FSceneHooked = true;

  // 2. Grid overlay.
  FGridShape = new TGridShape(this);
  // A 3 x 3 grid over the whole root that takes no hits, so it never blocks presses on the
  // picture.
  FGridShape->SetName(QStringLiteral("GridShape"));
  Root1->AddObject(FGridShape);
  FGridShape->SetAlign(vaContents);
  FGridShape->SetHitTest(false);
  FGridShape->SetFill(TvxBrush::None());
  FGridShape->SetStrokeThickness(3);
  FGridShape->SetStrokeColor(vxColorFromStr(QStringLiteral("#FF6666FF")));
  FGridShape->SetStrokeDash(vsdSolid);
  FGridShape->SetGridColCount(3);
  FGridShape->SetGridRowCount(3);

  // 3. Dragger of the floating panels.
  FDragger = new TvxObjectDragger(this, Root1, vxScene);
  // Only these four panels can be moved by the user.
  FDragger->RegistObject(pnlCompare);
  FDragger->RegistObject(pnlAreaLDesk);
  FDragger->RegistObject(pnlAreaPagewell);
  FDragger->RegistObject(pnlOCRSub);

  // 4. The window covers the work area.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window falls back to an 800 x 600 area.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // At its top-left: a panel at the top of the screen stays in view.
  setGeometry(work);
  // The scene scale must be set before the scene is sized and the root realigned, or the first
  // layout uses the wrong unit.
  MatchScreenPixels();
  vxScene->setGeometry(rect());
  vxScene->RealignRoot();
  // And keeps covering it when the screen changes: the picture keeps its zoom
  // and its place seen from the middle of the view (a centred picture stays
  // centred).
  platform::FollowWorkArea(this, [this](const QRect& AWork) { FollowWorkArea(AWork); });

  // 5. Capture component.
  FDSVideo = new TDSVideo(this);
  // Every camera frame goes to DSVideoFrame.
  FDSVideo->SetOnFrame([this](QObject* Sender, TvxBitmap* Value) { DSVideoFrame(Sender, Value); });
  // The first audio device and its first format are chosen only when any exist.
  if (FDSVideo->AudioDeviceCount() > 0) {
    FDSVideo->SetAudioDeviceIndex(0);
    if (FDSVideo->AudioFormatCount() > 0) FDSVideo->SetAudioFormatIndex(0);
  }
  // FormShow turns the compare pane off only on the first show.
  FFirst = true;
  // Thumbnail width starts at 10 pixels; MakeNavigation derives the height from it.
  FNavigationWidth = 10;
  FNavigationHeight = 10;
  FModeArea = false;

  // 6. Layout and input.
  LayoutDual->SetAlign(vaLeft);
  imgCompare->SetAlign(vaContents);
  imgCompare->SetShowScrollBars(false);
  LayoutFrame->SetSize(sbVideo->Width(), sbVideo->Height());
  LayoutFrame->SetAlign(vaContents);
  // The same handler serves both objects, so the wheel zooms whether the pointer is over the
  // picture or the empty space around it.
  auto wheel = [this](QObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled) {
    FrameMouseWheel(Sender, Shift, WheelDelta, Handled);
  };
  LayoutFrame->OnMouseWheel = wheel;
  ImgFrame->OnMouseWheel = wheel;
  // The scene captures the mouse for the pressed object, ImgFrame included.
  ImgFrame->OnMouseDown = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ImgFrameMouseDown(S, B, Sh, X, Y);
  };
  ImgFrame->OnMouseMove = [this](QObject* S, TShiftState Sh, float X, float Y, float Dx, float Dy) {
    ImgFrameMouseMove(S, Sh, X, Y, Dx, Dy);
  };
  ImgFrame->OnMouseUp = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ImgFrameMouseUp(S, B, Sh, X, Y);
  };
  LayoutFrame->OnMouseDown = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    LayoutFrameMouseDown(S, B, Sh, X, Y);
  };
  LayoutFrame->OnMouseMove = [this](QObject* S, TShiftState Sh, float X, float Y, float Dx, float Dy) {
    LayoutFrameMouseMove(S, Sh, X, Y, Dx, Dy);
  };
  LayoutFrame->OnMouseUp = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    LayoutFrameMouseUp(S, B, Sh, X, Y);
  };

  // 7. Buttons.
  const bool texts = LanguageTexts != nullptr;
  const THint_SubCompare compare = texts ? LanguageTexts->Hint_SubCompare() : THint_SubCompare();
  const THint_SubAreaEBook ebook = texts ? LanguageTexts->Hint_SubAreaEBook() : THint_SubAreaEBook();
  const THint_SubAreaTTS tts = texts ? LanguageTexts->Hint_SubAreaTTS() : THint_SubAreaTTS();
  const THint_OCR ocr = texts ? LanguageTexts->Hint_OCR() : THint_OCR();
  // Tags: 1 to 4 for the compare panel, 14 to 19 for the e-book area panel, 20 to 26 for the
  // speech area panel, 27 to 30 for the OCR kind panel.
  SetupButton(vxBtnCompareOpen, 1, compare.BtnOpen);
  SetupButton(vxBtnCompareZoomIn, 2, compare.BtnZoomIn);
  SetupButton(vxBtnCompareZoomOut, 3, compare.BtnZoomOut);
  SetupButton(vxBtnCompareEscape, 4, compare.BtnExit);
  SetupButton(vxBtnAreaEbookSave, 14, ebook.BtnSave);
  SetupButton(vxBtnAreaEbookCopy, 15, ebook.BtnCopy);
  SetupButton(vxBtnAreaEbookCut, 16, ebook.BtnCut);
  SetupButton(vxBtnAreaEbookInternet, 17, ebook.BtnInternet);
  SetupButton(vxBtnAreaEbookOCR, 18, ebook.BtnOCR);
  SetupButton(vxBtnAreaEbookEscape, 19, ebook.BtnExit);
  SetupButton(vxBtnAreaTTSSave, 20, tts.BtnSave);
  SetupButton(vxBtnAreaTTSCopy, 21, tts.BtnCopy);
  SetupButton(vxBtnAreaTTSCut, 22, tts.BtnCut);
  SetupButton(vxBtnAreaTTSTTS, 25, tts.BtnTTS);
  SetupButton(vxBtnAreaTTSEscape, 26, tts.BtnExit);
  SetupButton(vxBtnPDF, 27, ocr.OCR_PDF);
  SetupButton(vxBtnWord, 28, ocr.OCR_DOC);
  SetupButton(vxBtnText, 29, ocr.OCR_TXT);
  SetupButton(vxBtnOCRSubEscape, 30, ocr.OCR_ESCAPE);
}

void TVideoForm::FormDestroy() {
  // The camera stops first, so its properties are recorded while the settings still exist.
  delete FDSVideo;
  FDSVideo = nullptr;
  // Hooks come off in the reverse order of their installation.
  delete FDragger;
  FDragger = nullptr;
  // The grid and dragger go before the scene hook, the reverse of how FormCreate installed them.
  delete FGridShape;
  FGridShape = nullptr;
  if (FSceneHooked) {
    vxScene->removeEventFilter(this);
    FSceneHooked = false;
  }
}

void TVideoForm::FormShow() {
  // Later shows keep whatever dual-screen state was set since.
  if (!FFirst) return;
  FFirst = false;
  SetDualScreen(false);
}

void TVideoForm::FormActivate() {
  // Nothing happens without an owner window.
  if (!hWndOwner) return;
  // Topmost without moving, sizing or activating the owner.
  if (!hWndOwner->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    // Read before the flag is changed, since changing the flags of a visible Qt window hides it
    // and it must be shown again.
    const bool visible = hWndOwner->isVisible();
    // Changing the flag re-creates the window; showing it again must not
    // activate it, and later showings of the owner keep their own behaviour.
    const bool noActivate = hWndOwner->testAttribute(Qt::WA_ShowWithoutActivating);
    hWndOwner->setAttribute(Qt::WA_ShowWithoutActivating);
    hWndOwner->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible) hWndOwner->show();
    // Puts back the attribute as it was, so only this one re-show is non-activating.
    hWndOwner->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
  }
  platform::RaiseWindow(hWndOwner);
}

void TVideoForm::FormClose() { CloseVideo(); }

void TVideoForm::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  // Shows coming from the window system, such as a restore, do not run FormShow.
  if (!AEvent->spontaneous()) FormShow();
}

void TVideoForm::closeEvent(QCloseEvent* AEvent) {
  FormClose();
  // The camera is stopped and the close always goes ahead.
  AEvent->accept();
}

void TVideoForm::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  // Runs only when this window gains activation, not when it loses it.
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TVideoForm::FollowWorkArea(const QRect& AWork) {
  // The root's size before the move, so the picture can be shifted by half of the change.
  const float w = Root1->Width(), h = Root1->Height();
  setGeometry(AWork);
  MatchScreenPixels();
  vxScene->setGeometry(rect());
  vxScene->RealignRoot();
  const TvxPoint p = ImgFrame->Position();
  // Example: the root grows from 1920 x 1040 to 2560 x 1400, so the picture moves by (320, 180)
  // and keeps its zoom and its place from the middle.
  ImgFrame->SetPosition(vxPoint(p.X + (Root1->Width() - w) / 2, p.Y + (Root1->Height() - h) / 2));
}

void TVideoForm::MatchScreenPixels() {
  // One picture pixel on one screen pixel whatever the desktop's scale: the
  // scene counts in the screen's own pixels.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Example: a ratio of 1.5 gives a scene scale of 0.667, so one scene unit is one device pixel.
  const float ratio = float(screen ? screen->devicePixelRatio() : 1.0);
  vxScene->SetSceneScale(1 / ratio);
  // The view's own panels are drawn at the desktop's scale like every other
  // box; the compare pane and the splitter grow with them. Places and sizes
  // the user set keep their share of the screen.
  if (ratio == FControlScale) return;
  // Example: FControlScale 1 and ratio 1.5 give k 1.5; LayoutDual goes from 479 to 718.5 and the
  // splitter from 9 to 13.5.
  const float k = ratio / FControlScale;
  FControlScale = ratio;
  LayoutDual->SetWidth(LayoutDual->Width() * k);
  Splitter->SetWidth(Splitter->Width() * k);
  Splitter->SetMinSize(Splitter->MinSize() * k);
  for (TvxRectangle* panel : {pnlCompare, pnlAreaLDesk, pnlAreaPagewell, pnlOCRSub}) {
    panel->SetScale(vxPoint(ratio, ratio));
    // Positions scale with k so each panel keeps its share of the screen; sizes come from the
    // absolute ratio set as its scale.
    panel->SetPosition(panel->Position().X * k, panel->Position().Y * k);
  }
}

// Includes the object's scale: a 214 x 55 panel at scale 1.5 gives 321 x 82.5.
TexRect TVideoForm::ControlBounds(const TvxVisualObject* AControl) const {
  return TexRect{AControl->Position().X, AControl->Position().Y, AControl->Width() * AControl->Scale().X,
                 AControl->Height() * AControl->Scale().Y};
}

void TVideoForm::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  // Keeps the scene covering the whole widget after any resize.
  vxScene->setGeometry(rect());
}

// --- the scene hook

bool TVideoForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Returning true swallows the event before the scene sees it; other watched objects go to the
  // default handling.
  if (AWatched == vxScene && SceneWndProc(AEvent)) return true;
  return QWidget::eventFilter(AWatched, AEvent);
}

bool TVideoForm::SceneWndProc(QEvent* AEvent) {
  // Only left or right presses are checked; every other event passes through.
  if (AEvent->type() != QEvent::MouseButtonPress) return false;
  auto* me = static_cast<QMouseEvent*>(AEvent);
  if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  // The local press position is floored and compared with the edges of the primary screen's size.
  const int x = static_cast<int>(std::floor(me->position().x()));
  const int y = static_cast<int>(std::floor(me->position().y()));
  const QSize s = screen->geometry().size();
  // A press on the screen's outermost pixels never reaches the scene.
  return x == 0 || y == 0 || x == s.width() - 1 || y == s.height() - 1;
}

// --- camera

void TVideoForm::OpenVideo() {
  // Nothing opens without a Config.
  if (!Config) return;
  OpenVideoWith(Config->DefaultConfig.VideoDevice, Config->DefaultConfig.VideoFormat);
}

void TVideoForm::OpenVideoWith(const QString& ADevice, const QString& AFormat) {
  // An unknown device leaves the camera as it was and sends no change notice.
  if (!FDSVideo->IsHasTheVideoDevice(ADevice)) return;
  FDSVideo->SetCurrentVideoDevice(ADevice);
  FDSVideo->SetCurrentVideoFormat(AFormat);
  FDSVideo->Play();
  // ImgFrame takes the camera's resolution, so a scale of 1 shows one camera pixel per scene unit.
  ImgFrame->SetSize(FDSVideo->VideoWidth(), FDSVideo->VideoHeight());
  if (Callback_Change) Callback_Change(this);
}

void TVideoForm::CloseVideo() { FDSVideo->Stop(); }

void TVideoForm::ResetDevice() {
  FDSVideo->MakeVideoDeviceList();
  FDSVideo->MakeAudioDeviceList();
}

QString TVideoForm::Resolution() const {
  // Example: "1920X1080", with the capital X, the same form ChangeFormatTo passes to GetLFbySF.
  return QString::asprintf("%dX%d", FDSVideo->VideoWidth(), FDSVideo->VideoHeight());
}

// --- placement

TexRect TVideoForm::ImageRect() const {
  // The unturned bounds times the scale; ShownImageRect instead maps through the local matrix, so
  // it includes the turn.
  return TexRect{ImgFrame->Position().X, ImgFrame->Position().Y, ImgFrame->Width() * ImgFrame->Scale().X,
                 ImgFrame->Height() * ImgFrame->Scale().Y};
}

TexRect TVideoForm::ShownImageRect() const {
  const QRectF r = ImgFrame->LocalMatrix().mapRect(ImgFrame->LocalRect());
  return TexRect{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
}

void TVideoForm::SetDualScreen(bool AValue) {
  // The splitter and the pane are shown and hidden together, since the splitter sits beside
  // LayoutDual.
  Splitter->SetVisible(AValue);
  LayoutDual->SetVisible(AValue);
}

void TVideoForm::SetZoom(float AValue) {
  if (std::isnan(AValue)) return;  // would lose the picture's scale and place for good
  // Clamped first, so a write that changes nothing reports nothing.
  const float v = std::clamp(AValue, MinZoom, MaxZoom);
  const float current = ImgFrame->Scale().X;
  if (v == current) return;
  // Example: zooming from 1.0 to 1.25 with FCriteria.X 500 and the picture at x 100: dx is 400 and
  // the new x is 100 + (400 - 500) = 0, so the picture point under the pointer (500 / 1.25 = 400)
  // stays put.
  const float ratio = v / current;
  TvxPoint p = ImgFrame->Position();
  const float dx = FCriteria.X - p.X, dy = FCriteria.Y - p.Y;
  p.X = p.X + (dx - dx * ratio);
  p.Y = p.Y + (dy - dy * ratio);
  ImgFrame->SetScale(vxPoint(v, v));
  ImgFrame->SetPosition(p);
  // Sent only when the scale really changed.
  if (Callback_Change) Callback_Change(this);
}

// A relative step; SetZoom clamps the sum.
void TVideoForm::ZoomBy(float ADelta) { SetZoom(Zoom() + ADelta); }

// Moves the live picture so the view-finder rectangle ARect, drawn over the thumbnail AImage
// inside APanel, matches what the view shows.
void TVideoForm::SetImagePosition(TvxHudPanel* APanel, TvxImage* AImage, TvxRectangle* ARect) {
  const TexRect P{0, 0, APanel->Width(), APanel->Height()};
  const TexRect V = GetexBounds(ARect);
  // A view-finder that covers the whole panel means the whole picture is in view, so nothing
  // moves.
  if (exRectsEqual(V, P)) return;
  // The thumbnail shows the picture as turned on screen, so the view-finder
  // is matched against the turned picture's rectangle.
  const TexRect I = ShownImageRect();
  if (I.CX == 0 || I.CY == 0) return;
  // Thumbnail units per shown picture unit: a 200-wide thumbnail of a 1000-wide shown picture
  // gives kx 0.2.
  const float kx = AImage->Width() / I.CX, ky = AImage->Height() / I.CY;
  if (kx == 0 || ky == 0) return;
  // Continuing the example: a view-finder at x 40 over a thumbnail at x 0 gives shown.X = -200,
  // putting the view 200 units into the picture.
  const TvxPoint shown{-(V.X - AImage->Position().X) / kx, -(V.Y - AImage->Position().Y) / ky};
  const TvxPoint pos = ImgFrame->Position();
  // The shift between ImgFrame's position and the turned rectangle's corner is added back, so the
  // turned picture lands where asked.
  ImgFrame->SetPosition(vxPoint(shown.X + (pos.X - I.X), shown.Y + (pos.Y - I.Y)));
}

// --- frames

void TVideoForm::DSVideoFrame(QObject* /*Sender*/, TvxBitmap* Value) {
  TFrameFlush flush(FDSVideo);
  if (!Value) return;
  // The frame goes into ImgFrame's own bitmap before the repaint.
  ImgFrame->Bitmap().Assign(*Value);
  ImgFrame->Repaint();
  if (FDSVideo && FDSVideo->FirstFrameFlag) {
    FDSVideo->FirstFrameFlag = false;
    // On the first frame after a start the picture is centred at its current scale. Example:
    // LayoutFrame 1600 x 900 and a 1920 x 1080 picture at 0.5 (960 x 540) give (320, 180).
    ImgFrame->SetPosition(vxPoint((LayoutFrame->Width() - ImgFrame->Width() * ImgFrame->Scale().X) / 2,
                                  (LayoutFrame->Height() - ImgFrame->Height() * ImgFrame->Scale().Y) / 2));
  }
  // The thumbnail is built only while something listens for it.
  if (Callback_Navigation) MakeNavigation();
}

void TVideoForm::MakeNavigation() {
  const TvxBitmap& frame = ImgFrame->Bitmap();
  if (frame.Empty() || FNavigationWidth <= 0) return;
  // Keeps the frame's aspect: a 1920 x 1080 frame at width 10 gives 5.625, rounded to 6; max keeps
  // very wide frames at least 1 high.
  const int h = static_cast<int>(std::lrint(double(frame.Height()) / frame.Width() * FNavigationWidth));
  ScaleBitmap(frame, FNavigationWidth, std::max(h, 1), FThumbnail);
  const TvxBitmap* thumbnail = &FThumbnail;
  // The turned thumbnail goes to its own buffer, so FThumbnail keeps the unturned one for the next
  // frame.
  if (RotateAngle() != 0) {
    RotateBitmap(FThumbnail, RotateAngle(), FThumbnailTurned);
    thumbnail = &FThumbnailTurned;
  }
  // The listener gets the thumbnail, the view's rectangle and the turned picture's rectangle in
  // the same LayoutFrame units.
  Callback_Navigation(*thumbnail, TexRect{0, 0, LayoutFrame->Width(), LayoutFrame->Height()}, ShownImageRect());
}

// --- mouse

void TVideoForm::FrameMouseWheel(QObject* /*Sender*/, TShiftState /*Shift*/, int WheelDelta, bool& /*Handled*/) {
  // FCriteria is the zoom centre SetZoom keeps fixed.
  FCriteria = vxScene->Model().LastPoint();
  // Converts into LayoutFrame units when the compare pane is shown. Example: pointer at 1000, pane
  // 479 and splitter 9 give 512.
  if (DualScreen()) FCriteria.X = FCriteria.X - LayoutDual->Width() - Splitter->Width();
  // One fixed step per wheel event, whatever the size of the delta.
  ZoomBy(WheelDelta > 0 ? WheelZoomStep : -WheelZoomStep);
  // Not marked handled: the wheel goes on to the parents.
}

QPointF TVideoForm::ScreenPos(TvxVisualObject* AObject, float X, float Y) const {
  // Object-local point to widget point, then offset by the scene's screen origin to give a global
  // screen point.
  const QPointF w = vxScene->ObjectToWidget(AObject, vxPoint(X, Y));
  return QPointF(vxScene->mapToGlobal(QPoint(0, 0))) + w;
}

void TVideoForm::ImgFrameMouseDown(QObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float X, float Y) {
  // Only the left button starts a drag; the start is kept in screen units so later moves compare
  // like with like.
  FMoveDown = Button == mbLeft;
  const QPointF s = ScreenPos(ImgFrame, X, Y);
  FMovePos = vxPoint(float(s.x()), float(s.y()));
}

void TVideoForm::ImgFrameMouseMove(QObject* /*Sender*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/, float Dx,
                                   float Dy) {
  if (!FMoveDown) return;
  // Dx, Dy: the pointer in scene units, which this window shows 1:1 at its origin.
  const QPointF s = QPointF(vxScene->mapToGlobal(QPoint(0, 0))) + QPointF(Dx * vxScene->SceneScale(), Dy * vxScene->SceneScale());
  // The picture follows the pointer: screen units back to scene units.
  ImgFrame->SetPositionX(ImgFrame->Position().X + (float(s.x()) - FMovePos.X) / vxScene->SceneScale());
  ImgFrame->SetPositionY(ImgFrame->Position().Y + (float(s.y()) - FMovePos.Y) / vxScene->SceneScale());
  // The new pointer position becomes the base for the next move's delta.
  FMovePos = vxPoint(float(s.x()), float(s.y()));
}

void TVideoForm::ImgFrameMouseUp(QObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, float /*X*/,
                                 float /*Y*/) {
  // Any button release ends the drag.
  FMoveDown = false;
}

// --- tool buttons

void TVideoForm::SubToolButtonClick(QObject* Sender) {
  auto* obj = dynamic_cast<TvxObject*>(Sender);
  // Senders that are not scene objects are ignored.
  if (!obj) return;
  int tag = obj->Tag();
  // Tags that no button of this window carries stand for their twins.
  switch (tag) {
    case 10: tag = 14; break;
    case 11: tag = 15; break;
    case 12: tag = 16; break;
    case 13: tag = 19; break;
    case 23: tag = 17; break;
    case 24: tag = 18; break;
    default: break;
  }
  switch (tag) {
    case 1: OpenCompareImage(); break;
    case 2: CompareZoomIn(); break;
    case 3: CompareZoomOut(); break;
    // Each escape hands the pressed button to the parent, which can tell the panels apart by its
    // tag.
    case 4:
    case 19:
    case 26:
      if (FCallParentCommand) FCallParentCommand(Sender);
      break;
    case 14:
    case 20: SaveArea(); break;
    case 15:
    case 21: CopyArea(); break;
    case 16:
    case 22: CutArea(); break;
    case 17: SearchArea(); break;
    case 18: SetModeOCR(true); break;
    case 25: SpeakArea(); break;
    case 27:
    case 28:
    case 29: {
      // 27 is PDF, 28 Word and 29 plain text.
      const TOCRType kind = tag == 27 ? ocrPDF : tag == 28 ? ocrWord : ocrText;
      // A non-zero tag, set by SetModeOCR(true), means the panel was opened for the area;
      // otherwise a still shot is taken and read.
      if (pnlOCRSub->Tag() != 0)
        OCRArea(kind);
      else
        OCRStillShot(kind);
      break;
    }
    case 30:
      // The OCR panel's escape goes to the OCRCommand listener, if any.
      if (OnOCRCommand) OnOCRCommand(Sender);
      break;
    default: break;
  }
}

// --- area mode

void TVideoForm::SetModeArea(bool AValue) {
  FModeArea = AValue;
  // While areas are drawn the picture takes no hits, so it cannot be dragged.
  ImgFrame->SetHitTest(!AValue);
  // Entering or leaving area mode always starts with no selection and no press in progress.
  AreaSelection->SetVisible(false);
  FAreaPress = false;
  // An OCR kind panel opened for the area would otherwise read a hidden, stale area.
  if (!AValue && pnlOCRSub->Tag() != 0) SetModeOCR(false);
}

void TVideoForm::LayoutFrameMouseDown(QObject* /*Sender*/, TMouseButton /*Button*/, TShiftState Shift, float X,
                                      float Y) {
  // Only left-button presses in area mode start an area; others also clear a press left from
  // before.
  FAreaPress = FModeArea && (Shift & ssLeft) != 0;
  if (!FAreaPress) return;
  FvxAreaStart = vxPoint(X, Y);
  // Tag 0 tells OnEventAreaSelect that drawing has started; the release sets 1.
  LayoutFrame->SetTag(0);
  if (OnEventAreaSelect) OnEventAreaSelect(LayoutFrame);
  AreaSelection->SetVisible(true);
}

void TVideoForm::LayoutFrameMouseMove(QObject* /*Sender*/, TShiftState /*Shift*/, float X, float Y, float /*Dx*/,
                                      float /*Dy*/) {
  if (!FAreaPress) return;
  FvxAreaEnd = vxPoint(X, Y);
  // The selection follows the rectangle spanned by the press point and the pointer.
  SetexBounds(AreaSelection, exRectOfvxPoints(FvxAreaStart, FvxAreaEnd));
}

void TVideoForm::LayoutFrameMouseUp(QObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, float X,
                                    float Y) {
  if (FAreaPress) {
    FvxAreaEnd = vxPoint(X, Y);
    LayoutFrame->SetTag(1);
    if (OnEventAreaSelect) OnEventAreaSelect(LayoutFrame);
  }
  // Cleared on every release, whether or not an area was being drawn.
  FAreaPress = false;
}

void TVideoForm::ShowSubTool(TvxVisualObject* ASubTool, TexRect AMainRect, TexSetSubPlacement APlacement) {
  ASubTool->SetVisible(true);
  ASubTool->BringToFront();
  // With the compare pane shown the panel goes to its parent's top-left corner instead of beside
  // AMainRect.
  if (LayoutDual->Visible()) {
    ASubTool->SetPosition(0, 0);
    return;
  }
  const TexRect placed = exPlaceSubRect(ControlBounds(ASubTool), AMainRect, APlacement, 1);
  ASubTool->SetPosition(placed.X, placed.Y);
}

void TVideoForm::SetModeOCR(bool AValue) {
  if (!AValue) {
    pnlOCRSub->SetVisible(false);
    return;
  }
  // The OCR kind panel is anchored to the area panel of the product variant: variant 0 uses the
  // e-book panel, any other the speech panel.
  TvxRectangle* areaPanel = ProductVariant == 0 ? pnlAreaLDesk : pnlAreaPagewell;
  const TexRect anchor = ControlBounds(areaPanel);
  // The side is chosen from the OCR panel's size, the anchor and the root's size.
  const TexSetSubPlacement placement =
      exChooseSubPlacement(ControlBounds(pnlOCRSub), anchor, TexSize{Root1->Width(), Root1->Height()});
  ShowSubTool(pnlOCRSub, anchor, placement);
  pnlOCRSub->SetTag(1);  // the OCR reads the selected area
}

void TVideoForm::AssignAreaBitmap(TvxBitmap& ABitmap) {
  // Emptied first, so every early return hands back an empty bitmap.
  ABitmap.SetSize(0, 0);
  const TvxBitmap& frame = ImgFrame->Bitmap();
  if (frame.Empty() || !AreaSelection->Visible()) return;
  // The area is cut from the picture as the user sees it: turned, at the
  // camera's resolution. D is the turned picture as placed in LayoutFrame.
  TvxBitmap turned;
  RotateBitmap(frame, RotateAngle(), turned);
  // The picture's own rectangle, turned, zoomed and placed in LayoutFrame units.
  const QRectF shown = ImgFrame->LocalMatrix().mapRect(ImgFrame->PictureRect());
  const TexRect D{float(shown.x()), float(shown.y()), float(shown.width()), float(shown.height())};
  if (turned.Empty() || D.CX <= 0 || D.CY <= 0) return;
  // Example: a turned picture of 1920 x 1080 shown at (100, 50) with size 960 x 540 gives sx = sy
  // = 0.5.
  const float sx = D.CX / float(turned.Width()), sy = D.CY / float(turned.Height());
  // The selection is clipped to the picture; with no overlap the sizes come out zero or less and
  // the cut ends.
  TexRect R = exIntersectRect(GetexBounds(AreaSelection), D);
  R.X = (R.X - D.X) / sx;
  R.Y = (R.Y - D.Y) / sy;
  // Continuing the example: a selection at (300, 150) sized 200 x 100 becomes x 400, y 200 and 400
  // x 200 camera pixels.
  const float cw = R.CX / sx, ch = R.CY / sy;
  const int w = int(std::lrint(cw)), h = int(std::lrint(ch));
  if (w <= 0 || h <= 0) return;  // the area misses the picture
  ABitmap.SetSize(w, h);
  const int ix = int(std::lrint(R.X)), iy = int(std::lrint(R.Y));
  // Whole, in-range numbers, as in the example, take the row copy; any fraction falls to the
  // resampling path.
  if (w == cw && h == ch && ix == R.X && iy == R.Y && ix + w <= turned.Width() && iy + h <= turned.Height()) {
    // Whole pixels: a plain copy, no resampling.
    for (int y = 0; y < h; ++y)
      std::copy_n(turned.ScanLine(iy + y) + ix, w, ABitmap.ScanLine(y));
    return;
  }
  // Opaque black first, then Source composition replaces pixels rather than blending them,
  // smoothly scaled from the fractional source rectangle.
  ABitmap.Clear(0xFF000000u);
  QImage target = ABitmap.MutableView();
  QPainter p(&target);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(0, 0, w, h), turned.View(), QRectF(R.X, R.Y, cw, ch));
}

bool TVideoForm::TakeArea(TvxBitmap& ABitmap) {
  // Returns true only with a non-empty area.
  AssignAreaBitmap(ABitmap);
  if (!ABitmap.Empty()) return true;
  // On a miss the OCR panel opened for the area is closed and the miss is reported to
  // OnAreaMissed.
  if (pnlOCRSub->Tag() != 0) SetModeOCR(false);
  if (OnAreaMissed) OnAreaMissed(this);
  return false;
}

// --- still shots

void TVideoForm::StillShot(bool AAlterFolder) {
  // Picks the alternative folder or the configured save folder.
  const QString folder = AAlterFolder ? FSaveAlteredFolder : SaveFolder();
  const TCaptureFormat format = Config ? Config->DefaultConfig.SaveImageFormat : cfJPG;
  // The extension is the configured format's text in lower case; JPG is assumed without a Config.
  FStillShotFileName = TimeStampedFileName(folder, FileNamePattern(), CaptureFormatText[format].toLower());
  // The shot arrives later in StillShotCompleted.
  FDSVideo->QuerySnapShot([this](QObject* Sender, TvxBitmap* Value) { StillShotCompleted(Sender, Value); });
}

void TVideoForm::StillShotCompleted(QObject* /*Sender*/, TvxBitmap* Value) {
  // However the write ends, the snapshot is released; a failed one also
  // returns the camera to its running format, since the panel's completion
  // (which would do so) is never called.
  bool written = false;
  const auto done = qScopeGuard([&] {
    if (!written && !FSavedVideoFormat.isEmpty() && FSavedVideoFormat != FDSVideo->CurrentVideoFormat())
      RestoreVideoFormat();
    FDSVideo->FlushSnapShot();
  });
  if (!Value || Value->Empty()) return;
  // The configured rotation index is turned into degrees; without a Config the shot is not turned.
  const int degrees = Config ? RotateValueDegree[Config->DefaultConfig.DefaultRotation] : 0;
  TvxBitmap turned;
  if (degrees != 0) RotateBitmap(*Value, float(degrees), turned);
  // Two shots in one second never replace each other: the second gets "_2".
  const QString name = platform::SavePictureUnique(degrees != 0 ? turned : *Value, FStillShotFileName);
  // Only a "jpg" suffix, in any case, gets the 300 dpi density.
  if (QFileInfo(name).suffix().toUpper() == QLatin1String("JPG")) SetJpegDensity(name, 300, 300);
  // Set before the callback, so the guard no longer treats the shot as failed once the file
  // exists.
  written = true;
  if (OnStillShotCallBack) OnStillShotCallBack(this, name);
}

void TVideoForm::ChangeFormatTo(int AWidth, int AHeight) {
  // Cleared first, so when no switch happens RestoreVideoFormat does nothing.
  FSavedVideoFormat.clear();
  // Example: asking for 1920 x 1080 while the camera runs at that size switches nothing.
  if (AWidth == FDSVideo->VideoWidth() && AHeight == FDSVideo->VideoHeight()) return;
  const QString format = FDSVideo->GetLFbySF(QString::asprintf("%dX%d", AWidth, AHeight));
  // A size the camera does not offer: a switch would leave the camera closed.
  if (format.isEmpty()) return;
  // The running format is kept so RestoreVideoFormat can return to it.
  FSavedVideoFormat = FDSVideo->CurrentVideoFormat();
  FDSVideo->ChangeVideoFormat(format, true);
}

void TVideoForm::ChangeFormatAsStillShot() {
  if (!Config) return;
  const TCaptureResolution r = Config->DefaultConfig.SaveResolution;
  // crNone asks for the current size, which switches nothing and clears the saved format.
  if (r == crNone)
    ChangeFormatTo(FDSVideo->VideoWidth(), FDSVideo->VideoHeight());
  else
    ChangeFormatTo(CaptureResolutionWidth[r], CaptureResolutionHeight[r]);
}

void TVideoForm::ChangeFormatAsRecord() {
  if (!Config) return;
  const TCaptureResolution r = Config->DefaultConfig.RecordResolution;
  // The record resolution is looked up in the same width and height tables.
  ChangeFormatTo(CaptureResolutionWidth[r], CaptureResolutionHeight[r]);
}

void TVideoForm::RestoreVideoFormat() {
  if (!FSavedVideoFormat.isEmpty()) FDSVideo->ChangeVideoFormat(FSavedVideoFormat, true);
}

// --- compare picture

void TVideoForm::OpenCompareImage() {
  platform::TOpenPictureDialog dialog(this);
  // Starts in the save folder with the first filter.
  dialog.InitialDir = SaveFolder();
  dialog.Filter = QString::fromLatin1(kPictureFilter);
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  // A large picture shown goes first, so two large ones are never held at
  // once (the pane is empty after a failed load); a camera-sized one stays
  // until the next is read.
  const TvxBitmap& shown = imgCompare->Bitmap();
  // Four bytes a pixel: 4000 x 3000 is 48 MB and is kept; 5000 x 4000 is 80 MB and is released
  // first.
  if (int64_t(shown.Width()) * shown.Height() * 4 > kComparePictureKeptWhileLoading) imgCompare->SetBitmap(TvxBitmap());
  // Decoded on a worker, so the live picture goes on; a failure is told as
  // the message loop tells any other.
  platform::LoadPictureLater(dialog.FileName, this, [this](TvxBitmap&& APicture, std::exception_ptr AError) {
    // A good picture replaces the pane's bitmap; an error is rethrown only to reach its
    // std::exception and show its text.
    if (!AError) {
      imgCompare->SetBitmap(std::move(APicture));
      return;
    }
    try {
      std::rethrow_exception(AError);
    } catch (const std::exception& e) {
      platform::TApplication::ShowException(platform::UserTextOf(e));
    }
  });
}

// Steps the compare picture's scale by 0.05.
void TVideoForm::CompareZoomIn() { imgCompare->SetBitmapScale(imgCompare->BitmapScale() + 0.05f); }

void TVideoForm::CompareZoomOut() { imgCompare->SetBitmapScale(imgCompare->BitmapScale() - 0.05f); }

// --- work on the area

void TVideoForm::SaveArea() {
  // Nothing is asked when there is no area.
  TvxBitmap area;
  if (!TakeArea(area)) return;
  platform::TSavePictureDialog dialog(this);
  dialog.InitialDir = SaveFolder();
  dialog.Filter = QString::fromLatin1(kPictureFilter);
  const TCaptureFormat format = Config ? Config->DefaultConfig.SaveImageFormat : cfJPG;
  // The default extension follows the configured save format, JPG without a Config.
  dialog.DefaultExt = QLatin1Char('.') + CaptureFormatText[format].toLower();
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  platform::SavePicture(area, dialog.FileName);
}

void TVideoForm::CopyArea() {
  TvxBitmap area;
  if (!TakeArea(area)) return;
  // The area goes to the clipboard; the frame is untouched.
  platform::CopyToClipboard(area);
}

void TVideoForm::CutArea() {
  TvxBitmap area;
  if (!TakeArea(area)) return;
  // Cutting only hands the area to the OnCut listener; the form removes nothing itself.
  if (Callback_OnCut) Callback_OnCut(this, area);
}

QString TVideoForm::SaveAreaJpeg(const TvxBitmap& AArea) {
  // Always a JPEG under a time-stamped name in the save folder, made unique and set to 300 dpi.
  const QString wanted = TimeStampedFileName(SaveFolder(), FileNamePattern(), QStringLiteral("jpg"));
  const QString name = platform::SavePictureUnique(AArea, wanted);
  SetJpegDensity(name, 300, 300);
  return name;
}

void TVideoForm::SearchArea() {
  TvxBitmap area;
  if (!TakeArea(area)) return;
  // Read as plain text in the configured language, or Korean without a Config.
  const QString result = ExecuteOCR(SaveAreaJpeg(area), ocrText, Config ? Config->DefaultConfig.OCRLanguage : ocrKorean);
  if (result.isEmpty()) return;
  const QString text = ReadTextFile(result);
  QFile::remove(result);  // the area picture stays
  // Text of only whitespace starts no search.
  if (text.trimmed().isEmpty()) return;
  OpenSearchURL(MakeSearchURL(SearchSite ? SearchSite->CurrentValue() : QString(), text));
}

void TVideoForm::SpeakArea() {
  // Without a speech listener the area is not even cut.
  if (!TTSCallBack) return;
  TvxBitmap area;
  if (!TakeArea(area)) return;
  TTSCallBack(this, SaveAreaJpeg(area));
}

void TVideoForm::OCRArea(TOCRType AOCRType) {
  // Kept for StillShotOCR, which reads it later.
  FOCRType = AOCRType;
  TvxBitmap area;
  if (!TakeArea(area)) return;
  const QString result =
      ExecuteOCR(SaveAreaJpeg(area), AOCRType, Config ? Config->DefaultConfig.OCRLanguage : ocrKorean);
  ShowOCRResult(result);
  // The OCR panel closes whether the read succeeded or not.
  SetModeOCR(false);
}

void TVideoForm::OCRStillShot(TOCRType AOCRType) {
  FOCRType = AOCRType;
  // Later still shots also go to StillShotOCR, since the callback stays set.
  OnStillShotCallBack = [this](QObject* Sender, const QString& AFileName) { StillShotOCR(Sender, AFileName); };
  StillShot(false);
  // The panel closes at once, while the shot is still pending.
  SetModeOCR(false);
}

void TVideoForm::StillShotOCR(QObject* /*Sender*/, const QString& AFileName) {
  const TOCRLanguage language = Config ? Config->DefaultConfig.OCRLanguage : ocrKorean;
  FOCRFailure.clear();
  // Without a reader, FOCRFailure is empty, so the general failure text is shown.
  if (!OCRReaderExists()) {
    ShowOCRResult(QString());
    return;
  }
  // The user's picture stays as taken: the reader gets a pre-processed copy,
  // and the result is named after the picture.
  if (!PreprocessWanted()) {
    ShowOCRResult(ExecuteOCR(AFileName, FOCRType, language));
    return;
  }
  TvxBitmap picture;
  platform::LoadPicture(AFileName, picture);
  Preprocess(picture);
  // The copy is a unique JPEG in the assistant's temp folder, written at 300 dpi.
  const QString copy = platform::SavePictureUnique(picture, OCRAssist->TempPath() + QStringLiteral("stillshot.jpg"),
                                                   OCRWriteOptions(QStringLiteral(".jpg")));
  // The copy is removed on every way out, including a failed read.
  const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
  TOCRReaderJob job;
  job.Source = copy;
  // The result is named after the user's picture, not after the temporary copy.
  job.Output = OCRResultName(AFileName, FOCRType);
  job.Kind = FOCRType;
  job.Language = language;
  const TOCRReaderResult r = RunOCRReader(job);
  // Only a missing language gets its own message; any other failure shows the general text.
  FOCRFailure = r.Status == TOCRReaderStatus::NoLanguage ? OCRReaderFailureText(r) : QString();
  ShowOCRResult(r.Ok() ? r.OutputPath : QString());
}

QString TVideoForm::ExecuteOCR(const QString& AFileName, TOCRType AOCRType, TOCRLanguage ALanguage) {
  FOCRFailure.clear();
  if (!OCRReaderExists()) return QString();
  // Unlike StillShotOCR, pre-processing here overwrites the given file itself.
  if (PreprocessWanted()) {
    TvxBitmap picture;
    platform::LoadPicture(AFileName, picture);
    Preprocess(picture);
    platform::SavePicture(picture, AFileName, OCRWriteOptions(AFileName));
    if (IsJpegName(AFileName)) SetJpegDensity(AFileName, 300, 300);
  }
  TOCRReaderJob job;
  job.Source = AFileName;
  job.Output = OCRResultName(AFileName, AOCRType);
  job.Kind = AOCRType;
  job.Language = ALanguage;
  const TOCRReaderResult r = RunOCRReader(job);
  // Other failures leave FOCRFailure empty, so the general text is shown.
  if (r.Status == TOCRReaderStatus::NoLanguage) FOCRFailure = OCRReaderFailureText(r);
  return r.Ok() ? r.OutputPath : QString();
}

void TVideoForm::ShowOCRResult(const QString& AResult) {
  // An empty result shows a warning with the specific failure if one was recorded; otherwise an
  // information box names the saved file.
  if (AResult.isEmpty()) {
    platform::MessageBox(nullptr, FOCRFailure.isEmpty() ? OCRFailedText() : FOCRFailure,
                         QStringLiteral("OCR"),
                         platform::mbOK | platform::mbIconWarning);
    return;
  }
  platform::MessageBox(nullptr, QStringLiteral("Saved As \"%1\"").arg(AResult), QStringLiteral("OCR"),
                       platform::mbOK | platform::mbIconInformation);
}
