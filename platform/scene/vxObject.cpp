/*
 * Maintains the scene tree. Each object keeps an ordered list of children and a scene pointer that
 * is pushed down the whole subtree when it is attached or detached. Insertion, removal and
 * destruction all end in DetachChild, which fires ChildrenChanged and invalidates the scene unless
 * the parent is being destroyed. Visual objects add geometry and layout: a size change calls
 * Resized, realigns the children and then the parent, and Realign places aligned children in two
 * passes. Painting and hit testing walk the children in order, with LocalMatrix composing
 * placements, so the last child draws on top and is tested first.
 */
#include "platform/scene/vxObject.h"

#include "platform/scene/vxSceneModel.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- TvxObject

TvxObject::TvxObject(QObject* AOwner) : QObject(AOwner) {}

TvxObject::~TvxObject() {
  // Set before the children are freed, so their detaching calls neither ChildrenChanged nor
  // Realign on this object while it is being taken apart.
  FDestroying = true;
  DeleteChildren();
  if (FScene) FScene->ObjectLeaving(this);
  if (FParent) FParent->DetachChild(this);
}

void TvxObject::SetParent(TvxObject* AParent) {
  if (AParent == FParent) return;
  if (AParent)
    AParent->AddObject(this);
  else if (FParent)
    FParent->RemoveObject(this);
}

void TvxObject::AddObject(TvxObject* AObject) { InsertObject(ChildrenCount(), AObject); }

void TvxObject::InsertObject(int AIndex, TvxObject* AObject) {
  // An object cannot hold itself or one of its ancestors.
  if (!AObject || AObject == this || AObject->IsAncestorOf(this)) return;
  // Only a move into another scene counts as leaving the old one; a move within the same scene
  // keeps it.
  if (AObject->FScene && AObject->FScene != FScene) AObject->FScene->ObjectLeaving(AObject);
  // Detaching first also covers reinsertion into the same parent: the object is removed, then the
  // index is clamped against the shorter list. Example: with 3 children, InsertObject(99, x)
  // appends at index 3.
  if (AObject->FParent) AObject->FParent->DetachChild(AObject);
  AIndex = std::clamp(AIndex, 0, ChildrenCount());
  FChildren.insert(FChildren.begin() + AIndex, AObject);
  AObject->FParent = this;
  // Pushes this parent's scene, possibly null, down the whole inserted subtree.
  AObject->SetScene(FScene);
  ChildrenChanged();
  if (FScene) FScene->Invalidate();
}

void TvxObject::RemoveObject(TvxObject* AObject) {
  if (!AObject || AObject->FParent != this) return;
  // The object is not freed. It stays with its QObject owner, leaves the scene and keeps its own
  // children.
  if (FScene) FScene->ObjectLeaving(AObject);
  DetachChild(AObject);
  AObject->SetScene(nullptr);
}

void TvxObject::DetachChild(TvxObject* AObject) {
  auto it = std::find(FChildren.begin(), FChildren.end(), AObject);
  if (it == FChildren.end()) return;
  FChildren.erase(it);
  AObject->FParent = nullptr;
  // During destruction the parent is only shrinking, so no relayout or repaint is requested.
  if (FDestroying) return;
  ChildrenChanged();
  if (FScene) FScene->Invalidate();
}

int TvxObject::Index() const {
  if (!FParent) return -1;
  auto it = std::find(FParent->FChildren.begin(), FParent->FChildren.end(), this);
  return static_cast<int>(it - FParent->FChildren.begin());
}

void TvxObject::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FChildren;
  auto it = std::find(list.begin(), list.end(), this);
  // Rotating moves it to the end, where it paints last and is hit-tested first. Example: [a, b, c]
  // with a brought to front becomes [b, c, a].
  std::rotate(it, it + 1, list.end());
  if (FScene) FScene->Invalidate();
}

void TvxObject::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FChildren;
  auto it = std::find(list.begin(), list.end(), this);
  // Example: [a, b, c] with c sent to back becomes [c, a, b]; the others keep their order.
  std::rotate(list.begin(), it, it + 1);
  if (FScene) FScene->Invalidate();
}

void TvxObject::DeleteChildren() {
  // Freeing from the back means each detach erases the last element, so no other child is shifted.
  while (!FChildren.empty()) {
    TvxObject* child = FChildren.back();
    delete child;  // its destructor takes it out of FChildren
  }
}

bool TvxObject::IsAncestorOf(const TvxObject* AObject) const {
  // Starts at AObject's parent, so an object is not its own ancestor, and a null AObject gives
  // false.
  for (const TvxObject* p = AObject ? AObject->FParent : nullptr; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

void TvxObject::SetScene(TvxSceneModel* AScene) {
  // Stops at a subtree that already has this scene; otherwise SceneChanged runs on this object
  // before its children.
  if (FScene == AScene) return;
  FScene = AScene;
  SceneChanged();
  for (TvxObject* child : FChildren) child->SetScene(AScene);
}

// ---------------------------------------------------------- TvxVisualObject

TvxVisualObject::TvxVisualObject(QObject* AOwner) : TvxObject(AOwner) {}

TvxVisualObject::~TvxVisualObject() {
  // Clear every pointer to this object while it is still a visual object.
  FDestroying = true;
  DeleteChildren();
  if (Scene()) Scene()->ObjectLeaving(this);
  // With a parent, RemoveObject clears both the scene pointer and the parent, so the base
  // destructor that runs next finds neither left to clear.
  if (Parent()) Parent()->RemoveObject(this);
}

void TvxVisualObject::SetPosition(TvxPoint APosition) {
  if (APosition == FPosition) return;
  FPosition = APosition;
  Repaint();
}

void TvxVisualObject::SetSize(float AWidth, float AHeight) {
  SetBounds(FPosition.X, FPosition.Y, AWidth, AHeight);
}

// Stores the geometry with no Resized, realignment or repaint.
void TvxVisualObject::SetBoundsNoRealign(float X, float Y, float AWidth, float AHeight) {
  FPosition = vxPoint(X, Y);
  FWidth = AWidth;
  FHeight = AHeight;
}

void TvxVisualObject::SetBounds(float X, float Y, float AWidth, float AHeight) {
  // A pure move only repaints. A size change also calls Resized, realigns this object's children
  // and, for an aligned object, realigns its parent.
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  if (!resized && X == FPosition.X && Y == FPosition.Y) return;
  SetBoundsNoRealign(X, Y, AWidth, AHeight);
  if (resized) {
    Resized();
    Realign();
    if (FAlign != vaNone) RealignParent();
  }
  Repaint();
}

void TvxVisualObject::SetScale(TvxPoint AScale) {
  FScale = AScale;
  Repaint();
}

void TvxVisualObject::SetRotateAngle(float AAngle) {
  FRotateAngle = AAngle;
  Repaint();
}

void TvxVisualObject::SetRotateCenter(TvxPoint ACenter) {
  FRotateCenter = ACenter;
  Repaint();
}

void TvxVisualObject::SetVisible(bool AVisible) {
  if (AVisible == FVisible) return;
  FVisible = AVisible;
  if (!FVisible && Scene()) {
    // A hidden object takes no more input.
    Scene()->ObjectHidden(this, true);
  }
  // Realign skips hidden children, so hiding or showing an aligned object frees or takes back its
  // space.
  if (FAlign != vaNone) RealignParent();
  // The scene is invalidated directly because Repaint does nothing once the object is hidden.
  if (Scene()) Scene()->Invalidate();
}

void TvxVisualObject::SetEnabled(bool AEnabled) {
  if (AEnabled == FEnabled) return;
  FEnabled = AEnabled;
  if (!FEnabled && Scene()) Scene()->ObjectHidden(this, true);
  Repaint();
}

bool TvxVisualObject::AbsoluteEnabled() const {
  for (const TvxVisualObject* o = this; o; o = o->ParentVisual())
    if (!o->FEnabled) return false;
  return true;
}

bool TvxVisualObject::IsFocused() const { return Scene() && Scene()->Focused() == this; }

void TvxVisualObject::SetFocus() {
  if (Scene()) Scene()->SetFocused(this);
}

void TvxVisualObject::KeyDown(int&, const QString&, TShiftState) {}

void TvxVisualObject::DoEnter() {
  Repaint();
  if (OnEnter) OnEnter(this);
}

void TvxVisualObject::DoExit() {
  Repaint();
  if (OnExit) OnExit(this);
}

void TvxVisualObject::SetOpacity(float AOpacity) {
  FOpacity = std::clamp(AOpacity, 0.0f, 1.0f);
  Repaint();
}

float TvxVisualObject::AbsoluteOpacity() const {
  float o = FOpacity;
  // Multiplies up the visual ancestors. Example: 0.8 inside a 0.5 parent gives 0.4.
  for (TvxVisualObject* p = ParentVisual(); p; p = p->ParentVisual()) o *= p->FOpacity;
  return o;
}

void TvxVisualObject::SetClipChildren(bool AClip) {
  FClipChildren = AClip;
  Repaint();
}

void TvxVisualObject::SetAlign(TvxAlign AAlign) {
  if (AAlign == FAlign) return;
  FAlign = AAlign;
  RealignParent();
}

void TvxVisualObject::SetMargins(TvxBounds AMargins) {
  FMargins = AMargins;
  Realign();
}

void TvxVisualObject::SetPadding(TvxBounds APadding) {
  FPadding = APadding;
  if (FAlign != vaNone) RealignParent();
}

void TvxVisualObject::ChildrenChanged() { Realign(); }

void TvxVisualObject::RealignParent() {
  // While the parent is realigning, its own pass is already placing this object.
  if (TvxVisualObject* p = ParentVisual(); p && !p->FRealigning) p->Realign();
}

void TvxVisualObject::Realign() {
  // FRealigning stops the recursion of a child's SetBounds calling RealignParent; objects being
  // destroyed are not laid out.
  if (FRealigning || FDestroying) return;
  FRealigning = true;
  // The free rectangle starts as the bounds minus the margins and shrinks as edge-aligned children
  // take their space.
  float left = FMargins.Left, top = FMargins.Top;
  float right = FWidth - FMargins.Right, bottom = FHeight - FMargins.Bottom;
  std::vector<TvxVisualObject*> rest;
  for (int i = 0; i < ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TvxVisualObject*>(Children(i));
    if (!c || !c->FVisible || c->FAlign == vaNone) continue;
    const TvxBounds pd = c->FPadding;
    // Edge children are placed in child order, and each takes its size plus both paddings off the
    // free rectangle. Example: in 200 by 100 with no margins, a 20-high vaTop child gets (0, 0,
    // 200, 20) and top becomes 20.
    switch (c->FAlign) {
      case vaTop:
        c->SetBounds(left + pd.Left, top + pd.Top, right - left - pd.Left - pd.Right, c->FHeight);
        top += c->FHeight + pd.Top + pd.Bottom;
        break;
      case vaBottom:
        c->SetBounds(left + pd.Left, bottom - pd.Bottom - c->FHeight, right - left - pd.Left - pd.Right, c->FHeight);
        bottom -= c->FHeight + pd.Top + pd.Bottom;
        break;
      case vaLeft:
        c->SetBounds(left + pd.Left, top + pd.Top, c->FWidth, bottom - top - pd.Top - pd.Bottom);
        left += c->FWidth + pd.Left + pd.Right;
        break;
      case vaRight:
        c->SetBounds(right - pd.Right - c->FWidth, top + pd.Top, c->FWidth, bottom - top - pd.Top - pd.Bottom);
        right -= c->FWidth + pd.Left + pd.Right;
        break;
      default:
        rest.push_back(c);
    }
  }
  // The second pass fills what the edge children left. Continuing the example, a vaClient child
  // gets (0, 20, 200, 80).
  for (TvxVisualObject* c : rest) {
    const TvxBounds pd = c->FPadding;
    const float aw = right - left - pd.Left - pd.Right, ah = bottom - top - pd.Top - pd.Bottom;
    switch (c->FAlign) {
      case vaClient:
        c->SetBounds(left + pd.Left, top + pd.Top, aw, ah);
        break;
      case vaContents:
        // vaContents ignores the margins and the edge children: it covers the whole object less
        // its own padding.
        c->SetBounds(pd.Left, pd.Top, FWidth - pd.Left - pd.Right, FHeight - pd.Top - pd.Bottom);
        break;
      case vaCenter:
        // Example: a 40-wide child in a free width of 200 starts at left plus 80.
        c->SetBounds(left + pd.Left + (aw - c->FWidth) / 2, top + pd.Top + (ah - c->FHeight) / 2, c->FWidth,
                     c->FHeight);
        break;
      case vaVertCenter:
        c->SetBounds(left + pd.Left, top + pd.Top + (ah - c->FHeight) / 2, aw, c->FHeight);
        break;
      case vaHorzCenter:
        c->SetBounds(left + pd.Left + (aw - c->FWidth) / 2, top + pd.Top, c->FWidth, ah);
        break;
      default:
        break;
    }
  }
  FRealigning = false;
}

QCursor TvxVisualObject::EffectiveCursor() const {
  for (const TvxVisualObject* o = this; o; o = o->ParentVisual())
    if (o->FCursor) return *o->FCursor;
  return QCursor(Qt::ArrowCursor);
}

TvxVisualObject* TvxVisualObject::ParentVisual() const {
  for (TvxObject* p = Parent(); p; p = p->Parent())
    if (auto* v = dynamic_cast<TvxVisualObject*>(p)) return v;
  return nullptr;
}

QTransform TvxVisualObject::LocalMatrix() const {
  QTransform m;
  m.translate(FPosition.X, FPosition.Y);
  if (FRotateAngle != 0) {
    // The centre is a fraction of the scaled size. Example: 100 by 50 at scale 1 with centre (0.5,
    // 0.5) turns about (50, 25).
    const qreal cx = qreal(FRotateCenter.X) * FWidth * FScale.X, cy = qreal(FRotateCenter.Y) * FHeight * FScale.Y;
    m.translate(cx, cy);
    m.rotate(FRotateAngle);
    m.translate(-cx, -cy);
  }
  // Scale is added last, so it acts first on local points, before rotation and position.
  m.scale(FScale.X, FScale.Y);
  return m;
}

QTransform TvxVisualObject::AbsoluteMatrix() const {
  QTransform m = LocalMatrix();
  // In QTransform products the left matrix applies first, so a point goes through this object's
  // matrix and then through its ancestors' matrices.
  if (TvxVisualObject* p = ParentVisual()) m = m * p->AbsoluteMatrix();
  return m;
}

TvxPoint TvxVisualObject::LocalToAbsolute(TvxPoint APoint) const {
  const QPointF r = AbsoluteMatrix().map(QPointF(APoint.X, APoint.Y));
  return vxPoint(static_cast<float>(r.x()), static_cast<float>(r.y()));
}

TvxPoint TvxVisualObject::AbsoluteToLocal(TvxPoint APoint) const {
  bool ok = false;
  const QTransform inv = AbsoluteMatrix().inverted(&ok);
  if (!ok) return vxPoint(NAN, NAN);  // a zero scale has no local point
  const QPointF r = inv.map(QPointF(APoint.X, APoint.Y));
  return vxPoint(static_cast<float>(r.x()), static_cast<float>(r.y()));
}

bool TvxVisualObject::PointInObject(float X, float Y) const {
  return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
}

TvxVisualObject* TvxVisualObject::ObjectAtPoint(TvxPoint AAbsolute) {
  if (!FVisible) return nullptr;
  const TvxPoint local = AbsoluteToLocal(AAbsolute);
  const bool inside = PointInObject(local.X, local.Y);
  if (FClipChildren && !inside) return nullptr;
  // Children are tried from the last, the one drawn on top. Without clipping, a child can be hit
  // outside its parent's bounds.
  for (int i = ChildrenCount() - 1; i >= 0; --i)
    if (auto* c = dynamic_cast<TvxVisualObject*>(Children(i)))
      if (TvxVisualObject* hit = c->ObjectAtPoint(AAbsolute)) return hit;
  // With hit testing off, the object itself is never returned, yet its children still can be.
  return FHitTest && inside ? this : nullptr;
}

void TvxVisualObject::Repaint() {
  if (Scene() && FVisible) Scene()->Invalidate();
}

void TvxVisualObject::Paint(QPainter&) {}

void TvxVisualObject::PaintTree(QPainter& ACanvas, float AParentOpacity) {
  if (!FVisible) return;
  ACanvas.save();
  // Combined with the painter's current transform, so placements nest down the tree.
  ACanvas.setTransform(LocalMatrix(), true);
  // Disabled controls are drawn faded, as the class library does.
  PaintContents(ACanvas, AParentOpacity * FOpacity * (FEnabled ? 1.0f : 0.5f));
  ACanvas.restore();
}

void TvxVisualObject::PaintContents(QPainter& ACanvas, float AOpacity) {
  ACanvas.save();
  // QPainter's opacity replaces the current one, so the product passed down from the ancestors is
  // set here as it stands.
  ACanvas.setOpacity(AOpacity);
  Paint(ACanvas);
  // Restoring after Paint keeps the pen, brush and opacity that Paint set from reaching the
  // children.
  ACanvas.restore();
  ACanvas.save();
  // Intersected with any clip already in force, so a clipping ancestor still limits this subtree.
  if (FClipChildren) ACanvas.setClipRect(LocalRect(), Qt::IntersectClip);
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TvxVisualObject*>(Children(i))) c->PaintTree(ACanvas, AOpacity);
  ACanvas.restore();
}

TvxBitmap TvxVisualObject::MakeScreenshot() {
  // The size is rounded. Example: 100.4 by 50.6 gives a picture of 100 by 51.
  TvxBitmap bmp(static_cast<int>(std::lrint(FWidth)), static_cast<int>(std::lrint(FHeight)));
  bmp.Clear(0);
  if (bmp.Empty()) return bmp;
  QImage view = bmp.MutableView();
  QPainter p(&view);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Drawn at the picture's origin without this object's own placement, and with only its own
  // opacity, not its ancestors'.
  PaintContents(p, FOpacity);
  p.end();
  return bmp;
}

void TvxVisualObject::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TvxVisualObject::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y, Dx, Dy);
}

void TvxVisualObject::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TvxVisualObject::Click() {
  if (OnClick) OnClick(this);
}

void TvxVisualObject::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TvxVisualObject::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, Handled);
}

void TvxVisualObject::MouseEnter() {
  // Redrawn on entering and leaving, so painting that depends on IsMouseOver can change.
  Repaint();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TvxVisualObject::MouseLeave() {
  Repaint();
  if (OnMouseLeave) OnMouseLeave(this);
}
