#pragma once
// Small pictures for previews and thumbnails, decoded without ever holding
// the whole picture: JPEG through libjpeg's scaled decoding (1/8 to 1), PNG
// row by row through libpng, both shrunk on the fly. BMP, GIF and TIFF go
// through Qt's readers with a scaled size. The bytes come from outside files,
// so every size and every allocation is bounded.
#include "Codecs.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

struct TPicturePreview {
  QImage Image;    // fits the box, aspect kept, never enlarged; null on failure
  QSize FullSize;  // the picture's own size, when its header could be read
  QString Error;   // why Image is null
  TPictureFault Fault = TPictureFault::Other;  // the same, as far as a user can act on it
};

// The picture in AData (kind told by its first bytes), fitted into ABox.
// Never throws.
TPicturePreview DecodePreview(const QByteArray& AData, const QSize& ABox);
// The same for a file (larger than kMaxPreviewFileBytes: no preview).
// AStop, when given, is asked while a JPEG or PNG decodes; once it is true
// the decoding ends with the error "stopped" (a preview nobody will see).
TPicturePreview LoadPreview(const QString& AFileName, const QSize& ABox, const std::function<bool()>& AStop = {});
constexpr qint64 kMaxPreviewFileBytes = 256ll << 20;
// BMP, GIF and TIFF are decoded whole for a preview: above this many pixels
// (a 40-megapixel camera) they are refused from the header instead.
constexpr int64_t kMaxWholePreviewPixels = 40'000'000;

// A thumbnail of a picture file fitted into ABox; throws EPictureError
// (naming the file and the reason) when it cannot be read, or, from its
// header, when it has more pixels than a thumbnail is made of. The limits
// keep one under about 100 ms, so a list of them fills at a steady pace:
// JPEG decodes at an eighth of its size, the others whole.
QImage LoadThumbnail(const QString& AFileName, const QSize& ABox);
constexpr int64_t kMaxThumbnailPixelsJpeg = 24'000'000;
constexpr int64_t kMaxThumbnailPixels = 8'000'000;

// The largest size of ASize's aspect inside ABox, no larger than ASize
// itself; at least 1 by 1.
QSize FitInto(const QSize& ASize, const QSize& ABox);

}  // namespace platform
