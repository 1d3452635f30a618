#pragma once
// The pieces behind the book-scanning window: the two crop areas laid over
// the camera picture, the page list's items, and the page manager that cuts
// pages out of the picture and writes them as numbered JPEG files.
#include "platform/scene/vxControls.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxSelectionPoint.h"
#include "platform/scene/vxShapes.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>

class QWidget;
class TThumbnailMaker;

enum TEBookAreaPosition { eapLeft = 0, eapRight = 1 };

extern const char* const EBookAreaColor[2];  // "#FFFA3030" left, "#FF55D510" right
extern const char* const EBookAreaPressedColor;

// "<program folder>/EBookConfig.ini".
QString EBookConfigFile();

// Where an area was left, as its section of EBookConfig.ini holds it.
struct TEBookAreaInfo {
  bool Selected = true;
  float PositionX = 0, PositionY = 0, Width = 50, Height = 50;
};
// Missing, unreadable and non-finite values take their defaults.
TEBookAreaInfo ReadEBookAreaInfo(const QString& AFileName, TEBookAreaPosition APosition);
// Numbers in C notation, whatever the user's locale; throws on a failed write.
void WriteEBookAreaInfo(const QString& AFileName, TEBookAreaPosition APosition, const TEBookAreaInfo& AInfo);

// One crop rectangle with a resize grip at its bottom-right corner. The
// destructor records its place in EBookConfig.ini once it was laid out.
class TEBookArea : public TvxRectangle {
public:
  // How far the grip reaches past the area's corner.
  static constexpr float GripSize = 10;

  TEBookArea(QObject* AOwner, TvxVisualObject* AParent, TEBookAreaPosition AAreaPosition);
  ~TEBookArea() override;

  TvxVisualObject* BounceObject() const { return FBounceObject; }
  void SetBounceObject(TvxVisualObject* AValue) { FBounceObject = AValue; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue);
  bool Edited() const { return FEdited; }
  void SetEdited(bool AValue);
  TEBookAreaPosition AreaPosition() const { return FAreaPosition; }
  TvxSelectionPoint* SelPoint() const { return FSelPoint; }
  // Set once the area has been placed over a picture; only such an area
  // records its place, so one never laid out cannot replace a good one.
  bool LaidOut() const { return FLaidOut; }
  void SetLaidOut(bool AValue) { FLaidOut = AValue; }

  void MoveSelPoint();
  // Keeps the grip inside the bounce object and spans the area to it.
  void SelPointTrack();

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

private:
  QPointer<TvxVisualObject> FBounceObject;
  bool FEdited = true;
  bool FSelected = true;
  TEBookAreaPosition FAreaPosition;
  bool FPressed = false;
  bool FLaidOut = false;
  QPointer<TvxSelectionPoint> FSelPoint;
};

class TEBookListBoxItem;
using TItemCloseEvent = std::function<void(TEBookListBoxItem* AItem)>;

// A page in the list: its thumbnail, its file name and a close button.
class TEBookListBoxItem : public TvxListBoxItem {
public:
  explicit TEBookListBoxItem(QObject* AOwner = nullptr);
  ~TEBookListBoxItem() override;

  TvxBitmap& ItemImage() { return FItemImage->Bitmap(); }
  QString ItemPath() const { return FFilePath; }
  void SetItemPath(const QString& AValue);
  // Decodes the file at the thumbnail's size (never the full picture).
  void LoadThumbnail();
  void SetThumbnail(const QImage& AImage);
  void ImageSave();

  TvxImage* Image() const { return FItemImage; }
  TvxText* NameText() const { return FItemName; }
  TvxHudCircleButton* CloseButton() const { return FCloseButton; }

  TItemCloseEvent OnItemClose;

private:
  QString FFilePath;
  TvxImage* FItemImage;
  TvxText* FItemName;
  TvxLayout* FTopLayout;
  TvxHudCircleButton* FCloseButton;
};

constexpr int kEBookPageLimit = 500;
constexpr int kEBookThumbnailSize = 200;  // an item's height
// The most an item's picture can show: the item less its margins of 10 and
// its 15-high name. Thumbnails are decoded at this size, never larger.
const QSize kEBookThumbnailBox(kEBookThumbnailSize - 20, kEBookThumbnailSize - 20 - 15);
constexpr int kEBookMaxStartPage = 99999;  // five digits in the file name

// "<folder><title>_<number as %.5d>.jpg".
QString EBookPageFileName(const QString& AFolder, const QString& ATitle, int APage);
// The last five characters before the extension as a number; 0 otherwise.
int EBookPageNumber(const QString& AFileName);

// The current book: work folder, title, next page number and page list.
class TEBookManager : public QObject {
public:
  explicit TEBookManager(QObject* AOwner = nullptr);
  ~TEBookManager() override;

  TvxListBox* _ListBox() const { return FListBox; }
  void Set_ListBox(TvxListBox* AValue) { FListBox = AValue; }
  TvxVisualObject* _BounceObject() const { return FBounceObject; }
  void Set_BounceObject(TvxVisualObject* AValue) { FBounceObject = AValue; }
  TEBookArea* _LeftArea() const { return FLeftArea; }
  void Set_LeftArea(TEBookArea* AValue) { FLeftArea = AValue; }
  TEBookArea* _RightArea() const { return FRightArea; }
  void Set_RightArea(TEBookArea* AValue) { FRightArea = AValue; }
  TEBookAreaPosition ShotOrder() const { return FShotOrder; }
  void SetShotOrder(TEBookAreaPosition AValue);
  QString WorkFolder() const { return FWorkFolder; }
  void SetWorkFolder(const QString& AValue);
  QString WorkTitle() const { return FWorkTitle; }
  void SetWorkTitle(const QString& AValue);
  int LastPage() const { return FLastPage; }
  // Clamped to 0..kEBookMaxStartPage.
  void SetLastPage(int AValue);
  int ShotCount() const { return FShotCount; }
  const TvxBitmap& ShotBitmap() const { return FShotBitmap; }

  void ClearAll();
  // True when a page was written.
  bool ShotLeft(TvxImage* AImage);
  bool ShotRight(TvxImage* AImage);

  TNotifyEvent OnAfterLoad;
  TNotifyEvent OnAfterShot;
  QWidget* OwnerHandle = nullptr;

private:
  int ScanWorkFolder(QStringList& AList);
  void AfterFolderChange();
  void FillList(QStringList& AList);
  TEBookListBoxItem* NewItem(const QString& APath);
  bool Shot(TvxImage* AImage);
  bool CropShot(TvxImage* AImage);
  void SaveShot(const QString& AFileName);
  void WriteNewPage(const QString& AFileName);
  bool ReplacePage(const QString& AFileName);
  void DeletePage(TEBookListBoxItem* AItem);
  void ShowLimitWarning();
  void PlayShutter();
  void ShowMadeThumbnails();

  QPointer<TvxListBox> FListBox;
  QPointer<TvxVisualObject> FBounceObject;
  QPointer<TEBookArea> FLeftArea, FRightArea;
  TEBookAreaPosition FShotOrder = eapLeft;
  QString FWorkFolder;
  QString FWorkTitle;
  int32_t FLastPage = 0;
  int32_t FShotCount = 0;
  TvxBitmap FShotBitmap;
  // The list's thumbnails are made on a thread of their own, in list order,
  // and shown as they come; a new list drops those of the one before.
  std::unique_ptr<TThumbnailMaker> FThumbnails;
  std::deque<QPointer<TEBookListBoxItem>> FAwaitingThumbnails;
  QTimer* FThumbnailPoll;
};

// The page-limit text: each of the first two "%s" gets the limit.
QString EBookLimitText(const QString& APattern, int ALimit);
