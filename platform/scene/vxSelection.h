#pragma once
// A selection frame: a dashed outline with a grip at each corner and in
// the middle of each side.
#include "platform/scene/vxObject.h"

class TvxSelection : public TvxVisualObject {
public:
  explicit TvxSelection(QObject* AOwner = nullptr);

  float GripSize() const { return FGripSize; }
  void SetGripSize(float ASize);
  // Grips keep the width-to-height ratio.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool AValue) { FProportional = AValue; }
  // True: the frame is drawn only while the pointer is over it.
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool AValue);

  void Paint(QPainter& ACanvas) override;

private:
  float FGripSize = 3;
  bool FProportional = false;
  bool FHideSelection = true;
};
