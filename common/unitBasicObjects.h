#pragma once
// Shared scene helpers: angle helpers for rotatable frames, filling a HUD
// combo box from a list, the object dragger and the grid shape; and the list
// of web-search sites.
#include "common/unitexDefine.h"
#include "platform/scene/vxComboTextBox.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxShapes.h"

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

private:
  QString SiteName(int AIndex) const;
  QString FindSiteLine(const QString& AHeader, const QString& ASiteName) const;
  void LoadSiteLists();
  void StoreSiteLists();
  static QString SiteLineName(const QString& ALine);
  static QString SiteLineURL(const QString& ALine);
  void FillSyncObject(bool ASelectFirst);
  bool SaveFile() const;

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
