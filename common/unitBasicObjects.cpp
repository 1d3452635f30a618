/*
 * Holds scene helpers shared by the editors: angle math in which 0 degrees points along +Y and
 * angles grow toward +X, combo filling, a left-button dragger for registered objects, a grid
 * shape, the stored search-site list, and movable, resizable, rotatable selection frames with a
 * group that owns them. A frame keeps its geometry in four corner grips placed in its parent.
 * UpdateFrame turns their positions into the frame's bounds and places the rotation grip, so every
 * geometry setter moves corners first and calls it last. The single SearchSite made by
 * unitBasicObjects_Init reads the site file and writes it back when freed.
 */
#include "common/unitBasicObjects.h"

#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/files/ReadFile.h"
#include "platform/ini/IniFile.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxSceneModel.h"
#include "platform/scene/vxTrackBar.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <cerrno>
#include <cmath>
#include <numbers>

// ------------------------------------------------------------------ angles

int GetQuadrant(float X1, float Y1, float X2, float Y2) {
  // dx and dy are point 1 minus point 2, so this is the quadrant of point 1 around point 2; a
  // point on an axis falls in exactly one quadrant, and only equal points give 0.
  const long double dx = static_cast<long double>(X1) - X2, dy = static_cast<long double>(Y1) - Y2;
  if (dx > 0 && dy <= 0) return 1;
  if (dx >= 0 && dy > 0) return 2;
  if (dx < 0 && dy >= 0) return 3;
  if (dx <= 0 && dy < 0) return 4;
  return 0;
}

// Start of each quadrant on GetAngle's scale; quadrant 2, and 0 for equal points, start at 0.
float QuadrantBaseAngle(int AQuadrant) {
  switch (AQuadrant) {
    case 1: return 90;
    case 3: return 270;
    case 4: return 180;
    default: return 0;
  }
}

float GetDistance(float X1, float Y1, float X2, float Y2) {
  const long double dx = static_cast<long double>(X1) - X2, dy = static_cast<long double>(Y1) - Y2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Degrees in [0, 360) of point 1 seen from point 2, counted from +Y toward +X: the leg chosen for
// the quadrant, divided by the distance, gives an acos inside that quadrant, and the base is
// added. Example: (1,-1) from (0,0) is quadrant 1, acos(1/√2) is 45, plus 90 gives 135. Equal
// points give 0.
float GetAngle(float X1, float Y1, float X2, float Y2) {
  const long double d = GetDistance(X1, Y1, X2, Y2);
  if (d == 0) return 0;
  const long double dx = static_cast<long double>(X1) - X2, dy = static_cast<long double>(Y1) - Y2;
  const int q = GetQuadrant(X1, Y1, X2, Y2);
  const long double leg = q == 1 ? dx : q == 2 ? dy : q == 3 ? -dx : -dy;
  // Rounding can push leg/d just past ±1, where acos has no real result.
  const long double c = std::clamp(leg / d, -1.0L, 1.0L);
  return static_cast<float>(std::acos(c) * 180 / std::numbers::pi_v<long double> + QuadrantBaseAngle(q));
}

// Inverse of GetAngle: sin moves along X and cos along Y, so 0 is +Y and 90 is +X; angle 135 with
// radius √2 from (0,0) gives (1,-1).
TvxPoint PolarToPoint(float ACenterX, float ACenterY, float AAngle, float ARadius) {
  const long double a = static_cast<long double>(AAngle) * std::numbers::pi_v<long double> / 180;
  return vxPoint(static_cast<float>(ACenterX + ARadius * std::sin(a)),
                 static_cast<float>(ACenterY + ARadius * std::cos(a)));
}

// Keeps the distance to the center and adds ADelta to the angle.
TvxPoint RotatePoint(float X, float Y, float ACenterX, float ACenterY, float ADelta) {
  return PolarToPoint(ACenterX, ACenterY, GetAngle(X, Y, ACenterX, ACenterY) + ADelta,
                      GetDistance(X, Y, ACenterX, ACenterY));
}

// ------------------------------------------------------------ combo filling

void FillHudComboBox(TvxHudComboBox* ABox, const QStringList& AList) {
  // Earlier items are removed first, so the box then holds exactly AList, in order.
  ClearHudComboBox(ABox);
  for (const QString& s : AList) {
    auto* item = new TvxListBoxItem(ABox);
    item->SetTextAlign(vtaCenter);
    item->SetText(s);
    ABox->AddObject(item);
  }
}

void ClearHudComboBox(TvxHudComboBox* ABox) {
  TvxListBox* list = ABox->ListBox();
  // Items go from the last index down, so a removal never shifts one still to visit; each is taken
  // out of the list before it is freed.
  for (int i = ABox->Count() - 1; i >= 0; --i) {
    TvxListBoxItem* item = list->ListItems(i);
    list->RemoveObject(item);
    delete item;
  }
  list->Clear();
  ABox->Clear();
}

// ----------------------------------------------------------------- dragger

TvxObjectDragger::TvxObjectDragger(QObject* AOwner, TvxVisualObject* ARoot, TvxScene* AScene)
    : QObject(AOwner), FScene(AScene), FRoot(ARoot) {
  // With a null scene nothing is filtered, and Grab and MoveTo run only when called directly.
  if (AScene) AScene->installEventFilter(this);
}

TvxObjectDragger::~TvxObjectDragger() {
  if (FScene) FScene->removeEventFilter(this);
  Release();
}

int TvxObjectDragger::Find(const std::vector<TEntry>& AList, const TvxVisualObject* AObject) {
  for (size_t i = 0; i < AList.size(); ++i)
    if (AList[i].Object == AObject) return static_cast<int>(i);
  return -1;
}

void TvxObjectDragger::Watch(TvxVisualObject* AObject) {
  // UniqueConnection keeps an object that is registered, paused or used as a caption several times
  // from being connected more than once.
  if (AObject) connect(AObject, &QObject::destroyed, this, &TvxObjectDragger::ObjectDestroyed, Qt::UniqueConnection);
}

void TvxObjectDragger::ObjectDestroyed(QObject* AObject) {
  // Forget every entry of a freed object so no list points at it.
  auto drop = [AObject](std::vector<TEntry>& list) {
    std::erase_if(list, [AObject](const TEntry& e) { return static_cast<QObject*>(e.Object) == AObject; });
  };
  drop(FObjectList);
  drop(FPauseList);
  // FCaptionBy and FCaptionIs are parallel, pair i being an object and its caption, so both lose
  // index i together; walking from the end keeps erasures from skipping a pair.
  for (size_t i = FCaptionBy.size(); i-- > 0;) {
    if (static_cast<QObject*>(FCaptionBy[i].Object) == AObject || static_cast<QObject*>(FCaptionIs[i].Object) == AObject) {
      FCaptionBy.erase(FCaptionBy.begin() + static_cast<long>(i));
      FCaptionIs.erase(FCaptionIs.begin() + static_cast<long>(i));
    }
  }
  // A freed object that is being dragged ends the drag, so MoveTo never touches it.
  if (static_cast<QObject*>(FDragObj) == AObject) Release();
}

void TvxObjectDragger::RegistObject(TvxVisualObject* argObj) {
  if (!argObj) return;
  // Registering an object twice adds two entries; Find returns the first.
  FObjectList.push_back({QString::number(FObjectList.size()), argObj});
  Watch(argObj);
}

void TvxObjectDragger::RegistObjectByCaption(TvxVisualObject* argObj, TvxVisualObject* argCaption) {
  if (!argObj || !argCaption) return;
  FCaptionBy.push_back({QString::number(FCaptionBy.size()), argObj});
  FCaptionIs.push_back({QString::number(FCaptionIs.size()), argCaption});
  Watch(argObj);
  Watch(argCaption);
}

bool TvxObjectDragger::IsPaused(const TvxVisualObject* argObj) const { return Find(FPauseList, argObj) >= 0; }

void TvxObjectDragger::Pause(TvxVisualObject* argObj, bool argState) {
  const int i = Find(FPauseList, argObj);
  if (argState && i < 0 && argObj) {
    ++FRegCount;
    FPauseList.push_back({QString::number(FRegCount), argObj});
    Watch(argObj);
    // Pausing the object under the mouse drops the drag at once.
    if (argObj == FDragObj) Release();
  } else if (!argState && i >= 0) {
    FPauseList.erase(FPauseList.begin() + i);
  }
}

void TvxObjectDragger::Grab(float argX, float argY) {
  if (!FRoot) return;
  // Scene coordinates, as eventFilter converts them.
  TvxVisualObject* hit = FRoot->ObjectAtPoint(vxPoint(argX, argY));
  if (!hit) return;
  TvxVisualObject* target = nullptr;
  const int caption = Find(FCaptionIs, hit);
  // A caption always drags its owner: the control exclusions and the pause list are not checked on
  // this path.
  if (caption >= 0) {
    target = FCaptionBy[static_cast<size_t>(caption)].Object;
  } else {
    if (!FGrabAllControl) {
      // Unless FGrabAllControl is set, a track bar keeps its own drag, and with FExceptButton
      // buttons and check boxes keep their clicks.
      if (dynamic_cast<TvxCustomTrack*>(hit)) return;
      if (FExceptButton && (dynamic_cast<TvxCustomButton*>(hit) || dynamic_cast<TvxCheckBox*>(hit))) return;
    }
    if (Find(FObjectList, hit) >= 0) {
      target = hit;
    } else {
      // Otherwise the nearest registered ancestor below FRoot is dragged, so a control inside a
      // registered panel moves the panel.
      for (TvxVisualObject* p = hit->ParentVisual(); p && p != FRoot; p = p->ParentVisual())
        if (Find(FObjectList, p) >= 0) {
          target = p;
          break;
        }
    }
    if (!target || IsPaused(target)) return;
  }
  FDragObj = target;
  // Offset of the grab point from the object's position, so the object does not jump to put its
  // origin under the pointer.
  FOrgX = argX - target->Position().X;
  FOrgY = argY - target->Position().Y;
  FDragging = true;
}

void TvxObjectDragger::MoveTo(float argX, float argY) {
  if (!FDragObj || !FDragging) return;
  float DX = argX - FOrgX, DY = argY - FOrgY;
  bool bX = true, bY = true;
  QPointer<TvxVisualObject> obj = FDragObj;
  // OnMoveTo may change DX and DY, clear bX or bY to hold an axis, or free the object; the
  // QPointer catches the last case.
  if (OnMoveTo) OnMoveTo(obj, DX, DY, bX, bY);
  if (!obj) return;
  if (bX) obj->SetPositionX(DX);
  if (bY) obj->SetPositionY(DY);
}

void TvxObjectDragger::Release() {
  FDragging = false;
  FDragObj = nullptr;
}

bool TvxObjectDragger::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (FScene && AWatched == FScene) {
    const QEvent::Type t = AEvent->type();
    // Only left press and release start and end a drag; every move goes to MoveTo, which does
    // nothing while no drag is on.
    if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(AEvent);
      // Widget positions become scene coordinates, the space Grab and MoveTo work in.
      const TvxPoint p =
          static_cast<TvxScene*>(AWatched)->Model().HostToScene(me->position().x(), me->position().y());
      if (t == QEvent::MouseMove)
        MoveTo(p.X, p.Y);
      else if (me->button() == Qt::LeftButton && t == QEvent::MouseButtonPress)
        Grab(p.X, p.Y);
      else if (me->button() == Qt::LeftButton)
        Release();
    }
  }
  return QObject::eventFilter(AWatched, AEvent);  // always passed on
}

// -------------------------------------------------------------- grid shape

TGridShape::TGridShape(QObject* AOwner) : TvxShape(AOwner), FBitmap(new TvxBitmap) {}

TGridShape::~TGridShape() { delete FBitmap; }

void TGridShape::SetAutoAdjust(bool AValue) {
  FAutoAdjust = AValue;
  Repaint();
}

void TGridShape::SetShowGrid(bool AValue) {
  FShowGrid = AValue;
  Repaint();
}

void TGridShape::SetShowBitmap(bool AValue) {
  FShowBitmap = AValue;
  Repaint();
}

void TGridShape::SetGridColCount(int32_t AValue) {
  // At least 1, so Paint never divides by zero; a count of 1 draws no line in that direction.
  FGridColCount = std::max(1, AValue);
  Repaint();
}

void TGridShape::SetGridRowCount(int32_t AValue) {
  FGridRowCount = std::max(1, AValue);
  Repaint();
}

void TGridShape::Paint(QPainter& ACanvas) {
  if (FShowBitmap && !FBitmap->Empty()) {
    const QImage img = FBitmap->View();
    ACanvas.save();
    ACanvas.setOpacity(1);  // the picture is drawn opaque; only the lines follow the shape's opacity
    ACanvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole image is stretched into the shape's local rectangle.
    ACanvas.drawImage(LocalRect(), img, QRectF(0, 0, img.width(), img.height()));
    ACanvas.restore();
  }
  if (!FShowGrid) return;
  const QRectF r = ShapeRect();
  const qreal cw = Width() / static_cast<qreal>(FGridColCount), rh = Height() / static_cast<qreal>(FGridRowCount);
  ACanvas.setPen(StrokePen());
  for (int i = 1; i < FGridColCount; ++i)
    ACanvas.drawLine(QPointF(r.left() + i * cw, r.top()), QPointF(r.left() + i * cw, r.bottom()));
  for (int j = 1; j < FGridRowCount; ++j)
    ACanvas.drawLine(QPointF(r.left(), r.top() + j * rh), QPointF(r.right(), r.top() + j * rh));
}

// ------------------------------------------------------------ search sites

const TSearchSiteList SearchSiteNames = {QStringLiteral("google"), QStringLiteral("naver"), QStringLiteral("daum"),
                                         QStringLiteral("nate"), QStringLiteral("yahoo")};

TSearchSite* SearchSite = nullptr;

namespace {

// The file holds a "!default" line and five "name = url" lines, then a "!custom" line and five
// more; the built-in list is laid out the same way when no file exists.
const QString DefaultHeader = QStringLiteral("!default");
const QString CustomHeader = QStringLiteral("!custom");
const QString EntrySeparator = QStringLiteral(" = ");

// Names and headers match without regard to ASCII letter case only.
QString AsciiLower(const QString& AText) {
  QString r = AText;
  for (QChar& c : r)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return r;
}

// Blanks and control characters at both ends go, as the file's editors
// expect; other white space is part of the text.
QString TrimBlanks(const QString& AText) {
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 0x20) ++b;
  while (e > b && AText[e - 1].unicode() <= 0x20) --e;
  return AText.mid(b, e - b);
}

// A line ends at CR, LF or CR LF; a last line without an end still counts.
QStringList SplitLines(const QString& AText) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AText[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << AText.mid(start, i - start);
    // CR LF counts as one line end: "a\r\nb" gives two lines, "a\n\nb" gives three with an empty
    // middle one, and a final line end adds no empty line.
    if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << AText.mid(start);
  return lines;
}

QString DecodeSiteFile(const QByteArray& ABytes) {
  // Bytes FE FF open a big-endian UTF-16 file; the mark is skipped and the rest decoded.
  if (ABytes.size() >= 2 && static_cast<uchar>(ABytes[0]) == 0xFE && static_cast<uchar>(ABytes[1]) == 0xFF) {
    QStringDecoder utf16be(QStringConverter::Utf16BE);
    return utf16be(ABytes.mid(2));
  }
  return platform::DecodeText(ABytes);
}

// An edited URL is written as one line of the file; a line break in it
// would split the entry and shift every line after it.
QString OneLine(QString AText) {
  AText.remove(u'\r');
  AText.remove(u'\n');
  return AText;
}

}  // namespace

TSearchSite::TSearchSite() {
  FConstantSite = {
      QStringLiteral("http://www.google.co.kr/search?hl=ko&source=hp&biw=1264&bih=593&q=<#KEYWORD#>&aqi=g10&aql=&oq="),
      QStringLiteral("http://search.naver.com/search.naver?where=nexearch&query=<#KEYWORD#>&fbm=1"),
      QStringLiteral("http://search.daum.net/search?w=tot&t__nil_searchbox=btn&q=<#KEYWORD#>"),
      QStringLiteral("http://search.nate.com/search/all.html?s=&sc=&afc=&j=&thr=sbma&nq=&q=<#KEYWORD#>"),
      QStringLiteral("http://kr.search.yahoo.com/search;_ylt=A0oGkmFxTNpNxWQBz0Jx2ScB"
                     "?p=<#KEYWORD#>&toggle=1&cop=mss&ei=UTF-8&fr=yfp-t-714")};
  // SettingsPath makes its folder, so only the file itself can be missing.
  FSearchSiteFileName = SettingsPath() + QStringLiteral("SearchSite.lst");

  bool loaded = false;
  QByteArray bytes;
  // A missing file (ENOENT) is expected: the built-in list is used and written later. Any other
  // read error sets FUnreadable, which stops Save and the destructor from writing over the file.
  if (const int error = platform::ReadRegularFile(FSearchSiteFileName, bytes); error == 0) {
    FSearchSiteFile = SplitLines(DecodeSiteFile(bytes));
    loaded = true;
  } else if (error != ENOENT) {
    // Work with the built-in list, but leave what is there as it is.
    FUnreadable = true;
    qWarning("Cannot read %s: %s", qPrintable(FSearchSiteFileName), platform::FileErrorText(error).c_str());
  }
  if (!loaded) {
    // Both blocks start out equal to the built-in addresses.
    for (const QString& header : {DefaultHeader, CustomHeader}) {
      FSearchSiteFile << header;
      for (int i = 0; i < 5; ++i) FSearchSiteFile << SiteName(i) + EntrySeparator + FConstantSite[i];
    }
  }
  // Fills FDefaultSite and FCustomSite from the lines; the file text is rebuilt from these two
  // arrays when saving.
  LoadSiteLists();
}

TSearchSite::~TSearchSite() {
  try {
    // Rebuilt even when nothing is written, so FSearchSiteFile always matches the two arrays
    // afterwards.
    StoreSiteLists();
    int error = 0;
    // Only ProductVariant 0 writes the file; a failure goes to SettingsNotSaved so that
    // TellSettingsNotSaved reports it.
    if (ProductVariant == 0 && !FUnreadable && !SaveFile(&error)) {
      qWarning("Unable to write to %s", qPrintable(FSearchSiteFileName));
      SettingsNotSaved(FSearchSiteFileName, error);
    }
  } catch (...) {
    // Nothing leaves a destructor; the other settings files are still to be written.
  }
}

bool TSearchSite::Save(int* error) {
  StoreSiteLists();
  // True there even though nothing is written.
  if (ProductVariant != 0 || FUnreadable) return true;  // nothing of ours to write
  return SaveFile(error);
}

bool TSearchSite::SaveFile(int* error) const {
  // Always written as UTF-8 with CRLF line ends and a final CRLF, whatever encoding it was read
  // in.
  const QString text = FSearchSiteFile.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  return platform::WriteFileAtomically(FSearchSiteFileName, platform::EncodeText(text, platform::TextEncoding::Utf8),
                                       error);
}

QString TSearchSite::SiteName(int AIndex) const {
  // Indexes outside 0..4 give an empty name.
  return AIndex >= 0 && AIndex < 5 ? SearchSiteNames[static_cast<size_t>(AIndex)] : QString();
}

QString TSearchSite::SiteLineName(const QString& ALine) {
  // Only the first '=' splits, so a URL with '=' of its own stays whole: "a = x?q=1" gives name
  // "a" and URL "x?q=1"; a line with nothing before its '=' gives empty text for both.
  const qsizetype p = ALine.indexOf(u'=');
  return p > 0 ? TrimBlanks(ALine.left(p)) : QString();
}

QString TSearchSite::SiteLineURL(const QString& ALine) {
  const qsizetype p = ALine.indexOf(u'=');
  return p > 0 ? TrimBlanks(ALine.mid(p + 1)) : QString();
}

// The search of a block ends at the other block's header, so a site missing
// from one block never takes its entry from the other.
QString TSearchSite::FindSiteLine(const QString& AHeader, const QString& ASiteName) const {
  // Headers and names are compared after AsciiLower, so "!DEFAULT" also finds the default block;
  // the first matching line in a block wins.
  const QString header = AsciiLower(AHeader);
  const QString other = header == DefaultHeader ? CustomHeader : DefaultHeader;
  const QString name = AsciiLower(ASiteName);
  const qsizetype n = FSearchSiteFile.size();
  qsizetype i = 0;
  while (i < n && AsciiLower(FSearchSiteFile[i]) != header) ++i;
  for (++i; i < n; ++i) {
    const QString& line = FSearchSiteFile[i];
    if (AsciiLower(line) == other) break;
    if (AsciiLower(SiteLineName(line)) == name) return line;
  }
  return QString();
}

void TSearchSite::LoadSiteLists() {
  for (int i = 0; i < 5; ++i) {
    const QString line = FindSiteLine(DefaultHeader, SiteName(i));
    // A site missing from its block becomes "name = " with no URL, so each array always holds five
    // entries in SearchSiteNames order.
    FDefaultSite[static_cast<size_t>(i)] = line.isEmpty() ? SiteName(i) + EntrySeparator : line;
  }
  for (int i = 0; i < 5; ++i) {
    const QString line = FindSiteLine(CustomHeader, SiteName(i));
    FCustomSite[static_cast<size_t>(i)] = line.isEmpty() ? SiteName(i) + EntrySeparator : line;
  }
}

void TSearchSite::StoreSiteLists() {
  // Only the two headers and the ten entries remain; any other line read from the file is gone at
  // the next save.
  FSearchSiteFile.clear();
  FSearchSiteFile << DefaultHeader;
  for (const QString& entry : FDefaultSite) FSearchSiteFile << entry;
  FSearchSiteFile << CustomHeader;
  for (const QString& entry : FCustomSite) FSearchSiteFile << entry;
}

QString TSearchSite::CurrentValue() const {
  if (!Config) return QString();
  // The index picks from the custom block, the one the user edits; no Config or an index outside
  // 0..4 gives an empty URL.
  const int32_t index = Config->DefaultConfig.SearchSiteIndex;
  if (index < 0 || index > 4) return QString();
  return SiteLineURL(FCustomSite[static_cast<size_t>(index)]);
}

void TSearchSite::FillSyncObject(bool ASelectFirst) {
  if (!FSyncObject) return;
  QStringList urls;
  for (const QString& entry : FCustomSite) urls << SiteLineURL(entry);
  FillHudComboBox(FSyncObject, urls);
  // Selecting index 0 puts the first site's URL in the edit text after a reset.
  if (ASelectFirst) FSyncObject->SetItemIndex(0);
}

void TSearchSite::SetSyncObject(TvxHudComboTextBox* AValue) {
  if (!AValue) return;
  FSyncObject = AValue;
  FillSyncObject(false);
}

void TSearchSite::Push() {
  // Snapshot of the custom entries, restored by Pop.
  FSiteMemory = FCustomSite;
  FPushed = true;
}

void TSearchSite::Pop() {
  // Without an earlier Push nothing is restored, but the combo is still refilled.
  if (FPushed) FCustomSite = FSiteMemory;
  FillSyncObject(true);
}

void TSearchSite::SetWithDefault() {
  FCustomSite = FDefaultSite;
  FillSyncObject(true);
}

void TSearchSite::Apply() {
  if (!FSyncObject) return;
  TvxListBoxItem* selected = FSyncObject->Selected();
  if (!selected) return;
  // The edit text goes into the selected item first, so the copy below includes the edit in
  // progress.
  selected->SetText(FSyncObject->Text());
  TvxListBox* list = FSyncObject->ListBox();
  for (int i = 0; i < 5; ++i)
    if (TvxListBoxItem* item = list->ListItems(i))  // a shorter list leaves the rest as they are
      FCustomSite[static_cast<size_t>(i)] = SiteName(i) + EntrySeparator + OneLine(item->Text());
}

// The constructor reads the file through SettingsPath, so u_common_Init must have run; the delete
// in Fini writes it back.
void unitBasicObjects_Init() { SearchSite = new TSearchSite; }

void unitBasicObjects_Fini() {
  delete SearchSite;
  SearchSite = nullptr;
}

// ------------------------------------------------------- rotation grip

namespace {
// The front of each scene's chain of rotation grips, kept on the scene widget.
const char* const kAngleFront = "lumiAngleFront";

// Stored as a QObject* property on the scene widget, so every grip on that scene finds the same
// front.
void SetWindowProcOf(QWidget* AScene, const TWndMethod& AProc) {
  if (AScene) AScene->setProperty(kAngleFront, QVariant::fromValue<QObject*>(AProc.data()));
}

// Every living grip, so that one freed out of order can mend its chain.
std::vector<TAngleSelection*>& LiveAngleGrips() {
  // A function-local static, so the list exists before the first grip is made.
  static std::vector<TAngleSelection*> grips;
  return grips;
}
}  // namespace

TWndMethod TAngleSelection::WindowProcOf(QWidget* AScene) {
  if (!AScene) return {};
  // A scene without the property gives an empty method, which becomes the first grip's
  // predecessor.
  return TWndMethod(AScene->property(kAngleFront).value<QObject*>());
}

TAngleSelection::TAngleSelection(QObject* AOwner, TvxScene* AScene) : TvxSelectionPoint(AOwner), FScene(AScene) {
  LiveAngleGrips().push_back(this);
  if (!AScene) return;
  // The current front becomes this grip's predecessor and this grip the new front, so the grips
  // form a chain from the newest back.
  FOldWndProc = WindowProcOf(AScene);
  AScene->installEventFilter(this);
  SetWindowProcOf(AScene, MyWndProc());
}

TAngleSelection::~TAngleSelection() {
  auto& live = LiveAngleGrips();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (FScene) {
    // Only this grip leaves the chain, wherever it sits in it: the scene
    // gets our predecessor back only when we are its front, otherwise the
    // grip hooked right after us takes our predecessor over.
    FScene->removeEventFilter(this);
    // Example: grips A, B and C made in that order on one scene make C the front, with predecessor
    // B, whose predecessor is A. Freeing C makes B the front again; freeing B instead gives C the
    // predecessor A.
    if (WindowProcOf(FScene) == this) {
      SetWindowProcOf(FScene, FOldWndProc);
    } else {
      for (TAngleSelection* g : live)
        if (g->FScene == FScene && g->FOldWndProc == this) g->FOldWndProc = FOldWndProc;
    }
  }
}

TvxScene* TAngleSelection::HookedScene() const { return FScene; }

void TAngleSelection::MouseDown(TMouseButton, TShiftState Shift, float, float) {
  // Tracking starts only when the left button is down at the press; AngleWndProc then watches the
  // whole scene widget, so the drag continues after the pointer leaves the grip.
  FIsTracking = (Shift & ssLeft) != 0;
}

bool TAngleSelection::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (FScene && AWatched == FScene) AngleWndProc(AEvent);
  return QObject::eventFilter(AWatched, AEvent);  // always passed on
}

void TAngleSelection::AngleWndProc(QEvent* AEvent) {
  if (AEvent->type() == QEvent::MouseMove) {
    if (FIsTracking && FMouseTracking) {
      // Widget pixels, signed: with the mouse held the pointer may leave
      // the window to the left or above.
      const QPointF pos = static_cast<QMouseEvent*>(AEvent)->position();
      // Rounded to whole pixels; x and y are passed both as the point and as the deltas.
      const float x = static_cast<float>(std::lrint(pos.x())), y = static_cast<float>(std::lrint(pos.y()));
      FMouseTracking(this, 0, x, y, x, y);
    }
  } else if (AEvent->type() == QEvent::MouseButtonRelease) {
    // Only the left release ends tracking; other buttons leave it on.
    if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) FIsTracking = false;
  }
}

// ------------------------------------------------------- selection frame

namespace {
const TvxColor kSelectorStroke = 0xFF00008F;
}

TObjectSelector::TObjectSelector(QObject* AOwner, TvxScene* AScene) : TvxRectangle(AOwner) {
  SetStroke(TvxBrush::Solid(kSelectorStroke));
  SetFill(TvxBrush::None());
  // AddObject also hands these handlers to content, so a press on the frame or on its content
  // starts a frame drag.
  OnMouseDown = [this](QObject* s, TMouseButton b, TShiftState sh, float x, float y) {
    eventMouseDownFromChild(s, b, sh, x, y);
  };
  OnMouseUp = [this](QObject* s, TMouseButton b, TShiftState sh, float x, float y) {
    eventMouseUpFromChild(s, b, sh, x, y);
  };
  OnMouseMove = [this](QObject* s, TShiftState sh, float x, float y, float dx, float dy) {
    eventMouseMoveFromChild(s, sh, x, y, dx, dy);
  };
  OnDblClick = [this](QObject* s) { FrameDblClick(s); };
  SetRotateCenter(vxPoint(0, 0));

  // Corner grips and the rotation grip share the press and release handlers; GripMouseDown tells
  // them apart by tag.
  auto gripDown = [this](QObject* s, TMouseButton b, TShiftState sh, float x, float y) { GripMouseDown(s, b, sh, x, y); };
  auto gripUp = [this](QObject* s, TMouseButton b, TShiftState sh, float x, float y) { GripMouseUp(s, b, sh, x, y); };

  FSelAngle = new TAngleSelection(this, AScene);
  FSelAngle->SetVisible(false);
  FSelAngle->SetPosition(0, 0);
  // Tag 1 marks the rotation grip; the corners use 2 to 5, which GripMouseDown maps to their
  // roles.
  FSelAngle->SetTag(1);
  FSelAngle->SetMouseTracking(
      [this](QObject* s, TShiftState sh, float x, float y, float dx, float dy) { AngleTracking(s, sh, x, y, dx, dy); });
  FSelAngle->OnMouseDown = gripDown;
  FSelAngle->OnMouseUp = gripUp;
  FGripSize = FSelAngle->GripSize();

  auto makeCorner = [&](int ATag) {
    auto* g = new TvxSelectionPoint(this);
    g->SetTag(ATag);
    g->OnTrack = [this](QObject* s) { GripTrack(s); };
    g->OnMouseDown = gripDown;
    g->OnMouseUp = gripUp;
    return g;
  };
  FSelLT = makeCorner(2);
  FSelLB = makeCorner(3);
  FSelRT = makeCorner(4);
  // SetParent later puts all grips into the frame's parent, beside the frame rather than below it.
  FSElRB = makeCorner(5);
  // Placed by a grip's own size, so every side has a direction from the start.
  const float w = FSelLT->Width(), h = FSelLT->Height();
  FSelLT->SetPosition(0, 0);
  FSelLB->SetPosition(0, h);
  FSelRT->SetPosition(w, 0);
  FSElRB->SetPosition(w, h);

  FCloseButton = new TvxHudCircleButton(this);
  FCloseButton->SetVisible(false);
  FCloseButton->SetBounds(3, 3, 18, 18);
  FCloseButton->SetText("X");
  FCloseButton->OnClick = [this](QObject* s) { CloseButtonClick(s); };
  TvxRectangle::AddObject(FCloseButton);  // a button, not content: it does not drag the frame

  // Starts hidden together with its grips until SetSelectorActive(true).
  SetSelectorActive(false);
}

TObjectSelector::~TObjectSelector() {
  // The grips are freed first because they sit in the parent, not below the frame; FDestroying is
  // set before DeleteChildren runs on the frame's own children, the close button and any content.
  for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()}) delete g;
  delete FSelAngle.data();
  FDestroying = true;
  DeleteChildren();
}

std::array<TvxSelectionPoint*, 5> TObjectSelector::Grips() const {
  return {FSelAngle.data(), FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()};
}

void TObjectSelector::SetParent(TvxObject* AParent) {
  // The grips follow the frame: added to a new parent, or taken out of the old one when the frame
  // leaves it.
  TvxObject* old = Parent();
  TvxRectangle::SetParent(AParent);
  if (AParent) {
    for (TvxSelectionPoint* g : Grips())
      if (g) AParent->AddObject(g);
  } else if (old) {
    for (TvxSelectionPoint* g : Grips())
      if (g) old->RemoveObject(g);
  }
}

void TObjectSelector::AddObject(TvxObject* AObject) {
  TvxRectangle::AddObject(AObject);
  // Only direct content gets the frame's mouse handlers, so dragging a picture inside moves the
  // whole frame; the close button is then raised above it.
  if (auto* v = dynamic_cast<TvxVisualObject*>(AObject); v && v->Parent() == this) {
    v->OnMouseDown = OnMouseDown;
    v->OnMouseUp = OnMouseUp;
    v->OnMouseMove = OnMouseMove;
  }
  if (FCloseButton) FCloseButton->BringToFront();
}

TvxPoint TObjectSelector::Corner(const QPointer<TvxSelectionPoint>& AGrip) const {
  return AGrip ? AGrip->Position() : vxPoint(0, 0);
}

float TObjectSelector::SideAngle(const TvxSelectionPoint* ATo, const TvxSelectionPoint* AFrom) const {
  const TvxPoint t = ATo->Position(), f = AFrom->Position();
  // Angle of ATo seen from AFrom, on GetAngle's scale.
  if (GetDistance(t.X, t.Y, f.X, f.Y) != 0) return GetAngle(t.X, t.Y, f.X, f.Y);
  // A side of no length keeps the direction it has in a frame at our angle,
  // so the frame can grow back into a rectangle.
  auto unit = [this](const TvxSelectionPoint* g) {
    // Corners of a unit square, with LT (0,0), RT (1,0), LB (0,1) and RB (1,1): RT from LT is 90
    // there, and with RotateAngle 30 the result is 60.
    return vxPoint(g == FSelRT || g == FSElRB ? 1.0f : 0.0f, g == FSelLB || g == FSElRB ? 1.0f : 0.0f);
  };
  const TvxPoint ut = unit(ATo), uf = unit(AFrom);
  return GetAngle(ut.X, ut.Y, uf.X, uf.Y) - RotateAngle();
}

TvxPoint TObjectSelector::FrameCenter() const {
  const TvxPoint lt = Corner(FSelLT), rb = Corner(FSElRB);
  // Half the diagonal from LT toward RB gives the middle of the frame.
  return PolarToPoint(lt.X, lt.Y, GetAngle(rb.X, rb.Y, lt.X, lt.Y), GetDistance(lt.X, lt.Y, rb.X, rb.Y) / 2);
}

void TObjectSelector::UpdateFrame() {
  if (!FSelLT || !FSelLB || !FSelRT || !FSElRB) return;
  const TvxPoint lt = FSelLT->Position(), lb = FSelLB->Position(), rt = FSelRT->Position();
  const float w = GetDistance(lt.X, lt.Y, rt.X, rt.Y);
  // Width is the LT–RT distance and height the LT–LB distance; RB takes no part in the bounds.
  SetBounds(lt.X, lt.Y, w, GetDistance(lt.X, lt.Y, lb.X, lb.Y));
  if (!FSelAngle) return;
  const TvxPoint m = PolarToPoint(lt.X, lt.Y, GetAngle(rt.X, rt.Y, lt.X, lt.Y), w / 2);
  // Example: LT (0,0), RT (100,0) and grip size 8 make (50,0) the middle of the top side, at angle
  // 90 from LT; adding 90 gives 180, so the grip sits 24 units toward -Y, at (50,-24).
  FSelAngle->SetPosition(PolarToPoint(m.X, m.Y, GetAngle(m.X, m.Y, lt.X, lt.Y) + 90, 3 * FSelAngle->GripSize()));
}

TexPoint TObjectSelector::SelectorPosition() const {
  const TvxPoint lt = Corner(FSelLT);
  return TexPoint{lt.X, lt.Y};
}

void TObjectSelector::SetSelectorPosition(TexPoint AValue) {
  const TvxPoint lt = Corner(FSelLT);
  // All four corners move by the same offset, so size and angle stay as they are.
  const float dx = AValue.X - lt.X, dy = AValue.Y - lt.Y;
  for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()})
    if (g) g->SetPosition(g->Position().X + dx, g->Position().Y + dy);
  UpdateFrame();
}

TexSize TObjectSelector::SelectorSize() const { return TexSize{Width(), Height()}; }

void TObjectSelector::SetSelectorSize(TexSize AValue) {
  if (!FSelLT || !FSelLB || !FSelRT || !FSElRB) return;
  const TvxPoint lt = FSelLT->Position();
  // The side directions are read before any corner moves, and LT stays where it is. Example with
  // no rotation and LT at (0,0): a size of 200 by 100 puts LB at (0,100), RT at (200,0) and RB at
  // (200,100).
  const float aLB = SideAngle(FSelLB, FSelLT), aRT = SideAngle(FSelRT, FSelLT), aRB = SideAngle(FSElRB, FSelRT);
  FSelLB->SetPosition(PolarToPoint(lt.X, lt.Y, aLB, AValue.CY));
  const TvxPoint rt = PolarToPoint(lt.X, lt.Y, aRT, AValue.CX);
  FSelRT->SetPosition(rt);
  FSElRB->SetPosition(PolarToPoint(rt.X, rt.Y, aRB, AValue.CY));
  UpdateFrame();
}

void TObjectSelector::SetSelectorGripSize(float AValue) {
  FGripSize = AValue;
  for (TvxSelectionPoint* g : Grips())
    if (g) g->SetGripSize(AValue);
}

bool TObjectSelector::ShowGrip() const { return FSelLT && FSelLT->Visible(); }

void TObjectSelector::SetShowGrip(bool AValue) {
  // The rotation grip is hidden here whatever AValue is; only the corners follow it.
  if (FSelAngle) FSelAngle->SetVisible(false);
  for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()})
    if (g) g->SetVisible(AValue);
}

void TObjectSelector::SetSelectionMode(bool AValue) {
  TvxBrush fill = Fill();
  // In selection mode the frame shows its bitmap fill stretched, without an outline; otherwise it
  // has the outline and no fill.
  if (AValue) {
    SetStroke(TvxBrush::None());
    fill.Kind = vbkBitmap;
    fill.WrapMode = vwmTileStretch;
  } else {
    SetStroke(TvxBrush::Solid(kSelectorStroke));
    fill.Kind = vbkNone;
  }
  SetFill(fill);
  FSelectionMode = AValue;
}

void TObjectSelector::SetSelectorActive(bool AValue) {
  // Activating also raises the corners, then the frame, above the parent's other objects; the
  // rotation grip stays hidden.
  FSelectorMode = AValue;
  SetVisible(AValue);
  for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()})
    if (g) g->SetVisible(AValue);
  if (FSelAngle) FSelAngle->SetVisible(false);
  if (AValue) {
    for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()})
      if (g) g->BringToFront();
    BringToFront();
  }
}

void TObjectSelector::LoadImageFrom(const TvxBitmap& ABitmap) {
  TvxBrush fill = Fill();
  fill.Bitmap.Assign(ABitmap);
  SetFill(fill);
  // The frame takes the bitmap's size in pixels and keeps its LT corner and its angle.
  SetSelectorSize(TexSize{static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height())});
}

void TObjectSelector::LoadImageFromFile(const QString& APath) {
  if (!QFileInfo(APath).isFile()) return;
  const QImage image(APath);
  if (image.isNull()) return;  // not a picture we can read: nothing changes
  TvxBitmap bmp;
  bmp.FromImage(image);
  LoadImageFrom(bmp);
}

void TObjectSelector::SetRotationAngle(float AAngle) {
  if (!FSelLT || !FSelLB || !FSelRT || !FSElRB) return;
  const TvxPoint lt = FSelLT->Position(), rb = FSElRB->Position();
  // Each corner of a rectangle lies half a diagonal from the center, so every corner keeps that
  // radius and only its angle changes, by the difference between the new and the current rotation:
  // going from 0 to 30 lowers each corner's GetAngle by 30.
  const float h = GetDistance(lt.X, lt.Y, rb.X, rb.Y) / 2;
  const TvxPoint c = FrameCenter();
  const float d = AAngle - RotateAngle();
  for (TvxSelectionPoint* g : {FSelLT.data(), FSelLB.data(), FSelRT.data(), FSElRB.data()}) {
    const TvxPoint q = g->Position();
    g->SetPosition(PolarToPoint(c.X, c.Y, GetAngle(q.X, q.Y, c.X, c.Y) - d, h));
  }
  SetRotateAngle(AAngle);
  UpdateFrame();
}

bool TObjectSelector::IsChild(const TvxObject* AObject) const {
  if (!AObject) return false;
  // The frame, its close button and its grips count as themselves.
  if (AObject == this || AObject == FCloseButton.data()) return true;
  for (TvxSelectionPoint* g : Grips())
    if (g && AObject == g) return true;
  // Otherwise only the leaves below the frame count.
  std::function<bool(const TvxObject*)> search = [&](const TvxObject* AParent) {
    for (int i = 0; i < AParent->ChildrenCount(); ++i) {
      const TvxObject* c = AParent->Children(i);
      // A leaf counts when it is the object; a child with children of its own counts only through
      // its leaves.
      if (c->ChildrenCount() == 0 ? c == AObject : search(c)) return true;
    }
    return false;
  };
  return search(this);
}

TvxPoint TObjectSelector::ToFrame(QObject* Sender, float X, float Y) const {
  // Content reports its own coordinates; the drag works in the frame's.
  auto* v = dynamic_cast<TvxVisualObject*>(Sender);
  if (!v || v == this) return vxPoint(X, Y);
  // The way through absolute coordinates gives content at any depth or rotation in the frame's
  // space.
  return AbsoluteToLocal(v->LocalToAbsolute(vxPoint(X, Y)));
}

void TObjectSelector::eventMouseDownFromChild(QObject* Sender, TMouseButton, TShiftState, float X, float Y) {
  const TvxPoint p = ToFrame(Sender, X, Y);
  FIsDragging = true;
  // Start of a frame drag, in frame coordinates.
  FDragStartPT = TexPoint{p.X, p.Y};
}

void TObjectSelector::eventMouseMoveFromChild(QObject* Sender, TShiftState, float X, float Y, float, float) {
  if (!FIsDragging) return;
  const TvxPoint p = ToFrame(Sender, X, Y);
  // The frame moves with the pointer, so the pointer's frame coordinates stay near the start point
  // and FDragStartPT is never updated. The pointer is turned about the start by minus the frame's
  // angle before its offset moves the corners.
  const TvxPoint r = RotatePoint(p.X, p.Y, FDragStartPT.X, FDragStartPT.Y, -RotateAngle());
  const TexPoint pos = SelectorPosition();
  SetSelectorPosition(TexPoint{pos.X + r.X - FDragStartPT.X, pos.Y + r.Y - FDragStartPT.Y});
}

void TObjectSelector::eventMouseUpFromChild(QObject*, TMouseButton, TShiftState, float, float) { FIsDragging = false; }

void TObjectSelector::FrameDblClick(QObject*) {
  // A double click fixes the frame: the grips, the close button and hit testing go, and
  // CallBackOnPaste receives the frame with a null parent.
  SetShowGrip(false);
  if (FCloseButton) FCloseButton->SetVisible(false);
  SetHitTest(false);
  if (CallBackOnPaste) {
    TvxObject* parent = nullptr;
    CallBackOnPaste(parent, this);
  }
}

void TObjectSelector::CloseButtonClick(QObject*) {
  // FClosing keeps a second click from freeing the frame twice.
  if (FClosing) return;
  FClosing = true;
  // FOnFree runs while the frame is still whole, so the group can still reach its rotation grip
  // and its list entry.
  if (FOnFree) FOnFree(this);
  // We are inside our own button's click: leave the scene now, free later,
  // once that click has returned.
  SetVisible(false);
  SetParent(nullptr);
  deleteLater();
}

void TObjectSelector::GripMouseDown(QObject* Sender, TMouseButton, TShiftState, float, float) {
  FIsTracking = true;
  auto* grip = dynamic_cast<TvxSelectionPoint*>(Sender);
  if (!grip) return;
  switch (grip->Tag()) {
    // The corner opposite the dragged one stays fixed as the key; the other two slide along the
    // sides that meet at the key.
    case 2: FSelectedObj = FSelLT; FKeyObj = FSElRB; FOtherObj1 = FSelRT; FOtherObj2 = FSelLB; break;
    case 3: FSelectedObj = FSelLB; FKeyObj = FSelRT; FOtherObj1 = FSelLT; FOtherObj2 = FSElRB; break;
    case 4: FSelectedObj = FSelRT; FKeyObj = FSelLB; FOtherObj1 = FSElRB; FOtherObj2 = FSelLT; break;
    case 5: FSelectedObj = FSElRB; FKeyObj = FSelLT; FOtherObj1 = FSelLB; FOtherObj2 = FSelRT; break;
    default: return;
  }
  if (!FKeyObj || !FOtherObj1 || !FOtherObj2) return;
  // The side directions from the key are taken once, at the press, so the frame keeps its angle
  // during the drag.
  FAngleOther1 = SideAngle(FOtherObj1, FKeyObj);
  FAngleOther2 = SideAngle(FOtherObj2, FKeyObj);
}

void TObjectSelector::GripMouseUp(QObject*, TMouseButton, TShiftState, float, float) {
  FIsTracking = false;
  FIsDragging = false;
}

void TObjectSelector::GripTrack(QObject*) {
  if (!FIsTracking || !FSelectedObj || !FKeyObj || !FOtherObj1 || !FOtherObj2) return;
  const TvxPoint s = FSelectedObj->Position(), k = FKeyObj->Position();
  const float d = GetDistance(s.X, s.Y, k.X, k.Y), a = GetAngle(s.X, s.Y, k.X, k.Y);
  const long double rad = std::numbers::pi_v<long double> / 180;
  FOtherObj1->SetPosition(PolarToPoint(k.X, k.Y, FAngleOther1,
                                       static_cast<float>(d * std::cos((static_cast<long double>(a) - FAngleOther1) * rad))));
  FOtherObj2->SetPosition(PolarToPoint(k.X, k.Y, FAngleOther2,
                                       static_cast<float>(d * std::cos((static_cast<long double>(a) - FAngleOther2) * rad))));
  UpdateFrame();
}

void TObjectSelector::AngleTracking(QObject*, TShiftState, float X, float Y, float, float) {
  const TvxPoint c = FrameCenter();
  // X, Y are pixels of the scene widget.
  TvxPoint p = vxPoint(X, Y);
  // Scene widget pixels go to scene coordinates, then to the parent's space, where the corners and
  // the center live.
  if (TvxSceneModel* model = Scene()) p = model->HostToScene(X, Y);
  if (auto* parent = dynamic_cast<TvxVisualObject*>(Parent())) p = parent->AbsoluteToLocal(p);
  // A pointer straight toward -Y from the center has angle 180, which gives rotation 0; toward +X
  // it has angle 90, which gives 90.
  SetRotationAngle(-(GetAngle(p.X, p.Y, c.X, c.Y) - 180));
}

// ------------------------------------------------------- selector group

TObjectSelectorGroup::TObjectSelectorGroup(QObject* AOwner) : QObject(AOwner) {}

TObjectSelectorGroup::~TObjectSelectorGroup() { ClearItems(); }

void TObjectSelectorGroup::DropFreed() {
  // Entries whose frame was freed hold a null QPointer and are dropped.
  FObjectList.removeIf([](const TSelectorListEntry& e) { return e.Object.isNull(); });
}

TObjectSelector* TObjectSelectorGroup::NewItem(TvxObject* AParent, TvxScene* AScene) {
  auto* item = new TObjectSelector(this, AScene);
  item->SetParent(AParent);
  // Closing through the button calls SelectorFreed, which mends the rotation chain and drops the
  // entry.
  item->SetOnFree([this](QObject* s) { SelectorFreed(s); });
  // A frame freed elsewhere (e.g. with its parent) leaves the list.
  connect(item, &QObject::destroyed, this, [this] { DropFreed(); });
  // NewItem does not add to the list; AddNewItem does both.
  return item;
}

void TObjectSelectorGroup::AddItem(TObjectSelector* AItem) {
  if (AItem) FObjectList.append(TSelectorListEntry{QString(), AItem});
}

TObjectSelector* TObjectSelectorGroup::AddNewItem(TvxObject* AParent, TvxScene* AScene) {
  TObjectSelector* item = NewItem(AParent, AScene);
  AddItem(item);
  return item;
}

void TObjectSelectorGroup::RemoveItem(TObjectSelector* AItem) {
  if (!AItem) return;
  FObjectList.removeIf([AItem](const TSelectorListEntry& e) { return e.Object == AItem; });
  // Deleted even when it was not in the list.
  delete AItem;
}

void TObjectSelectorGroup::ClearItems() {
  for (qsizetype i = FObjectList.size() - 1; i >= 0; --i) {
    // Deleting a frame can shrink the list through DropFreed, so an index past the end is skipped.
    if (i >= FObjectList.size()) continue;
    delete FObjectList[i].Object.data();
  }
  FObjectList.clear();
}

void TObjectSelectorGroup::ActiveWith(const TvxObject* AObject) {
  // Loops over a copy, so list changes during SetSelectorActive do not disturb the loop; only the
  // frames that hold AObject stay active.
  for (const TSelectorListEntry& e : TSelectorList(FObjectList))
    if (e.Object) e.Object->SetSelectorActive(e.Object->IsChild(AObject));
}

void TObjectSelectorGroup::ShowItems() {
  for (const TSelectorListEntry& e : FObjectList)
    if (e.Object) e.Object->SetVisible(true);
}

void TObjectSelectorGroup::HideItems() {
  for (const TSelectorListEntry& e : FObjectList)
    if (e.Object) e.Object->SetVisible(false);
}

void TObjectSelectorGroup::SelectorFreed(QObject* Sender) {
  auto* frame = dynamic_cast<TObjectSelector*>(Sender);
  if (!frame) return;
  TSelectorList* list = nullptr;
  if (GetNextSelectorGroupCallBack) GetNextSelectorGroupCallBack(list);
  if (!list) list = &FObjectList;  // no owner's list: our own is the same order
  qsizetype i = -1;
  for (qsizetype k = 0; k < list->size(); ++k)
    if ((*list)[k].Object == frame) {
      i = k;
      break;
    }
  TAngleSelection* mine = frame->AngleSelection();
  if (i >= 0 && mine) {
    // The frame made right after this one hooked in front of it: it takes
    // over what this grip displaced.
    for (qsizetype k = i + 1; k < list->size(); ++k) {
      TObjectSelector* next = (*list)[k].Object;
      if (!next || !next->AngleSelection()) continue;
      TAngleSelection* theirs = next->AngleSelection();
      // Only the first later frame that has a grip is checked: when that grip hooked in right
      // after this one, it takes over this grip's predecessor, and that grip becomes this grip's
      // predecessor.
      if (theirs->OldWndProc() == mine->MyWndProc()) {
        theirs->SetOldWndProc(mine->OldWndProc());
        mine->SetOldWndProc(theirs->MyWndProc());
      }
      break;
    }
  }
  // Removed from the list that was searched and, when that is another list, from this group's own
  // list as well.
  if (i >= 0) list->removeAt(i);
  FObjectList.removeIf([frame](const TSelectorListEntry& e) { return e.Object == frame; });
}

// ---------------------------------------------------------- canvas host

TvxCanvasObject::TvxCanvasObject(TvxObject* AOwner, QWidget* AParentWnd) : TvxNonVGLayout(AOwner) {
  // Starts hidden; Show makes both this object and the widget visible.
  SetVisible(false);
  FCanvasWnd = new QWidget(AParentWnd);
  FCanvasWnd->setAutoFillBackground(true);
  // The plain widget fills the client area through vaClient and paints its own background.
  SetNonVGControl(FCanvasWnd);
  SetAlign(vaClient);
  TvxObject::SetParent(AOwner);
}

TvxCanvasObject::~TvxCanvasObject() {
  // Detached from the layout before it is freed.
  SetNonVGControl(nullptr);
  delete FCanvasWnd.data();
}

void TvxCanvasObject::Show() {
  SetVisible(true);
  SetNonVGControl(FCanvasWnd);
  if (FCanvasWnd) FCanvasWnd->show();
}

void TvxCanvasObject::Close() {
  if (FCanvasWnd) FCanvasWnd->hide();
  SetVisible(false);
}

void TvxCanvasObject::SetPos(float AX, float AY) {
  SetPosition(AX, AY);
  // The widget moves to the same position, rounded to whole pixels.
  if (FCanvasWnd) FCanvasWnd->move(static_cast<int>(std::lrint(AX)), static_cast<int>(std::lrint(AY)));
}

void TvxCanvasObject::SetSize(float AWidth, float AHeight) {
  TvxVisualObject::SetSize(AWidth, AHeight);
  if (FCanvasWnd)
    FCanvasWnd->resize(static_cast<int>(std::lrint(Width())), static_cast<int>(std::lrint(Height())));
}
