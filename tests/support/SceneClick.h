#pragma once
#include "platform/scene/vxObject.h"
#include "platform/scene/vxSceneModel.h"

namespace testsupport {

// A left click at the middle of a control, through the scene as the mouse gives it.
inline void ClickMiddle(TvxSceneModel& AScene, TvxVisualObject* AControl) {
  const TvxPoint p = AControl->LocalToAbsolute(vxPoint(AControl->Width() / 2, AControl->Height() / 2));
  AScene.MouseDown(mbLeft, ssLeft, p.X, p.Y);
  AScene.MouseUp(mbLeft, 0, p.X, p.Y);
}

}  // namespace testsupport
