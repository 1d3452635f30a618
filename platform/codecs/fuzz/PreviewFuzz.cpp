// The picture-preview decoders on arbitrary bytes: they never crash, never
// hang, and either give a picture inside the box or say why not.
#include "platform/codecs/PreviewDecoders.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

// Runs the JPEG and then the PNG decoder over the same input, each on a fresh read-only buffer,
// with the default pixel limit and no stop check. A failure must carry an error. A success must
// carry none, be RGB32 or ARGB32, measure at least 1 by 1, fit the box, and equal FitInto of the
// reported full size exactly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QSize kBoxes[] = {{1, 1}, {16, 16}, {64, 48}, {200, 200}, {640, 480}};
  // The input's length picks the box, so the corpus covers every box without spending an input
  // byte: a 13-byte input takes 13 % 5 = 3, the 200 by 200 box.
  const QSize box = kBoxes[size % (sizeof kBoxes / sizeof kBoxes[0])];
  using TDecoder = void (*)(QIODevice&, const QSize&, platform::TPicturePreview&,
                            const platform::preview::TPixelLimit&, const std::function<bool()>&);
  for (TDecoder decode : {platform::preview::DecodeJpeg, platform::preview::DecodePng}) {
    QBuffer buffer;
    // Each decoder needs its own buffer because the one before it has moved the read position.
    // fromRawData wraps the fuzzer's bytes without copying them.
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    buffer.open(QIODevice::ReadOnly);
    platform::TPicturePreview preview;
    decode(buffer, box, preview, {}, {});
    if (preview.Image.isNull()) {
      if (preview.Error.isEmpty()) std::abort();
      continue;
    }
    const QImage& image = preview.Image;
    if (!preview.Error.isEmpty() ||
        (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32))
      std::abort();
    if (image.width() < 1 || image.height() < 1 || image.width() > box.width() || image.height() > box.height())
      std::abort();
    if (image.size() != platform::FitInto(preview.FullSize, box)) std::abort();
  }
  return 0;
}
