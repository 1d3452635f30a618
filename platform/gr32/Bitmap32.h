#pragma once
// A 32-bit picture: B, G, R, A bytes per pixel (0xAARRGGBB as uint32_t on
// little-endian), rows top to bottom, no padding. QImage views share its
// memory for display and codecs.
#include <QImage>
#include <cstdint>
#include <vector>

namespace platform {

class Bitmap32 {
public:
  Bitmap32() = default;
  Bitmap32(int width, int height) { SetSize(width, height); }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

  // Reallocates only when the pixel count grows; contents are undefined after a size change.
  void SetSize(int width, int height);
  void Clear(uint32_t color);

  uint32_t* Bits() { return FBits.data(); }
  const uint32_t* Bits() const { return FBits.data(); }
  uint32_t* ScanLine(int y) { return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
  const uint32_t* ScanLine(int y) const {
    return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
  }
  uint32_t Pixel(int x, int y) const { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, uint32_t c) { ScanLine(y)[x] = c; }
  int StrideBytes() const { return FWidth * 4; }

  void Assign(const Bitmap32& other);
  // Copies the W x H pixels of Src at (SX, SY) to (DX, DY) here, clipped to
  // both bitmaps.
  void CopyFrom(const Bitmap32& Src, int SX, int SY, int W, int H, int DX, int DY);

  // Zero-copy views; valid while this bitmap is not resized or destroyed.
  QImage View() const;       // Format_ARGB32 over a const buffer (copy-on-write if changed)
  QImage MutableView();      // Format_ARGB32 writing straight into the pixels
  QImage ToImage() const { return View().copy(); }
  void FromImage(const QImage& image);  // std::bad_alloc when memory runs out, never an empty bitmap

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint32_t> FBits;
};

}  // namespace platform
