/*
 * Runs the full-screen book-scanning window: it builds the scene of controls, sends every button
 * through ButtonClick by its tag, and gives the page list, the two crop areas and the view to
 * TEBookManager, which cuts and writes the pages. While the window is shown, camera frames come
 * through FrameHandler, which FormShow installs in place of the capture component's handler and
 * FormClose or the destructor puts back. FPassFlag stops frames from being copied while a shot,
 * dialog or output run is in progress. The crop areas are placed over the camera picture once that
 * picture has a size, and they are scaled with it on resize. The output is either a PDF made by
 * the OCR reader into a temporary file that is then renamed, or the external eBook program started
 * on the work folder.
 */
#include "tools/unitFormEBook.h"

#include "capture/u_VideoImage.h"
#include "common/selectdir.h"
#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/unitBasicObjects.h"
#include "common/unitDefine.h"
#include "common/unitTools.h"
#include "common/unitexDefine.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/Application.h"
#include "tools/unitFormEbookSelect.h"
#include "tools/unitFormOCRTool.h"
#include "ocr/unitOCRReader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryFile>
#include <algorithm>

TFormEbook* FormEbook = nullptr;

namespace {

const QString kMsgNoPages = QStringLiteral("작업 폴더에 PDF로 만들 페이지가 없습니다.");
const QString kMsgNoReader = QStringLiteral("PDF를 만드는 문자 인식 프로그램을 찾을 수 없습니다.");
// %1 is the output path when no temporary file could be reserved, and the reader's failure text or
// the rename message otherwise.
const QString kMsgPDFFailed = QStringLiteral("PDF 파일을 만들지 못했습니다.\n%1");
const QString kMsgPDFNotMoved = QStringLiteral("완성된 PDF를 %1 이름으로 옮기지 못했습니다.");
// Key under LocalMachine whose "Path" value EBookProgramName tries first.
const QString kEBookKey = QStringLiteral("Software\\Quorin\\OrvixZoom eBook");
const QString kEBookExe = QStringLiteral("OrvixZoomEbook.exe");

// With no language loaded, this returns a default-constructed set held in a function-local static.
// Callers can always take a reference, and it stays valid for the life of the program.
const Tu_EBookUI& Texts() {
  static const Tu_EBookUI none;
  return LanguageTexts ? LanguageTexts->u_EBookUI() : none;
}

// Empty when no language is loaded, which ApplyEnglishPictures treats as not "English".
QString LanguageName() { return LanguageTexts ? LanguageTexts->Language() : QString(); }

// Strips every trailing '/' but keeps a lone "/": "D:/Books//" gives "D:/Books", and "/" stays
// "/".
QString WithoutTrailingSlash(QString APath) {
  while (APath.size() > 1 && APath.endsWith(u'/')) APath.chop(1);
  return APath;
}

// Maps the configured rotation index through RotateValueDegree. A missing Config or an index
// outside the table gives 0, so the picture is then shown unrotated.
int RotationDegrees() {
  if (!Config) return 0;
  const int i = static_cast<int>(Config->DefaultConfig.DefaultRotation);
  return i >= 0 && i < static_cast<int>(RotateValueDegree.size()) ? RotateValueDegree[i] : 0;
}

struct TButtonRow {
  // A pointer to member, so one static table can name the buttons of whichever form instance reads
  // it.
  TvxBitmapStateButton* TFormEbook::*Button;
  int Tag;
  const char* Word;  // the resource picture's word
};

}  // namespace

// Tries the registry's Path value first. Failing that, it tries the program files folder under two
// spellings of the vendor folder. It returns an empty string when nothing is found.
QString EBookProgramName(const QString& AHiveFile) {
  platform::Registry reg(platform::RootKey::LocalMachine, AHiveFile);
  QString path = reg.OpenKeyReadOnly(kEBookKey) ? reg.ReadString(QStringLiteral("Path")) : QString();
  // Trimming first means "X" and "X/" both give exactly one '/' before the executable name.
  QString exe = WithoutTrailingSlash(path) + QStringLiteral("/") + kEBookExe;
  if (!path.isEmpty() && QFileInfo(exe).isFile()) return exe;
  QString programFiles;
  try {
    // If the program files lookup throws, that counts as not found instead of passing the
    // exception to the caller.
    programFiles = WorkTool ? WorkTool->GetProgramFiles() : QString();
  } catch (const std::exception&) {
    return QString();
  }
  if (programFiles.isEmpty()) return QString();
  // Windows folder names ignore case; here both spellings are tried.
  for (const char* vendor : {"QUORIN", "Quorin"}) {
    exe = programFiles + QLatin1String(vendor) + QStringLiteral("/OrvixZoom eBook/") + kEBookExe;
    if (QFileInfo(exe).isFile()) return exe;
  }
  return QString();
}

// The controls must exist before FormCreate, which wires their events and tags.
TFormEbook::TFormEbook(QWidget* AParent) : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QString::fromUtf8(kBookWindowTitle));
  CreateControls();
  FormCreate();
}

TFormEbook::~TFormEbook() {
  // Manager first (it empties the page list), then the areas, which record
  // their places in EBookConfig.ini, then the dragger.
  delete FEBookManager;
  FEBookManager = nullptr;
  delete FAreaLeft;
  delete FAreaRight;
  FAreaLeft = FAreaRight = nullptr;
  delete FDragger;
  FDragger = nullptr;
  // While the window is visible, the capture component still calls this form's handler. The saved
  // handler is put back so frames stop reaching a destroyed form.
  if (FDSVideo && isVisible()) FDSVideo->SetOnFrame(FSaveOnFrame);
}

// --- build

void TFormEbook::CreateControls() {
  // Each control is set up and then added to its parent. The left column holds the page list,
  // count and folder button; the right column holds the picture, the top bar and the button row.
  vxScene = new TvxScene(this);
  Root = new TvxBackground;
  Root->SetAlign(vaClient);
  Root->SetFill(TvxBrush::Solid(vxColorFromStr(QStringLiteral("#FF828282"))));
  vxScene->SetRoot(Root);

  layoutLeft = new TvxLayout(Root);
  layoutLeft->SetWidth(179);
  layoutLeft->SetAlign(vaLeft);
  Root->AddObject(layoutLeft);
  layoutLeftBottom = new TvxLayout(layoutLeft);
  layoutLeftBottom->SetHeight(160);
  layoutLeftBottom->SetAlign(vaBottom);
  layoutLeft->AddObject(layoutLeftBottom);
  lbxImageList = new TvxListBox(layoutLeft);
  lbxImageList->SetAlign(vaClient);
  lbxImageList->SetPadding(vxBounds(5, 5, 5, 0));
  layoutLeft->AddObject(lbxImageList);
  lblCount = new TvxTextButton(layoutLeftBottom);
  lblCount->SetHeight(30);
  lblCount->SetAlign(vaTop);
  TvxFont bold;
  bold.Bold = true;
  bold.Size = 15;
  lblCount->SetFont(bold);
  layoutLeftBottom->AddObject(lblCount);
  btnOpenExplorer = new TvxBitmapStateButton(layoutLeftBottom);
  btnOpenExplorer->SetSize(96, 69);
  btnOpenExplorer->SetAlign(vaCenter);
  layoutLeftBottom->AddObject(btnOpenExplorer);

  layoutRight = new TvxLayout(Root);
  layoutRight->SetAlign(vaClient);
  Root->AddObject(layoutRight);
  layoutBottom = new TvxLayout(layoutRight);
  layoutBottom->SetHeight(160);
  layoutBottom->SetAlign(vaBottom);
  layoutRight->AddObject(layoutBottom);
  LayoutView = new TvxLayout(layoutRight);
  LayoutView->SetAlign(vaClient);
  LayoutView->SetMargins(vxBounds(5, 5, 5, 5));
  layoutRight->AddObject(LayoutView);
  imgCamera = new TvxImage(LayoutView);
  imgCamera->SetWrapMode(viwFit);
  // The picture takes no mouse hits; the crop areas over it are what the user drags.
  imgCamera->SetHitTest(false);
  LayoutView->AddObject(imgCamera);
  // Both window buttons get their bounds in resizeEvent, pinned to the right column's top-right
  // corner.
  btnSysQuit = new TvxHudCircleButton(layoutRight);
  btnSysQuit->SetText(QStringLiteral("X"));
  layoutRight->AddObject(btnSysQuit);
  btnSysMinimize = new TvxHudCircleButton(layoutRight);
  btnSysMinimize->SetText(QStringLiteral("_"));
  layoutRight->AddObject(btnSysMinimize);

  pnlTopBar = new TvxHudPanel(layoutBottom);
  pnlTopBar->SetHeight(25);
  pnlTopBar->SetAlign(vaTop);
  layoutBottom->AddObject(pnlTopBar);
  btnWorkFolder = new TvxBitmapStateButton(pnlTopBar);
  btnWorkFolder->SetWidth(109);
  btnWorkFolder->SetAlign(vaLeft);
  pnlTopBar->AddObject(btnWorkFolder);
  edtStartPage = new TvxHudTextBox(pnlTopBar);
  edtStartPage->SetWidth(100);
  edtStartPage->SetAlign(vaRight);
  TvxFont big;
  big.Size = 15;
  edtStartPage->SetFont(big);
  // Matches the manager's starting page number of 0.
  edtStartPage->SetText(QStringLiteral("0"));
  pnlTopBar->AddObject(edtStartPage);
  imgStartPage = new TvxImage(pnlTopBar);
  imgStartPage->SetWidth(96);
  imgStartPage->SetAlign(vaRight);
  imgStartPage->SetHitTest(false);
  pnlTopBar->AddObject(imgStartPage);
  btnChangeStartPage = new TvxHudButton(pnlTopBar);
  btnChangeStartPage->SetText(QStringLiteral("변경"));
  // It stays hidden, and its tag 3 does nothing in ButtonClick. The page number applies on change
  // or on exit of the text box instead.
  btnChangeStartPage->SetVisible(false);
  pnlTopBar->AddObject(btnChangeStartPage);
  txtWorkFolder = new TvxText(pnlTopBar);
  txtWorkFolder->SetAlign(vaClient);
  txtWorkFolder->SetPadding(vxBounds(10, 0, 0, 0));
  txtWorkFolder->SetHorzTextAlign(vtaLeading);
  txtWorkFolder->SetFill(TvxBrush::Solid(0xFFFFFFFF));
  TvxFont small;
  small.Size = 12;
  txtWorkFolder->SetFont(small);
  txtWorkFolder->SetHitTest(false);
  pnlTopBar->AddObject(txtWorkFolder);
  CreateButtonRow();
}

// Five 96-wide buttons placed 120 apart: the last starts at 480 and ends at 576, which is the
// row's width.
void TFormEbook::CreateButtonRow() {
  layoutButtons = new TvxLayout(layoutBottom);
  layoutButtons->SetSize(576, 69);
  layoutButtons->SetAlign(vaCenter);
  layoutBottom->AddObject(layoutButtons);
  auto make = [this](float X) {
    auto* b = new TvxBitmapStateButton(layoutButtons);
    b->SetBounds(X, 0, 96, 69);
    layoutButtons->AddObject(b);
    return b;
  };
  btnSaveLeft = make(0);
  btnSaveRight = make(120);
  btnCreateEBook = make(240);
  btnConfig = make(360);
  btnQuit = make(480);
}

void TFormEbook::FormCreate() {
  // Frames are shown from the start, and the first showEvent runs FormShow.
  FPassFlag = false;
  FFirstTime = true;
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  // The whole screen, toolbars and panels included, from (0, 0): asked of the
  // window manager as a full-screen window, since each one places a plain
  // window of screen size by its own rules (fluxbox moves it above its toolbar).
  setWindowState(Qt::WindowFullScreen);
  // The scene is resized only after the window takes the screen's size, so the layout follows the
  // screen.
  vxScene->setGeometry(rect());
  vxScene->RealignRoot();

  // The areas have no QObject owner; the destructor deletes them explicitly, in a fixed order.
  FAreaLeft = new TEBookArea(nullptr, LayoutView, eapLeft);
  FAreaRight = new TEBookArea(nullptr, LayoutView, eapRight);
  for (TEBookArea* area : {FAreaLeft, FAreaRight}) {
    // With the picture as bounce object, grips stay inside the picture. Each area is brought in
    // front of the picture, and its grip in front of the area.
    area->SetBounceObject(imgCamera);
    area->BringToFront();
    area->SelPoint()->BringToFront();
  }
  // The dragger moves the registered areas, and AreaMoveTo clamps each proposed position.
  FDragger = new TvxObjectDragger(nullptr, LayoutView, vxScene);
  FDragger->OnMoveTo = [this](QObject* S, float& DX, float& DY, bool& bX, bool& bY) { AreaMoveTo(S, DX, DY, bX, bY); };
  FDragger->RegistObject(FAreaLeft);
  FDragger->RegistObject(FAreaRight);

  const struct {
    TvxCustomButton* Button;
    int Tag;
  } tags[] = {{btnWorkFolder, 1}, {btnOpenExplorer, 2}, {btnChangeStartPage, 3}, {btnSaveLeft, 4},
              {btnSaveRight, 5},  {btnConfig, 6},       {btnCreateEBook, 7},     {btnQuit, 8},
              {btnSysMinimize, 9}, {btnSysQuit, 10}};
  for (const auto& row : tags) {
    row.Button->SetTag(row.Tag);
    row.Button->SetCursor(QCursor(Qt::PointingHandCursor));
    TvxCustomButton* button = row.Button;
    // The lambda passes the button itself, since ButtonClick reads the tag from its sender.
    button->OnClick = [this, button](QObject*) { ButtonClick(button); };
  }
  // Each keystroke applies the number and writes it back normalized: "07" becomes "7", "abc"
  // becomes "0" and "123456" becomes "99999".
  edtStartPage->OnChange = [this](QObject*) { ApplyStartPage(); };
  edtStartPage->OnExit = [this](QObject*) { ApplyStartPage(); };

  FEBookManager = new TEBookManager(nullptr);
  FEBookManager->OwnerHandle = this;
  FEBookManager->Set_ListBox(lbxImageList);
  FEBookManager->Set_LeftArea(FAreaLeft);
  FEBookManager->Set_RightArea(FAreaRight);
  // The manager is given the view, not the picture, as its bounce object.
  FEBookManager->Set_BounceObject(LayoutView);
  FEBookManager->OnAfterLoad = [this](QObject*) { AfterLoadOrShot(); };
  FEBookManager->OnAfterShot = [this](QObject*) { AfterLoadOrShot(); };
  ApplyEnglishPictures();
  btnCreateEBook->SetEnabled(true);
  btnConfig->SetEnabled(true);
}

void TFormEbook::ApplyEnglishPictures() {
  static const TButtonRow kPictures[] = {
      {&TFormEbook::btnCreateEBook, 7, "CREATEEBOOK"}, {&TFormEbook::btnQuit, 8, "EXIT"},
      {&TFormEbook::btnOpenExplorer, 2, "FILEOPEN"},   {&TFormEbook::btnConfig, 6, "CONFIG"},
      {&TFormEbook::btnSaveLeft, 4, "SAVELEFT"},       {&TFormEbook::btnSaveRight, 5, "SAVERIGHT"},
      {&TFormEbook::btnWorkFolder, 1, "SAVEIN"}};
  // The form's own pictures are the English set too; only "English" exactly
  // names its resources after the language.
  const QString set = LanguageName() == QStringLiteral("English") ? LanguageName() : QStringLiteral("ENGLISH");
  // Picks this form's button through the table's member pointer.
  for (const TButtonRow& row : kPictures) LoadBookButtonPictures(this->*row.Button, set, QLatin1String(row.Word));
  TvxBitmap label;
  // When the resource does not load, the label keeps no picture.
  if (LoadResPicture(set + QStringLiteral("RES_PNG_N_STARTPAGE"), label)) imgStartPage->SetBitmap(label);
}

// --- showing and closing

void TFormEbook::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  vxScene->setGeometry(rect());
  vxScene->RealignRoot();
  btnSysQuit->SetBounds(layoutRight->Width() - 25, 5, 20, 18);
  btnSysMinimize->SetBounds(layoutRight->Width() - 48, 5, 20, 18);
  // A screen of another size (a projector): the picture fitted again, the
  // guides going with it, or they would cover the buttons below.
  if (!FAreaLeft || !FDSVideo) return;
  // The old picture rectangle, taken before LayoutCamera refits it, gives the scale.
  const TexRect before = PictureRect();
  // There is nothing to scale when the video has no size yet or the areas were never placed;
  // PlaceAreas handles that case later.
  if (!LayoutCamera() || !FAreaLeft->LaidOut()) return;
  const TexRect after = PictureRect();
  // A zero-size old picture cannot give a ratio, so the division is skipped.
  if (before.CX <= 0 || before.CY <= 0) return;
  // A picture going from 800x600 to 1200x900 gives 1.5 and 1.5, so an area at offset 100,50 of
  // size 300x400 moves to 150,75 with size 450x600.
  const float kx = after.CX / before.CX, ky = after.CY / before.CY;
  for (TEBookArea* area : {FAreaLeft, FAreaRight}) {
    const TexRect a = GetexBounds(area);
    area->SetBounds(after.X + (a.X - before.X) * kx, after.Y + (a.Y - before.Y) * ky, a.CX * kx, a.CY * ky);
  }
  // Trims any float spill past the new picture's edges.
  FitAreas();
}

// The image's place in LayoutView coordinates. After LayoutCamera it is the fitted picture.
TexRect TFormEbook::PictureRect() const {
  const TvxPoint p = imgCamera->Position();
  return TexRect{p.X, p.Y, imgCamera->Width(), imgCamera->Height()};
}

// Clips each area to the picture. An area overlapping it by less than 1 takes its half instead: a
// picture at x 10 and 800 wide gives the left area 10..410 and the right area 410..810.
void TFormEbook::FitAreas() {
  const TexRect picture = PictureRect();
  for (TEBookArea* area : {FAreaLeft, FAreaRight}) {
    const TexRect a = GetexBounds(area);
    const float left = std::max(a.X, picture.X), top = std::max(a.Y, picture.Y);
    const float right = std::min(a.X + a.CX, picture.X + picture.CX);
    const float bottom = std::min(a.Y + a.CY, picture.Y + picture.CY);
    if (right - left < 1 || bottom - top < 1) {
      // Nothing of it on the picture: its half of the page.
      const float w = picture.CX / 2;
      area->SetBounds(area == FAreaLeft ? picture.X : picture.X + w, picture.Y, w, picture.CY);
    } else {
      area->SetBounds(left, top, right - left, bottom - top);
    }
    // The grip follows the new bottom-right corner.
    area->MoveSelPoint();
  }
}

void TFormEbook::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  // Shows raised by the window system, such as restoring from minimize, do not rerun FormShow.
  if (!AEvent->spontaneous()) FormShow();
}

void TFormEbook::FormShow() {
  if (!FFirstTime) return;
  FFirstTime = false;
  vxScene->setGeometry(rect());
  vxScene->RealignRoot();
  if (FDSVideo) {
    // The capture component's handler is kept so FormClose can restore it.
    FSaveOnFrame = FDSVideo->OnFrame();
    FDSVideo->SetOnFrame([this](QObject* Sender, TvxBitmap* Value) { FrameHandler(Sender, Value); });
    // The areas go over the fitted picture: not before there is one.
    if (LayoutCamera()) PlaceAreas();
  }
  // The owner form is hidden while this window is up; FormClose shows it again.
  if (FOwnerForm) FOwnerForm->hide();
}

// Fits and centres the picture in the view. With a 90-degree rotation, 1920x1080 video is fitted
// as 1080x1920, and a 1000x800 view with margins of 5 leaves a 970x770 box.
bool TFormEbook::LayoutCamera() {
  float vw = FDSVideo->VideoWidth(), vh = FDSVideo->VideoHeight();
  // No format running yet: nothing to fit the picture to.
  if (vw <= 0 || vh <= 0) return false;
  const int degrees = RotationDegrees();
  if (degrees == 90 || degrees == 270) std::swap(vw, vh);
  const TvxBounds m = LayoutView->Margins();
  // Room for the guides' grips, which reach past the page's corners: a page
  // as wide as the view (a portrait screen) would put the right one off it.
  const float reach = 2 * TEBookArea::GripSize;
  const float boxW = LayoutView->Width() - m.Left - m.Right - reach;
  const float boxH = LayoutView->Height() - m.Top - m.Bottom - reach;
  if (boxW <= 0 || boxH <= 0) return false;
  const TexPoint size = exFitSize(vw, vh, boxW, boxH);
  imgCamera->SetBounds((LayoutView->Width() - size.X) / 2, (LayoutView->Height() - size.Y) / 2, size.X, size.Y);
  return true;
}

void TFormEbook::PlaceAreas() {
  // Areas already placed, for instance from a first frame, keep their places.
  if (FAreaLeft->LaidOut() && FAreaRight->LaidOut()) return;
  // With a stored config, the areas keep the bounds they already have; FitAreas then pulls them
  // onto the picture.
  const bool stored = QFileInfo::exists(EBookConfigFile());
  for (TEBookArea* area : {FAreaLeft, FAreaRight}) {
    if (!stored) area->SetBounds(0, 0, 0, 0);  // nothing to keep: FitAreas gives its half
    // From now on, the destructor records the areas' places.
    area->SetLaidOut(true);
  }
  // A place stored at another screen size or scale may run off the page.
  FitAreas();
}

void TFormEbook::closeEvent(QCloseEvent* AEvent) {
  FormClose();
  // Closing is never refused.
  AEvent->accept();
}

void TFormEbook::FormClose() {
  // Keeps a second close from restoring the handler or showing the owner form twice.
  if (FFirstTime) return;  // not shown since the last close
  if (FDSVideo) FDSVideo->SetOnFrame(FSaveOnFrame);
  FSaveOnFrame = nullptr;
  if (FOwnerForm) FOwnerForm->show();
  // The next show runs FormShow again.
  FFirstTime = true;
}

void TFormEbook::FrameHandler(QObject*, TvxBitmap* Value) {
  // The next frame comes only after this one is flushed, whatever happens here.
  const auto flush = qScopeGuard([this] {
    if (FDSVideo) FDSVideo->FlushFrame();
  });
  // While FPassFlag is set, the shown picture stays still so a shot crops what the user saw; the
  // frame is still flushed by the guard.
  if (FPassFlag || !Value) return;
  const int degrees = RotationDegrees();
  if (degrees == 0)
    FFrameBuffer.Assign(*Value);
  else
    RotateBitmap(*Value, static_cast<float>(degrees), FFrameBuffer);
  imgCamera->Bitmap().Assign(FFrameBuffer);
  // Shown before the camera ran: the areas go over its first picture.
  if (!FAreaLeft->LaidOut() && FDSVideo && LayoutCamera()) PlaceAreas();
  imgCamera->Repaint();
}

// Clamps the proposed top-left corner so the area stays on the picture: with the picture at x 10
// and 800 wide, an area 300 wide asked to go to 600 is set to 510.
void TFormEbook::AreaMoveTo(QObject* Sender, float& DX, float& DY, bool&, bool&) {
  auto* area = dynamic_cast<TvxVisualObject*>(Sender);
  if (!area) return;
  const TvxPoint c = imgCamera->Position();
  if (DX < c.X)
    DX = c.X;
  else if (DX + area->Width() > c.X + imgCamera->Width())
    DX = c.X + imgCamera->Width() - area->Width();
  if (DY < c.Y)
    DY = c.Y;
  else if (DY + area->Height() > c.Y + imgCamera->Height())
    DY = c.Y + imgCamera->Height() - area->Height();
}

// --- commands

void TFormEbook::ButtonClick(QObject* Sender) {
  auto* button = dynamic_cast<TvxVisualObject*>(Sender);
  if (!button) return;
  // The tags are set in FormCreate; tag 3 belongs to the hidden change button.
  switch (button->Tag()) {
    case 1: SelectWorkFolder(); break;
    case 2:
      if (!FEBookManager->WorkFolder().isEmpty()) platform::ShellOpen(FEBookManager->WorkFolder());
      break;
    case 3: break;
    case 4: ShotPage(eapLeft); break;
    case 5: ShotPage(eapRight); break;
    case 6:
      // With the camera running, the OCR tool opens from the snapshot callback; otherwise it opens
      // with an empty picture.
      if (FDSVideo && FDSVideo->IsPlaying())
        FDSVideo->QuerySnapShot([this](QObject* S, TvxBitmap* V) { OCRToolSnapShot(S, V); });
      else
        ShowOCRTool(this, TvxBitmap());
      break;
    case 7: {
      // Frames stay frozen for the whole choice and output run, and the guard clears the flag on
      // every way out.
      FPassFlag = true;
      const auto pass = qScopeGuard([this] { FPassFlag = false; });
      ChooseOutput();
      break;
    }
    case 8:
    // The toolbar quit button and the window's X close the window the same way.
    case 10: close(); break;
    case 9:
      if (OnMinimizeApplication) OnMinimizeApplication();
      break;
    default: break;
  }
}

void TFormEbook::ShotPage(TEBookAreaPosition APosition) {
  ApplyStartPage();  // a number typed without Enter counts too
  // The picture stays still while the manager crops it. Whether a page was written is not used
  // here.
  FPassFlag = true;
  const auto pass = qScopeGuard([this] { FPassFlag = false; });
  if (APosition == eapLeft)
    FEBookManager->ShotLeft(imgCamera);
  else
    FEBookManager->ShotRight(imgCamera);
  // A refused or declined shot still moves the number on or leaves it: show it.
  AfterLoadOrShot();
}

void TFormEbook::ApplyStartPage() {
  bool ok = false;
  // Anything that is not a base-10 number counts as 0, and the manager clamps the rest to
  // 0..99999.
  const int page = edtStartPage->Text().trimmed().toInt(&ok, 10);
  FEBookManager->SetLastPage(ok ? page : 0);
  AfterLoadOrShot();
}

void TFormEbook::AfterLoadOrShot() {
  const QString text = QString::number(FEBookManager->LastPage());
  // Text is set only when it differs. If SetText raises OnChange, the resulting ApplyStartPage
  // pass finds the same text and stops.
  if (edtStartPage->Text() != text) edtStartPage->SetText(text);
}

void TFormEbook::OCRToolSnapShot(QObject*, TvxBitmap* Value) {
  // Copied before the flush hands the picture back to the capture component.
  TvxBitmap snapshot;
  if (Value) snapshot.Assign(*Value);
  // Releases the snapshot only after it has been copied.
  if (FDSVideo) FDSVideo->FlushSnapShot();
  ShowOCRTool(this, snapshot);
}

void TFormEbook::SelectWorkFolder() {
  FPassFlag = true;
  const auto pass = qScopeGuard([this] { FPassFlag = false; });
  QString initial;
  // If the documents folder cannot be read, the dialog opens with no initial folder.
  try {
    if (WorkTool) initial = WorkTool->GetMyDocuments();
  } catch (const std::exception&) {
  }
  const Tu_SettingUI none;
  const Tu_SettingUI& t = LanguageTexts ? LanguageTexts->u_SettingUI() : none;
  QString dir;
  SelectDirectoryEx(initial, 0, this, ApplicationTitle(), t.SelDirButtonText, t.SelDirInputTitle,
                    t.SelDirQueryText, dir);
  // Cancelling leaves the folder, title and list unchanged.
  if (dir.isEmpty()) return;
  txtWorkFolder->SetText(dir);
  // "D:/Scans/MyBook/" gives the title "MyBook" and the folder "D:/Scans/MyBook/".
  FEBookManager->SetWorkTitle(QFileInfo(WithoutTrailingSlash(dir)).fileName());
  // Exactly one trailing '/', since page names and the reader's source pattern are joined straight
  // onto the folder.
  FEBookManager->SetWorkFolder(WithoutTrailingSlash(dir) + QStringLiteral("/"));
  AfterLoadOrShot();
}

void TFormEbook::ChooseOutput() {
  TFormEbookSelect select(this);
  // Modal, and it returns only once a choice or ctNothing is made.
  select.exec();
  switch (select.Result) {
    case ctPDF: CreatePDF(); break;
    case ctEbook: StartEBookProgram(); break;
    case ctNothing: break;
  }
}

bool TFormEbook::AskPDFFile(QString& AFileName) {
  const QString folder = WithoutTrailingSlash(FEBookManager->WorkFolder());
  // Asks again until a file outside the work folder is chosen or the dialog is cancelled.
  for (;;) {
    platform::TFileDialogRequest request;
    request.Kind = platform::TFileDialogKind::Save;
    request.Owner = this;
    request.Title = QStringLiteral("PDF");
    // Starts in the work folder's parent.
    request.InitialDir = QFileInfo(folder).absolutePath();
    request.DefaultExt = QStringLiteral("pdf");
    request.OverwritePrompt = true;
    request.OverwriteText = QString::fromUtf8(platform::kOverwriteText);
    const platform::TFileDialogResult r = platform::FileDialogService().Run(request);
    if (!r.Accepted || r.FileName.isEmpty()) return false;
    const QString chosen = QDir::cleanPath(QFileInfo(r.FileName).absolutePath());
    // Cleaned paths are compared without case, so "d:/scans/book/out.pdf" against the work folder
    // "D:/Scans/Book" is refused.
    if (chosen.compare(QDir::cleanPath(folder), Qt::CaseInsensitive) != 0) {
      AFileName = r.FileName;
      return true;
    }
    platform::MessageBox(this, Texts().MsgDeniedSameFolder, Texts().MsgCaptionDeniedSampleFolder,
                         platform::mbIconError);
  }
}

void TFormEbook::CreatePDF() {
  const QString folder = FEBookManager->WorkFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    platform::MessageBox(this, Texts().MsgNoneFolder, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return;
  }
  // The page count sets the reader's timeout below.
  const QStringList pages = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
  if (pages.isEmpty()) {
    platform::MessageBox(this, kMsgNoPages, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return;
  }
  QString output;
  if (!AskPDFFile(output)) return;
  if (!OCRReaderExists()) {
    platform::MessageBox(this, kMsgNoReader, QStringLiteral("PDF"), platform::mbIconError);
    return;
  }
  // The reader writes beside the chosen file under a name of its own; only
  // a finished PDF replaces the chosen file.
  QString partial;
  {
    // Reserves a unique name in the output's folder. The file is closed when the block ends but
    // kept, and the reader writes to it.
    QTemporaryFile reserve(QFileInfo(output).absolutePath() + QStringLiteral("/.pdf-XXXXXX.pdf"));
    reserve.setAutoRemove(false);
    if (reserve.open()) partial = reserve.fileName();
  }
  if (partial.isEmpty()) {
    platform::MessageBox(this, kMsgPDFFailed.arg(output), QStringLiteral("PDF"), platform::mbIconError);
    return;
  }

  // Everything switched off for the run comes back on every way out, also
  // when switching it off fails half way.
  bool waiting = false;
  // It can be called more than once; only the first call with the box open closes it.
  const auto closeWait = [this, &waiting] {
    if (waiting && OnCloseWaitBox) OnCloseWaitBox();
    waiting = false;
  };
  const auto restore = qScopeGuard([this, partial, &closeWait] {
    closeWait();
    setEnabled(true);
    vxScene->Root()->SetEnabled(true);
    FPassFlag = false;
    // The partial file is removed on every way out; after a successful rename it no longer exists.
    if (QFileInfo::exists(partial)) QFile::remove(partial);
  });
  FPassFlag = true;
  vxScene->Root()->SetEnabled(false);
  setEnabled(false);
  waiting = true;
  if (OnOpenWaitBox) OnOpenWaitBox(Texts().MsgWaitForConvert);

  TOCRReaderJob job;
  // The folder ends in '/', so this reads "<folder>*.jpg".
  job.Source = folder + QStringLiteral("*.jpg");
  job.Output = partial;
  job.Kind = ocrPDF;
  job.Language = Config ? Config->DefaultConfig.OCRLanguage : ocrKorean;
  job.TimeoutMs = OCRReaderTimeoutForPages(static_cast<int>(pages.size()));
  const TOCRReaderResult result = RunOCRReaderInLoop(job);
  QString error = OCRReaderFailureText(result);
  if (error.isEmpty()) {
    // QFile::rename does not overwrite an existing file, so the old one goes first.
    QFile::remove(output);  // the user agreed to replace it
    if (!QFile::rename(partial, output)) error = kMsgPDFNotMoved.arg(output);
  }
  // The error box comes alone, not under a still-turning wait box.
  closeWait();
  if (!error.isEmpty()) {
    // Logs the reader's status and exit code next to the box.
    qWarning("PDF %s: status %d, exit code %d", qPrintable(output), int(result.Status), result.ExitCode);
    platform::MessageBox(this, kMsgPDFFailed.arg(error), QStringLiteral("PDF"), platform::mbIconError);
  }
}

// Looked up with EBookProgramName's default hive.
QString TFormEbook::FindEBookProgram() { return EBookProgramName(); }

void TFormEbook::StartEBookProgram() {
  const QString folder = FEBookManager->WorkFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    platform::MessageBox(this, Texts().MsgNoneFolder, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return;
  }
  // The folder is checked before the program, so a missing folder is reported first.
  const QString program = FindEBookProgram();
  if (program.isEmpty()) {
    platform::MessageBox(this, Texts().MsgNoneEBookPath, Texts().MsgCaptionNoneEBookPath, platform::mbIconError);
    return;
  }
  // One argument, however the folder is named.
  platform::ShellOpen(program, {QStringLiteral("/Source=") + WithoutTrailingSlash(folder)});
}
