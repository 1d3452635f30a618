#pragma once
// The widget that shows a scene tree: paints it with QPainter, turns Qt's
// mouse events into scene input, shows hints as tooltips and the cursor of
// the object under the pointer. Window-procedure hooks are event filters
// installed on this widget (the last one installed sees the input first).
#include "platform/scene/vxSceneModel.h"

#include <QRegion>
#include <QWidget>
#include <optional>

class TvxScene : public QWidget {
public:
  explicit TvxScene(QWidget* AParent = nullptr);
  ~TvxScene() override;

  TvxSceneModel& Model() { return FModel; }
  const TvxSceneModel& Model() const { return FModel; }
  TvxVisualObject* Root() const { return FModel.Root(); }
  // The scene takes the root over and frees it. A root with an alignment
  // follows the widget's size.
  void SetRoot(TvxVisualObject* ARoot);
  void AddObject(TvxVisualObject* ARoot) { SetRoot(ARoot); }

  // Widget pixels per scene unit, for the whole tree.
  float SceneScale() const { return FModel.Scale(); }
  void SetSceneScale(float AScale);

  // A transparent scene paints nothing behind its objects. In a translucent
  // window it clips the window to its face at every showing and resize.
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool ATransparency);
  TvxColor Fill() const { return FFill; }
  void SetFill(TvxColor AFill);

  // The widget position of a local point of an object of this scene.
  QPointF ObjectToWidget(const TvxVisualObject* AObject, TvxPoint ALocal) const;
  // A widget point on the screen. Right after a window is shown the window
  // system may not have told Qt where the window manager put it yet, so the
  // origin seen by the last mouse event (the X server's own numbers) wins.
  QPoint WidgetToScreen(const QPoint& APoint) const;

  // Realigns the root to the widget's size.
  void RealignRoot();
  // The pixels the tree paints at the widget's size, in widget coordinates.
  QRegion PaintedRegion();
  // Clips the top-level window to what the scene paints: without a
  // compositor a transparent window shows black where nothing is painted.
  void ClipWindowToFace();
  // Puts hosted native widgets on their objects' places now.
  void SyncNativeControls();

protected:
  bool event(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void moveEvent(QMoveEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;

private:
  void UpdateCursor();
  bool ClipsWindow() const;

  TvxSceneModel FModel;
  bool FTransparency = false;
  TvxColor FFill = 0xFFFFFFFF;
  bool FSyncPending = false;
  std::optional<QPointF> FScreenOrigin;  // where the last mouse event put this widget's origin
  void NoteScreenOrigin(const QMouseEvent* AEvent);
};

// Shift state from Qt's modifiers and held buttons.
TShiftState vxShiftState(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons);
bool vxMouseButton(Qt::MouseButton AButton, TMouseButton& AResult);
