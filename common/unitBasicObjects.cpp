#include "common/unitBasicObjects.h"

#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxTrackBar.h"

#include <QMouseEvent>
#include <QPainter>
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
