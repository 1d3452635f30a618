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

// The most memory a picture may take while it is opened: its pixels as
// decoded and what the decoder holds beside them (a progressive JPEG's
// coefficients, a reader's own copy). With the rest of the program it stays
// under a gigabyte.
constexpr int64_t kMaxPictureMemory = 768ll << 20;
// Why a picture needing ABytes is refused, as the end of an error message.
QString PictureMemoryReason(int64_t ABytes);

// Where a whole picture (w x h, ARGB32 rows) is decoded to, when the caller
// keeps it elsewhere than in a QImage of its own: the decoder writes into the
// image this returns (null: out of memory).
using TWholeTarget = std::function<QImage(int AWidth, int AHeight)>;

// The most pixels a picture may have for what is made of it (named in the
// refusal: "thumbnail", "preview"), checked from the header once the data
// was found able to fill it. By default, the whole budget.
struct TPixelLimit {
  int64_t Most = kMaxPicturePixels;
  const char* MadeOf = "picture";
  TWholeTarget Target;  // for a whole picture; empty: a QImage of its own
};

// The whole of a BMP, GIF or TIFF picture (AFormat as Qt names it) through
// Qt's reader, in the reader's own pixel format; the same checks as above.
// AInto32: the picture goes on into 32-bit pixels of a copy (counted too).
void DecodeWithQt(QIODevice& ADevice, const QByteArray& AFormat, TPicturePreview& AWhole, bool AInto32 = false);

// By the first bytes of the device, which are left to be read.
bool IsJpeg(QIODevice& ADevice);
bool IsPng(QIODevice& ADevice);

// Fill APreview (Image fitted into ABox, FullSize, Error). Never throw. A
// box at least as large as the picture gives the whole picture, RGB32 when
// it is opaque, ARGB32 otherwise; a picture whose data ends early is an error.
// AStop, when given, is asked now and then; once true, decoding ends with
// the error "stopped".
// ADevice (open, seekable, at the picture's start) is read a block at a
// time: the file itself is never held, whatever follows the picture in it.
void DecodeJpeg(QIODevice& ADevice, const QSize& ABox, TPicturePreview& APreview, const TPixelLimit& ALimit = {},
                const std::function<bool()>& AStop = {});
void DecodePng(QIODevice& ADevice, const QSize& ABox, TPicturePreview& APreview, const TPixelLimit& ALimit = {},
               const std::function<bool()>& AStop = {});

}  // namespace platform::preview
