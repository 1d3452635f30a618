#pragma once
// Track bars: a thumb moving between Min and Max. The value is clamped into
// the range (snapped to Frequency steps from Min when Frequency > 0) and
// OnChange fires whenever Min, Max or Value actually change.
#include "platform/scene/vxControl.h"

class TvxCustomTrack : public TvxControl {
public:
  explicit TvxCustomTrack(QObject* AOwner = nullptr);

  float Min() const { return FMin; }
  void SetMin(float AMin);  // a Max below the new Min is raised to it
  float Max() const { return FMax; }
  void SetMax(float AMax);  // a Min above the new Max is lowered to it
  float Value() const { return FValue; }
  void SetValue(float AValue);
  float Frequency() const { return FFrequency; }
  void SetFrequency(float AFrequency);
  TvxOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TvxOrientation AOrientation);
  // With tracking a drag fires OnChange at every step, without it once at the release.
  bool Tracking() const { return FTracking; }
  void SetTracking(bool ATracking) { FTracking = ATracking; }
  bool IsTracking() const { return FDragging; }

  TNotifyEvent OnChange;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

protected:
  virtual void DoChange();
  float ThumbLength() const;
  QRectF ThumbRect() const;  // local
  float ValueAtPoint(float X, float Y) const;

private:
  float Normalize(float AValue) const;
  void SetValueFromUser(float AValue);

  float FMin = 0;
  float FMax = 10;
  float FValue = 0;
  float FFrequency = 0;
  TvxOrientation FOrientation = vxHorizontal;
  bool FTracking = true;
  bool FDragging = false;
  bool FPendingChange = false;
  float FGrabOffset = 0;
};

class TvxTrackBar : public TvxCustomTrack {
public:
  explicit TvxTrackBar(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;
};
