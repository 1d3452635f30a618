#pragma once
// The two decoders of Preview.cpp that read outside bytes with our own code;
// open here for the fuzz target.
#include "Codecs.h"
#include "Preview.h"

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::preview {

// Limits on what outside bytes may make us do.
constexpr int64_t kMaxWholeInterlacedPixels = 1 << 24; // interlaced PNGs are decoded whole
constexpr long kMaxJpegMemory = 256l << 20;            // libjpeg's working memory beyond a progressive
                                                       // picture's coefficients (bounded by its bytes)
constexpr int kMaxJpegScans = 1000;
// What a JPEG's scans may make the decoder do, in passes over a block: the
// usual progressive scripts make 5 to 10 per component; below the floor a
// picture is small enough for any number of scans.
constexpr int64_t kJpegPassesPerBlock = 16;
constexpr int64_t kJpegLeastScanWork = 1 << 20;

// The most pixels a picture may have for what is made of it (named in the
// refusal: "thumbnail", "preview"), checked from the header once the data
// was found able to fill it. By default, the whole budget.
struct TPixelLimit {
  int64_t Most = kMaxPicturePixels;
  const char* MadeOf = "picture";
};

// The whole of a BMP, GIF or TIFF picture (AFormat as Qt names it) through
// Qt's reader, in the reader's own pixel format; the same checks as above.
void DecodeWithQt(QIODevice& ADevice, const QByteArray& AFormat, TPicturePreview& AWhole);

bool IsJpeg(const uint8_t* data, size_t size);
bool IsPng(const uint8_t* data, size_t size);

// Fill APreview (Image fitted into ABox, FullSize, Error). Never throw. A
// box at least as large as the picture gives the whole picture, RGB32 when
// it is opaque, ARGB32 otherwise; a picture whose data ends early is an error.
// AStop, when given, is asked now and then; once true, decoding ends with
// the error "stopped".
void DecodeJpeg(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview,
                const TPixelLimit& ALimit = {}, const std::function<bool()>& AStop = {});
void DecodePng(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview,
               const TPixelLimit& ALimit = {}, const std::function<bool()>& AStop = {});

}  // namespace platform::preview
