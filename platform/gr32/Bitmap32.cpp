#include "Bitmap32.h"

#include <algorithm>
#include <cstring>

namespace platform {

void Bitmap32::SetSize(int width, int height) {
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

QImage Bitmap32::View() const {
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
  const QImage src = image.format() == QImage::Format_ARGB32 ? image
                                                             : image.convertToFormat(QImage::Format_ARGB32);
  SetSize(src.width(), src.height());
  for (int y = 0; y < FHeight; ++y) std::memcpy(ScanLine(y), src.constScanLine(y), static_cast<size_t>(StrideBytes()));
}

}  // namespace platform
