/*
 * Bitmap32 keeps its pixels in one row-major vector of 32-bit values, width times height long,
 * which View and MutableView wrap as ARGB32 QImages over that same memory. SetSize, Assign,
 * CopyFrom and FromImage fill that vector.
 */
#include "Bitmap32.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

void Bitmap32::SetSize(int width, int height) {
  // Negative sizes become 0, and existing pixels are not cleared by a resize.
  width = std::max(width, 0);
  height = std::max(height, 0);
  FWidth = width;
  FHeight = height;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (FBits.size() != n) FBits.resize(n);
}

void Bitmap32::Clear(uint32_t color) { std::fill(FBits.begin(), FBits.end(), color); }

void Bitmap32::Assign(const Bitmap32& other) {
  SetSize(other.FWidth, other.FHeight);
  if (!FBits.empty()) std::memcpy(FBits.data(), other.FBits.data(), FBits.size() * 4);
}

void Bitmap32::CopyFrom(const Bitmap32& Src, int SX, int SY, int W, int H, int DX, int DY) {
  // Clip in 64 bits: callers may pass rectangles far outside either bitmap.
  int64_t sx = SX, sy = SY, dx = DX, dy = DY, w = W, h = H;
  auto clip = [](int64_t& s, int64_t& d, int64_t& n, int64_t slim, int64_t dlim) {
    // Moves both starts into range and shortens the run to match: with SX = -3, DX = 10 and W = 8,
    // this gives s = 0, d = 13 and n = 5, and a destination 16 wide then cuts n to 3.
    if (s < 0) { d -= s; n += s; s = 0; }
    if (d < 0) { s -= d; n += d; d = 0; }
    n = std::min({n, slim - s, dlim - d});
  };
  clip(sx, dx, w, Src.FWidth, FWidth);
  clip(sy, dy, h, Src.FHeight, FHeight);
  // After clipping, every row and all w pixels lie inside both bitmaps, so the int casts below
  // stay in range.
  if (w <= 0 || h <= 0) return;
  for (int64_t r = 0; r < h; ++r)
    std::memmove(ScanLine(int(dy + r)) + dx, Src.ScanLine(int(sy + r)) + sx, size_t(w) * 4);
}

QImage Bitmap32::View() const {
  // An empty bitmap gives a null QImage instead of a view over no memory.
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(FBits.data()), FWidth, FHeight, StrideBytes(),
                QImage::Format_ARGB32);
}

QImage Bitmap32::MutableView() {
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<uchar*>(FBits.data()), FWidth, FHeight, StrideBytes(),
                QImage::Format_ARGB32);
}

void Bitmap32::FromImage(const QImage& image) {
  SetSize(image.width(), image.height());
  const auto rowBytes = static_cast<size_t>(StrideBytes());
  // RGB32 keeps 0xFF in its alpha byte, so its rows are ARGB32 rows already.
  if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32) {
    for (int y = 0; y < FHeight; ++y) std::memcpy(ScanLine(y), image.constScanLine(y), rowBytes);
    return;
  }
  // Other formats in bands, so no second full-size picture is ever held.
  constexpr int kBand = 64;
  // A height of 150 is converted in bands of 64, 64 and 22 rows.
  for (int y = 0; y < FHeight; y += kBand) {
    const int rows = std::min(kBand, FHeight - y);
    const QImage band = image.copy(0, y, FWidth, rows).convertToFormat(QImage::Format_ARGB32);
    // A null band is treated as a failed allocation.
    if (band.isNull()) throw std::bad_alloc();
    for (int r = 0; r < rows; ++r) std::memcpy(ScanLine(y + r), band.constScanLine(r), rowBytes);
  }
}

}  // namespace platform
