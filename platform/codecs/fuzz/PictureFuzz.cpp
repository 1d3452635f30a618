// BMP, GIF and TIFF bytes through the program's own load path (the whole
// picture, as the board and the compare pane read it) and through the preview
// path, with the pixel budget and the early-end rule in force: they never
// crash or hang, and either give a picture within the budget or say why not.
#include "platform/codecs/Codecs.h"
#include "platform/codecs/PreviewDecoders.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const char* format : {"bmp", "gif", "tiff"}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    platform::TPicturePreview whole;
    platform::preview::DecodeWithQt(buffer, format, whole);
    if (whole.Image.isNull() ? whole.Error.isEmpty()
                             : !platform::WithinPixelBudget(whole.Image.width(), whole.Image.height()))
      std::abort();
  }
  const QSize box(64, 48);
  const platform::TPicturePreview preview = platform::DecodePreview(bytes, box);
  if (preview.Image.isNull() ? preview.Error.isEmpty()
                             : preview.Image.width() > box.width() || preview.Image.height() > box.height())
    std::abort();
  return 0;
}
