#include "common/unitBasicObjects.h"

#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/ini/IniFile.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxTrackBar.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <cmath>
#include <numbers>

// ------------------------------------------------------------------ angles

int GetQuadrant(float X1, float Y1, float X2, float Y2) {
  const long double dx = static_cast<long double>(X1) - X2, dy = static_cast<long double>(Y1) - Y2;
  if (dx > 0 && dy <= 0) return 1;
  if (dx >= 0 && dy > 0) return 2;
  if (dx < 0 && dy >= 0) return 3;
  if (dx <= 0 && dy < 0) return 4;
  return 0;
}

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

float GetAngle(float X1, float Y1, float X2, float Y2) {
  const long double d = GetDistance(X1, Y1, X2, Y2);
  if (d == 0) return 0;
  const long double dx = static_cast<long double>(X1) - X2, dy = static_cast<long double>(Y1) - Y2;
  const int q = GetQuadrant(X1, Y1, X2, Y2);
  const long double leg = q == 1 ? dx : q == 2 ? dy : q == 3 ? -dx : -dy;
  const long double c = std::clamp(leg / d, -1.0L, 1.0L);
  return static_cast<float>(std::acos(c) * 180 / std::numbers::pi_v<long double> + QuadrantBaseAngle(q));
}

TvxPoint PolarToPoint(float ACenterX, float ACenterY, float AAngle, float ARadius) {
  const long double a = static_cast<long double>(AAngle) * std::numbers::pi_v<long double> / 180;
  return vxPoint(static_cast<float>(ACenterX + ARadius * std::sin(a)),
                 static_cast<float>(ACenterY + ARadius * std::cos(a)));
}

TvxPoint RotatePoint(float X, float Y, float ACenterX, float ACenterY, float ADelta) {
  return PolarToPoint(ACenterX, ACenterY, GetAngle(X, Y, ACenterX, ACenterY) + ADelta,
                      GetDistance(X, Y, ACenterX, ACenterY));
}

// ------------------------------------------------------------ combo filling

void FillHudComboBox(TvxHudComboBox* ABox, const QStringList& AList) {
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
  if (AObject) connect(AObject, &QObject::destroyed, this, &TvxObjectDragger::ObjectDestroyed, Qt::UniqueConnection);
}

void TvxObjectDragger::ObjectDestroyed(QObject* AObject) {
  // Forget every entry of a freed object so no list points at it.
  auto drop = [AObject](std::vector<TEntry>& list) {
    std::erase_if(list, [AObject](const TEntry& e) { return static_cast<QObject*>(e.Object) == AObject; });
  };
  drop(FObjectList);
  drop(FPauseList);
  for (size_t i = FCaptionBy.size(); i-- > 0;) {
    if (static_cast<QObject*>(FCaptionBy[i].Object) == AObject || static_cast<QObject*>(FCaptionIs[i].Object) == AObject) {
      FCaptionBy.erase(FCaptionBy.begin() + static_cast<long>(i));
      FCaptionIs.erase(FCaptionIs.begin() + static_cast<long>(i));
    }
  }
  if (static_cast<QObject*>(FDragObj) == AObject) Release();
}

void TvxObjectDragger::RegistObject(TvxVisualObject* argObj) {
  if (!argObj) return;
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
    if (argObj == FDragObj) Release();
  } else if (!argState && i >= 0) {
    FPauseList.erase(FPauseList.begin() + i);
  }
}

void TvxObjectDragger::Grab(float argX, float argY) {
  if (!FRoot) return;
  TvxVisualObject* hit = FRoot->ObjectAtPoint(vxPoint(argX, argY));
  if (!hit) return;
  TvxVisualObject* target = nullptr;
  const int caption = Find(FCaptionIs, hit);
  if (caption >= 0) {
    target = FCaptionBy[static_cast<size_t>(caption)].Object;
  } else {
    if (!FGrabAllControl) {
      if (dynamic_cast<TvxCustomTrack*>(hit)) return;
      if (FExceptButton && (dynamic_cast<TvxCustomButton*>(hit) || dynamic_cast<TvxCheckBox*>(hit))) return;
    }
    if (Find(FObjectList, hit) >= 0) {
      target = hit;
    } else {
      for (TvxVisualObject* p = hit->ParentVisual(); p && p != FRoot; p = p->ParentVisual())
        if (Find(FObjectList, p) >= 0) {
          target = p;
          break;
        }
    }
    if (!target || IsPaused(target)) return;
  }
  FDragObj = target;
  FOrgX = argX - target->Position().X;
  FOrgY = argY - target->Position().Y;
  FDragging = true;
}

void TvxObjectDragger::MoveTo(float argX, float argY) {
  if (!FDragObj || !FDragging) return;
  float DX = argX - FOrgX, DY = argY - FOrgY;
  bool bX = true, bY = true;
  QPointer<TvxVisualObject> obj = FDragObj;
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
    if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(AEvent);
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
    if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << AText.mid(start);
  return lines;
}

QString DecodeSiteFile(const QByteArray& ABytes) {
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
  FSearchSiteFileName = AppPath + QStringLiteral("SearchSite.lst");

  bool loaded = false;
  if (QFileInfo::exists(FSearchSiteFileName)) {
    QFile f(FSearchSiteFileName);
    if (f.open(QIODevice::ReadOnly)) {
      FSearchSiteFile = SplitLines(DecodeSiteFile(f.readAll()));
      loaded = true;
    } else {
      // Work with the built-in list, but leave the user's file as it is.
      FUnreadable = true;
      qWarning("Cannot read %s: %s", qPrintable(FSearchSiteFileName), qPrintable(f.errorString()));
    }
  }
  if (!loaded) {
    for (const QString& header : {DefaultHeader, CustomHeader}) {
      FSearchSiteFile << header;
      for (int i = 0; i < 5; ++i) FSearchSiteFile << SiteName(i) + EntrySeparator + FConstantSite[i];
    }
  }
  LoadSiteLists();
}

TSearchSite::~TSearchSite() {
  try {
    StoreSiteLists();
    if (ProductVariant == 0 && !FUnreadable && !SaveFile())
      qWarning("Unable to write to %s", qPrintable(FSearchSiteFileName));
  } catch (...) {
    // Nothing leaves a destructor; the other settings files are still to be written.
  }
}

bool TSearchSite::SaveFile() const {
  const QString text = FSearchSiteFile.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  return platform::WriteFileAtomically(FSearchSiteFileName, platform::EncodeText(text, platform::TextEncoding::Utf8));
}

QString TSearchSite::SiteName(int AIndex) const {
  return AIndex >= 0 && AIndex < 5 ? SearchSiteNames[static_cast<size_t>(AIndex)] : QString();
}

QString TSearchSite::SiteLineName(const QString& ALine) {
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
    FDefaultSite[static_cast<size_t>(i)] = line.isEmpty() ? SiteName(i) + EntrySeparator : line;
  }
  for (int i = 0; i < 5; ++i) {
    const QString line = FindSiteLine(CustomHeader, SiteName(i));
    FCustomSite[static_cast<size_t>(i)] = line.isEmpty() ? SiteName(i) + EntrySeparator : line;
  }
}

void TSearchSite::StoreSiteLists() {
  FSearchSiteFile.clear();
  FSearchSiteFile << DefaultHeader;
  for (const QString& entry : FDefaultSite) FSearchSiteFile << entry;
  FSearchSiteFile << CustomHeader;
  for (const QString& entry : FCustomSite) FSearchSiteFile << entry;
}

QString TSearchSite::CurrentValue() const {
  if (!Config) return QString();
  const int32_t index = Config->DefaultConfig.SearchSiteIndex;
  if (index < 0 || index > 4) return QString();
  return SiteLineURL(FCustomSite[static_cast<size_t>(index)]);
}

void TSearchSite::FillSyncObject(bool ASelectFirst) {
  if (!FSyncObject) return;
  QStringList urls;
  for (const QString& entry : FCustomSite) urls << SiteLineURL(entry);
  FillHudComboBox(FSyncObject, urls);
  if (ASelectFirst) FSyncObject->SetItemIndex(0);
}

void TSearchSite::SetSyncObject(TvxHudComboTextBox* AValue) {
  if (!AValue) return;
  FSyncObject = AValue;
  FillSyncObject(false);
}

void TSearchSite::Push() {
  FSiteMemory = FCustomSite;
  FPushed = true;
}

void TSearchSite::Pop() {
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
  selected->SetText(FSyncObject->Text());
  TvxListBox* list = FSyncObject->ListBox();
  for (int i = 0; i < 5; ++i)
    if (TvxListBoxItem* item = list->ListItems(i))  // a shorter list leaves the rest as they are
      FCustomSite[static_cast<size_t>(i)] = SiteName(i) + EntrySeparator + OneLine(item->Text());
}

void unitBasicObjects_Init() { SearchSite = new TSearchSite; }

void unitBasicObjects_Fini() {
  delete SearchSite;
  SearchSite = nullptr;
}
