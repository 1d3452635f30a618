/*
 * A slider over the range FMin to FMax, with optional snapping to steps of FFrequency, and one
 * painted form of it. Every value path goes through Normalize, and the setters repaint and report
 * OnChange. Pointer input maps positions to values through ValueAtPoint, the inverse of ThumbRect.
 * While dragging, changes are reported at once when FTracking is set; otherwise a single OnChange
 * is sent at release.
 */
#include "platform/scene/vxTrackBar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

TvxCustomTrack::TvxCustomTrack(QObject* AOwner) : TvxControl(AOwner) { SetSize(100, 15); }

float TvxCustomTrack::Normalize(float AValue) const {
  // Steps count from FMin: with FMin 0 and FFrequency 5, 12 becomes 10. The result is then clamped
  // to the range.
  if (FFrequency > 0) AValue = FMin + static_cast<float>(std::nearbyint((AValue - FMin) / FFrequency)) * FFrequency;
  return std::clamp(AValue, FMin, FMax);
}

void TvxCustomTrack::DoChange() {
  if (OnChange) OnChange(this);
}

void TvxCustomTrack::SetMin(float AMin) {
  if (std::isnan(AMin) || AMin == FMin) return;
  FMin = AMin;
  // A minimum raised past the maximum pulls the maximum along, so Normalize's clamp gets a valid
  // range.
  if (FMax < FMin) FMax = FMin;
  FValue = Normalize(FValue);
  Repaint();
  DoChange();
}

void TvxCustomTrack::SetMax(float AMax) {
  if (std::isnan(AMax) || AMax == FMax) return;
  FMax = AMax;
  if (FMin > FMax) FMin = FMax;
  FValue = Normalize(FValue);
  Repaint();
  DoChange();
}

void TvxCustomTrack::SetValue(float AValue) {
  if (std::isnan(AValue)) return;
  AValue = Normalize(AValue);
  if (AValue == FValue) return;
  FValue = AValue;
  Repaint();
  DoChange();
}

void TvxCustomTrack::SetFrequency(float AFrequency) {
  if (std::isnan(AFrequency)) return;
  FFrequency = std::max(0.0f, AFrequency);
  // The current value is snapped again to the new step.
  SetValue(FValue);
}

void TvxCustomTrack::SetOrientation(TvxOrientation AOrientation) {
  FOrientation = AOrientation;
  Repaint();
}

float TvxCustomTrack::ThumbLength() const {
  const float along = FOrientation == vxHorizontal ? Width() : Height();
  // The thumb is 10 long, or the whole length on a shorter track.
  return std::min(10.0f, along);
}

QRectF TvxCustomTrack::ThumbRect() const {
  const float t = ThumbLength();
  const float along = (FOrientation == vxHorizontal ? Width() : Height()) - t;
  // An empty range puts the thumb at the start. With width 100 the thumb travels 90, so value 50
  // of 0 to 100 places it at x 45.
  const float f = FMax > FMin ? (FValue - FMin) / (FMax - FMin) : 0;
  if (FOrientation == vxHorizontal) return QRectF(f * along, 0, t, Height());
  return QRectF(0, f * along, Width(), t);
}

float TvxCustomTrack::ValueAtPoint(float X, float Y) const {
  const float t = ThumbLength();
  const float along = (FOrientation == vxHorizontal ? Width() : Height()) - t;
  // Half a thumb is subtracted so the pointer maps to the thumb's centre: on that track, X 50
  // gives 45/90 and so value 50.
  const float pos = (FOrientation == vxHorizontal ? X : Y) - t / 2;
  const float f = along > 0 ? std::clamp(pos / along, 0.0f, 1.0f) : 0;
  return FMin + f * (FMax - FMin);
}

void TvxCustomTrack::SetValueFromUser(float AValue) {
  if (FTracking) {
    SetValue(AValue);
    return;
  }
  AValue = Normalize(AValue);
  if (AValue == FValue) return;
  FValue = AValue;
  FPendingChange = true;
  Repaint();
}

void TvxCustomTrack::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const QRectF thumb = ThumbRect();
  const float pos = FOrientation == vxHorizontal ? X : Y;
  const float centre = static_cast<float>(FOrientation == vxHorizontal ? thumb.center().x() : thumb.center().y());
  // Pressing the thumb keeps its offset; pressing the groove jumps there first.
  const bool onThumb = thumb.contains(QPointF(X, Y));
  FGrabOffset = onThumb ? pos - centre : 0;
  FDragging = true;
  if (!onThumb) SetValueFromUser(ValueAtPoint(X, Y));
}

void TvxCustomTrack::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxControl::MouseMove(Shift, X, Y, Dx, Dy);
  if (!FDragging) return;
  if (FOrientation == vxHorizontal)
    SetValueFromUser(ValueAtPoint(X - FGrabOffset, Y));
  else
    SetValueFromUser(ValueAtPoint(X, Y - FGrabOffset));
}

void TvxCustomTrack::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The pending flag is read and the drag state cleared before the base handler and OnChange run,
  // so handlers see a finished drag.
  const bool pending = FPendingChange;
  FDragging = false;
  FPendingChange = false;
  TvxControl::MouseUp(Button, Shift, X, Y);
  if (pending) DoChange();
}

TvxTrackBar::TvxTrackBar(QObject* AOwner) : TvxCustomTrack(AOwner) {}

void TvxTrackBar::Paint(QPainter& ACanvas) {
  const bool horz = Orientation() == vxHorizontal;
  const float groove = 4;
  QRectF g = horz ? QRectF(0, (Height() - groove) / 2, Width(), groove) : QRectF((Width() - groove) / 2, 0, groove, Height());
  ACanvas.setPen(Qt::NoPen);
  ACanvas.setBrush(QColor(0x20, 0x20, 0x20, 0xC0));
  ACanvas.drawRoundedRect(g, 2, 2);
  // The part below the value is lit.
  const QRectF t = ThumbRect();
  QRectF lit = horz ? QRectF(g.left(), g.top(), t.center().x() - g.left(), g.height())
                    : QRectF(g.left(), g.top(), g.width(), t.center().y() - g.top());
  ACanvas.setBrush(QColor(0x5A, 0x9B, 0xD5));
  ACanvas.drawRoundedRect(lit, 2, 2);
  ACanvas.setBrush(IsPressed() ? QColor(0xD0, 0xD0, 0xD0) : QColor(0xF4, 0xF4, 0xF4));
  ACanvas.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  ACanvas.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}
