/*
 * Holds the input state of one scene tree (root, captured, hovered, pressed and focused objects)
 * and routes host-pixel input to objects in their local coordinates. Each mouse entry divides by
 * the scale, hit tests from the root and updates hover. A press goes to the hit object and
 * captures it; moves, releases and wheels go to the captured object when there is one. A click
 * fires on release only when the object that took the left press is still under the pointer.
 * Handlers may remove or hide objects while an event is being handled, so targets are held in
 * QPointers, and the tree calls ObjectHidden or ObjectLeaving to clear the raw pointers.
 */
#include "platform/scene/vxSceneModel.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

TvxSceneModel::TvxSceneModel() = default;

TvxSceneModel::~TvxSceneModel() {
  OnInvalidate = nullptr;
  delete FRoot;  // its destructor clears FRoot through ObjectLeaving
}

void TvxSceneModel::SetRoot(TvxVisualObject* ARoot) {
  if (ARoot == FRoot) return;
  if (FRoot) {
    TvxVisualObject* old = FRoot;
    // The old root's input pointers are cleared and it leaves the scene, but it is not freed.
    ObjectLeaving(old);
    old->SetScene(nullptr);
  }
  if (ARoot) {
    // A new root leaves any parent and any other scene first, so no other model keeps pointers
    // into it.
    ARoot->SetParent(nullptr);
    if (ARoot->Scene()) ARoot->Scene()->ObjectLeaving(ARoot);
    FRoot = ARoot;
    ARoot->SetScene(this);
  }
  Invalidate();
}

void TvxSceneModel::SetScale(float AScale) {
  // Zero and negative scales are refused because HostToScene divides by the scale.
  if (AScale <= 0) return;
  FScale = AScale;
  Invalidate();
}

TvxVisualObject* TvxSceneModel::ObjectAtPoint(float X, float Y) const {
  return FRoot ? FRoot->ObjectAtPoint(HostToScene(X, Y)) : nullptr;
}

void TvxSceneModel::UpdateHover(TvxVisualObject* AObject) {
  if (AObject == FHovered) return;
  // FHovered changes before either handler runs, and the QPointers turn null if a handler frees
  // the object.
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
  // If a hover handler moved the hover elsewhere, the press reaches no object.
  QPointer<TvxVisualObject> obj = FHovered == hit ? hit : nullptr;
  if (obj && !obj->AbsoluteEnabled()) return;
  if (Button == mbLeft) {
    // A press moves the focus to the first object up the tree that takes it,
    // or takes it away, so an edited text is committed before a button acts.
    TvxVisualObject* target = obj;
    while (target && !target->CanFocus()) target = target->ParentVisual();
    SetFocused(target);
  }
  if (!obj) return;
  // The capture is taken for any button, so moves and the release follow this object even outside
  // its bounds.
  FCaptured = obj;
  if (Button == mbLeft) {
    if (FPressed && FPressed != obj) FPressed->FPressed = false;
    FPressed = obj;
    obj->FPressed = true;
    // The second press of a double click, on an object with a double-click action, suppresses the
    // click its release would fire.
    FSuppressClick = (Shift & ssDouble) != 0 && obj->HasDblClickAction();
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
  // The capture ends before any handler runs, so a handler may set a new one.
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
  if (target && target->AbsoluteEnabled()) {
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
    // The parent is taken before the handler runs, since the handler may remove the object from
    // its parent.
    QPointer<TvxVisualObject> parent = obj->ParentVisual();
    bool handled = false;
    if (obj->AbsoluteEnabled()) obj->MouseWheel(Shift, WheelDelta, handled);
    if (handled) return true;
    obj = parent;
  }
  return false;
}

bool TvxSceneModel::KeyDown(int Key, const QString& AText, TShiftState Shift) {
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
    // Backtab, or Tab with Shift, steps backwards; Tab is reported as used even when nothing can
    // take the focus.
    FocusNext(Key == Qt::Key_Backtab || (Shift & ssShift));
    return true;
  }
  QPointer<TvxVisualObject> obj = FFocused;
  if (!obj) return false;
  int key = Key;
  // The handler sets key to 0 to mark it used.
  obj->KeyDown(key, AText, Shift);
  return key == 0;
}

void TvxSceneModel::SetFocused(TvxVisualObject* AObject) {
  if (AObject == FFocused) return;
  if (AObject && (!AObject->CanFocus() || AObject->Scene() != this)) return;
  QPointer<TvxVisualObject> old = FFocused;
  QPointer<TvxVisualObject> now = AObject;
  FFocused = AObject;
  if (AObject && FHost && !FHost->hasFocus()) FHost->setFocus(Qt::OtherFocusReason);
  if (old) old->DoExit();
  // The exit handler may have moved the focus on; the newer choice stands.
  if (now && FFocused == now) now->DoEnter();
}

namespace {
void CollectFocusable(TvxVisualObject* AObject, std::vector<TvxVisualObject*>& AList) {
  // A hidden or disabled object's whole subtree is skipped; the order is depth first, parent
  // before children.
  if (!AObject || !AObject->Visible() || !AObject->Enabled()) return;
  if (AObject->CanFocus()) AList.push_back(AObject);
  for (int i = 0; i < AObject->ChildrenCount(); ++i)
    CollectFocusable(dynamic_cast<TvxVisualObject*>(AObject->Children(i)), AList);
}
}  // namespace

void TvxSceneModel::FocusNext(bool ABackwards) {
  std::vector<TvxVisualObject*> list;
  CollectFocusable(FRoot, list);
  if (list.empty()) return;
  const auto it = std::find(list.begin(), list.end(), FFocused);
  const int n = static_cast<int>(list.size());
  // With 3 objects, backwards from index 0 gives -1, which wraps to 2; with no focused object,
  // forwards starts at 0 and backwards at 2.
  int i = it == list.end() ? (ABackwards ? n - 1 : 0) : int(it - list.begin()) + (ABackwards ? -1 : 1);
  SetFocused(list[static_cast<size_t>((i % n + n) % n)]);
}

void TvxSceneModel::MouseLeaveScene() {
  // While an object holds the capture, the pointer leaving the widget does not clear the hover.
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

void TvxSceneModel::ObjectHidden(TvxObject* AObject, bool ANotify) {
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
  if (covers(FFocused)) {
    TvxVisualObject* old = FFocused;
    FFocused = nullptr;
    // Without ANotify no exit event is sent, as when ObjectLeaving calls this for an object
    // leaving the scene.
    if (ANotify) old->DoExit();
  }
}

void TvxSceneModel::ObjectLeaving(TvxObject* AObject) {
  ObjectHidden(AObject);
  if (FRoot && static_cast<TvxObject*>(FRoot) == AObject) FRoot = nullptr;
}
