/*
 * Shows one bitmap in the viewer, centred, scaled by FBitmapScale, shifted by FViewOffset and
 * clipped to the bounds, over a background brush. Replacing the bitmap or changing the scale
 * recentres it. With mouse tracking on, a left drag pans the picture only as far as it overhangs
 * the viewer.
 */
#include "platform/scene/vxImageViewer.h"

#include <QPainter>
#include <algorithm>
#include <utility>

TvxImageViewer::TvxImageViewer(QObject* AOwner) : TvxVisualObject(AOwner) { SetClipChildren(true); }

void TvxImageViewer::BitmapChanged() {
  Centre();
  Repaint();
}

void TvxImageViewer::SetBitmap(const TvxBitmap& ABitmap) {
  FBitmap.Assign(ABitmap);
  BitmapChanged();
}

void TvxImageViewer::SetBitmap(TvxBitmap&& ABitmap) {
  // The swap leaves the caller's bitmap holding the previous picture.
  std::swap(FBitmap, ABitmap);
  BitmapChanged();
}

void TvxImageViewer::SetBitmapScale(float AScale) {
  FBitmapScale = std::clamp(AScale, MinBitmapScale, MaxBitmapScale);
  Centre();
  Repaint();
}

void TvxImageViewer::SetBackground(const TvxBrush& ABrush) {
  FBackground = ABrush;
  Repaint();
}

void TvxImageViewer::SetViewOffset(TvxPoint AOffset) {
  FViewOffset = AOffset;
  Repaint();
}

void TvxImageViewer::Centre() { FViewOffset = TvxPoint{}; }

QRectF TvxImageViewer::PictureRect() const {
  const qreal w = qreal(FBitmap.Width()) * FBitmapScale, h = qreal(FBitmap.Height()) * FBitmapScale;
  // A 100 by 50 bitmap at scale 3 in a 200 by 100 viewer is 300 by 150 and sits at (-50, -25)
  // before the offset.
  return QRectF((Width() - w) / 2 + FViewOffset.X, (Height() - h) / 2 + FViewOffset.Y, w, h);
}

void TvxImageViewer::Paint(QPainter& ACanvas) {
  FBackground.FillRect(ACanvas, LocalRect());
  if (FBitmap.Empty()) return;
  ACanvas.save();
  ACanvas.setClipRect(LocalRect(), Qt::IntersectClip);
  ACanvas.drawImage(PictureRect(), FBitmap.View());
  ACanvas.restore();
}

void TvxImageViewer::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxVisualObject::MouseDown(Button, Shift, X, Y);
  FDragging = FMouseTracking && Button == mbLeft;
  FDragFrom = vxPoint(X, Y);
}

void TvxImageViewer::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  TvxVisualObject::MouseMove(Shift, X, Y, Dx, Dy);
  if (!FDragging) return;
  // Each axis moves only as far as the picture overhangs the viewer.
  auto move = [](float offset, float delta, float overhang) {
    if (overhang <= 0) return 0.0f;
    // With 100 pixels of overhang the offset runs from -50 to 50, so no edge of the picture comes
    // inside the viewer; a picture no larger than the viewer stays centred.
    return std::clamp(offset + delta, -overhang / 2, overhang / 2);
  };
  const float ow = float(FBitmap.Width()) * FBitmapScale - Width();
  const float oh = float(FBitmap.Height()) * FBitmapScale - Height();
  SetViewOffset(vxPoint(move(FViewOffset.X, X - FDragFrom.X, ow), move(FViewOffset.Y, Y - FDragFrom.Y, oh)));
  // The start point moves on each time, so every move adds only its own step.
  FDragFrom = vxPoint(X, Y);
}

void TvxImageViewer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TvxVisualObject::MouseUp(Button, Shift, X, Y);
  FDragging = false;
}
