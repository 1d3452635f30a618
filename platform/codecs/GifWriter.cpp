/*
 * Encodes one QImage as a single-frame 8-bit GIF through giflib onto a QIODevice. WriteGif
 * converts the picture to RGB32 and builds a 256-entry global colour map with one index per pixel.
 * It uses ExactPalette first and Quantized when that finds more than 256 colours. It then streams
 * the screen and image descriptors and the index rows through Output. Any failure returns false
 * with an English reason in AError.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <QHash>
#include <memory>
#include <vector>

namespace platform {

namespace {

// giflib's write callback: UserData is the device given to EGifOpen, and the byte count
// QIODevice::write returns (-1 on failure) goes back to giflib as the result.
int Output(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<QIODevice*>(gif->UserData);
  return static_cast<int>(out->write(reinterpret_cast<const char*>(data), length));
}

// Lets unique_ptr release a map from GifMakeMapObject on every return path of WriteGif.
struct TMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Exact palette when the picture has at most 256 colours; false otherwise.
bool ExactPalette(const QImage& rgb, ColorMapObject* map, std::vector<GifByteType>& indices) {
  QHash<QRgb, int> index;
  const int w = rgb.width(), h = rgb.height();
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // Alpha is masked off, so pixels that differ only in alpha share one entry; indices follow
      // first appearance, e.g. a picture of red then blue gets red 0 and blue 1.
      const QRgb c = line[x] & 0xFFFFFFu;
      auto it = index.constFind(c);
      if (it == index.constEnd()) {
        // A 257th colour gives up; Quantized then overwrites the partly filled map and indices as
        // a whole.
        if (index.size() == 256) return false;
        it = index.insert(c, static_cast<int>(index.size()));
        map->Colors[it.value()] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                   static_cast<GifByteType>(qBlue(c))};
      }
      indices[static_cast<size_t>(y) * w + x] = static_cast<GifByteType>(it.value());
    }
  }
  return true;
}

bool Quantized(const QImage& rgb, ColorMapObject* map, std::vector<GifByteType>& indices) {
  const size_t n = static_cast<size_t>(rgb.width()) * rgb.height();
  std::vector<GifByteType> r(n), g(n), b(n);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const size_t i = static_cast<size_t>(y) * rgb.width() + x;
      r[i] = static_cast<GifByteType>(qRed(line[x]));
      g[i] = static_cast<GifByteType>(qGreen(line[x]));
      b[i] = static_cast<GifByteType>(qBlue(line[x]));
    }
  }
  // Passed by pointer and capped at 256, the size of the map WriteGif makes.
  int size = 256;
  return GifQuantizeBuffer(static_cast<unsigned>(rgb.width()), static_cast<unsigned>(rgb.height()), &size, r.data(),
                           g.data(), b.data(), indices.data(), map->Colors) == GIF_OK;
}

}  // namespace

bool WriteGif(const QImage& AImage, QIODevice& AOut, QString& AError) {
  // GIF stores width and height in 16 bits each.
  if (AImage.width() > 65535 || AImage.height() > 65535) {
    AError = QStringLiteral("the picture is too large for GIF.");
    return false;
  }
  // RGB32 makes every scan line an array of QRgb, which is how both palette builders read it.
  const QImage rgb = AImage.convertToFormat(QImage::Format_RGB32);
  std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(256, nullptr));
  if (!map) {
    AError = QStringLiteral("out of memory.");
    return false;
  }
  std::vector<GifByteType> indices(static_cast<size_t>(rgb.width()) * rgb.height());
  if (!ExactPalette(rgb, map.get(), indices) && !Quantized(rgb, map.get(), indices)) {
    AError = QStringLiteral("the colours could not be reduced to 256.");
    return false;
  }

  int error = 0;
  GifFileType* gif = EGifOpen(&AOut, Output, &error);
  if (!gif) {
    AError = QString::fromLatin1(GifErrorString(error));
    return false;
  }
  // 8 bits of colour resolution, background index 0 and the global map, then one non-interlaced
  // image covering the whole screen with no local map.
  bool ok = EGifPutScreenDesc(gif, rgb.width(), rgb.height(), 8, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < rgb.height(); ++y)
    ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * rgb.width(), rgb.width()) == GIF_OK;
  // Read before closing, because EGifCloseFile frees gif; the first failure's code is kept, and a
  // close failure is reported only when everything before it succeeded.
  const int failure = gif->Error;
  if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
    ok = false;
  } else if (!ok) {
    error = failure;
  }
  // Falls back to a fixed text when GifErrorString has none for the code.
  if (!ok) AError = QString::fromLatin1(GifErrorString(error) ? GifErrorString(error) : "GIF write failed.");
  return ok;
}

}  // namespace platform
