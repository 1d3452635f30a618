#include "platform/scene/vxImageViewer.h"

#include <QPainter>
#include <algorithm>

TvxImageViewer::TvxImageViewer(QObject* AOwner) : TvxVisualObject(AOwner) { SetClipChildren(true); }

void TvxImageViewer::BitmapChanged() {
  Centre();
  Repaint();
}

void TvxImageViewer::SetBitmap(const TvxBitmap& ABitmap) {
  FBitmap.Assign(ABitmap);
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
