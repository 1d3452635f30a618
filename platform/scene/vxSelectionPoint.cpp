/*
 * A draggable round grip whose Position is the marked point itself: painting and hit testing are
 * centred on its local origin, and its size is kept at twice the radius. A left press starts
 * tracking, each move while tracking puts the grip under the pointer and fires OnTrack, and a left
 * release stops it.
 */
#include "platform/scene/vxSelectionPoint.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

TvxSelectionPoint::TvxSelectionPoint(QObject* AOwner) : TvxVisualObject(AOwner) {
  SetSize(2 * FGripSize, 2 * FGripSize);
}

void TvxSelectionPoint::SetGripSize(float ASize) {
  // Negative sizes clamp to 0, and the size is updated along with the radius so the bounds match
  // the drawn circle.
  FGripSize = std::max(0.0f, ASize);
  SetSize(2 * FGripSize, 2 * FGripSize);
  Repaint();
}

void TvxSelectionPoint::Paint(QPainter& ACanvas) {
  const qreal g = FGripSize;
  ACanvas.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
  ACanvas.setBrush(IsMouseOver() || FTracking ? QColor(0xFF, 0xC0, 0x30) : QColor(0x1E, 0x90, 0xFF));
  ACanvas.drawEllipse(QRectF(-g, -g, 2 * g, 2 * g));
}

bool TvxSelectionPoint::PointInObject(float X, float Y) const {
  return X * X + Y * Y <= FGripSize * FGripSize;
}

void TvxSelectionPoint::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FTracking = true;
  TvxVisualObject::MouseDown(Button, Shift, X, Y);
}

void TvxSelectionPoint::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  if (FTracking) {
    // Dx, Dy are absolute: bring them into the coordinates our Position uses.
    const TvxVisualObject* p = ParentVisual();
    // Without a visual parent the absolute point is used as it is.
    SetPosition(p ? p->AbsoluteToLocal(vxPoint(Dx, Dy)) : vxPoint(Dx, Dy));
    if (OnTrack) OnTrack(this);
  }
  TvxVisualObject::MouseMove(Shift, X, Y, Dx, Dy);
}

void TvxSelectionPoint::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FTracking = false;
  TvxVisualObject::MouseUp(Button, Shift, X, Y);
}
