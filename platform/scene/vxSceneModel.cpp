#include "platform/scene/vxSceneModel.h"

#include <QPainter>
#include <QPointer>

TvxSceneModel::TvxSceneModel() = default;

TvxSceneModel::~TvxSceneModel() {
  OnInvalidate = nullptr;
  delete FRoot;  // its destructor clears FRoot through ObjectLeaving
}

void TvxSceneModel::SetRoot(TvxVisualObject* ARoot) {
  if (ARoot == FRoot) return;
  if (FRoot) {
    TvxVisualObject* old = FRoot;
    ObjectLeaving(old);
    old->SetScene(nullptr);
  }
  if (ARoot) {
    ARoot->SetParent(nullptr);
    if (ARoot->Scene()) ARoot->Scene()->ObjectLeaving(ARoot);
    FRoot = ARoot;
    ARoot->SetScene(this);
  }
  Invalidate();
}

void TvxSceneModel::SetScale(float AScale) {
  if (AScale <= 0) return;
  FScale = AScale;
  Invalidate();
}

TvxVisualObject* TvxSceneModel::ObjectAtPoint(float X, float Y) const {
  return FRoot ? FRoot->ObjectAtPoint(HostToScene(X, Y)) : nullptr;
}

void TvxSceneModel::UpdateHover(TvxVisualObject* AObject) {
  if (AObject == FHovered) return;
  QPointer<TvxVisualObject> old = FHovered;
  QPointer<TvxVisualObject> now = AObject;
  FHovered = AObject;
  if (old) {
    old->FIsMouseOver = false;
    old->MouseLeave();
  }
  if (now && FHovered == now) {
    now->FIsMouseOver = true;
    now->MouseEnter();
  }
}

void TvxSceneModel::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TvxPoint p = HostToScene(X, Y);
  FLastPoint = p;
  TvxVisualObject* hit = ObjectAtPoint(X, Y);
  UpdateHover(hit);
  QPointer<TvxVisualObject> obj = FHovered == hit ? hit : nullptr;
  if (!obj) return;
  FCaptured = obj;
  if (Button == mbLeft) {
    if (FPressed && FPressed != obj) FPressed->FPressed = false;
    FPressed = obj;
    obj->FPressed = true;
    FSuppressClick = (Shift & ssDouble) != 0;
    obj->Repaint();
  }
  const TvxPoint l = obj->AbsoluteToLocal(p);
  obj->MouseDown(Button, Shift, l.X, l.Y);
}

void TvxSceneModel::MouseMove(TShiftState Shift, float X, float Y) {
  const TvxPoint p = HostToScene(X, Y);
  FLastPoint = p;
  UpdateHover(ObjectAtPoint(X, Y));
  QPointer<TvxVisualObject> target = FCaptured ? FCaptured : FHovered;
  if (!target) return;
  const TvxPoint l = target->AbsoluteToLocal(p);
  target->MouseMove(Shift, l.X, l.Y, p.X, p.Y);
}

void TvxSceneModel::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TvxPoint p = HostToScene(X, Y);
  FLastPoint = p;
  QPointer<TvxVisualObject> target = FCaptured ? FCaptured : ObjectAtPoint(X, Y);
  FCaptured = nullptr;
  QPointer<TvxVisualObject> pressed;
  if (Button == mbLeft && FPressed) {
    pressed = FPressed;
    FPressed->FPressed = false;
    FPressed->Repaint();
    FPressed = nullptr;
  }
  const bool suppress = FSuppressClick;
  FSuppressClick = false;
  if (target) {
    const TvxPoint l = target->AbsoluteToLocal(p);
    target->MouseUp(Button, Shift, l.X, l.Y);
    // A click needs the release over the object that took the press.
    if (target && pressed == target && !suppress) {
      const TvxPoint l2 = target->AbsoluteToLocal(p);
      if (target->Visible() && target->PointInObject(l2.X, l2.Y)) target->Click();
    }
  }
  UpdateHover(ObjectAtPoint(X, Y));
}

void TvxSceneModel::DblClick(TMouseButton Button, TShiftState Shift, float X, float Y) {
  MouseDown(Button, Shift | ssDouble, X, Y);
  QPointer<TvxVisualObject> obj = FCaptured;
  if (obj && Button == mbLeft) obj->DblClick();
}

bool TvxSceneModel::MouseWheel(TShiftState Shift, int WheelDelta, float X, float Y) {
  FLastPoint = HostToScene(X, Y);
  if (FCaptured) {
    bool handled = false;
    FCaptured->MouseWheel(Shift, WheelDelta, handled);
    return handled;
  }
  QPointer<TvxVisualObject> obj = ObjectAtPoint(X, Y);
  while (obj) {
    QPointer<TvxVisualObject> parent = obj->ParentVisual();
    bool handled = false;
    obj->MouseWheel(Shift, WheelDelta, handled);
    if (handled) return true;
    obj = parent;
  }
  return false;
}

void TvxSceneModel::MouseLeaveScene() {
  if (!FCaptured) UpdateHover(nullptr);
}

void TvxSceneModel::Paint(QPainter& ACanvas) {
  if (!FRoot) return;
  ACanvas.save();
  ACanvas.setRenderHint(QPainter::Antialiasing);
  ACanvas.setRenderHint(QPainter::SmoothPixmapTransform);
  ACanvas.setRenderHint(QPainter::TextAntialiasing);
  ACanvas.scale(FScale, FScale);
  FRoot->PaintTree(ACanvas, 1);
  ACanvas.restore();
}

void TvxSceneModel::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

void TvxSceneModel::ObjectHidden(TvxObject* AObject) {
  auto covers = [AObject](TvxVisualObject* p) {
    return p && (static_cast<TvxObject*>(p) == AObject || AObject->IsAncestorOf(p));
  };
  if (covers(FCaptured)) FCaptured = nullptr;
  if (covers(FPressed)) {
    FPressed->FPressed = false;
    FPressed = nullptr;
  }
  if (covers(FHovered)) {
    FHovered->FIsMouseOver = false;
    FHovered = nullptr;
  }
}

void TvxSceneModel::ObjectLeaving(TvxObject* AObject) {
  ObjectHidden(AObject);
  if (FRoot && static_cast<TvxObject*>(FRoot) == AObject) FRoot = nullptr;
}
