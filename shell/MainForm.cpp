#include "shell/MainForm.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "common/unitTools.h"
#include "platform/codecs/Codecs.h"
#include "platform/folders/Folders.h"
#include "platform/gr32/Cursors.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/sound/Sound.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WindowHints.h"
#include "shell/FlashMsgBox.h"
#include "shell/u_FormDummy.h"
#include "tools/unitFormEBook.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <utility>

TMainForm* MainForm = nullptr;
const QString WebStorageAddress = QStringLiteral("https://drive.google.com/");
const QString PhotoSharingAddress = QStringLiteral("https://photos.google.com/");

namespace {

// No camera was ever chosen: the first listed one, with the format the
// settings dialog picks when a device is chosen (the first listed), so a
// first start shows a picture. A stored camera is never replaced.
void ChooseFirstCamera(TDSVideo* AVideo, TDefaultConfig& AConfig) {
  if (!AConfig.VideoDevice.isEmpty() || AVideo->VideoDevices().isEmpty()) return;
  const QString device = AVideo->VideoDevices().first();
  AVideo->SetCurrentVideoDevice(device);
  if (AVideo->VideoShortFormats().isEmpty()) return;
  AConfig.VideoDevice = device;
  AConfig.VideoFormat = AVideo->GetLFbySF(AVideo->VideoShortFormats().first());
}

}  // namespace

namespace {

constexpr float kFaceWidth = 158, kFaceHeight = 326;
// The board menu's colour panel reaches 12 units past the live face; the
// window is as wide as that, whichever face shows.
constexpr float kClientWidth = 170;
constexpr float kMenuScaleSmall = 0.85f;

TvxBitmap Picture(const QString& AName) {
  TvxBitmap bmp;
  LoadResPicture(AName, bmp);
  return bmp;
}

// One row per picture button of the live face: where it sits, its tag, its
// hint and its picture. The rows are wired in this order.
struct TMenuButton {
  TvxBitmapStateButton* TMainForm::*Field;
  const char* Name;
  bool InLayout1;  // else directly on imgBackground
  float X, Y, Width, Height;
  int Tag;
  QString THint_Menu::*Hint;
  const char* Picture;
};

const TMenuButton kMenuButtons[] = {
    {&TMainForm::vxBtnTerminate, "vxBtnTerminate", false, 124, 10, 24, 24, 999, &THint_Menu::EXIT, "EXIT"},
    {&TMainForm::vxBtnSetting, "vxBtnSetting", false, 85, 10, 24, 24, 888, &THint_Menu::Setting, "SETTING"},
    {&TMainForm::vxBtnMinimize, "vxBtnMinimize", false, 104, 10, 24, 24, 777, &THint_Menu::Minimize, "MINIMIZE"},
    {&TMainForm::vxBtnRotate, "vxBtnRotate", true, 37, 0, 33, 33, 8, &THint_Menu::Rotation, "ROTATE"},
    {&TMainForm::vxBtnNegative, "vxBtnNegative", true, 70, 0, 33, 33, 9, &THint_Menu::Negative, "NEGATIVE"},
    {&TMainForm::vxBtnCapture, "vxBtnCapture", true, 0, 0, 33, 33, 10, &THint_Menu::Capture, "CAPTURE"},
    {&TMainForm::vxBtnOpen, "vxBtnOpen", true, 105, 0, 33, 33, 13, &THint_Menu::OpenCapture, "OPEN"},
    {&TMainForm::vxBtnZoomIn, "vxBtnZoomIn", true, 0, 35, 33, 33, 14, &THint_Menu::ZoomIn, "ZOOMIN"},
    {&TMainForm::vxBtnZoomOut, "vxBtnZoomOut", true, 37, 35, 33, 33, 15, &THint_Menu::ZoomOut, "ZOOMOUT"},
    {&TMainForm::vxBtnCompare, "vxBtnCompare", true, 70, 35, 33, 33, 16, &THint_Menu::Split, "COMPARE"},
    {&TMainForm::vxBtnArea, "vxBtnArea", true, 105, 35, 33, 33, 17, &THint_Menu::SelectArea, "AREA"},
    {&TMainForm::vxBtnEditor, "vxBtnEditor", true, 0, 70, 33, 33, 18, &THint_Menu::Editor, "EDITOR"},
    {&TMainForm::vxBtnNDrive, "vxBtnNDrive", true, 37, 70, 33, 33, 19, &THint_Menu::Ndrive, "NDRIVE"},
    {&TMainForm::vxBtnOCR, "vxBtnOCR", true, 70, 70, 33, 33, 22, &THint_Menu::OCR, "OCR"},
    {&TMainForm::vxBtnPicasa, "vxBtnPicasa", true, 70, 68, 33, 33, 21, &THint_Menu::Picasa, "PICASA"},
    {&TMainForm::vxBtnEbook, "vxBtnEbook", true, 105, 68, 33, 33, 23, &THint_Menu::EBOOK, "EBOOK"},
    {&TMainForm::vxBtnTTS, "vxBtnTTS", true, 105, 70, 33, 33, 24, &THint_Menu::TTS, "TTS"},
    {&TMainForm::vxBtnDraw, "vxBtnDraw", true, 0, 105, 68, 27, 25, &THint_Menu::BoardMode, "DRAW"},
    {&TMainForm::vxBtnIcon, "vxBtnIcon", true, 69, 105, 69, 27, 26, &THint_Menu::Iconize, "ICON"},
};

// The board face: the three small command pictures and the twelve board
// buttons, with their tags.
struct TBoardButton {
  TvxBitmapStateButton* TMainForm::*Field;
  const char* Name;
  bool Command;  // in lytBoardCmd, else in lytBoardMenu
  float X, Y;
  int Tag;
  QString THint_Board::*Hint;  // none for the command pictures
  const char* Picture;
};

const TBoardButton kBoardButtons[] = {
    {&TMainForm::vxBtnCmdConfig, "vxBtnCmdConfig", true, 0, 0, 1, nullptr, "CMD_CONFIG"},
    {&TMainForm::vxBtnCmdMinimize, "vxBtnCmdMinimize", true, 18, 0, 2, nullptr, "CMD_MINIMIZE"},
    {&TMainForm::vxBtnCmdClose, "vxBtnCmdClose", true, 36, 0, 3, nullptr, "CMD_CLOSE"},
    {&TMainForm::vxBoardBtnOpen, "vxBoardBtnOpen", false, 4, 0, 4, &THint_Board::Open, "OPEN"},
    {&TMainForm::vxBoardBtnMove, "vxBoardBtnMove", false, 40, 0, 5, &THint_Board::Move, "MOVE"},
    {&TMainForm::vxBoardBtnPen, "vxBoardBtnPen", false, 76, 0, 6, &THint_Board::Pen, "PEN"},
    {&TMainForm::vxBoardBtnShape, "vxBoardBtnShape", false, 112, 0, 7, &THint_Board::Shape, "SHAPE"},
    {&TMainForm::vxBoardBtnSave, "vxBoardBtnSave", false, 4, 39, 8, &THint_Board::Save, "SAVE"},
    {&TMainForm::vxBoardBtnEraser, "vxBoardBtnEraser", false, 40, 39, 9, &THint_Board::Eraser, "ERASER"},
    {&TMainForm::vxBoardBtnThickness, "vxBoardBtnThickness", false, 76, 39, 10, &THint_Board::Thickness,
     "THICKNESS"},
    {&TMainForm::vxBoardBtnColor, "vxBoardBtnColor", false, 112, 39, 11, &THint_Board::Color, "COLOR"},
    {&TMainForm::vxBoardBtnZoomIn, "vxBoardBtnZoomIn", false, 4, 78, 12, &THint_Board::ZoomIn, "ZOOMIN"},
    {&TMainForm::vxBoardBtnZoomOut, "vxBoardBtnZoomOut", false, 40, 78, 13, &THint_Board::ZoomOut, "ZOOMOUT"},
    {&TMainForm::vxBoardBtnArea, "vxBoardBtnArea", false, 76, 78, 14, &THint_Board::Area, "AREA"},
    {&TMainForm::vxBoardBtnEscape, "vxBoardBtnEscape", false, 112, 78, 15, &THint_Board::Escape, "ESCAPE"},
};

// The popup items in the order they are set up, with their default captions.
struct TPopupItem {
  QAction* TMainForm::*Field;
  int Menu;  // 0 thickness, 1 figures, 2 erasers
  int Tag;
  const char* Bitmap;
  QString TCaption_Popup::*Caption;
  const char* Default;
};

const TPopupItem kPopupItems[] = {
    {&TMainForm::miThickness1, 0, 1, "MENUBOX_POP_THICKNESS1", &TCaption_Popup::Thickness1, "굵기1"},
    {&TMainForm::miThickness2, 0, 2, "MENUBOX_POP_THICKNESS2", &TCaption_Popup::Thickness2, "굵기2"},
    {&TMainForm::miThickness3, 0, 3, "MENUBOX_POP_THICKNESS3", &TCaption_Popup::Thickness3, "굵기3"},
    {&TMainForm::miThickness4, 0, 4, "MENUBOX_POP_THICKNESS4", &TCaption_Popup::Thickness4, "굵기4"},
    {&TMainForm::miThickness5, 0, 5, "MENUBOX_POP_THICKNESS5", &TCaption_Popup::Thickness5, "굵기5"},
    {&TMainForm::miThickness6, 0, 6, "MENUBOX_POP_THICKNESS6", &TCaption_Popup::Thickness6, "굵기6"},
    {&TMainForm::miLine, 1, 7, "MENUBOX_POP_LINE", &TCaption_Popup::Line, "선"},
    {&TMainForm::miRectangle, 1, 8, "MENUBOX_POP_Rectangle", &TCaption_Popup::Rectangle, "사각형"},
    {&TMainForm::miCircle, 1, 9, "MENUBOX_POP_Circle", &TCaption_Popup::Circle, "원"},
    {&TMainForm::miFillREct, 1, 10, "MENUBOX_POP_FillRect", &TCaption_Popup::FilLRect, "채워진 사각형"},
    {&TMainForm::miEraser_normal, 2, 11, "MENUBOX_POP_ERASER", &TCaption_Popup::Eraser, "지우개"},
    {&TMainForm::miEraser_Rect, 2, 12, "MENUBOX_POP_ERASER_RECT", &TCaption_Popup::EraserRect, "영역지우개"},
    {&TMainForm::miEraser_All, 2, 13, "MENUBOX_POP_ERASER_ALL", &TCaption_Popup::EraserAll, "전체지우기"},
};

// Without a playing camera no still shot ever comes; the draw command says so.
const char* const kNoCameraForBoard = "카메라 영상이 없어 판서 모드로 바꿀 수 없습니다.";
const char* const kNoCameraForShot = "카메라 영상이 없어 화면을 찍을 수 없습니다.";
const char* const kBoardShotUnreadable = "정지 화면을 읽을 수 없어 판서 모드로 바꿀 수 없습니다.";
const char* const kAreaMissesPicture = "선택한 영역에 그림이 없습니다. 그림 위에 영역을 다시 지정하세요.";

TvxText* MakeText(QObject* AOwner, TvxVisualObject* AParent, const QString& AName, float X, float Y, float W,
                  float H, const QString& AText) {
  auto* t = new TvxText(AOwner);
  t->SetName(AName);
  t->SetBounds(X, Y, W, H);
  t->SetText(AText);
  t->SetHitTest(false);
  TvxFont font;
  font.Size = 11;
  t->SetFont(font);
  AParent->AddObject(t);
  return t;
}

TvxBrush Gradient(TvxColor AFrom, TvxColor ATo) {
  TvxBrush b;
  b.Kind = vbkGradient;
  b.Gradient.Color1 = AFrom;
  b.Gradient.Color2 = ATo;
  return b;
}

}  // namespace

TMainForm::TMainForm(QWidget* AParent)
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("MainForm"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The panel is rarely the active window, and its hints should still show.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  CreateControls();
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// --- the form's layout

void TMainForm::CreateControls() {
  vxScene = new TvxScene(this);
  vxScene->setObjectName(QStringLiteral("vxScene"));
  vxScene->SetTransparency(true);

  Root = new TvxBackground(this);
  Root->SetName(QStringLiteral("Root"));
  Root->SetSize(kClientWidth, kFaceHeight);
  Root->SetHitTest(false);
  vxScene->SetRoot(Root);

  imgBackground = new TvxImage(this);
  imgBackground->SetName(QStringLiteral("imgBackground"));
  imgBackground->SetBounds(0, 0, kFaceWidth, kFaceHeight);
  imgBackground->SetHitTest(false);
  imgBackground->SetBitmap(Picture(QStringLiteral("PANEL_BACKGROUND")));
  Root->AddObject(imgBackground);

  imgBoard = new TvxImage(this);
  imgBoard->SetName(QStringLiteral("imgBoard"));
  imgBoard->SetBounds(0, 0, kClientWidth, kFaceHeight);
  imgBoard->SetHitTest(false);
  imgBoard->SetVisible(false);
  Root->AddObject(imgBoard);

  imgIconize = new TvxImage(this);
  imgIconize->SetName(QStringLiteral("imgIconize"));
  imgIconize->SetBounds(0, 0, 70, 58);
  imgIconize->SetHitTest(false);
  imgIconize->SetVisible(false);
  imgIconize->SetBitmap(Picture(QStringLiteral("PANEL_ICONIZE")));
  Root->AddObject(imgIconize);

  imgTitleLDesk = new TvxImage(this);
  imgTitleLDesk->SetName(QStringLiteral("imgTitleLDesk"));
  imgTitleLDesk->SetBounds(16, 20, 62, 10);
  imgTitleLDesk->SetBitmap(Picture(QStringLiteral("PANEL_TITLE_LDESK")));
  imgTitlePagewell = new TvxImage(this);
  imgTitlePagewell->SetName(QStringLiteral("imgTitlePagewell"));
  imgTitlePagewell->SetBounds(14, 20, 66, 10);
  imgTitlePagewell->SetBitmap(Picture(QStringLiteral("PANEL_TITLE_PAGEWELL")));
  for (TvxImage* title : {imgTitleLDesk, imgTitlePagewell}) {
    title->SetHitTest(false);
    title->SetVisible(false);  // until ApplyEdition
    imgBackground->AddObject(title);
  }

  pnlNavigation = new TvxHudPanel(this);
  pnlNavigation->SetName(QStringLiteral("pnlNavigation"));
  pnlNavigation->SetBounds(12, 46, 134, 84);
  pnlNavigation->SetClipChildren(true);
  imgBackground->AddObject(pnlNavigation);

  imgNavigation = new TvxImage(this);
  imgNavigation->SetName(QStringLiteral("imgNavigation"));
  imgNavigation->SetBounds(10, 12, 64, 56);
  imgNavigation->SetWrapMode(viwStretch);
  pnlNavigation->AddObject(imgNavigation);

  vxtxtVideoRes = MakeText(this, pnlNavigation, QStringLiteral("vxtxtVideoRes"), 62, 68, 70, 16,
                           QStringLiteral("Resolution"));
  vxtxtVideoRes->SetHorzTextAlign(vtaTrailing);
  vxtxtVideoRes->SetFill(Gradient(0xFFFF4040, 0xFFFFFFFF));
  vxTxtZoom = MakeText(this, pnlNavigation, QStringLiteral("vxTxtZoom"), 2, 68, 39, 16, QStringLiteral("100%"));
  vxTxtZoom->SetHorzTextAlign(vtaLeading);
  vxTxtZoom->SetFill(Gradient(0xFF4080FF, 0xFFFFFFFF));

  vxRectViewFinder = new TvxRectangle(this);
  vxRectViewFinder->SetName(QStringLiteral("vxRectViewFinder"));
  vxRectViewFinder->SetBounds(0, 0, 134, 84);
  vxRectViewFinder->SetFill(TvxBrush::None());
  vxRectViewFinder->SetStrokeColor(0xFFFFFFFF);
  vxRectViewFinder->SetStrokeThickness(2);
  vxRectViewFinder->SetHitTest(false);
  pnlNavigation->AddObject(vxRectViewFinder);

  vxBtnToggleNavigation = new TvxTextButton(this);
  vxBtnToggleNavigation->SetName(QStringLiteral("vxBtnToggleNavigation"));
  vxBtnToggleNavigation->SetBounds(92, 130, 54, 14);
  TvxFont small;
  small.Size = 10;
  vxBtnToggleNavigation->SetFont(small);
  imgBackground->AddObject(vxBtnToggleNavigation);

  vxTrackBrightness = new TvxTrackBar(this);
  vxTrackBrightness->SetName(QStringLiteral("vxTrackBrightness"));
  vxTrackBrightness->SetBounds(26, 148, 100, 13);
  vxTrackContrast = new TvxTrackBar(this);
  vxTrackContrast->SetName(QStringLiteral("vxTrackContrast"));
  vxTrackContrast->SetBounds(26, 162, 100, 13);
  for (TvxTrackBar* bar : {vxTrackBrightness, vxTrackContrast}) {
    bar->SetMax(100);
    bar->SetTracking(true);
    imgBackground->AddObject(bar);
  }
  txtBrightness = MakeText(this, imgBackground, QStringLiteral("txtBrightness"), 120, 147, 26, 16,
                           QStringLiteral("100"));
  txtContrast = MakeText(this, imgBackground, QStringLiteral("txtContrast"), 120, 161, 26, 16, QStringLiteral("100"));
  for (TvxText* t : {txtBrightness, txtContrast}) {
    t->SetHorzTextAlign(vtaTrailing);
    t->SetFillColor(0xFFFFFFFF);
  }

  Layout1 = new TvxLayout(this);
  Layout1->SetName(QStringLiteral("Layout1"));
  Layout1->SetBounds(8, 183, 140, 134);
  imgBackground->AddObject(Layout1);

  for (const TMenuButton& row : kMenuButtons) {
    auto* button = new TvxBitmapStateButton(this);
    button->SetName(QString::fromLatin1(row.Name));
    button->SetBounds(row.X, row.Y, row.Width, row.Height);
    const QString picture = QString::fromLatin1(row.Picture);
    button->SetBitmaps(Picture("PANEL_N_" + picture), Picture("PANEL_O_" + picture), Picture("PANEL_D_" + picture));
    (row.InLayout1 ? static_cast<TvxVisualObject*>(Layout1) : imgBackground)->AddObject(button);
    this->*row.Field = button;
  }
  CreateBoardControls();
}

void TMainForm::CreateBoardControls() {
  imgBoard->SetBounds(0, 0, 186, 208);
  imgBoard->SetBitmap(Picture(QStringLiteral("PANEL_BOARD")));
  imgBoardTitleLDesk = new TvxImage(this);
  imgBoardTitleLDesk->SetName(QStringLiteral("imgBoardTitleLDesk"));
  imgBoardTitleLDesk->SetBounds(31, 36, 62, 10);
  imgBoardTitleLDesk->SetBitmap(Picture(QStringLiteral("PANEL_TITLE_LDESK")));
  imgBoardTitlePagewell = new TvxImage(this);
  imgBoardTitlePagewell->SetName(QStringLiteral("imgBoardTitlePagewell"));
  imgBoardTitlePagewell->SetBounds(29, 36, 66, 10);
  imgBoardTitlePagewell->SetBitmap(Picture(QStringLiteral("PANEL_TITLE_PAGEWELL")));
  for (TvxImage* title : {imgBoardTitleLDesk, imgBoardTitlePagewell}) {
    title->SetHitTest(false);
    title->SetVisible(false);  // until ApplyEdition
    imgBoard->AddObject(title);
  }
  lytBoardCmd = new TvxLayout(this);
  lytBoardCmd->SetName(QStringLiteral("lytBoardCmd"));
  lytBoardCmd->SetBounds(103, 26, 83, 20);
  lytBoardCmd->SetVisible(false);
  imgBoard->AddObject(lytBoardCmd);
  lytBoardMenu = new TvxLayout(this);
  lytBoardMenu->SetName(QStringLiteral("lytBoardMenu"));
  lytBoardMenu->SetBounds(18, 62, 148, 124);
  lytBoardMenu->SetVisible(false);
  imgBoard->AddObject(lytBoardMenu);
  for (const TBoardButton& row : kBoardButtons) {
    auto* button = new TvxBitmapStateButton(this);
    button->SetName(QString::fromLatin1(row.Name));
    const float size = row.Command ? 20 : 33;
    button->SetBounds(row.X, row.Y, size, size);
    const QString picture = QString::fromLatin1(row.Picture);
    button->SetBitmaps(Picture("BOARD_N_" + picture), Picture("BOARD_O_" + picture), Picture("BOARD_D_" + picture));
    button->SetCursor(QCursor(Qt::PointingHandCursor));
    (row.Command ? lytBoardCmd : lytBoardMenu)->AddObject(button);
    this->*row.Field = button;
  }

  popThickness = new QMenu(this);
  popShape = new QMenu(this);
  popEraser = new QMenu(this);
  QMenu* menus[] = {popThickness, popShape, popEraser};
  for (const TPopupItem& item : kPopupItems) this->*item.Field = menus[item.Menu]->addAction(QString());

  // The colour popup opens to the right of its button, in its own window.
  vxPopupColor = new TvxPopup(this);
  vxPopupColor->SetName(QStringLiteral("vxPopupColor"));
  vxPopupColor->SetBounds(0, 0, 175, 144);
  vxPopupColor->SetPlacementTarget(vxBoardBtnColor);
  vxPopupColor->SetPlacement(vplRight);
  imgBoard->AddObject(vxPopupColor);
  pnlColor = new TvxHudPanel(this);
  pnlColor->SetName(QStringLiteral("pnlColor"));
  pnlColor->SetBounds(5, 5, 165, 134);
  vxPopupColor->AddObject(pnlColor);
  vxColorPopupQuad = new TvxColorQuad(this);
  vxColorPopupQuad->SetName(QStringLiteral("vxColorPopupQuad"));
  vxColorPopupQuad->SetBounds(5, 7, 95, 95);
  vxColorPopupBox = new TvxColorBox(this);
  vxColorPopupBox->SetName(QStringLiteral("vxColorPopupBox"));
  vxColorPopupBox->SetBounds(105, 9, 52, 66);
  vxColorPopupBox->SetHitTest(false);
  vxColorPopupString = new TvxTextBox(this);
  vxColorPopupString->SetName(QStringLiteral("vxColorPopupString"));
  vxColorPopupString->SetBounds(109, 82, 45, 20);
  vxColorPopupString->SetReadOnly(true);
  TvxFont hex = vxColorPopupString->Font();
  hex.Size = 9;  // six digits fit the box
  vxColorPopupString->SetFont(hex);
  vxColorPopupString->SetText(QStringLiteral("FFFFFF"));
  vxColorPopupPicker = new TvxColorPicker(this);
  vxColorPopupPicker->SetName(QStringLiteral("vxColorPopupPicker"));
  vxColorPopupPicker->SetBounds(75, 44, 14, 152);
  vxColorPopupPicker->SetRotateAngle(-90);  // lies horizontally under the quad
  pnlColor->AddObject(vxColorPopupQuad);
  pnlColor->AddObject(vxColorPopupBox);
  pnlColor->AddObject(vxColorPopupString);
  pnlColor->AddObject(vxColorPopupPicker);
  vxColorPopupQuad->SetColorBox(vxColorPopupBox);
}

// --- construction

void TMainForm::FormCreate() {
  FBoardMenu = imgBoard;
  InitMainForm();
}

void TMainForm::InitMainForm() {
  // Border style none and stay-on-top are the window's flags.
  const int w = static_cast<int>(std::lrint(kClientWidth));
  const int h = static_cast<int>(std::lrint(imgBackground->Height()));
  resize(w, h);
  vxScene->setGeometry(0, 0, w, h);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    // At the left: the OCR kind panel opens on the panel's right side.
    move(work.left() + 16, work.top() + 80);
  }
  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->OnLeftDoubleClick = [this] { CheckIconizeClick(); };
  ApplicationEvents1->OnMinimize = [this] { ApplicationEvents1Minimize(); };
  ApplicationEvents1->OnRestore = [this] { ApplicationEvents1Restore(); };
  ApplicationEvents1->OnWindowShow = [this](QWidget* AWindow) {
    // Dialogs float over the program's windows: the taskbar lists only the program.
    if (AWindow->windowType() == Qt::Dialog) platform::SkipTaskbar(AWindow);
    NoteWorkWindow(AWindow->windowHandle());
  };
  platform::SkipTaskbar(this);
  platform::SetHomeWindow(this);
  // The panel is the only control: a screen that shrinks under it must not
  // take it away, nor the buttons of an open dialog or box.
  platform::FollowWorkArea(this, [this](const QRect& AWork) { KeepWindowsInside(AWork); });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* AWindow) { FocusWindowChanged(AWindow); });

  CreateVideoForms();
  InitMenuButtons();
  FCanvasForm = new TFormBlackboardCanvas(nullptr);
  FCanvasForm->hWndOwner = this;
  platform::SkipTaskbar(FCanvasForm);
  InitPopupMenus();
  // Opaque blue to start with; the quad takes its hue from the picker.
  // The handler first: the hue set below is the start colour the hex box shows.
  vxColorPopupQuad->OnChange = [this](QObject* Sender) { vxColorPopupQuadChange(Sender); };
  vxColorPopupBox->SetColor(0xFF0000FF);
  vxColorPopupPicker->SetColor(0xFF0000FF);
  vxColorPopupPicker->SetColorQuad(vxColorPopupQuad);
  SetMenuType(0);
  vxBtnToggleNavigation->SetText(LanguageTexts ? LanguageTexts->u_MainUI().ButtonNaviHide : QString());
  FVideoForm->TTSCallBack = [this](QObject* Sender, const QString& AFileName) { TTSShotDone(Sender, AFileName); };
  UpdateShape();
}

void TMainForm::CreateVideoForms() {
  FFirst = true;
  SetResolutionText(QString());
  FSettingForm = new TSettingForm(this);
  // Not a child window: the window manager would keep it above the panel.
  FVideoForm = new TVideoForm(nullptr);
  // The dialog lists the live view's cameras and opens what the user picks there.
  FSettingForm->SetDSVideo(FVideoForm->DSVideo());
  FSettingForm->Callback_OpenVideo = [this](const QString& ADevice, const QString& AFormat) {
    FVideoForm->OpenVideoWith(ADevice, AFormat);
  };
  platform::SkipTaskbar(FVideoForm);
  // Window managers lift a focused, undecorated window that covers the whole
  // screen above every stay-on-top window; a transient of it stays above it.
  platform::FloatOver(this, FVideoForm);
  if (Config)
    FVideoForm->SetRotateAngle(static_cast<float>(RotateValueDegree[Config->DefaultConfig.DefaultRotation]));
  FVideoForm->hWndOwner = this;
  FVideoForm->GridShape()->SetVisible(false);
  FVideoForm->SetNavigationWidth(static_cast<int>(std::lrint(imgNavigation->Width())));
  FVideoForm->SetNavigationHeight(static_cast<int>(std::lrint(imgNavigation->Height())));
  FVideoForm->Callback_Change = [this](QObject* Sender) { VideoChanged(Sender); };
  FVideoForm->SetCallParentCommand([this](QObject* Sender) { VideoParentCommand(Sender); });
  FVideoForm->OnEventAreaSelect = [this](QObject* Sender) { VideoAreaSelect(Sender); };
  FVideoForm->OnOCRCommand = [this](QObject* Sender) { VideoOCRCommand(Sender); };
  FVideoForm->Callback_OnCut = [this](QObject* Sender, const TvxBitmap& ABitmap) { CutToBoard(Sender, ABitmap); };
  FVideoForm->OnAreaMissed = [this](QObject*) { Toast(QString::fromUtf8(kAreaMissesPicture)); };

  // The capture component chains these behind its own handlers: moving a
  // track bar sets the camera first, then the value text.
  vxTrackBrightness->OnChange = [this](QObject* Sender) { BrightnessChange(Sender); };
  vxTrackContrast->OnChange = [this](QObject* Sender) { ContrastChange(Sender); };
  TDSVideo* video = FVideoForm->DSVideo();
  FBrightnessBinding = std::make_unique<TTrackBarBinding<TvxTrackBar>>(vxTrackBrightness);
  FContrastBinding = std::make_unique<TTrackBarBinding<TvxTrackBar>>(vxTrackContrast);
  video->SyncPropertyControl(0, FBrightnessBinding.get(), true);
  video->SyncPropertyControl(1, FContrastBinding.get(), true);
  video->OnVideoOpen = [this](QObject* Sender) { VideoOpened(Sender); };
  if (Config) {
    ChooseFirstCamera(video, Config->DefaultConfig);
    video->SetCurrentVideoDevice(Config->DefaultConfig.VideoDevice);
    video->SetCurrentVideoFormat(Config->DefaultConfig.VideoFormat);
  }
  SetCompareMode(false);
  SetVideoAreaMode(false);
}

void TMainForm::InitMenuButtons() {
  imgBackground->SetPosition(0, 0);
  const THint_Menu hints = LanguageTexts ? LanguageTexts->Hint_Menu() : THint_Menu();
  vxBtnToggleNavigation->SetTag(1);
  vxBtnToggleNavigation->SetText(LanguageTexts ? LanguageTexts->u_MainUI().ButtonNaviHide : QString());
  vxBtnToggleNavigation->OnClick = [this](QObject* Sender) { MenuCommand(Sender); };
  vxBtnToggleNavigation->SetCursor(QCursor(Qt::PointingHandCursor));
  const std::pair<TvxTrackBar*, QString> bars[] = {{vxTrackBrightness, hints.Brightness},
                                                   {vxTrackContrast, hints.Contrast}};
  int tag = 3;
  for (const auto& [bar, hint] : bars) {
    bar->SetTag(tag++);
    bar->SetCursor(QCursor(Qt::PointingHandCursor));
    bar->SetShowHint(true);
    bar->SetHint(hint);
  }
  vxRectViewFinder->OnMouseDown = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ViewFinderMouseDown(S, B, Sh, X, Y);
  };
  vxRectViewFinder->OnMouseMove = [this](QObject* S, TShiftState Sh, float X, float Y, float Dx, float Dy) {
    ViewFinderMouseMove(S, Sh, X, Y, Dx, Dy);
  };
  vxRectViewFinder->OnMouseUp = [this](QObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ViewFinderMouseUp(S, B, Sh, X, Y);
  };
  imgNavigation->OnDblClick = [this](QObject* Sender) { imgNavigationDblClick(Sender); };

  // The three window buttons, navigation on, then the rest in table order.
  const auto wire = [&](const TMenuButton& row) {
    TvxBitmapStateButton* button = this->*row.Field;
    button->SetTag(row.Tag);
    button->SetShowHint(true);
    button->SetHint(hints.*row.Hint);
    button->OnClick = [this](QObject* Sender) { MenuCommand(Sender); };
    button->SetCursor(QCursor(Qt::PointingHandCursor));
  };
  for (const TMenuButton& row : kMenuButtons)
    if (!row.InLayout1) wire(row);
  SetNavigation(true);
  for (const TMenuButton& row : kMenuButtons)
    if (row.InLayout1) wire(row);
}

// --- showing and the end

void TMainForm::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (!AEvent->spontaneous()) FormShow();
}

void TMainForm::FormShow() {
  if (!FFirst) return;
  // The updater runs beside the program; a missing one is not reported.
  const QString updater = AppPath + QStringLiteral("OVUpdater.exe");
  if (QFileInfo(updater).isExecutable()) platform::ShellOpen(updater);
  FFirst = false;
  FVideoForm->show();
  if (FormEbook) {
    FormEbook->SetDSVideo(FVideoForm->DSVideo());
    FormEbook->SetOwnerForm(this);
  }
  SetNavigation(true);
  ApplyMenuScale();
  ApplyEdition();
  platform::RaiseWindow(this);
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  FormClose();
  AEvent->accept();  // the panel hides
}

void TMainForm::FormClose() {
  if (FormDummy) FormDummy->close();  // closing the main form ends the message loop
}

void TMainForm::FormDestroy() {
  FreeChildForms();
  KillProcess(QStringLiteral("OVUpdater.exe"));
}

void TMainForm::FreeChildForms() {
  delete FCanvasForm;
  FCanvasForm = nullptr;
  if (!FVideoForm) return;
  // The track bars stop calling into the capture component before it goes.
  vxTrackBrightness->OnChange = nullptr;
  vxTrackContrast->OnChange = nullptr;
  // Stops the camera, which records its properties for video.ini.
  delete FVideoForm;
  FVideoForm = nullptr;
}

bool TMainForm::KillProcess(const QString& AExeName) { return platform::TerminateByExeName(AExeName); }

void TMainForm::RemoveBoardShotFolder() { FBoardShotFolder.reset(); }

void TMainForm::ExitProgram() {
  SetNavigation(false);
  FVideoForm->CloseVideo();
  close();
}

// --- the live face

void TMainForm::MenuCommand(QObject* Sender) {
  const auto* obj = dynamic_cast<const TvxObject*>(Sender);
  if (!obj) return;
  switch (obj->Tag()) {
    case 1: SetNavigation(false); break;
    case 2: SetNavigation(true); break;
    case 8: RotateVideo(); break;
    case 9: FVideoForm->DSVideo()->SetVideoInvert(!FVideoForm->DSVideo()->VideoInvert()); break;
    case 10: CaptureStill(); break;
    case 13:
      if (Config) ShellOpen(Config->DefaultConfig.SavePath);
      break;
    case 14: FVideoForm->SetZoom(FVideoForm->Zoom() + 0.025f); break;
    case 15: FVideoForm->SetZoom(FVideoForm->Zoom() - 0.025f); break;
    case 16:
      FVideoForm->SetDualScreen(!FVideoForm->DualScreen());
      SetCompareMode(FVideoForm->DualScreen());
      break;
    case 17: SetVideoAreaMode(!FVideoForm->ModeArea()); break;
    case 18:
      if (!CameraPlayingOrSay(kNoCameraForShot)) break;
      FVideoForm->OnStillShotCallBack = [this](QObject* S, const QString& F) { EditorShotDone(S, F); };
      FVideoForm->StillShot(false);
      break;
    case 19: platform::ShellOpen(WebStorageAddress); break;
    case 21: platform::ShellOpen(PhotoSharingAddress); break;
    case 22: SetVideoOCRPanel(!(FVideoForm->pnlOCRSub->Visible() && FVideoForm->pnlOCRSub->Tag() == 0)); break;
    case 24:
      FVideoForm->OnStillShotCallBack = [this](QObject* S, const QString& F) { TTSShotDone(S, F); };
      if (Config) FVideoForm->SetSaveAlteredFolder(Config->DefaultConfig.TTSEnglishPath);
      FVideoForm->StillShot(true);
      break;
    case 25: SetMenuType(BoardMenuType); break;
    case 26: SetIconize(!imgIconize->Visible()); break;
    case 777: MinimizeApplication(); break;
    case 888: ShowSetting(); break;
    case 999: ExitProgram(); break;
    case 23:
      if (FormEbook) FormEbook->show();
      break;
    default: break;
  }
}

bool TMainForm::GetNavigation() const { return FVideoForm && FVideoForm->Callback_Navigation; }

void TMainForm::SetNavigation(bool AValue) {
  if (AValue == GetNavigation()) return;
  const Tu_MainUI texts = LanguageTexts ? LanguageTexts->u_MainUI() : Tu_MainUI();
  if (AValue) {
    FVideoForm->Callback_Navigation = [this](const TvxBitmap& ABitmap, TexRect AViewRect, TexRect AShowRect) {
      UpdateNavigation(ABitmap, AViewRect, AShowRect);
    };
    vxBtnToggleNavigation->SetTag(1);
    vxBtnToggleNavigation->SetText(texts.ButtonNaviHide);
  } else {
    FVideoForm->Callback_Navigation = nullptr;
    vxBtnToggleNavigation->SetTag(2);
    vxBtnToggleNavigation->SetText(texts.ButtonNaviShow);
  }
  vxRectViewFinder->SetVisible(AValue);
  imgNavigation->SetVisible(AValue);
}

void TMainForm::SetResolutionText(const QString& AText) {
  if (vxtxtVideoRes->Text() != AText) vxtxtVideoRes->SetText(AText);
}

void TMainForm::VideoChanged(QObject* /*Sender*/) {
  SetResolutionText(FVideoForm->Resolution());
  // Wide precision, as the stored single is: 1.025 reads 102%.
  const long percent = std::lrint(double(FVideoForm->Zoom()) * 100.0);
  vxTxtZoom->SetText(QString::asprintf("%ld%%", percent));
}

void TMainForm::BrightnessChange(QObject* /*Sender*/) {
  txtBrightness->SetText(QString::number(std::lrint(vxTrackBrightness->Value())));
}

void TMainForm::ContrastChange(QObject* /*Sender*/) {
  txtContrast->SetText(QString::number(std::lrint(vxTrackContrast->Value())));
}

void TMainForm::SetIconize(bool AValue) {
  // The iconised state is the panel's own, whichever face is in use, so
  // leaving it shows that face and never both.
  FIconized = AValue;
  imgIconize->SetVisible(AValue);
  imgBackground->SetVisible(!AValue && FMenuType == 0);
  imgBoard->SetVisible(!AValue && FMenuType != 0);
  UpdateShape();
}

void TMainForm::ApplyEdition() {
  const bool ldesk = ProductVariant == 0;
  imgTitleLDesk->SetVisible(ldesk);
  vxBtnOCR->SetVisible(ldesk);
  vxBtnEbook->SetVisible(ldesk);
  imgTitlePagewell->SetVisible(!ldesk);
  imgBoardTitleLDesk->SetVisible(ldesk);
  imgBoardTitlePagewell->SetVisible(!ldesk);
  vxBtnPicasa->SetVisible(!ldesk);
  vxBtnTTS->SetVisible(!ldesk);
}

void TMainForm::RotateVideo() {
  const float next = FVideoForm->RotateAngle() + 90;
  FVideoForm->SetRotateAngle(next >= 360 ? 0 : next);
  const float angle = FVideoForm->RotateAngle();
  if (!Config) return;
  Config->DefaultConfig.DefaultRotation = angle == 90 ? rvRotate90 : angle == 180 ? rvRotate180
                                          : angle == 270 ? rvRotate270 : rvRotate0;
}

void TMainForm::ShowSetting() {
  TDSVideo* video = FVideoForm->DSVideo();
  const bool live = FMenuType == 0;
  const bool wasPlaying = video->IsPlaying();
  if (live) video->PushProperty();
  FSettingForm->ShowModal();
  if (!Config || !FVideoForm) return;
  const TDefaultConfig& c = Config->DefaultConfig;
  if (FSettingForm->IsApplied) {
    FVideoForm->SetRotateAngle(static_cast<float>(RotateValueDegree[c.DefaultRotation]));
    ApplyMenuScale();
    if (video->IsHasTheVideoDevice(c.VideoDevice) && video->IsHasTheVideoFormat(c.VideoFormat)) {
      vxTrackBrightness->SetValue(static_cast<float>(video->Brightness()));
      vxTrackContrast->SetValue(static_cast<float>(video->Contrast()));
    }
  } else if (video->IsHasTheVideoDevice(c.VideoDevice)) {
    // Cancelled: the configured camera comes back.
    const bool otherDevice = video->CurrentVideoDevice() != c.VideoDevice;
    const bool otherFormat = video->CurrentVideoFormat() != c.VideoFormat;
    if (live && (otherDevice || otherFormat)) {
      FVideoForm->CloseVideo();
      FVideoForm->OpenVideo();
    }
    if (live) video->PopProperty();
  }
  // In live video a camera that is not playing (a re-scan, a refused
  // choice) is opened again; in board mode the dialog only stores the choice,
  // so a camera it opened there is closed again.
  if (live && !video->IsPlaying())
    FVideoForm->OpenVideo();
  else if (!live && !wasPlaying && video->IsPlaying())
    FVideoForm->CloseVideo();
}

void TMainForm::KeepWindowsInside(const QRect& AWork) {
  platform::KeepInside(this, AWork);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool))
      platform::KeepInside(w, AWork);
}

void TMainForm::ApplyMenuScale() {
  float s = Config && Config->DefaultConfig.MenuSizeLarge ? 1.0f : kMenuScaleSmall;
  // The panel is the only control: on a low screen at a whole desktop scale
  // its face is made smaller, and moved up, rather than cut at the bottom.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect();
  if (screen) s = std::min(s, platform::ScaleToFit(size(), work));
  Root->SetScale(vxPoint(s, s));
  UpdateShape();
  if (screen) platform::KeepInside(this, work);
}

void TMainForm::UpdateShape() { vxScene->ClipWindowToFace(); }

// --- the application hook

void TMainForm::CheckIconizeClick() {
  if (!imgIconize->Visible()) return;
  const QPoint client = mapFromGlobal(QCursor::pos());
  const TvxPoint scene = vxScene->Model().HostToScene(float(client.x()), float(client.y()));
  const TvxPoint local = Root->AbsoluteToLocal(scene);
  const TvxPoint p = imgIconize->Position();
  const bool inside = p.X <= local.X && local.X <= p.X + imgIconize->Width() && p.Y <= local.Y &&
                      local.Y <= p.Y + imgIconize->Height();
  SetIconize(!inside);
}

void TMainForm::MinimizeApplication() {
  // The main window stands for the program in the taskbar; minimising it
  // takes the program's windows along (ApplicationEvents1Minimize).
  if (FormDummy) FormDummy->showMinimized();
}

void TMainForm::ApplicationEvents1Minimize() {
  if (auto* app = dynamic_cast<platform::TApplication*>(qApp)) app->ShowMainForm = false;
  // The windows of a minimised program go out of sight with its main window,
  // as owned windows do on the original platform; a minimised dialog alone
  // takes nothing with it.
  if (FormDummy && !FormDummy->isMinimized()) return;
  // Hidden, not closed: it keeps the camera's frames and its session.
  FBookMinimized = FormEbook && FormEbook->isVisible();
  if (FBookMinimized) FormEbook->hide();
  hide();
  FVideoForm->hide();
  if (FCanvasForm) FCanvasForm->hide();  // hidden, not closed: the drawing stays
}

void TMainForm::ApplicationEvents1Restore() {
  if (auto* app = dynamic_cast<platform::TApplication*>(qApp)) app->ShowMainForm = true;
  // The window the panel floats over is mapped first: the window manager
  // reads the panel's owner when the panel is mapped and drops an unmapped one.
  // Keyed on the mode, not on a face that iconising may have hidden.
  QWidget* work = WorkWindow();
  if (FMenuType == 0 && (FVideoForm->isMinimized() || FVideoForm->isHidden())) FVideoForm->showNormal();
  if (FMenuType != 0 && FCanvasForm && FCanvasForm->isHidden()) FCanvasForm->show();
  if (FBookMinimized && FormEbook) {
    // The book window over the live view, the panel hidden while it is up.
    FBookMinimized = false;
    FormEbook->show();
    FormEbook->activateWindow();
    return;
  }
  show();
  update();
  platform::FloatOver(this, work);
  // The keyboard goes back to the window the user works in, not to the
  // invisible main window the taskbar restored.
  if (work && work->isVisible()) work->activateWindow();
}

// --- hand-offs with the live view

void TMainForm::UpdateNavigation(const TvxBitmap& ABitmap, TexRect AViewRect, TexRect AShowRect) {
  if (FNavigationMoveDown) return;  // the view-finder stays where the user holds it
  imgNavigation->SetBitmap(ABitmap);
  const float pw = pnlNavigation->Width(), ph = pnlNavigation->Height();
  const TexPoint fit = exFitSize(float(ABitmap.Width()), float(ABitmap.Height()), pw, ph);
  imgNavigation->SetBounds((pw - fit.X) / 2, (ph - fit.Y) / 2, fit.X, fit.Y);
  if (exRectsEqual(exUnionRect(AViewRect, AShowRect), AViewRect) || AShowRect.CX == 0 || AShowRect.CY == 0) {
    vxRectViewFinder->SetBounds(0, 0, pw, ph);
    vxRectViewFinder->SetHitTest(false);
  } else {
    const TexRect I = exIntersectRect(AViewRect, AShowRect);
    const float sx = imgNavigation->Width() / AShowRect.CX, sy = imgNavigation->Height() / AShowRect.CY;
    vxRectViewFinder->SetBounds((I.X - AShowRect.X) * sx + imgNavigation->Position().X,
                                (I.Y - AShowRect.Y) * sy + imgNavigation->Position().Y, I.CX * sx, I.CY * sy);
    vxRectViewFinder->SetHitTest(true);
  }
  pnlNavigation->Repaint();
}

QPointF TMainForm::ScreenPos(float ADx, float ADy) const {
  // Dx, Dy are absolute scene units; the scene shows them 1:1 at its origin.
  return QPointF(vxScene->mapToGlobal(QPoint(0, 0))) +
         QPointF(ADx * vxScene->SceneScale(), ADy * vxScene->SceneScale());
}

void TMainForm::ViewFinderMouseDown(QObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float X,
                                    float Y) {
  FNavigationMoveDown = Button == mbLeft;
  const TvxPoint abs = vxRectViewFinder->LocalToAbsolute(vxPoint(X, Y));
  const QPointF s = ScreenPos(abs.X, abs.Y);
  FNavigationMovePos = vxPoint(float(s.x()), float(s.y()));
}

void TMainForm::ViewFinderMouseMove(QObject* /*Sender*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/, float Dx,
                                    float Dy) {
  if (!FNavigationMoveDown) return;
  const QPointF s = ScreenPos(Dx, Dy);
  // Screen pixels are added to scene units as they are.
  float x = vxRectViewFinder->Position().X + (float(s.x()) - FNavigationMovePos.X);
  float y = vxRectViewFinder->Position().Y + (float(s.y()) - FNavigationMovePos.Y);
  const TvxPoint img = imgNavigation->Position();
  const float fw = vxRectViewFinder->Width(), fh = vxRectViewFinder->Height();
  if (x < img.X)
    x = img.X;
  else if (x + fw > img.X + imgNavigation->Width())
    x = img.X + imgNavigation->Width() - fw;
  if (y < img.Y)
    y = img.Y;
  else if (y + fh > img.Y + imgNavigation->Height())
    y = img.Y + imgNavigation->Height() - fh;
  vxRectViewFinder->SetPosition(x, y);
  FNavigationMovePos = vxPoint(float(s.x()), float(s.y()));
}

void TMainForm::ViewFinderMouseUp(QObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, float /*X*/,
                                  float /*Y*/) {
  if (!FNavigationMoveDown) return;
  FVideoForm->SetImagePosition(pnlNavigation, imgNavigation, vxRectViewFinder);
  FNavigationMoveDown = false;
}

void TMainForm::imgNavigationDblClick(QObject* /*Sender*/) {
  TvxVideoImage* frame = FVideoForm->ImgFrame;
  const TvxVisualObject* parent = frame->ParentVisual();
  if (!parent) return;
  frame->SetPosition(vxPoint((parent->Width() - frame->Width() * frame->Scale().X) / 2,
                             (parent->Height() - frame->Height() * frame->Scale().Y) / 2));
}

void TMainForm::VideoParentCommand(QObject* Sender) {
  const auto* obj = dynamic_cast<const TvxObject*>(Sender);
  if (!obj) return;
  switch (obj->Tag()) {
    case 4:  // the compare pane closed
      FVideoForm->SetDualScreen(false);
      SetCompareMode(false);
      break;
    case 13:
    case 19:
    case 26:  // an area panel closed
      SetVideoAreaMode(false);
      break;
    default:
      break;
  }
}

void TMainForm::VideoAreaSelect(QObject* Sender) {
  const auto* frame = dynamic_cast<const TvxObject*>(Sender);
  const bool finished = frame && frame->Tag() == 1;
  if (ProductVariant == 0)
    ShowAreaSubToolLDesk(finished);
  else
    ShowAreaSubToolPagewell(finished);
}

void TMainForm::VideoOCRCommand(QObject* Sender) {
  const auto* obj = dynamic_cast<const TvxObject*>(Sender);
  if (obj && obj->Tag() == 30) FVideoForm->SetModeOCR(false);
}

bool TMainForm::CameraPlayingOrSay(const char* AMessage) {
  if (FVideoForm->DSVideo()->IsPlaying()) return true;
  platform::MessageBox(this, QString::fromUtf8(AMessage), ApplicationTitle(), platform::mbOK | platform::mbIconWarning);
  return false;
}

void TMainForm::CaptureStill() {
  if (!CameraPlayingOrSay(kNoCameraForShot)) return;
  FVideoForm->OnStillShotCallBack = [this](QObject* S, const QString& F) { CaptureShotDone(S, F); };
  FVideoForm->ChangeFormatAsStillShot();
  FVideoForm->StillShot(false);
}

void TMainForm::CaptureShotDone(QObject* /*Sender*/, const QString& AFileName) {
  const QString shutter = WorkTool ? WorkTool->ShutterSound : AppPath + QStringLiteral("Shutter.wav");
  if (QFileInfo::exists(shutter)) platform::PlaySoundFile(shutter);  // returns when the sound has ended
  FVideoForm->RestoreVideoFormat();
  FVideoForm->DSVideo()->FlushSnapShot();
  const QString message = LanguageTexts ? LanguageTexts->u_MainUI().MsgCapture : QString();
  Toast(u'"' + AFileName + QStringLiteral("\" ") + message);
}

void TMainForm::Toast(const QString& AText) {
  if (!FlashMsgBox) return;
  // Above the window the user works in, which may be a focused full-screen one.
  platform::FloatOver(FlashMsgBox, WorkWindow());
  FlashMsgBox->ShowMsg(AText, 1.5f);
}

QWidget* TMainForm::WorkWindow() const {
  if (FMenuType != 0 && FCanvasForm) return FCanvasForm;
  return FVideoForm;
}

void TMainForm::CompareShotDone(QObject* /*Sender*/, const QString& AFileName) {
  const auto flush = qScopeGuard([this] { FVideoForm->DSVideo()->FlushSnapShot(); });
  TvxBitmap picture;
  platform::LoadPicture(AFileName, picture);  // a failure is reported at the message loop
  FVideoForm->imgCompare->SetBitmap(std::move(picture));
}

void TMainForm::SetCompareMode(bool AValue) {
  FVideoForm->pnlCompare->SetVisible(AValue);
  if (!AValue) return;
  FVideoForm->OnStillShotCallBack = [this](QObject* S, const QString& F) { CompareShotDone(S, F); };
  FVideoForm->StillShot(false);
}

void TMainForm::SetVideoAreaMode(bool AValue) {
  FVideoForm->SetModeArea(AValue);
  if (FVideoForm->ModeArea()) {
    // The drawing canvas registers its magnifier cursor when it is created;
    // a cross stands for it before that.
    constexpr int kZoomCursor = 5;
    const QCursor area = platform::TScreenCursors::Has(kZoomCursor) ? platform::TScreenCursors::Get(kZoomCursor)
                                                                    : QCursor(Qt::CrossCursor);
    FVideoForm->setCursor(area);
    FVideoForm->LayoutFrame->SetCursor(area);
    FVideoForm->ImgFrame->SetCursor(area);
    return;
  }
  FVideoForm->unsetCursor();
  FVideoForm->LayoutFrame->ResetCursor();
  FVideoForm->ImgFrame->ResetCursor();
  if (ProductVariant == 0)
    ShowAreaSubToolLDesk(false);
  else
    ShowAreaSubToolPagewell(false);
}

void TMainForm::ShowAreaSubTool(TvxVisualObject* ASubTool, bool AShow) {
  if (!AShow) {
    ASubTool->SetVisible(false);
    return;
  }
  const TexRect anchor = GetexBounds(FVideoForm->AreaSelection);
  // The view's scene counts in screen pixels, its window in the desktop's.
  const float k = FVideoForm->ControlScale();
  const TexSetSubPlacement placement = exChooseSubPlacement(
      FVideoForm->ControlBounds(ASubTool), anchor, TexSize{FVideoForm->width() * k, FVideoForm->height() * k});
  FVideoForm->ShowSubTool(ASubTool, anchor, placement);
}

void TMainForm::ShowAreaSubToolLDesk(bool AShow) { ShowAreaSubTool(FVideoForm->pnlAreaLDesk, AShow); }

void TMainForm::ShowAreaSubToolPagewell(bool AShow) {
  ShowAreaSubTool(FVideoForm->pnlAreaPagewell, AShow);
  if (!AShow) FVideoForm->SetModeOCR(false);
}

void TMainForm::SetVideoOCRPanel(bool AShow) {
  if (AShow) {
    // Beside the panel's face as drawn on screen, at the menu's scale.
    const float s = vxScene->SceneScale();
    const TvxPoint tl = imgBackground->LocalToAbsolute(vxPoint(0, 0));
    const TvxPoint br = imgBackground->LocalToAbsolute(vxPoint(imgBackground->Width(), imgBackground->Height()));
    // The view's scene counts in screen pixels, the desktop in its own.
    const float k = FVideoForm->ControlScale();
    const TexRect anchor{(float(x()) + tl.X * s) * k, (float(y()) + tl.Y * s) * k, (br.X - tl.X) * s * k,
                         (br.Y - tl.Y) * s * k};
    FVideoForm->ShowSubTool(FVideoForm->pnlOCRSub, anchor, TexSetSubPlacement{exRight, exAlignNear});
  } else {
    FVideoForm->pnlOCRSub->SetVisible(false);
  }
  FVideoForm->pnlOCRSub->SetTag(0);  // opened from the panel, for a whole still shot
}

void TMainForm::VideoOpened(QObject* /*Sender*/) {
  if (!VideoPropertyConfig) return;
  // Only stored values; an unset one keeps what the camera gave its track bar.
  const TVideoPropertyRecord& stored = VideoPropertyConfig->PropertyRecord;
  if (stored.Brightness != VideoPropertyUnset) vxTrackBrightness->SetValue(float(stored.Brightness));
  if (stored.Contrast != VideoPropertyUnset) vxTrackContrast->SetValue(float(stored.Contrast));
}

void TMainForm::EditorShotDone(QObject* /*Sender*/, const QString& AFileName) {
  const QString configured = Config ? Config->DefaultConfig.ImageEditorPath : QString();
  const QString editor = configured.isEmpty() ? platform::SystemPaintProgram() : configured;
  if (!editor.isEmpty() && QFileInfo(editor).isFile()) {
    const QFileInfo picture(AFileName);
    if (picture.exists())
      platform::ShellOpen(editor, {picture.fileName()}, picture.absolutePath());
    else
      platform::ShellOpen(editor);
  } else {
    const Tu_MainUI texts = LanguageTexts ? LanguageTexts->u_MainUI() : Tu_MainUI();
    platform::MessageBox(this, texts.MsgNoneImageEditor, texts.MsgCaptionNoneImageEditor,
                         platform::mbOK | platform::mbIconError);
  }
  FVideoForm->DSVideo()->FlushSnapShot();
}

void TMainForm::TTSShotDone(QObject* /*Sender*/, const QString& AFileName) { StartTTSProgram(AFileName); }

QString TMainForm::FindTTSProgram() const {
  QString installed;
  platform::Registry registry(platform::RootKey::LocalMachine);
  if (registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Quorin\\OrvixTTSEnglish")))
    installed = registry.ReadString(QStringLiteral("Path"));
  QString program = installed + QStringLiteral("/OrvixTTSEnglish.exe");
  if (!installed.isEmpty() && QFileInfo(program).isFile()) return program;
  program = platform::ProgramFilesFolder() + QStringLiteral("/QUORIN/OrvixTTSEnglish/OrvixTTSEnglish.exe");
  return QFileInfo(program).isFile() ? program : QString();
}

void TMainForm::StartTTSProgram(const QString& AFileName) {
  const QString program = FindTTSProgram();
  if (!program.isEmpty()) {
    platform::ShellOpen(program, {AFileName});
    return;
  }
  const Tu_MainUI texts = LanguageTexts ? LanguageTexts->u_MainUI() : Tu_MainUI();
  platform::MessageBox(FormDummy, texts.MsgNoneTTSEnglish, texts.MsgCaptionNoneTTSEnglish, platform::mbOK);
}

void TMainForm::SetMenuType(int AType) {
  if (AType != 0) {
    // Board mode begins once the still shot has become the board's
    // background (OpenBoardWith); until then the panel stays in live video.
    if (!FCanvasForm) return;
    if (!CameraPlayingOrSay(kNoCameraForBoard)) return;
    // The shot goes into a folder of its own: only that file is deleted
    // later, never a picture the user saved.
    if (!FBoardShotFolder || !FBoardShotFolder->isValid())
      FBoardShotFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumidesk-board-XXXXXX"));
    if (!FBoardShotFolder->isValid()) {
      platform::MessageBox(this, QString::fromUtf8(kBoardShotUnreadable), ApplicationTitle(),
                           platform::mbOK | platform::mbIconError);
      return;
    }
    FVideoForm->OnStillShotCallBack = [this](QObject* S, const QString& F) { BoardShotDone(S, F); };
    FVideoForm->SetSaveAlteredFolder(FBoardShotFolder->path());
    FVideoForm->StillShot(true);
    return;
  }
  FMenuType = AType;
  if (!FVideoForm->DSVideo()->IsPlaying()) FVideoForm->OpenVideo();
  if (!FVideoForm->isVisible()) FVideoForm->show();
  platform::FloatOver(this, FVideoForm);
  imgBackground->SetVisible(!FIconized);
  imgBoard->SetVisible(false);
  SetVideoAreaMode(false);
  if (FCanvasForm) FCanvasForm->close();
  UpdateShape();
}

// --- the board face

void TMainForm::InitBoardMenu(int AType) {
  const THint_Board hints = LanguageTexts ? LanguageTexts->Hint_Board() : THint_Board();
  for (const TBoardButton& row : kBoardButtons) {
    TvxBitmapStateButton* button = this->*row.Field;
    button->SetTag(row.Tag);
    button->SetShowHint(row.Hint != nullptr);
    if (row.Hint) button->SetHint(hints.*row.Hint);
    if (AType == 1)
      button->OnClick = [this](QObject* Sender) { BoardMenuClick1(Sender); };
    else if (AType == 2)
      button->OnClick = [this](QObject* Sender) { BoardMenuClick2(Sender); };
  }
}

void TMainForm::BoardMenuClick1(QObject* Sender) { BoardMenuClick(Sender); }

void TMainForm::BoardMenuClick2(QObject* Sender) { BoardMenuClick(Sender); }

void TMainForm::BoardMenuClick(QObject* Sender) {
  const auto* obj = dynamic_cast<const TvxObject*>(Sender);
  if (!obj || !FCanvasForm) return;
  TDrawCanvas* canvas = FCanvasForm->DrawCanvas();
  switch (obj->Tag()) {
    case 1: ShowSetting(); break;
    case 2:
      // Put away with the board, not dropped: the restore brings them back.
      MinimizeApplication();
      return;
    case 3:
    case 15: SetMenuType(0); break;
    case 4: FCanvasForm->LoadSequence(); break;
    case 5: canvas->SetPenTool(ptMove); break;
    case 6: canvas->SetPenTool(ptPen); break;
    case 7: popShape->popup(QCursor::pos()); break;
    case 8: FCanvasForm->SaveSequence(); break;
    case 9: popEraser->popup(QCursor::pos()); break;
    case 10: popThickness->popup(QCursor::pos()); break;
    case 11: vxPopupColor->Popup(); break;
    case 12: FCanvasForm->SetZoomValue(FCanvasForm->ZoomValue() + 1); break;
    case 13: FCanvasForm->SetZoomValue(FCanvasForm->ZoomValue() - 1); break;
    case 14: FCanvasForm->SetAreaMode(!FCanvasForm->AreaMode()); break;
    default: break;
  }
  if (QWidget* sub = FCanvasForm->GetSubTool(); sub && sub->isVisible()) {
    sub->hide();
    canvas->ClearArea();
  }
}

void TMainForm::InitPopupMenus() {
  const TCaption_Popup captions = LanguageTexts ? LanguageTexts->Caption_Popup() : TCaption_Popup();
  for (const TPopupItem& item : kPopupItems) {
    QAction* action = this->*item.Field;
    QImage picture;
    if (LoadResPicture(QString::fromLatin1(item.Bitmap), picture)) action->setIcon(QPixmap::fromImage(picture));
    action->setData(item.Tag);
    QObject::connect(action, &QAction::triggered, this, [this, action] { PopupMenuClick(action); });
    const QString caption = captions.*item.Caption;
    action->setText(caption.isEmpty() ? QString::fromUtf8(item.Default) : caption);
  }
}

void TMainForm::PopupMenuClick(QObject* Sender) {
  const auto* action = qobject_cast<const QAction*>(Sender);
  if (!action || !FCanvasForm) return;
  TDrawCanvas* canvas = FCanvasForm->DrawCanvas();
  static constexpr float kWidths[] = {1.0f, 3.0f, 5.0f, 7.0f, 9.0f, 11.0f};
  const int tag = action->data().toInt();
  switch (tag) {
    case 1: case 2: case 3: case 4: case 5: case 6: canvas->SetPenWidth(kWidths[tag - 1]); break;
    case 7: canvas->SetPenTool(ptLine); break;
    case 8: canvas->SetPenTool(ptRectangle); break;
    case 9: canvas->SetPenTool(ptCircle); break;
    case 10: canvas->SetPenTool(ptFillrect); break;
    case 11:
      canvas->SetPenTool(ptEraser);
      canvas->SetPenWidth(15.0f);
      break;
    case 12: canvas->SetPenTool(ptEraserRect); break;
    case 13: canvas->EraserAll(); break;
    default: break;
  }
}

void TMainForm::vxColorPopupQuadChange(QObject* /*Sender*/) {
  const TvxColor c = vxColorPopupBox->Color();  // the alpha is dropped
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  vxColorPopupString->SetText(QString::asprintf("%02X%02X%02X", r, g, b));
  if (FCanvasForm) FCanvasForm->DrawCanvas()->SetPenColor(TColor(r + g * 256 + b * 65536));
}

void TMainForm::WMBoardZoom(TBoardZoomEvent& Message) {
  if (FCanvasForm) FCanvasForm->SetZoomValue(Message.WParam);
}

void TMainForm::NoteWorkWindow(QWindow* AWindow) {
  // Big windows only (live view, board, book): boxes come and go.
  if (AWindow && AWindow->type() == Qt::Window && (!FormDummy || AWindow != FormDummy->windowHandle()))
    FLastWorkWindow = AWindow;
}

void TMainForm::FocusWindowChanged(QWindow* AWindow) {
  if (!AWindow) return;
  if (AWindow == windowHandle()) {
    // Window managers hand the panel the keyboard when they map it at a
    // restore (fluxbox) or when a dialog over it closes (icewm); only a click
    // on it means the user wants it there.
    if (!frameGeometry().contains(QCursor::pos())) PassKeyboardOn(this);
    return;
  }
  if (FormEbook && FormEbook->isVisible() && !FormEbook->isMinimized() && AWindow == FVideoForm->windowHandle()) {
    // The live view lies under the book window, which the window manager
    // stacks below the focused window once the keyboard leaves it (a full-
    // screen window loses its layer): a fallback onto the live view would
    // cover the book. The keyboard goes back to the book.
    QTimer::singleShot(0, this, [this] {
      if (FormEbook && FormEbook->isVisible() && FVideoForm->isActiveWindow()) FormEbook->activateWindow();
    });
    return;
  }
  if (!FormDummy || AWindow != FormDummy->windowHandle()) {
    NoteWorkWindow(AWindow);
    return;
  }
  // The window manager hands the keyboard to the invisible main window when
  // a box closes; keys would reach nothing there.
  if (FormDummy->isMinimized()) return;
  PassKeyboardOn(FormDummy);
}

void TMainForm::PassKeyboardOn(QWidget* AFrom, int ATries) {
  // Once the window manager has settled, the keyboard goes back to the
  // window the user worked in; asked once more a little later, since a
  // window manager still mapping the panel may give it the keyboard again.
  QTimer::singleShot(ATries == 2 ? 0 : 300, this, [this, ATries, from = QPointer<QWidget>(AFrom)] {
    if (!from || !from->isActiveWindow()) return;
    if (FLastWorkWindow && FLastWorkWindow->isVisible())
      FLastWorkWindow->requestActivate();
    else if (QWidget* work = WorkWindow(); work && work->isVisible())
      work->activateWindow();
    if (ATries > 1) PassKeyboardOn(from, ATries - 1);
  });
}

bool TMainForm::event(QEvent* AEvent) {
  if (AEvent->type() == WM_BOARDZOOM) {
    WMBoardZoom(static_cast<TBoardZoomEvent&>(*AEvent));
    return true;
  }
  return QWidget::event(AEvent);
}

// --- into board mode

void TMainForm::BoardShotDone(QObject* /*Sender*/, const QString& AFileName) {
  if (FMenuType != 0) {
    // A second draw click's shot arrived after the board opened.
    if (FBoardShotFolder && QFileInfo(AFileName).absolutePath() == QDir(FBoardShotFolder->path()).absolutePath())
      QFile::remove(AFileName);
    return;
  }
  OpenBoardWith(AFileName);
}

bool TMainForm::OpenBoardWith(const QString& AFileName) {
  // Only a shot of the private folder is deleted, whatever happens to it.
  const auto remove = qScopeGuard([&] {
    if (FBoardShotFolder && QFileInfo(AFileName).absolutePath() == QDir(FBoardShotFolder->path()).absolutePath())
      QFile::remove(AFileName);
  });
  QImage picture;
  try {
    picture = platform::LoadPicture(AFileName);
  } catch (const platform::EPictureError& e) {
    platform::MessageBox(this, QString::fromUtf8(kBoardShotUnreadable) + QStringLiteral("\n") + e.UserText,
                         ApplicationTitle(), platform::mbOK | platform::mbIconError);
    return false;
  }
  // The live picture's size as it shows: turned a quarter, width and height swap.
  TvxVideoImage* frame = FVideoForm->ImgFrame;
  const TvxBitmap& shown = frame->Bitmap();
  const int rotation = Config ? int(Config->DefaultConfig.DefaultRotation) : 0;
  const bool quarter = rotation == 1 || rotation == 3;
  // The live view and the board both count in screen pixels: the picture
  // comes onto the board as large as it showed, at any desktop scale.
  double w = quarter ? double(shown.Height()) * frame->Scale().Y : double(shown.Width()) * frame->Scale().X;
  double h = quarter ? double(shown.Width()) * frame->Scale().X : double(shown.Height()) * frame->Scale().Y;
  if (std::lrint(w) <= 0 || std::lrint(h) <= 0) {
    w = picture.width();  // no frame has shown yet: the shot's own size
    h = picture.height();
  }
  // A zoomed live picture may be larger than the canvas can hold.
  if (w * h > double(TDrawCanvas::MaxBitmapPixels)) {
    const double k = std::sqrt(double(TDrawCanvas::MaxBitmapPixels) / (w * h));
    w = std::floor(w * k);
    h = std::floor(h * k);
  }
  const QImage background = picture.scaled(std::max(1, int(std::lrint(w))), std::max(1, int(std::lrint(h))),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FVideoForm->CloseVideo();
  FCanvasForm->FitCanvasToScreen();
  FCanvasForm->DrawCanvas()->SetBackGround(background, true);
  FMenuType = BoardMenuType;
  ShowBoardFace();
  FCanvasForm->DrawCanvas()->SetPenTool(ptPen);
  FCanvasForm->TTSCallBack = [this](QObject* Sender, const QString& AFile) { TTSShotDone(Sender, AFile); };
  FCanvasForm->show();
  platform::FloatOver(this, FCanvasForm);
  const QRectF at = frame->AbsoluteMatrix().mapRect(frame->LocalRect());
  FCanvasForm->DrawCanvas()->SetCanvasPosition(QPoint(int(std::lrint(at.left())), int(std::lrint(at.top()))));
  if (FVideoForm->isVisible()) FVideoForm->hide();
  return true;
}

void TMainForm::CutToBoard(QObject* /*Sender*/, const TvxBitmap& AvxBitmap) {
  if (AvxBitmap.Empty() || !FCanvasForm) return;  // nothing to float on the board
  FMenuType = BoardMenuType;
  if (FVideoForm->DSVideo()->IsPlaying()) FVideoForm->CloseVideo();
  ShowBoardFace();
  FCanvasForm->FitCanvasToScreen();
  FCanvasForm->DrawCanvas()->SetPenTool(ptPen);
  FCanvasForm->TakeThisImage(AvxBitmap);
  FCanvasForm->show();
  platform::FloatOver(this, FCanvasForm);
  if (FVideoForm->isVisible()) FVideoForm->hide();
}

void TMainForm::ShowBoardFace() {
  imgBoard->SetVisible(!FIconized);
  lytBoardMenu->SetVisible(true);
  lytBoardCmd->SetVisible(true);
  lytBoardMenu->SetPosition(18, 62);
  lytBoardCmd->SetPosition(103, 26);
  InitBoardMenu(FMenuType);
  imgBoard->SetPosition(imgBackground->Position().X - 12, imgBackground->Position().Y);
  imgBackground->SetVisible(false);
  UpdateShape();
}
