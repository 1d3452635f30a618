#pragma once
// Shared scene helpers: angle helpers for rotatable frames, filling a HUD
// combo box from a list, the object dragger and the grid shape; and the list
// of web-search sites.
#include "common/unitexDefine.h"
#include "platform/scene/vxComboTextBox.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxNonVGLayout.h"
#include "platform/scene/vxSelectionPoint.h"
#include "platform/scene/vxShapes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class TvxScene;

// Angles in degrees around a centre, screen coordinates (Y down):
// 0 lies straight below the centre, 90 to its right, 180 above, 270 left.
int GetQuadrant(float X1, float Y1, float X2, float Y2);
float QuadrantBaseAngle(int AQuadrant);
float GetDistance(float X1, float Y1, float X2, float Y2);
float GetAngle(float X1, float Y1, float X2, float Y2);
TvxPoint PolarToPoint(float ACenterX, float ACenterY, float AAngle, float ARadius);
TvxPoint RotatePoint(float X, float Y, float ACenterX, float ACenterY, float ADelta);

void FillHudComboBox(TvxHudComboBox* ABox, const QStringList& AList);
void ClearHudComboBox(TvxHudComboBox* ABox);

// Sender: the object about to move; DX, DY: its proposed new position;
// clearing bX or bY holds that axis.
using TOnMoveToEvent = std::function<void(QObject* Sender, float& DX, float& DY, bool& bX, bool& bY)>;

// Moves registered scene objects with the left mouse button. It watches the
// scene widget through an event filter and never swallows an event, so the
// scene's own controls keep working.
class TvxObjectDragger : public QObject {
public:
  TvxObjectDragger(QObject* AOwner, TvxVisualObject* ARoot, TvxScene* AScene);
  ~TvxObjectDragger() override;

  void RegistObject(TvxVisualObject* argObj);
  void RegistObjectByCaption(TvxVisualObject* argObj, TvxVisualObject* argCaption);
  void Pause(TvxVisualObject* argObj, bool argState);

  // Points in the scene's units (the widget's pixels at scale 1).
  void Grab(float argX, float argY);
  void MoveTo(float argX, float argY);
  void Release();

  bool ExceptButton() const { return FExceptButton; }
  void SetExceptButton(bool AValue) { FExceptButton = AValue; }
  bool GrabAllControl() const { return FGrabAllControl; }
  void SetGrabAllControl(bool AValue) { FGrabAllControl = AValue; }
  bool IsDragging() const { return FDragging; }
  TvxVisualObject* DragObject() const { return FDragObj; }
  bool IsPaused(const TvxVisualObject* argObj) const;

  TOnMoveToEvent OnMoveTo;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  struct TEntry {
    QString Text;
    TvxVisualObject* Object;
  };
  static int Find(const std::vector<TEntry>& AList, const TvxVisualObject* AObject);
  void Watch(TvxVisualObject* AObject);
  void ObjectDestroyed(QObject* AObject);

  bool FExceptButton = true;
  bool FGrabAllControl = false;
  bool FDragging = false;
  int32_t FRegCount = 0;
  float FOrgX = 0;
  float FOrgY = 0;
  std::vector<TEntry> FObjectList;
  std::vector<TEntry> FPauseList;
  std::vector<TEntry> FCaptionBy;
  std::vector<TEntry> FCaptionIs;
  QPointer<QObject> FScene;  // only compared and unhooked: it may be mid-destruction
  QPointer<TvxVisualObject> FRoot;
  TvxVisualObject* FDragObj = nullptr;
};

// A bitmap stretched over the whole shape with an N by M grid over it.
class TGridShape : public TvxShape {
public:
  explicit TGridShape(QObject* AOwner = nullptr);
  ~TGridShape() override;

  bool AutoAdjust() const { return FAutoAdjust; }
  void SetAutoAdjust(bool AValue);
  bool ShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool AValue);
  bool ShowBitmap() const { return FShowBitmap; }
  void SetShowBitmap(bool AValue);
  int32_t GridColCount() const { return FGridColCount; }
  void SetGridColCount(int32_t AValue);  // below 1 becomes 1
  int32_t GridRowCount() const { return FGridRowCount; }
  void SetGridRowCount(int32_t AValue);
  TvxBitmap* Bitmap() const { return FBitmap; }

  void Paint(QPainter& ACanvas) override;

private:
  bool FAutoAdjust = true;
  bool FShowGrid = true;
  bool FShowBitmap = true;
  int32_t FGridColCount = 3;
  int32_t FGridRowCount = 3;
  TvxBitmap* FBitmap;
};

// ------------------------------------------------ selection frames

class TvxSelectionPoint;
class TObjectSelector;

// One entry of a list of frames: a text and the frame it carries. The frame
// pointer empties itself when the frame is freed elsewhere.
struct TSelectorListEntry {
  QString Text;
  QPointer<TObjectSelector> Object;
};
using TSelectorList = QList<TSelectorListEntry>;

// A frame was double-clicked; AObject is the frame. AParent carries nothing.
using TSelectorOnPaste = std::function<void(TvxObject*& AParent, TvxVisualObject* AObject)>;
// The group asks its owner for the owner's list of frames (in creation order).
using TGetSelectorListCallBack = std::function<void(TSelectorList*& AList)>;

// One link of a scene's hook chain: the event filter that sees the scene's
// input at that link; empty for the scene's own handling.
using TWndMethod = QPointer<QObject>;

// The rotation grip of a frame. It hooks the scene widget (an event filter:
// the newest grip sees the input first) to follow the pointer while its
// left button is down.
class TAngleSelection : public TvxSelectionPoint {
public:
  TAngleSelection(QObject* AOwner, TvxScene* AScene);
  ~TAngleSelection() override;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // Sees every input of the scene first; never swallows it.
  void AngleWndProc(QEvent* AEvent);

  bool IsTracking() const { return FIsTracking; }
  TvxMouseMoveEvent MouseTracking() const { return FMouseTracking; }
  void SetMouseTracking(const TvxMouseMoveEvent& AValue) { FMouseTracking = AValue; }
  TWndMethod OldWndProc() const { return FOldWndProc; }
  void SetOldWndProc(const TWndMethod& AValue) { FOldWndProc = AValue; }
  TWndMethod MyWndProc() { return TWndMethod(this); }
  TvxScene* HookedScene() const;

  // The newest grip hooked into AScene (the front of its chain), or empty.
  static TWndMethod WindowProcOf(QWidget* AScene);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  bool FIsTracking = false;
  TvxMouseMoveEvent FMouseTracking;
  TWndMethod FOldWndProc;
  QPointer<TvxScene> FScene;
};

// A movable frame around a picture, with four corner grips that resize it
// and a rotation grip. The grips live beside the frame (children of its
// parent), and the frame follows them: its Position is the left-top grip
// and it turns about that corner.
class TObjectSelector : public TvxRectangle {
public:
  TObjectSelector(QObject* AOwner, TvxScene* AScene);
  ~TObjectSelector() override;

  // Also moves the grips into the new parent, or out of the old one.
  // (Hides the base writer: set a frame's parent through the frame.)
  void SetParent(TvxObject* AParent);
  // Content added to the frame drags the frame.
  void AddObject(TvxObject* AObject) override;

  bool SelectionMode() const { return FSelectionMode; }
  void SetSelectionMode(bool AValue);
  TAngleSelection* AngleSelection() const { return FSelAngle; }
  TvxSelectionPoint* GripLT() const { return FSelLT; }
  TvxSelectionPoint* GripLB() const { return FSelLB; }
  TvxSelectionPoint* GripRT() const { return FSelRT; }
  TvxSelectionPoint* GripRB() const { return FSElRB; }
  TvxHudCircleButton* CloseButton() const { return FCloseButton; }
  float SelectorGripSize() const { return FGripSize; }
  void SetSelectorGripSize(float AValue);
  bool SelectorActive() const { return FSelectorMode; }
  void SetSelectorActive(bool AValue);
  bool ShowGrip() const;
  void SetShowGrip(bool AValue);
  TexPoint SelectorPosition() const;
  void SetSelectorPosition(TexPoint AValue);
  TexSize SelectorSize() const;
  void SetSelectorSize(TexSize AValue);
  bool IsTracking() const { return FIsTracking; }
  bool IsDragging() const { return FIsDragging; }

  void LoadImageFrom(const TvxBitmap& ABitmap);
  void LoadImageFromFile(const QString& APath);
  void SetRotationAngle(float AAngle);
  bool IsChild(const TvxObject* AObject) const;

  TNotifyEvent OnFree() const { return FOnFree; }
  void SetOnFree(const TNotifyEvent& AValue) { FOnFree = AValue; }
  TSelectorOnPaste CallBackOnPaste;

  // Event handlers, installed on the frame, its content and its grips.
  void eventMouseDownFromChild(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void eventMouseMoveFromChild(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy);
  void eventMouseUpFromChild(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void FrameDblClick(QObject* Sender);
  void CloseButtonClick(QObject* Sender);
  void GripMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void GripMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void GripTrack(QObject* Sender);
  void AngleTracking(QObject* Sender, TShiftState Shift, float X, float Y, float Dx, float Dy);

private:
  void UpdateFrame();
  TvxPoint Corner(const QPointer<TvxSelectionPoint>& AGrip) const;
  float SideAngle(const TvxSelectionPoint* ATo, const TvxSelectionPoint* AFrom) const;
  TvxPoint FrameCenter() const;
  std::array<TvxSelectionPoint*, 5> Grips() const;
  TvxPoint ToFrame(QObject* Sender, float X, float Y) const;

  bool FSelectionMode = true;
  QPointer<TAngleSelection> FSelAngle;
  QPointer<TvxSelectionPoint> FSelLT, FSelLB, FSelRT, FSElRB;
  QPointer<TvxHudCircleButton> FCloseButton;
  float FGripSize = 3;
  bool FSelectorMode = false;
  bool FIsTracking = false;
  bool FIsDragging = false;
  float FAngleOther1 = 0;
  float FAngleOther2 = 0;
  QPointer<TvxSelectionPoint> FSelectedObj, FKeyObj, FOtherObj1, FOtherObj2;
  TexPoint FDragStartPT{};
  TNotifyEvent FOnFree;
  bool FClosing = false;
};

// Makes frames, keeps the list of them and frees them, newest first.
class TObjectSelectorGroup : public QObject {
public:
  explicit TObjectSelectorGroup(QObject* AOwner = nullptr);
  ~TObjectSelectorGroup() override;

  TSelectorList& ObjectList() { return FObjectList; }
  const TSelectorList& ObjectList() const { return FObjectList; }
  // The owner's list of frames, asked for when a frame closes itself.
  TGetSelectorListCallBack GetNextSelectorGroupCallBack;

  TObjectSelector* NewItem(TvxObject* AParent, TvxScene* AScene);
  void AddItem(TObjectSelector* AItem);
  TObjectSelector* AddNewItem(TvxObject* AParent, TvxScene* AScene);
  void RemoveItem(TObjectSelector* AItem);
  void ClearItems();
  void ActiveWith(const TvxObject* AObject);
  void ShowItems();
  void HideItems();

  void SelectorFreed(QObject* Sender);

private:
  void DropFreed();
  TSelectorList FObjectList;
};

// A scene layout that carries a plain panel widget, e.g. a drawing canvas.
class TvxCanvasObject : public TvxNonVGLayout {
public:
  TvxCanvasObject(TvxObject* AOwner, QWidget* AParentWnd);
  ~TvxCanvasObject() override;

  QWidget* CanvasObject() const { return FCanvasWnd; }
  void Show();
  void Close();
  void SetPos(float AX, float AY);
  void SetSize(float AWidth, float AHeight);

private:
  QPointer<QWidget> FCanvasWnd;
};

// --------------------------------------------------------- search sites

// One text per site, indexed like SearchSiteNames (and SearchSiteIndex).
using TSearchSiteList = std::array<QString, 5>;
extern const TSearchSiteList SearchSiteNames;

// The five web-search URL templates ("<#KEYWORD#>" marks the search words),
// kept in "SearchSite.lst" in the program folder. An entry is a whole line
// of that file: name, "=", template.
class TSearchSite {
public:
  TSearchSite();
  virtual ~TSearchSite();
  TSearchSite(const TSearchSite&) = delete;
  TSearchSite& operator=(const TSearchSite&) = delete;

  // The template of the site chosen in the settings; empty for an index
  // outside 0..4.
  QString CurrentValue() const;

  TvxHudComboTextBox* SyncObject() const { return FSyncObject; }
  void SetSyncObject(TvxHudComboTextBox* AValue);  // nullptr is ignored

  void Push();
  void Pop();
  void SetWithDefault();
  void Apply();
  // Writes the file now (this edition only), as the destructor does at exit;
  // false when it could not be written.
  bool Save(int* error = nullptr);

private:
  QString SiteName(int AIndex) const;
  QString FindSiteLine(const QString& AHeader, const QString& ASiteName) const;
  void LoadSiteLists();
  void StoreSiteLists();
  static QString SiteLineName(const QString& ALine);
  static QString SiteLineURL(const QString& ALine);
  void FillSyncObject(bool ASelectFirst);
  bool SaveFile(int* error) const;

  TSearchSiteList FSiteMemory;
  TSearchSiteList FConstantSite;
  TSearchSiteList FDefaultSite;
  TSearchSiteList FCustomSite;
  QString FSearchSiteFileName;
  QStringList FSearchSiteFile;
  QPointer<TvxHudComboTextBox> FSyncObject;  // not owned; empties itself when the box goes
  bool FPushed = false;                     // Pop restores only what a Push kept
  bool FUnreadable = false;                 // a file we could not read is never replaced
};

extern TSearchSite* SearchSite;

void unitBasicObjects_Init();
void unitBasicObjects_Fini();
