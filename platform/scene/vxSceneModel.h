#pragma once
// Input routing and painting of one scene tree, without any window: hit
// test from the root, mouse capture by the pressed object, hover, clicks
// and wheel bubbling. TvxScene puts a widget around it.
#include "platform/scene/vxObject.h"

#include <functional>

class QWidget;

class TvxSceneModel {
public:
  TvxSceneModel();
  ~TvxSceneModel();  // frees the root
  TvxSceneModel(const TvxSceneModel&) = delete;
  TvxSceneModel& operator=(const TvxSceneModel&) = delete;

  TvxVisualObject* Root() const { return FRoot; }
  // The model takes the root over; a previous root is detached, not freed.
  void SetRoot(TvxVisualObject* ARoot);

  // Host pixels per scene unit.
  float Scale() const { return FScale; }
  void SetScale(float AScale);
  TvxPoint HostToScene(float X, float Y) const { return vxPoint(X / FScale, Y / FScale); }

  // The topmost visible, hit-testable object at a host pixel, or none.
  TvxVisualObject* ObjectAtPoint(float X, float Y) const;

  // Input in host pixels.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMove(TShiftState Shift, float X, float Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  // Stands for the second press of a double click: a press, then a double
  // click on an object that has a double-click action; elsewhere the press
  // clicks as any other.
  void DblClick(TMouseButton Button, TShiftState Shift, float X, float Y);
  // Returns whether some object handled it; unhandled wheels go to the parent.
  // While an object holds the mouse capture, only that object gets the wheel.
  bool MouseWheel(TShiftState Shift, int WheelDelta, float X, float Y);
  // The pointer at the last input, in scene units (wheel handlers carry no position).
  TvxPoint LastPoint() const { return FLastPoint; }
  void MouseLeaveScene();

  // Keyboard. Keys go to the focused object; returns whether it used the key.
  // Tab and Shift+Tab move the focus through the objects that can take it.
  bool KeyDown(int Key, const QString& AText, TShiftState Shift);
  TvxVisualObject* Focused() const { return FFocused; }
  // The old object gets its exit event first, then the new one its enter event.
  void SetFocused(TvxVisualObject* AObject);
  void FocusNext(bool ABackwards);

  TvxVisualObject* Captured() const { return FCaptured; }
  void SetCaptured(TvxVisualObject* AObject) { FCaptured = AObject; }
  void ReleaseCapture() { FCaptured = nullptr; }
  TvxVisualObject* Hovered() const { return FHovered; }
  // The object whose cursor and hint apply now: the captured one, else the hovered one.
  TvxVisualObject* CursorObject() const { return FCaptured ? FCaptured : FHovered; }

  void Paint(QPainter& ACanvas);
  void Invalidate();
  std::function<void()> OnInvalidate;

  // The widget that shows this scene, when there is one.
  QWidget* Host() const { return FHost; }
  void SetHost(QWidget* AHost) { FHost = AHost; }

  // Called by the tree when an object leaves the scene (removed or freed)
  // or is hidden: input pointers to it and its children are cleared.
  void ObjectLeaving(TvxObject* AObject);
  // ANotify: a focused object that is only hidden or disabled is told it lost the focus.
  void ObjectHidden(TvxObject* AObject, bool ANotify = false);

private:
  void UpdateHover(TvxVisualObject* AObject);

  TvxVisualObject* FRoot = nullptr;
  TvxVisualObject* FCaptured = nullptr;
  TvxVisualObject* FHovered = nullptr;
  TvxVisualObject* FPressed = nullptr;  // left press waiting for its click
  TvxVisualObject* FFocused = nullptr;
  bool FSuppressClick = false;
  TvxPoint FLastPoint;
  float FScale = 1;
  QWidget* FHost = nullptr;
};
