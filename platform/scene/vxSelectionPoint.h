#pragma once
// A round grip that marks one point. Its Position is the point itself (the
// grip is drawn and hit around its local origin), and the left button drags
// it: while dragged it sits under the pointer and reports each move.
#include "platform/scene/vxObject.h"

class TvxSelectionPoint : public TvxVisualObject {
public:
  explicit TvxSelectionPoint(QObject* AOwner = nullptr);

  // Radius of the grip; its Width and Height follow as twice the radius.
  float GripSize() const { return FGripSize; }
  void SetGripSize(float ASize);
  bool IsTracking() const { return FTracking; }

  void Paint(QPainter& ACanvas) override;
  bool PointInObject(float X, float Y) const override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  // Told after each move of a drag, once the grip has moved.
  TNotifyEvent OnTrack;

private:
  float FGripSize = 3;
  bool FTracking = false;
};
