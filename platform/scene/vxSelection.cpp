/*
 * Paints a selection frame over the object's local bounds: a solid white outline under a black
 * dashed one, then filled square grips at the corners and side midpoints. Changing the grip size
 * or the hiding flag repaints at once.
 */
#include "platform/scene/vxSelection.h"

#include <QPainter>
#include <QPen>

TvxSelection::TvxSelection(QObject* AOwner) : TvxVisualObject(AOwner) {}

void TvxSelection::SetGripSize(float ASize) {
  FGripSize = ASize;
  Repaint();
}

void TvxSelection::SetHideSelection(bool AValue) {
  FHideSelection = AValue;
  Repaint();
}

void TvxSelection::Paint(QPainter& ACanvas) {
  if (FHideSelection && !IsMouseOver()) return;
  const QRectF r = LocalRect();
  ACanvas.save();
  ACanvas.setBrush(Qt::NoBrush);
  // Black dashes over white read on light and dark pictures alike.
  ACanvas.setPen(QPen(Qt::white, 1, Qt::SolidLine));
  ACanvas.drawRect(r);
  ACanvas.setPen(QPen(Qt::black, 1, Qt::DashLine));
  ACanvas.drawRect(r);
  ACanvas.setPen(QPen(Qt::black, 1));
  ACanvas.setBrush(QColor(0x1E, 0x90, 0xFF));
  const qreal g = FGripSize;
  // The 3×3 loop skips only the centre, giving eight grips, each 2·GripSize wide and centred on
  // its point; GripSize 3 gives 6×6 grips.
  for (qreal fx : {0.0, 0.5, 1.0})
    for (qreal fy : {0.0, 0.5, 1.0})
      if (fx != 0.5 || fy != 0.5) ACanvas.drawRect(QRectF(r.left() + fx * r.width() - g, r.top() + fy * r.height() - g, 2 * g, 2 * g));
  ACanvas.restore();
}
