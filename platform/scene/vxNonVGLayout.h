#pragma once
// Hosts a native widget over the scene: the widget is made a child of the
// scene's host window and kept on this object's bounds (its bounding box
// when turned) and visibility each time the scene paints.
#include "platform/scene/vxObject.h"

#include <QPointer>
#include <QWidget>

class TvxNonVGLayout : public TvxVisualObject {
public:
  explicit TvxNonVGLayout(QObject* AOwner = nullptr);
  ~TvxNonVGLayout() override;
  QWidget* NonVGControl() const { return FControl; }
  // The widget is not owned; it is hidden when it leaves the scene.
  void SetNonVGControl(QWidget* AControl);
  // Places the widget now; the scene calls it after each paint.
  void UpdateNonVGControl();

protected:
  void SceneChanged() override;

private:
  bool ShownInScene() const;
  QPointer<QWidget> FControl;
};
