/*
 * Keeps a native widget over the scene, on this object's bounds, only while this object and each
 * of its visual ancestors are visible in a scene that has a host window.
 */
#include "platform/scene/vxNonVGLayout.h"

#include "platform/scene/vxSceneModel.h"

#include <cmath>

TvxNonVGLayout::TvxNonVGLayout(QObject* AOwner) : TvxVisualObject(AOwner) { SetHitTest(false); }

TvxNonVGLayout::~TvxNonVGLayout() {
  // The widget is not freed here, only hidden.
  if (FControl) FControl->hide();
}

void TvxNonVGLayout::SetNonVGControl(QWidget* AControl) {
  if (FControl && FControl != AControl) FControl->hide();
  FControl = AControl;
  UpdateNonVGControl();
}

void TvxNonVGLayout::SceneChanged() { UpdateNonVGControl(); }

bool TvxNonVGLayout::ShownInScene() const {
  if (!Scene() || !Scene()->Host()) return false;
  const TvxVisualObject* o = this;
  for (; o; o = o->ParentVisual())
    if (!o->Visible()) return false;
  return true;
}

void TvxNonVGLayout::UpdateNonVGControl() {
  if (!FControl) return;
  if (!ShownInScene()) {
    FControl->hide();
    return;
  }
  QWidget* host = Scene()->Host();
  if (FControl->parentWidget() != host) FControl->setParent(host);
  const float s = Scene()->Scale();
  const QRectF r = AbsoluteMatrix().mapRect(LocalRect());
  // Absolute units times the scene scale give host pixels. Example: (10, 20, 100, 50) at scale 1.5
  // becomes (15, 30, 150, 75).
  const QRect g(static_cast<int>(std::lrint(r.left() * s)), static_cast<int>(std::lrint(r.top() * s)),
                static_cast<int>(std::lrint(r.width() * s)), static_cast<int>(std::lrint(r.height() * s)));
  if (FControl->geometry() != g) FControl->setGeometry(g);
  if (!FControl->isVisible()) FControl->show();
}
