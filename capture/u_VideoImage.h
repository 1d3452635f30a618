#pragma once
// The live picture's scene object and the frame helpers of the live view.
// Turning by quarter turns, zooming and the thumbnail go through libyuv;
// painting touches only the part of the frame that is in view.
#include "platform/scene/vxShapes.h"

// Turns ASource clockwise by AAngle degrees into ADest. Quarter turns are
// exact pixel moves; other angles are resampled smoothly.
void RotateBitmap(const TvxBitmap& ASource, float AAngle, TvxBitmap& ADest);
// ASource reduced (or enlarged) to AWidth x AHeight by box averaging.
void ScaleBitmap(const TvxBitmap& ASource, int AWidth, int AHeight, TvxBitmap& ADest);

// The live picture. Its bitmap holds camera frames, which are opaque.
class TvxVideoImage : public TvxImage {
public:
  explicit TvxVideoImage(QObject* AOwner = nullptr);
  void Paint(QPainter& ACanvas) override;

  // Where the picture lies inside the object's bounds (local coordinates).
  QRectF PictureRect() const;

private:
  bool PaintQuarterTurn(QPainter& ACanvas);

  TvxBitmap FTurned;  // the visible part, turned
  TvxBitmap FScaled;  // the visible part, turned and zoomed
};
