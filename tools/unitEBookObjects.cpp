/*
 * Puts two dashed rectangles, one for each side of the page, over a camera picture, and saves the
 * part of the picture under the chosen one as numbered page files listed with thumbnails. Each
 * TEBookArea reads its place from its own section of EBookConfig.ini when made and writes it back
 * in its destructor once FLaidOut is set; a grip point owned by the parent resizes it, kept inside
 * a bounce object when one is set. TEBookManager scans the work folder for the title's .jpg files
 * to find the next page number and fills the list box. Thumbnails are decoded on a worker thread,
 * which a 15 ms timer on the window's thread polls. A shot is cropped, optionally cleaned up by
 * the OCR helper, saved, and then either listed as a new item or shown in the item it replaces.
 */
#include "tools/unitEBookObjects.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitTools.h"
#include "common/unitexDefine.h"
#include "platform/codecs/Codecs.h"
#include "platform/codecs/Preview.h"
#include "platform/ini/IniFile.h"
#include "platform/sound/Sound.h"
#include "platform/vcl/Application.h"
#include "ocr/unitOCRAssist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Indexed by the area's TEBookAreaPosition, so only positions 0 and 1 have a colour of their own.
const char* const EBookAreaColor[2] = {"#FFFA3030", "#FF55D510"};
const char* const EBookAreaPressedColor = "#FF204DF2";

namespace {

// These two messages are fixed here and do not come from the language file.
const QString kMsgAreaOffPicture = QStringLiteral("선택 영역이 카메라 화면과 겹치지 않습니다.");
const QString kMsgNoPicture = QStringLiteral("카메라 화면이 아직 없습니다.");

// Falls back to a default-constructed text set when no language texts are loaded, so message boxes
// still get their strings from somewhere.
const Tu_EBookUI& Texts() {
  static const Tu_EBookUI none;
  return LanguageTexts ? LanguageTexts->u_EBookUI() : none;
}

// Position 1, for example, gives the section "AreaInfo_1".
QString SectionOf(TEBookAreaPosition APosition) {
  return QStringLiteral("AreaInfo_") + QString::number(static_cast<int>(APosition));
}

// Parses with the C locale, so a decimal point reads the same under any system locale. A blank,
// unparsable or non-finite value, or one larger than 1e7 in size, gives the default: "abc" and
// "1e8" both fall back.
float ReadNumber(const platform::IniFile& AIni, const QString& ASection, const char* AKey, float ADefault) {
  bool ok = false;
  const double v = QLocale::c().toDouble(AIni.ReadString(ASection, QLatin1String(AKey), QString()).trimmed(), &ok);
  // A value out of float's range would turn into infinity as well.
  if (!ok || !std::isfinite(v) || std::fabs(v) > 1e7) return ADefault;
  return static_cast<float>(v);
}

// Fifteen significant digits in the C locale, enough that the value ReadNumber parses back casts
// to the same float; 12.5 is written as "12.5".
QString NumberText(float AValue) { return QLocale::c().toString(static_cast<double>(AValue), 'g', 15); }

// lrint uses the current rounding mode, which by default is to the nearest value with ties to
// even, so 2.5 gives 2 and 3.5 gives 4.
int RoundInt(float AValue) { return static_cast<int>(std::lrint(AValue)); }

}  // namespace

QString EBookConfigFile() { return SettingsPath() + QStringLiteral("EBookConfig.ini"); }

// With no stored keys an area is selected and is 50 by 50 at the origin.
TEBookAreaInfo ReadEBookAreaInfo(const QString& AFileName, TEBookAreaPosition APosition) {
  const platform::IniFile ini(AFileName);
  const QString section = SectionOf(APosition);
  TEBookAreaInfo info;
  info.Selected = ini.ReadBool(section, QStringLiteral("Selected"), true);
  info.PositionX = ReadNumber(ini, section, "PositionX", 0);
  info.PositionY = ReadNumber(ini, section, "PositionY", 0);
  info.Width = ReadNumber(ini, section, "Width", 50);
  info.Height = ReadNumber(ini, section, "Height", 50);
  return info;
}

void WriteEBookAreaInfo(const QString& AFileName, TEBookAreaPosition APosition, const TEBookAreaInfo& AInfo) {
  platform::IniFile ini(AFileName);
  const QString section = SectionOf(APosition);
  // Written as "1" or "0", which ReadBool takes back as a boolean.
  ini.WriteString(section, QStringLiteral("Selected"), AInfo.Selected ? QStringLiteral("1") : QStringLiteral("0"));
  ini.WriteInteger(section, QStringLiteral("Type"), static_cast<int>(APosition));
  ini.WriteString(section, QStringLiteral("PositionX"), NumberText(AInfo.PositionX));
  ini.WriteString(section, QStringLiteral("PositionY"), NumberText(AInfo.PositionY));
  ini.WriteString(section, QStringLiteral("Width"), NumberText(AInfo.Width));
  ini.WriteString(section, QStringLiteral("Height"), NumberText(AInfo.Height));
  ini.UpdateFile();
}

// --- TEBookArea

TEBookArea::TEBookArea(QObject* AOwner, TvxVisualObject* AParent, TEBookAreaPosition AAreaPosition)
    : TvxRectangle(AOwner), FAreaPosition(AAreaPosition) {
  // The grip belongs to the parent rather than to the area, and it starts at the area's default
  // size; MoveSelPoint puts it on the loaded corner once SetBounds has applied the stored place.
  FSelPoint = new TvxSelectionPoint(AParent);
  FSelPoint->SetGripSize(GripSize);
  FSelPoint->OnTrack = [this](QObject*) { SelPointTrack(); };
  FSelPoint->SetPosition(Width(), Height());
  AParent->AddObject(FSelPoint);
  AParent->AddObject(this);

  const TEBookAreaInfo info = ReadEBookAreaInfo(EBookConfigFile(), FAreaPosition);
  SetSelected(info.Selected);
  SetBounds(info.PositionX, info.PositionY, info.Width, info.Height);
  MoveSelPoint();

  SetFill(TvxBrush::None());
  SetStrokeThickness(2);
  SetStrokeDash(vsdDash);
  // This stroke colour is set after SetSelected, so a newly made area shows its side's colour
  // whatever was stored.
  SetStrokeColor(vxColorFromStr(QLatin1String(EBookAreaColor[FAreaPosition])));
}

TEBookArea::~TEBookArea() {
  // FSelPoint is a guarded pointer, so a grip the parent already deleted reads as null and the
  // delete does nothing.
  delete FSelPoint.data();
  if (!FLaidOut) return;
  // Nothing escapes a destructor: a failed write only loses the place.
  try {
    WriteEBookAreaInfo(EBookConfigFile(), FAreaPosition,
                       TEBookAreaInfo{FSelected, Position().X, Position().Y, Width(), Height()});
  } catch (const platform::IniWriteError& e) {
    qWarning("EBookConfig.ini: %s", e.what());
    SettingsNotSaved(e.FileName, e.Error);
  } catch (const std::exception& e) {
    qWarning("EBookConfig.ini: %s", e.what());
  }
}

// A selected area is drawn in the pressed colour, an unselected one in its side's colour.
void TEBookArea::SetSelected(bool AValue) {
  FSelected = AValue;
  SetStrokeColor(vxColorFromStr(QLatin1String(AValue ? EBookAreaPressedColor : EBookAreaColor[FAreaPosition])));
}

void TEBookArea::SetEdited(bool AValue) {
  FEdited = AValue;
  if (FSelPoint) FSelPoint->SetVisible(AValue);
}

// Keeps the grip on the area's bottom-right corner.
void TEBookArea::MoveSelPoint() {
  if (FSelPoint) FSelPoint->SetPosition(Position().X + Width(), Position().Y + Height());
}

// Runs on every track of the grip. With a bounce object the grip is held inside that object, and
// std::max keeps clamp's upper bound from falling below its lower one. With the object at (10,10)
// and 100 by 80, a grip dragged to (150,5) is put back at (110,10). The area then spans from its
// own top-left to the grip.
void TEBookArea::SelPointTrack() {
  if (!FSelPoint) return;
  TvxPoint p = FSelPoint->Position();
  if (FBounceObject) {
    const TvxPoint b = FBounceObject->Position();
    p.X = std::clamp(p.X, b.X, std::max(b.X, b.X + FBounceObject->Width()));
    p.Y = std::clamp(p.Y, b.Y, std::max(b.Y, b.Y + FBounceObject->Height()));
    FSelPoint->SetPosition(p);
  }
  SetexBounds(this, exRectOfvxPoints(Position(), p));
}

void TEBookArea::MouseDown(TMouseButton Button, TShiftState Shift, float, float) {
  // A left button press, or left held in the shift state, marks the area pressed; only in edit
  // mode is it highlighted and raised, and the grip is raised after it so it stays on top.
  if (Button == mbLeft || (Shift & ssLeft)) FPressed = true;
  if (FPressed && FEdited) {
    SetStrokeColor(vxColorFromStr(QLatin1String(EBookAreaPressedColor)));
    BringToFront();
    if (FSelPoint) FSelPoint->BringToFront();
  }
}

void TEBookArea::MouseMove(TShiftState, float, float, float, float) {
  if (FPressed && FEdited) MoveSelPoint();
}

void TEBookArea::MouseUp(TMouseButton, TShiftState, float, float) {
  // Any release ends the press and restores the side's own colour, whatever the selection.
  FPressed = false;
  SetStrokeColor(vxColorFromStr(QLatin1String(EBookAreaColor[FAreaPosition])));
  MoveSelPoint();
}

// --- TEBookListBoxItem

TEBookListBoxItem::TEBookListBoxItem(QObject* AOwner) : TvxListBoxItem(AOwner) {
  // The item is 200 high: a 15-high name strip along the bottom, the image filling the rest, and a
  // 21 by 21 close button at the right of a strip over the image's top. Hit testing is off on the
  // name and the image so they do not take the mouse.
  SetHeight(200);
  SetMargins(vxBounds(10, 10, 10, 10));
  FItemName = new TvxText(this);
  FItemName->SetHeight(15);
  FItemName->SetAlign(vaBottom);
  FItemName->SetHitTest(false);
  FItemName->SetFill(TvxBrush::Solid(0xFFFFFFFF));
  AddObject(FItemName);
  FItemImage = new TvxImage(this);
  FItemImage->SetAlign(vaClient);
  FItemImage->SetWrapMode(viwFit);
  FItemImage->SetHitTest(false);
  AddObject(FItemImage);
  FTopLayout = new TvxLayout(FItemImage);
  FTopLayout->SetHeight(21);
  FTopLayout->SetAlign(vaTop);
  FItemImage->AddObject(FTopLayout);
  FCloseButton = new TvxHudCircleButton(FTopLayout);
  FCloseButton->SetWidth(21);
  FCloseButton->SetAlign(vaRight);
  FCloseButton->SetText(QStringLiteral("X"));
  FCloseButton->SetCursor(QCursor(Qt::PointingHandCursor));
  FCloseButton->OnClick = [this](QObject*) {
    if (OnItemClose) OnItemClose(this);
  };
  FTopLayout->AddObject(FCloseButton);
}

TEBookListBoxItem::~TEBookListBoxItem() {
  // Children first, innermost first, so none outlives its parent.
  delete FCloseButton;
  delete FTopLayout;
  delete FItemImage;
  delete FItemName;
}

void TEBookListBoxItem::SetItemPath(const QString& AValue) {
  // The label shows only the file name; the full path is kept for loading, saving and deleting.
  FFilePath = AValue;
  FItemName->SetText(QFileInfo(AValue).fileName());
}

// Decodes on the calling thread, unlike FillList, which hands the decoding to the worker thread.
void TEBookListBoxItem::LoadThumbnail() { SetThumbnail(platform::LoadThumbnail(FFilePath, kEBookThumbnailBox)); }

void TEBookListBoxItem::SetThumbnail(const QImage& AImage) {
  FItemImage->Bitmap().FromImage(AImage);
  FItemImage->Repaint();
}

void TEBookListBoxItem::ImageSave() {
  // Writes the bitmap the item is showing over its page file, and only when that bitmap is not
  // empty.
  if (!FItemImage->Bitmap().Empty()) platform::SavePicture(FItemImage->Bitmap(), FFilePath);
}

// --- pages

QString EBookPageFileName(const QString& AFolder, const QString& ATitle, int APage) {
  // The folder is joined as given, so it has to end with a separator. The page is zero-padded to
  // five digits: folder "/b/", title "Book" and page 42 give "/b/Book_00042.jpg".
  return AFolder + ATitle + QStringLiteral("_") + QString::asprintf("%.5d", APage) + QStringLiteral(".jpg");
}

// Reads the last five characters before the last dot. "Book_00042.jpg" gives 42, while
// "Book_12.jpg" gives "ok_12", which fails and returns 0.
int EBookPageNumber(const QString& AFileName) {
  QString base = QFileInfo(AFileName).fileName();
  const qsizetype dot = base.lastIndexOf(u'.');
  if (dot >= 0) base.truncate(dot);
  bool ok = false;
  const int n = base.right(5).toInt(&ok, 10);
  return ok ? n : 0;
}

// Only the first two "%s" are replaced by the number: "%s of %s" with 500 gives "500 of 500", and
// any further placeholder is left as it is.
QString EBookLimitText(const QString& APattern, int ALimit) {
  QString out = APattern;
  const QString limit = QString::number(ALimit);
  for (int i = 0; i < 2; ++i) {
    const qsizetype at = out.indexOf(QStringLiteral("%s"));
    if (at < 0) break;
    out.replace(at, 2, limit);
  }
  return out;
}

// --- TEBookManager

// Thumbnails of page files, decoded one after another on a thread of its
// own; the window's thread takes what is done. Only standard locks pass the
// work across, so the thread checker sees every hand-over.
class TThumbnailMaker {
public:
  struct TMade {
    QImage Image;
    QString Failure;  // what the user reads when the file could not be read
  };

  TThumbnailMaker() : FThread([this] { Run(); }) {}
  // Stop is set and waiting jobs are cleared under the lock before the wake, so the worker leaves
  // at its next check. A decode already running finishes first, because join waits for it.
  ~TThumbnailMaker() {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
      FJobs.clear();
    }
    FWake.notify_one();
    FThread.join();
  }

  void Add(const QString& APath) {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      // Each job carries the list number current when it was added.
      FJobs.push_back({FList, APath});
    }
    FWake.notify_one();
  }
  // Those not yet made, or made and not yet taken, are dropped.
  void Drop() {
    const std::lock_guard<std::mutex> lock(FMutex);
    // A decode already running when the number changes has its result discarded when it finishes
    // (see Run).
    ++FList;
    FJobs.clear();
    FMade.clear();
  }
  std::vector<TMade> Take() {
    const std::lock_guard<std::mutex> lock(FMutex);
    // Hands over every result in the order they were made and leaves the store empty.
    return std::exchange(FMade, {});
  }

private:
  struct TJob {
    quint64 List;
    QString Path;
  };

  // Decoding happens outside the lock, so Add, Drop and Take never wait on a slow file. A thrown
  // error becomes the Failure text, and a result from a list that has since been dropped is
  // discarded.
  void Run() {
    for (;;) {
      TJob job;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
        // Stop is checked before the queue, so jobs still waiting are abandoned.
        if (FStop) return;
        job = FJobs.front();
        FJobs.pop_front();
      }
      TMade made;
      try {
        made.Image = platform::LoadThumbnail(job.Path, kEBookThumbnailBox);
      } catch (const std::exception& e) {
        qWarning("%s", e.what());
        made.Failure = platform::UserTextOf(e);
      }
      const std::lock_guard<std::mutex> lock(FMutex);
      if (job.List == FList) FMade.push_back(std::move(made));
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;
  std::vector<TMade> FMade;
  // The number of the current list, raised by each Drop.
  quint64 FList = 0;
  bool FStop = false;
  std::thread FThread;  // last: it starts once the rest is made
};

TEBookManager::TEBookManager(QObject* AOwner)
    : QObject(AOwner), FThumbnails(std::make_unique<TThumbnailMaker>()), FThumbnailPoll(new QTimer(this)) {
  FThumbnailPoll->setInterval(15);
  connect(FThumbnailPoll, &QTimer::timeout, this, [this] { ShowMadeThumbnails(); });
  ClearAll();
}

TEBookManager::~TEBookManager() {
  // Stops and joins the worker before the list items are cleared.
  FThumbnails.reset();
  if (FListBox) FListBox->Clear();
}

void TEBookManager::ClearAll() {
  FShotOrder = eapLeft;
  FWorkFolder.clear();
  FWorkTitle.clear();
  FShotCount = 0;
  FLastPage = 0;
  if (FListBox) FListBox->Clear();
}

void TEBookManager::SetShotOrder(TEBookAreaPosition AValue) {
  FShotOrder = AValue;
  if (FLeftArea) FLeftArea->SetSelected(AValue == eapLeft);
  if (FRightArea) FRightArea->SetSelected(AValue == eapRight);
}

// Kept between 0 and kEBookMaxStartPage.
void TEBookManager::SetLastPage(int AValue) { FLastPage = std::clamp(AValue, 0, kEBookMaxStartPage); }

int TEBookManager::ScanWorkFolder(QStringList& AList) {
  // Returns 0 and leaves AList alone when no folder is set, or when it is not a folder and there
  // is no title. Otherwise the result is one past the highest page found, capped: Book_00003.jpg
  // and Book_00010.jpg give 11. With no WorkTool nothing is found, so it returns 0.
  if (FWorkFolder.isEmpty() || (!QFileInfo(FWorkFolder).isDir() && FWorkTitle.isEmpty())) return 0;
  AList.clear();
  if (FListBox) FListBox->Clear();
  if (WorkTool) WorkTool->GetFileListLike(AList, FWorkFolder, FWorkTitle, QStringLiteral(".jpg"));
  int next = 0;
  for (const QString& name : AList) next = std::max(next, EBookPageNumber(name) + 1);
  return std::min(next, kEBookMaxStartPage);
}

void TEBookManager::SetWorkFolder(const QString& AValue) {
  // A path that is not a folder is ignored and the old folder kept; a title is always taken.
  if (!QFileInfo(AValue).isDir()) return;
  FWorkFolder = AValue;
  AfterFolderChange();
}

void TEBookManager::SetWorkTitle(const QString& AValue) {
  FWorkTitle = AValue;
  AfterFolderChange();
}

void TEBookManager::AfterFolderChange() {
  QStringList list;
  FLastPage = ScanWorkFolder(list);
  if (FLastPage >= kEBookPageLimit) ShowLimitWarning();
  // With no files the list stays empty, because ScanWorkFolder already cleared it.
  if (!list.isEmpty()) FillList(list);
}

TEBookListBoxItem* TEBookManager::NewItem(const QString& APath) {
  // The manager owns the item, and the item's close button deletes its page.
  auto* item = new TEBookListBoxItem(this);
  item->OnItemClose = [this](TEBookListBoxItem* AItem) { DeletePage(AItem); };
  item->SetItemPath(APath);
  return item;
}

void TEBookManager::FillList(QStringList& AList) {
  // Sorted ignoring case; with zero-padded numbers the pages of a title come out in page order.
  std::sort(AList.begin(), AList.end(),
            [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
  if (FListBox) FListBox->Clear();
  // Dropped before new jobs are added so results for the old list cannot be matched to the new
  // items. The waiting queue is filled in job order, which is how ShowMadeThumbnails pairs results
  // with items.
  FThumbnails->Drop();
  FAwaitingThumbnails.clear();
  for (const QString& name : AList) {
    TEBookListBoxItem* item = NewItem(FWorkFolder + name);
    if (FListBox) FListBox->AddObject(item);
    FAwaitingThumbnails.emplace_back(item);
    FThumbnails->Add(item->ItemPath());
  }
  FThumbnailPoll->start();
  if (OnAfterLoad) OnAfterLoad(this);
}

// A page that cannot be read keeps its place without a picture, and the
// user is told which file it is through the application's error handling.
void TEBookManager::ShowMadeThumbnails() {
  // Results come one per job and in job order, so the front of the queue is the item each belongs
  // to. A QPointer to a deleted item is null, and its result is used up and dropped; the timer
  // stops once every item has had its turn.
  for (TThumbnailMaker::TMade& made : FThumbnails->Take()) {
    if (FAwaitingThumbnails.empty()) break;
    const QPointer<TEBookListBoxItem> item = FAwaitingThumbnails.front();
    FAwaitingThumbnails.pop_front();
    if (!made.Failure.isEmpty()) platform::TApplication::ShowException(made.Failure);
    else if (item) item->SetThumbnail(made.Image);
  }
  if (FAwaitingThumbnails.empty()) FThumbnailPoll->stop();
}

bool TEBookManager::ShotLeft(TvxImage* AImage) {
  FShotOrder = eapLeft;
  return Shot(AImage);
}

bool TEBookManager::ShotRight(TvxImage* AImage) {
  FShotOrder = eapRight;
  return Shot(AImage);
}

bool TEBookManager::Shot(TvxImage* AImage) {
  // Folder, picture and crop are checked in that order; a failure shows a message and returns
  // false before the page number moves.
  if (FWorkFolder.isEmpty() || !QFileInfo(FWorkFolder).isDir()) {
    platform::MessageBox(OwnerHandle, Texts().MsgNoneFolder, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return false;
  }
  if (!AImage || AImage->Bitmap().Empty()) {
    platform::MessageBox(OwnerHandle, kMsgNoPicture, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return false;
  }
  if (!CropShot(AImage)) {
    platform::MessageBox(OwnerHandle, kMsgAreaOffPicture, Texts().MsgCaptionNoneFolder, platform::mbIconError);
    return false;
  }
  const QString file = EBookPageFileName(FWorkFolder, FWorkTitle, FLastPage);
  // The page number moves before the existing-file question, so answering No leaves it moved on.
  ++FShotCount;
  SetLastPage(FLastPage + 1);
  if (FLastPage >= kEBookPageLimit) ShowLimitWarning();
  if (QFileInfo::exists(file)) {
    const QString question = QStringLiteral("'") + QFileInfo(file).fileName() + QStringLiteral("' ") +
                             Texts().MsgFileExists;
    if (platform::MessageBox(OwnerHandle, question, Texts().MsgCaptionFileExists,
                             platform::mbYesNo | platform::mbIconQuestion) != platform::idYes)
      return false;
    // A file that exists but is not listed falls through and is written as a new page.
    if (ReplacePage(file)) return true;
  }
  WriteNewPage(file);
  return true;
}

bool TEBookManager::CropShot(TvxImage* AImage) {
  // Both rectangles are made relative to the image's top-left and cut to their overlap, then
  // scaled by the bitmap's size over the control's size. A 400 by 300 control showing an 800 by
  // 600 bitmap gives a factor of 2, so an area at (50,40) that is 100 by 60 takes the source
  // pixels at (100,80), 200 by 120.
  TEBookArea* area = FShotOrder == eapLeft ? FLeftArea.data() : FRightArea.data();
  if (!area || AImage->Width() <= 0 || AImage->Height() <= 0) return false;
  TexRect A = GetexBounds(area);
  TexRect I = GetexBounds(AImage);
  A.X -= I.X;
  A.Y -= I.Y;
  I.X = 0;
  I.Y = 0;
  const TvxBitmap& src = AImage->Bitmap();
  const float sx = src.Width() / AImage->Width();
  const float sy = src.Height() / AImage->Height();
  TexRect C = exIntersectRect(I, A);
  if (C.CX <= 0 || C.CY <= 0) return false;
  C.X *= sx;
  C.CX *= sx;
  C.Y *= sy;
  C.CY *= sy;
  const int w = RoundInt(C.CX), h = RoundInt(C.CY);
  const int x0 = std::clamp(RoundInt(C.X), 0, src.Width()), y0 = std::clamp(RoundInt(C.Y), 0, src.Height());
  const int x1 = std::clamp(RoundInt(C.X + C.CX), 0, src.Width());
  const int y1 = std::clamp(RoundInt(C.Y + C.CY), 0, src.Height());
  // Clamping to the bitmap can leave nothing to copy, and that is treated like an area off the
  // picture.
  if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) return false;
  FShotBitmap.SetSize(w, h);
  // Rows are copied directly only when the clamped corners give exactly the rounded size.
  if (x1 - x0 == w && y1 - y0 == h) {
    for (int y = 0; y < h; ++y) std::copy_n(src.ScanLine(y0 + y) + x0, w, FShotBitmap.ScanLine(y));
  } else {
    // Rounding the corners and the size apart may differ by a pixel: stretch.
    QImage out = FShotBitmap.MutableView();
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, w, h), src.View(), QRect(x0, y0, x1 - x0, y1 - y0));
  }
  return true;
}

void TEBookManager::SaveShot(const QString& AFileName) {
  // The OCR cleanup runs only when it is configured, enabled and loaded. It works in place on
  // FShotBitmap, so the saved file and the thumbnail both show the processed pixels.
  if (OCRConfig && OCRConfig->Value.UseOption && OCRAssist && OCRAssist->Loaded()) {
    const TOCRConfigRecord& o = OCRConfig->Value;
    OCRAssist->ImageProcess(FShotBitmap, FShotBitmap, o.Deskew, o.Greyscale, o.RemoveLines, o.MinPixel, o.Dilate,
                            TOCRAssist::RotationDegrees(o.Rotation));
  }
  platform::SavePicture(FShotBitmap, AFileName);
}

void TEBookManager::PlayShutter() {
  if (WorkTool && QFileInfo::exists(WorkTool->ShutterSound)) platform::PlaySoundFile(WorkTool->ShutterSound);
}

namespace {

// The page just written, from its pixels in memory rather than decoded back
// from the file: sampled down to twice the size, then smoothed.
void ShowShotThumbnail(TEBookListBoxItem* AItem, const TvxBitmap& AShot) {
  const QSize size = platform::FitInto(QSize(AShot.Width(), AShot.Height()), kEBookThumbnailBox);
  QImage picture = AShot.View();
  // A fast pass is used only when both sides are more than twice the target. A 2000 by 3000 shot
  // whose fitted size is 100 by 150 goes first to 200 by 300 and is then smoothed down to 100 by
  // 150.
  if (picture.width() > 2 * size.width() && picture.height() > 2 * size.height())
    picture = picture.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  AItem->ItemImage().FromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  AItem->Image()->Repaint();
}

}  // namespace

void TEBookManager::WriteNewPage(const QString& AFileName) {
  // If saving or showing the thumbnail throws, the new item is deleted and the error passes on.
  // The item joins the list only after both succeed.
  PlayShutter();
  TEBookListBoxItem* item = NewItem(AFileName);
  try {
    SaveShot(AFileName);
    ShowShotThumbnail(item, FShotBitmap);
  } catch (...) {
    delete item;
    throw;
  }
  if (FListBox) FListBox->AddObject(item);
  if (OnAfterShot) OnAfterShot(this);
}

bool TEBookManager::ReplacePage(const QString& AFileName) {
  TEBookListBoxItem* found = nullptr;
  // Matches the first visible item whose path is equal ignoring case; a hidden item is one already
  // deleted and waiting to go.
  if (FListBox)
    for (int i = 0; i < FListBox->Count() && !found; ++i)
      if (auto* item = dynamic_cast<TEBookListBoxItem*>(FListBox->ListItems(i)))
        if (item->Visible() && item->ItemPath().compare(AFileName, Qt::CaseInsensitive) == 0) found = item;
  if (!found) return false;  // written and listed as a new page
  PlayShutter();
  SaveShot(AFileName);
  ShowShotThumbnail(found, FShotBitmap);
  if (OnAfterShot) OnAfterShot(this);
  return true;
}

void TEBookManager::DeletePage(TEBookListBoxItem* AItem) {
  // The file is removed before the item goes, and the result of the removal is not checked.
  QFile::remove(AItem->ItemPath());
  // The close button's click is still running: the item goes once it returns.
  AItem->SetVisible(false);
  if (FListBox) FListBox->RemoveObject(AItem);
  AItem->deleteLater();
}

void TEBookManager::ShowLimitWarning() {
  // The caption is always "PDF", and the text fills in kEBookPageLimit.
  platform::MessageBox(OwnerHandle, EBookLimitText(Texts().MsgLimit, kEBookPageLimit), QStringLiteral("PDF"),
                       platform::mbIconWarning);
}
