#pragma once
// The scene tree. Ownership and placement are separate: the QObject owner
// frees an object, the scene parent decides where it is drawn and which
// input reaches it. Freeing either end detaches it from the other.
#include "platform/scene/vxTypes.h"

#include <QCursor>
#include <QObject>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <vector>

class TvxSceneModel;
class TvxVisualObject;

class TvxObject : public QObject {
public:
  explicit TvxObject(QObject* AOwner = nullptr);
  ~TvxObject() override;
  TvxObject(const TvxObject&) = delete;
  TvxObject& operator=(const TvxObject&) = delete;

  QString Name() const { return objectName(); }
  void SetName(const QString& AName) { setObjectName(AName); }
  int Tag() const { return FTag; }
  void SetTag(int ATag) { FTag = ATag; }

  TvxObject* Parent() const { return FParent; }
  void SetParent(TvxObject* AParent);
  // Appends to the end of the children, which draws it on top. Controls that
  // hold their items elsewhere (combo boxes) route them there.
  virtual void AddObject(TvxObject* AObject);
  void InsertObject(int AIndex, TvxObject* AObject);
  void RemoveObject(TvxObject* AObject);
  int ChildrenCount() const { return static_cast<int>(FChildren.size()); }
  TvxObject* Children(int AIndex) const { return FChildren.at(static_cast<size_t>(AIndex)); }
  int Index() const;  // position among the parent's children, -1 without a parent
  void BringToFront();
  void SendToBack();
  void DeleteChildren();
  bool IsAncestorOf(const TvxObject* AObject) const;

  TvxSceneModel* Scene() const { return FScene; }

protected:
  virtual void ChildrenChanged() {}
  virtual void SceneChanged() {}
  bool FDestroying = false;  // set by the first destructor that runs

private:
  friend class TvxSceneModel;
  void DetachChild(TvxObject* AObject);
  void SetScene(TvxSceneModel* AScene);

  TvxObject* FParent = nullptr;
  std::vector<TvxObject*> FChildren;
  TvxSceneModel* FScene = nullptr;
  int FTag = 0;
};

class TvxVisualObject : public TvxObject {
public:
  explicit TvxVisualObject(QObject* AOwner = nullptr);
  ~TvxVisualObject() override;

  // Geometry, in the parent's coordinates.
  TvxPoint Position() const { return FPosition; }
  void SetPosition(TvxPoint APosition);
  void SetPosition(float X, float Y) { SetPosition(vxPoint(X, Y)); }
  void SetPositionX(float X) { SetPosition(vxPoint(X, FPosition.Y)); }
  void SetPositionY(float Y) { SetPosition(vxPoint(FPosition.X, Y)); }
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetWidth(float AWidth) { SetSize(AWidth, FHeight); }
  void SetHeight(float AHeight) { SetSize(FWidth, AHeight); }
  void SetSize(float AWidth, float AHeight);
  void SetBounds(float X, float Y, float AWidth, float AHeight);
  TvxPoint Scale() const { return FScale; }
  void SetScale(TvxPoint AScale);
  // Degrees, clockwise on screen, about RotateCenter (fractions of the size).
  float RotateAngle() const { return FRotateAngle; }
  void SetRotateAngle(float AAngle);
  TvxPoint RotateCenter() const { return FRotateCenter; }
  void SetRotateCenter(TvxPoint ACenter);

  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible);
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool AHitTest) { FHitTest = AHitTest; }
  float Opacity() const { return FOpacity; }
  void SetOpacity(float AOpacity);
  float AbsoluteOpacity() const;
  // A disabled object and everything in it takes no input and is drawn faded.
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool AEnabled);
  bool AbsoluteEnabled() const;
  bool ClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool AClip);

  TvxAlign Align() const { return FAlign; }
  void SetAlign(TvxAlign AAlign);
  // Margins: inner spacing of this object for its aligned children.
  TvxBounds Margins() const { return FMargins; }
  void SetMargins(TvxBounds AMargins);
  // Padding: outer spacing kept around this object when it is aligned.
  TvxBounds Padding() const { return FPadding; }
  void SetPadding(TvxBounds APadding);
  void Realign();

  QString Hint() const { return FHint; }
  void SetHint(const QString& AHint) { FHint = AHint; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool AShow) { FShowHint = AShow; }
  // Without a cursor of its own an object shows its parent's.
  void SetCursor(const QCursor& ACursor) { FCursor = ACursor; }
  void ResetCursor() { FCursor.reset(); }
  bool HasCursor() const { return FCursor.has_value(); }
  QCursor Cursor() const { return FCursor.value_or(QCursor()); }
  QCursor EffectiveCursor() const;

  TvxVisualObject* ParentVisual() const;

  // Coordinates. Absolute means the scene's own units (the host's pixels
  // divided by the scene scale).
  QRectF LocalRect() const { return QRectF(0, 0, FWidth, FHeight); }
  QTransform LocalMatrix() const;     // local to parent
  QTransform AbsoluteMatrix() const;  // local to absolute
  TvxPoint LocalToAbsolute(TvxPoint APoint) const;
  TvxPoint AbsoluteToLocal(TvxPoint APoint) const;

  // Whether a local point lies on this object (left/top edges in, right/bottom out).
  virtual bool PointInObject(float X, float Y) const;
  // The topmost visible, hit-testable object under an absolute point, this
  // one included; children hidden or clipped away are skipped.
  TvxVisualObject* ObjectAtPoint(TvxPoint AAbsolute);

  // Painting. Paint draws this object in its local coordinates.
  void Repaint();
  virtual void Paint(QPainter& ACanvas);
  void PaintTree(QPainter& ACanvas, float AParentOpacity);     // with this object's own placement
  void PaintContents(QPainter& ACanvas, float AOpacity);       // at the painter's current origin
  // This object and its children rendered into a picture of its own size.
  TvxBitmap MakeScreenshot();

  // Mouse input, local coordinates. The base methods fire the handlers.
  bool IsMouseOver() const { return FIsMouseOver; }
  bool IsPressed() const { return FPressed; }
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  // Dx, Dy: the pointer in absolute coordinates.
  virtual void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void Click();
  virtual void DblClick();
  // Whether a double click means something here; elsewhere each press clicks.
  virtual bool HasDblClickAction() const { return bool(OnDblClick); }
  virtual void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled);
  virtual void MouseEnter();
  virtual void MouseLeave();

  // Keyboard focus. Only objects that can take it get it, by a click or
  // through SetFocus; Key is a Qt::Key code and AText the typed text.
  // A handler sets Key to 0 when it used the key.
  virtual bool CanFocus() const { return false; }
  bool IsFocused() const;
  void SetFocus();
  virtual void KeyDown(int& Key, const QString& AText, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();

  TvxMouseEvent OnMouseDown;
  TvxMouseMoveEvent OnMouseMove;
  TvxMouseEvent OnMouseUp;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TvxMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;  // the focus went elsewhere

protected:
  virtual void Resized() {}
  void ChildrenChanged() override;
  void RealignParent();

private:
  friend class TvxSceneModel;
  void SetBoundsNoRealign(float X, float Y, float AWidth, float AHeight);

  TvxPoint FPosition;
  float FWidth = 50;
  float FHeight = 50;
  TvxPoint FScale{1, 1};
  float FRotateAngle = 0;
  TvxPoint FRotateCenter{0.5f, 0.5f};
  bool FVisible = true;
  bool FEnabled = true;
  bool FHitTest = true;
  float FOpacity = 1;
  bool FClipChildren = false;
  TvxAlign FAlign = vaNone;
  TvxBounds FMargins;
  TvxBounds FPadding;
  bool FRealigning = false;
  QString FHint;
  bool FShowHint = false;
  std::optional<QCursor> FCursor;
  bool FIsMouseOver = false;
  bool FPressed = false;
};
