#pragma once
// A picture viewer: shows its bitmap at a scale of its own, centred while
// it is smaller than the viewer, clipped to the viewer's bounds.
#include "platform/scene/vxObject.h"

class TvxImageViewer : public TvxVisualObject {
public:
  static constexpr float MinBitmapScale = 0.01f;
  static constexpr float MaxBitmapScale = 10.0f;

  explicit TvxImageViewer(QObject* AOwner = nullptr);

  TvxBitmap& Bitmap() { return FBitmap; }
  const TvxBitmap& Bitmap() const { return FBitmap; }
  // Call after changing the picture through Bitmap(): it is centred anew.
  void BitmapChanged();
  void SetBitmap(const TvxBitmap& ABitmap);
  // Takes the picture without a copy (ABitmap is left with the old one).
  void SetBitmap(TvxBitmap&& ABitmap);

  float BitmapScale() const { return FBitmapScale; }
  // Kept between MinBitmapScale and MaxBitmapScale; the picture is centred anew.
  void SetBitmapScale(float AScale);

  bool ShowScrollBars() const { return FShowScrollBars; }
  void SetShowScrollBars(bool AShow) { FShowScrollBars = AShow; }
  // With mouse tracking a left drag moves a picture larger than the viewer
  // within it; a picture that fits stays centred on that axis.
  bool MouseTracking() const { return FMouseTracking; }
  void SetMouseTracking(bool ATracking) { FMouseTracking = ATracking; }
  const TvxBrush& Background() const { return FBackground; }
  void SetBackground(const TvxBrush& ABrush);

  // Where the picture lies, in local coordinates.
  QRectF PictureRect() const;
  // Top-left of the picture relative to the centred place (scrolling).
  TvxPoint ViewOffset() const { return FViewOffset; }
  void SetViewOffset(TvxPoint AOffset);

  void Paint(QPainter& ACanvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

protected:
  void Resized() override { Centre(); }

private:
  void Centre();

  TvxBitmap FBitmap;
  float FBitmapScale = 1;
  bool FShowScrollBars = true;
  bool FMouseTracking = false;
  TvxBrush FBackground = TvxBrush::Solid(0xFF303030);
  TvxPoint FViewOffset;
  bool FDragging = false;
  TvxPoint FDragFrom;  // pointer at the last drag step, in the viewer's coordinates
};
