#include "Preview.h"

#include "Codecs.h"
#include "PreviewDecoders.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

namespace platform {

QSize FitInto(const QSize& ASize, const QSize& ABox) {
  const int bw = std::max(ABox.width(), 1), bh = std::max(ABox.height(), 1);
  const int w = std::max(ASize.width(), 1), h = std::max(ASize.height(), 1);
  if (w <= bw && h <= bh) return {w, h};
  const double scale = std::min(static_cast<double>(bw) / w, static_cast<double>(bh) / h);
  return {std::clamp(static_cast<int>(std::lrint(w * scale)), 1, bw),
          std::clamp(static_cast<int>(std::lrint(h * scale)), 1, bh)};
}

namespace preview {

namespace {

// Rows of B, G, R, A bytes in; every AFactor x AFactor block averaged into
// one pixel out. Holds one row of sums, never the whole picture.
class TShrinker {
public:
  // AOpaque: every alpha byte is 0xFF, so the picture is RGB32. ATarget,
  // when given, holds the whole picture.
  bool Start(int AWidth, int AHeight, int AFactor, bool AOpaque, const TWholeTarget& ATarget = {}) {
    FWidth = AWidth;
    FHeight = AHeight;
    FFactor = std::max(AFactor, 1);
    if (FFactor == 1 && ATarget) {
      FImage = ATarget(AWidth, AHeight);
      FRowsIn = FRowsOut = 0;
      return !FImage.isNull() && FImage.size() == QSize(AWidth, AHeight) && FImage.depth() == 32;
    }
    FImage = QImage((AWidth + FFactor - 1) / FFactor, (AHeight + FFactor - 1) / FFactor,
                    AOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (FImage.isNull()) return false;
    if (FFactor > 1) FSums.assign(static_cast<size_t>(FImage.width()) * 4, 0);
    FRowsIn = 0;
    FRowsOut = 0;
    return true;
  }

  void Feed(const uint8_t* ARow) {
    if (FFactor == 1) {  // the whole picture: rows go straight in
      std::memcpy(FImage.scanLine(FRowsIn), ARow, static_cast<size_t>(FWidth) * 4);
      FRowsOut = ++FRowsIn;
      return;
    }
    uint32_t* sum = FSums.data();
    for (int x = 0, step = 0; x < FWidth; ++x) {
      sum[0] += ARow[0];
      sum[1] += ARow[1];
      sum[2] += ARow[2];
      sum[3] += ARow[3];
      ARow += 4;
      if (++step == FFactor) {
        step = 0;
        sum += 4;
      }
    }
    ++FRowsIn;
    if (FRowsIn % FFactor == 0 || FRowsIn == FHeight) Flush();
  }

  // Row AY of a whole picture, for decoders that write rows in place; Filled() when all are.
  uint8_t* Line(int AY) { return FImage.scanLine(AY); }
  void Filled() { FRowsIn = FRowsOut = FImage.height(); }

  bool Complete() const { return FRowsOut == FImage.height(); }
  const QImage& Image() const { return FImage; }

private:
  void Flush() {
    const int rows = FRowsIn - FRowsOut * FFactor;
    uint8_t* out = FImage.scanLine(FRowsOut);
    for (int x = 0; x < FImage.width(); ++x) {
      const int cols = std::min(FFactor, FWidth - x * FFactor);
      const uint32_t n = static_cast<uint32_t>(rows * cols);
      uint32_t* sum = &FSums[static_cast<size_t>(x) * 4];
      for (int c = 0; c < 4; ++c) {
        out[x * 4 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        sum[c] = 0;
      }
    }
    ++FRowsOut;
  }

  int FWidth = 0, FHeight = 0, FFactor = 1, FRowsIn = 0, FRowsOut = 0;
  std::vector<uint32_t> FSums;
  QImage FImage;
};

// The shrink factor that keeps the result at least as large as the fitted size.
int ShrinkFactor(int w, int h, const QSize& fitted) {
  return std::max(1, std::min(w / fitted.width(), h / fitted.height()));
}

// Bytes of the 32-bit picture a w x h picture shrinks to by AFactor.
int64_t ShrunkBytes(int64_t w, int64_t h, int factor) {
  return (w + factor - 1) / factor * ((h + factor - 1) / factor) * 4;
}

// False with the reason in AText when opening takes more than the memory allowed.
bool WithinMemory(int64_t ABytes, char (&AText)[200]) {
  if (ABytes <= kMaxPictureMemory) return true;
  std::snprintf(AText, sizeof AText, "%s", PictureMemoryReason(ABytes).toUtf8().constData());
  return false;
}

QImage Fitted(const QImage& image, const QSize& fitted) {
  if (image.size() == fitted) return image;
  return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString LimitReason(int64_t w, int64_t h, const TPixelLimit& limit) {
  return QStringLiteral("it has %1 x %2 pixels, more than a %3 is made of (%4 million).")
      .arg(w)
      .arg(h)
      .arg(QLatin1String(limit.MadeOf))
      .arg(limit.Most / 1000000);
}

// False with the reason in AText when the size is outside the pixel budget.
// Plain characters only: the decoders leave by longjmp, past any destructor.
bool WithinBudget(int64_t w, int64_t h, char (&AText)[200]) {
  if (WithinPixelBudget(w, h)) return true;
  std::snprintf(AText, sizeof AText, "%s", PixelBudgetReason(w, h).toUtf8().constData());
  return false;
}

bool WithinLimit(int64_t w, int64_t h, const TPixelLimit& limit, char (&AText)[200]) {
  if (w * h <= limit.Most) return true;
  std::snprintf(AText, sizeof AText, "%s", LimitReason(w, h, limit).toUtf8().constData());
  return false;
}

const char* const kEndsEarly = "the picture data ends early";

// How much of a file a decoder reads at a time.
constexpr int kReadBlock = 1 << 16;

// The device's read failure, as plain characters (the decoders leave by longjmp).
void DeviceFault(QIODevice& ADevice, char (&AText)[200]) {
  std::snprintf(AText, sizeof AText, "%s", ADevice.errorString().toUtf8().constData());
}

// The bytes of a device one by one, read a block at a time.
class TByteWalk {
public:
  TByteWalk(QIODevice& ADevice, qint64 AFrom) : FDevice(ADevice), FBuffer(kReadBlock) { FDevice.seek(AFrom); }
  int Next() { return FAt < FEnd || Refill() ? FBuffer[FAt++] : -1; }
  int Peek() { return FAt < FEnd || Refill() ? FBuffer[FAt] : -1; }
  void Skip(int64_t ACount) {
    if (ACount <= FEnd - FAt) {
      FAt += ACount;
      return;
    }
    const qint64 beyond = ACount - (FEnd - FAt);
    FAt = FEnd;
    FDevice.seek(std::min(FDevice.pos() + beyond, FDevice.size()));
  }

private:
  bool Refill() {
    const qint64 n = FDevice.read(reinterpret_cast<char*>(FBuffer.data()), qint64(FBuffer.size()));
    FAt = 0;
    FEnd = std::max<qint64>(n, 0);
    return FEnd > 0;
  }
  QIODevice& FDevice;
  std::vector<uint8_t> FBuffer;
  qint64 FAt = 0, FEnd = 0;
};

// ---- JPEG ----

struct TJpegJob {
  jpeg_decompress_struct Info = {};
  jpeg_error_mgr Errors = {};
  jpeg_progress_mgr Progress = {};
  jpeg_source_mgr Source = {};
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
  TPictureFault Fault = TPictureFault::Other;  // why, beside Message
  size_t Size = 0;  // from the picture's start to the file's end
  TPixelLimit Limit;
  QIODevice* Device = nullptr;
  qint64 Start = 0;  // where the picture starts in Device
  std::vector<JOCTET> Buffer = std::vector<JOCTET>(kReadBlock);
  std::function<bool()> Stop;
  std::vector<uint8_t> Row;
  TShrinker Shrink;
};

TJpegJob* JobOf(j_common_ptr info) { return reinterpret_cast<TJpegJob*>(info->client_data); }

[[noreturn]] void JpegFail(j_common_ptr info, const char* text, TPictureFault fault = TPictureFault::Other) {
  TJpegJob* job = JobOf(info);
  std::snprintf(job->Message, sizeof job->Message, "%s", text);
  job->Fault = fault;
  std::longjmp(job->Jump, 1);
}

// The decoder's bytes come from the device a block at a time.
void JpegSourceNothing(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info) {
  TJpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(info));
  const qint64 n = job->Device->read(reinterpret_cast<char*>(job->Buffer.data()), qint64(job->Buffer.size()));
  if (n < 0) {
    DeviceFault(*job->Device, job->Message);
    std::longjmp(job->Jump, 1);
  }
  if (n == 0) JpegFail(reinterpret_cast<j_common_ptr>(info), kEndsEarly, TPictureFault::EndsEarly);
  job->Source.next_input_byte = job->Buffer.data();
  job->Source.bytes_in_buffer = size_t(n);
  return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count) {
  TJpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(info));
  jpeg_source_mgr& source = job->Source;
  if (count <= 0) return;
  if (size_t(count) <= source.bytes_in_buffer) {
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
    return;
  }
  const qint64 beyond = qint64(count) - qint64(source.bytes_in_buffer);
  source.bytes_in_buffer = 0;
  // Past the end: the next fill finds nothing there.
  QIODevice& device = *job->Device;
  device.seek(std::min(device.pos() + beyond, device.size()));
}

void JpegErrorExit(j_common_ptr info) {
  // Coefficients beyond the fixed working memory (an arithmetic-coded progressive picture).
  if (info->err->msg_code == JERR_NO_BACKING_STORE)
    JpegFail(info, "it takes more working memory to decode than a picture may take.", TPictureFault::TooLarge);
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  JpegFail(info, text);
}

const char* const kTooManyScans = "the picture has too many scans for its size";
const char* const kStopped = "stopped";

// Warnings are dropped, except where the data ends before the picture (the
// file's end, or its end marker met where pixels were still due): libjpeg
// would go on making up grey rows for a picture that is not there.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    JpegFail(info, kEndsEarly, TPictureFault::EndsEarly);
}

// Every 8 x 8 block of every component carries at least one bit (its first
// DC code) in Huffman-coded data, so fewer bytes cannot fill the picture.
// The blocks' coefficients are also what a progressive picture holds while
// it is decoded: libjpeg's working memory is that plus a fixed part.
struct TJpegBlocks {
  int64_t Count = 0;
  int64_t CoefficientBytes = 0;
};

TJpegBlocks JpegBlocks(j_decompress_ptr info) {
  TJpegBlocks blocks;
  for (int i = 0; i < info->num_components; ++i) {
    const jpeg_component_info& c = info->comp_info[i];
    const int64_t w = c.width_in_blocks, h = c.height_in_blocks;
    blocks.Count += w * h;
    const int64_t hs = std::max(c.h_samp_factor, 1), vs = std::max(c.v_samp_factor, 1);
    blocks.CoefficientBytes += (w + hs - 1) / hs * hs * ((h + vs - 1) / vs * vs) * int64_t(sizeof(JBLOCK));
  }
  return blocks;
}

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
    JpegFail(info, kTooManyScans, TPictureFault::TooManyScans);
  const TJpegJob* job = JobOf(info);
  if (job->Stop && job->Stop()) JpegFail(info, kStopped);
}

// The blocks the decoder goes over for all of the picture's scans: each scan
// is a pass over every block of the components it names, however few bytes
// it has. Walked over the markers before any scan is decoded; the device is
// left where the decoder was reading.
int64_t JpegScanWork(QIODevice& device, qint64 start, j_decompress_ptr info) {
  const auto blocksOf = [info](int id) {
    for (int i = 0; i < info->num_components; ++i)
      if (info->comp_info[i].component_id == id)
        return int64_t(info->comp_info[i].width_in_blocks) * info->comp_info[i].height_in_blocks;
    return int64_t(0);
  };
  const qint64 resume = device.pos();
  TByteWalk bytes(device, start + 2);  // past the start marker
  int64_t work = 0;
  int scans = 0;
  for (int c = bytes.Next(); c >= 0; c = bytes.Next()) {
    if (c != 0xFF) continue;
    const int marker = bytes.Peek();
    if (marker < 0) break;
    if (marker == 0xFF) continue;  // fill byte: the next one is looked at again
    bytes.Next();
    if (marker == 0xD9) break;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    const int high = bytes.Next(), low = bytes.Next();
    if (low < 0) break;
    const int64_t length = high << 8 | low;
    int64_t read = 2;
    if (marker == 0xDA) {
      const int count = bytes.Next();
      if (count < 0) break;
      ++read;
      for (int i = 0; i < count; ++i, read += 2) {
        const int id = bytes.Next();
        if (id < 0 || bytes.Next() < 0) break;
        work += blocksOf(id);
      }
      if (++scans > kMaxJpegScans) {
        work = -1;
        break;
      }
    }
    if (length > read) bytes.Skip(length - read);
  }
  device.seek(resume);
  return work;
}

// Adobe CMYK as libjpeg gives it (inverted): straight into B, G, R, A.
void CmykToBgra(uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += 4) {
    const unsigned c = row[0], m = row[1], y = row[2], k = row[3];
    row[0] = static_cast<uint8_t>(y * k / 255);
    row[1] = static_cast<uint8_t>(m * k / 255);
    row[2] = static_cast<uint8_t>(c * k / 255);
    row[3] = 0xFF;
  }
}

// Runs under JpegDecode's setjmp; every failure longjmps back there.
void JpegDecodeRows(TJpegJob& job, const QSize& box, TPicturePreview& result) {
  j_decompress_ptr info = &job.Info;
  jpeg_read_header(info, TRUE);
  result.FullSize = QSize(static_cast<int>(info->image_width), static_cast<int>(info->image_height));
  char over[200];
  if (!WithinBudget(info->image_width, info->image_height, over))
    JpegFail(reinterpret_cast<j_common_ptr>(info), over, TPictureFault::TooLarge);
  const TJpegBlocks blocks = JpegBlocks(info);
  // Arithmetic coding has no such floor, so its pictures keep the fixed
  // working memory (a large progressive one is refused).
  if (!info->arith_code && blocks.Count > static_cast<int64_t>(job.Size) * 8)
    JpegFail(reinterpret_cast<j_common_ptr>(info), kEndsEarly, TPictureFault::EndsEarly);
  if (!WithinLimit(info->image_width, info->image_height, job.Limit, over))
    JpegFail(reinterpret_cast<j_common_ptr>(info), over, TPictureFault::TooLarge);
  const int64_t work = JpegScanWork(*job.Device, job.Start, info);
  if (work < 0 || work > std::max(kJpegPassesPerBlock * blocks.Count, kJpegLeastScanWork))
    JpegFail(reinterpret_cast<j_common_ptr>(info), kTooManyScans, TPictureFault::TooManyScans);
  if (!info->arith_code) info->mem->max_memory_to_use = kMaxJpegMemory + static_cast<long>(blocks.CoefficientBytes);
  const QSize fitted = FitInto(result.FullSize, box);
  // The smallest libjpeg scale (n/8) that still covers the fitted size.
  const auto eighths = [](int want, unsigned have) {
    return static_cast<unsigned>((8ull * static_cast<unsigned>(want) + have - 1) / have);
  };
  info->scale_num = std::clamp(std::max(eighths(fitted.width(), info->image_width),
                                        eighths(fitted.height(), info->image_height)),
                               1u, 8u);
  info->scale_denom = 8;
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // A picture in more than one scan is held whole as coefficients while it
  // is decoded, beside the pixels made of it.
  jpeg_calc_output_dimensions(info);
  const bool buffered = info->progressive_mode || info->comps_in_scan < info->num_components;
  const int outW = static_cast<int>(info->output_width), outH = static_cast<int>(info->output_height);
  if (outW > 0 && outH > 0 &&
      !WithinMemory(ShrunkBytes(outW, outH, ShrinkFactor(outW, outH, fitted)) +
                        (buffered ? blocks.CoefficientBytes : 0),
                    over))
    JpegFail(reinterpret_cast<j_common_ptr>(info), over, TPictureFault::TooLarge);
  jpeg_start_decompress(info);
  const int w = static_cast<int>(info->output_width), h = static_cast<int>(info->output_height);
  if (info->output_components != 4 || w <= 0 || h <= 0)
    JpegFail(reinterpret_cast<j_common_ptr>(info), "unsupported colour layout");
  if (!job.Shrink.Start(w, h, ShrinkFactor(w, h, fitted), !cmyk, job.Limit.Target))
    JpegFail(reinterpret_cast<j_common_ptr>(info), "out of memory");
  job.Row.resize(static_cast<size_t>(w) * 4);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = job.Row.data();
    if (jpeg_read_scanlines(info, &row, 1) != 1) JpegFail(reinterpret_cast<j_common_ptr>(info), "no more rows");
    if (cmyk) CmykToBgra(row, w);
    job.Shrink.Feed(row);
  }
  // Whatever follows the last row (up to the end marker) is not needed.
  jpeg_abort_decompress(info);
  result.Image = Fitted(job.Shrink.Image(), fitted);
}

// ---- PNG ----

struct TPngJob {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  QIODevice* Device = nullptr;
  char Message[200] = {};
  char DeviceMessage[200] = {};
  TPictureFault Fault = TPictureFault::Other;  // why, beside Message
  TPixelLimit Limit;
  std::function<bool()> Stop;
  std::vector<uint8_t> Pixels;
  std::vector<png_bytep> Rows;
  TShrinker Shrink;
};

void PngError(png_structp png, png_const_charp text) {
  auto* job = static_cast<TPngJob*>(png_get_error_ptr(png));
  std::snprintf(job->Message, sizeof job->Message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

[[noreturn]] void PngFail(png_structp png, png_const_charp text, TPictureFault fault) {
  static_cast<TPngJob*>(png_get_error_ptr(png))->Fault = fault;
  png_error(png, text);
}

// libpng only warns about a chunk longer than its chunk limit and then asks
// for a block of the length the chunk declares, up to 2 GB, before reading a
// byte of it. No block it needs for a picture within the width limit is
// larger than this; a larger one is refused and the chunk fails to read.
constexpr png_alloc_size_t kPngLargestBlock = 16u << 20;

png_voidp PngMalloc(png_structp, png_alloc_size_t ASize) {
  return ASize > kPngLargestBlock ? nullptr : std::malloc(ASize);
}

void PngFree(png_structp, png_voidp ABlock) { std::free(ABlock); }

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<TPngJob*>(png_get_io_ptr(png));
  const qint64 n = job->Device->read(reinterpret_cast<char*>(out), qint64(length));
  if (n < 0) {
    DeviceFault(*job->Device, job->DeviceMessage);
    png_error(png, job->DeviceMessage);
  }
  if (n != qint64(length)) PngFail(png, kEndsEarly, TPictureFault::EndsEarly);
}

// An interlaced picture's passes into job.Rows, as png_read_image reads them.
void ReadPasses(TPngJob& job, int passes, int h) {
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      if (job.Stop && y % 64 == 0 && job.Stop()) png_error(job.Png, kStopped);
      png_read_row(job.Png, job.Rows[static_cast<size_t>(y)], nullptr);
    }
}

void PngDecodeRows(TPngJob& job, const QSize& box, TPicturePreview& result) {
  png_structp png = job.Png;
  png_infop info = job.Info;
  png_set_user_limits(png, 1000000, 1000000);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_read_fn(png, &job, PngRead);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  result.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
  char over[200];
  if (!WithinBudget(width, height, over) || !WithinLimit(width, height, job.Limit, over))
    PngFail(png, over, TPictureFault::TooLarge);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const bool opaque = !(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unsupported colour layout");
  const QSize fitted = FitInto(result.FullSize, box);
  const int factor = ShrinkFactor(w, h, fitted);
  // Interlaced rows shrunk are held whole first (within the limit below).
  const int64_t held = passes > 1 && factor > 1 ? int64_t(w) * h * 4 : 0;
  if (!WithinMemory(ShrunkBytes(w, h, factor) + held, over)) PngFail(png, over, TPictureFault::TooLarge);
  if (!job.Shrink.Start(w, h, factor, opaque, job.Limit.Target)) png_error(png, "out of memory");
  if (passes > 1 && factor == 1) {
    // The whole picture: the passes fill its own rows, nothing else is held.
    job.Rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) job.Rows[static_cast<size_t>(y)] = job.Shrink.Line(y);
    ReadPasses(job, passes, h);
    job.Shrink.Filled();
  } else if (passes > 1) {
    // Interlaced rows only complete in the last pass, so the whole picture is held.
    if (static_cast<int64_t>(w) * h > kMaxWholeInterlacedPixels)
      PngFail(png, "the interlaced picture is too large for a preview", TPictureFault::TooLarge);
    job.Pixels.resize(static_cast<size_t>(w) * h * 4);
    job.Rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) job.Rows[static_cast<size_t>(y)] = job.Pixels.data() + static_cast<size_t>(y) * w * 4;
    ReadPasses(job, passes, h);
    for (int y = 0; y < h; ++y) job.Shrink.Feed(job.Rows[static_cast<size_t>(y)]);
  } else {
    job.Pixels.resize(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
      if (job.Stop && y % 64 == 0 && job.Stop()) png_error(png, kStopped);
      png_read_row(png, job.Pixels.data(), nullptr);
      job.Shrink.Feed(job.Pixels.data());
    }
  }
  result.Image = Fitted(job.Shrink.Image(), fitted);
}

// ---- BMP, GIF, TIFF ----

// A device as Qt's readers see it, noting when a reader asked for bytes
// past the end: then the picture's data ends early.
class TEndWatch final : public QIODevice {
public:
  explicit TEndWatch(QIODevice& ASource) : FSource(ASource) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSource.size(); }
  bool seek(qint64 APos) override {
    if (APos > FSource.size()) ShortRead = true;
    return QIODevice::seek(APos) && FSource.seek(APos);
  }
  bool ShortRead = false;

protected:
  qint64 readData(char* AData, qint64 AMax) override {
    const qint64 n = FSource.read(AData, AMax);
    if (n < AMax) ShortRead = true;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QIODevice& FSource;
};

// Most pixels one byte of GIF data can give: an LZW code of b bits (at most
// 12) stands for at most 2^b pixels, so 4096 pixels per 12 bits.
constexpr int64_t kGifMostPixelsPerByte = 4096 * 8 / 12 + 1;
// Most pixels one byte of a run-length BMP can give: 255 per 2-byte run.
constexpr int64_t kBmpRunMostPixelsPerByte = 128;

const QString kEndsEarlyText = QString::fromLatin1(kEndsEarly);

// Why a picture is refused before Qt's reader sees it; Why empty: not refused.
struct TRefusal {
  QString Why;
  TPictureFault Fault = TPictureFault::Other;
};
const TRefusal kEndsEarlyRefusal{kEndsEarlyText, TPictureFault::EndsEarly};
TRefusal OverBudget(int64_t w, int64_t h) { return {PixelBudgetReason(w, h), TPictureFault::TooLarge}; }

uint32_t Le(const QByteArray& b, int at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// What Qt's readers allocate before they look at the data: the GIF's
// logical screen, the BMP's pixel rows. Checked here from the first bytes,
// since Qt's own size query reads much further (or allocates) for these.
// A picture its bytes cannot fill is refused like one cut short.
TRefusal ForeseenFault(const QByteArray& format, const QByteArray& head, qint64 fileSize) {
  if (format == "gif" && head.size() >= 10) {
    const uint32_t w = Le(head, 6, 2), h = Le(head, 8, 2);
    if (!WithinPixelBudget(w, h)) return OverBudget(w, h);
    if (int64_t(w) * h > fileSize * kGifMostPixelsPerByte) return kEndsEarlyRefusal;
  }
  if (format == "bmp" && head.size() >= 30 && Le(head, 14, 4) >= 40) {
    const int64_t w = static_cast<int32_t>(Le(head, 18, 4));
    const int64_t h = std::abs(static_cast<int64_t>(static_cast<int32_t>(Le(head, 22, 4))));
    if (!WithinPixelBudget(w, h)) return OverBudget(w, h);
    const uint32_t bits = Le(head, 28, 2), compression = head.size() >= 34 ? Le(head, 30, 4) : 0;
    const int64_t offset = Le(head, 10, 4);
    // Plain rows have a known length: a file too short for them was cut.
    const int64_t rows = offset + (w * bits + 31) / 32 * 4 * h;
    if ((compression == 0 || compression == 3) && rows > fileSize) return kEndsEarlyRefusal;
    if ((compression == 1 || compression == 2) && w * h > (fileSize - offset) * kBmpRunMostPixelsPerByte)
      return kEndsEarlyRefusal;
  }
  return {};
}

// The size a reader tells from the header. Qt tells a top-down BMP's height
// as written there: negative.
QSize DeclaredSize(QImageReader& reader) {
  const QSize size = reader.size();
  return reader.format() == "bmp" && size.height() < 0 ? QSize(size.width(), -size.height()) : size;
}

// A TIFF's first directory, walked before libtiff sees it: every value it
// points to must lie in the file, and the raw pixels it declares must be
// within what the file's bytes can give in its compression (libtiff
// allocates rows and strips from these numbers, however absurd).
TRefusal TiffFault(QIODevice& device) {
  const qint64 fileSize = device.size();
  const QByteArray head = device.read(8);
  if (head.size() < 8) return kEndsEarlyRefusal;
  const bool big = head.startsWith("MM");
  if (uint8_t(head[big ? 3 : 2]) != 42) return {};  // BigTIFF's 64-bit directory: left to libtiff
  const auto number = [&](const QByteArray& b, int at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = big ? v << 8 | uint8_t(b[at + i]) : v | uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
  };
  const qint64 ifd = number(head, 4, 4);
  if (!device.seek(ifd)) return kEndsEarlyRefusal;
  const QByteArray countBytes = device.read(2);
  if (countBytes.size() < 2) return kEndsEarlyRefusal;
  const int count = int(number(countBytes, 0, 2));
  const QByteArray entries = device.read(qint64(count) * 12);
  if (entries.size() < count * 12) return kEndsEarlyRefusal;
  static const int kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  int64_t width = 0, height = 0, samples = 1, bits = 1, bitsAt = -1, compression = 1;
  for (int i = 0; i < count; ++i) {
    const int at = i * 12, tag = int(number(entries, at, 2)), type = int(number(entries, at + 2, 2));
    const int64_t n = number(entries, at + 4, 4);
    // The size as a kind of value libtiff takes for it: whole numbers only.
    if ((tag == 256 || tag == 257) && type != 1 && type != 3 && type != 4 && type != 6 && type != 8 && type != 9 &&
        type != 16 && type != 17)
      return {QStringLiteral("its width or height is given as a kind of value TIFF does not allow there (type %1).")
                  .arg(type),
              TPictureFault::Damaged};
    if (type <= 0 || type >= int(std::size(kTypeBytes))) continue;  // libtiff skips kinds it does not know
    const int64_t bytes = n * kTypeBytes[type];
    if (bytes > 4 && int64_t(number(entries, at + 8, 4)) + bytes > fileSize) return kEndsEarlyRefusal;
    // The first value, where it sits in the entry itself (one short or long).
    const int64_t value = bytes <= 4 ? int64_t(number(entries, at + 8, kTypeBytes[type] == 2 ? 2 : 4)) : -1;
    // A tag given twice: libtiff may keep either value, so the larger counts.
    if (tag == 256) width = std::max(width, value);
    if (tag == 257) height = std::max(height, value);
    if (tag == 258) {
      bits = std::max(bits, value);
      if (value < 0) bitsAt = int64_t(number(entries, at + 8, 4));
    }
    if (tag == 259) compression = value;
    if (tag == 277) samples = std::max(samples, value);
  }
  if (bitsAt >= 0) {  // one per sample, stored apart: the first stands for all
    const QByteArray first = device.seek(bitsAt) ? device.read(2) : QByteArray();
    if (first.size() < 2) return kEndsEarlyRefusal;
    bits = std::max(bits, int64_t(number(first, 0, 2)));
  }
  // Most raw bytes one byte of the file can give: none for plain strips,
  // 64 for runs, 1032 for deflate, 2731 for LZW; others (fax, JPEG) more.
  const int64_t mostPerByte = compression == 1       ? 1
                              : compression == 32773 ? 64
                              : compression == 8 || compression == 32946 ? 1032
                              : compression == 5     ? 2731
                                                     : 16384;
  if (width <= 0 || height <= 0 || samples <= 0 || bits <= 0) return {};  // Qt says what is wrong
  if (!WithinPixelBudget(width, height)) return OverBudget(width, height);
  if (samples > 64 || bits > 64) return kEndsEarlyRefusal;
  const long double raw = (long double)width * height * samples * bits / 8;
  return raw > (long double)fileSize * mostPerByte ? kEndsEarlyRefusal : TRefusal();
}

// Qt's GIF reader shows a cut first frame as a whole one (the rest in the
// background colour), so the blocks up to the end of that frame are walked
// first: cheap, since only block lengths are read. Its data must also be
// enough for the frame it claims. Empty when the frame is whole.
TRefusal GifFrameFault(QIODevice& device) {
  int64_t dataBytes = 0;
  auto skipBlocks = [&] {
    for (char length = 0;;) {
      if (!device.getChar(&length)) return false;
      if (length == 0) return true;
      if (device.skip(static_cast<uint8_t>(length)) != static_cast<uint8_t>(length)) return false;
      dataBytes += static_cast<uint8_t>(length);
    }
  };
  const QByteArray screen = device.read(13);
  if (screen.size() < 13) return kEndsEarlyRefusal;
  const auto table = [](char flags) { return (flags & 0x80) ? 3 << ((flags & 7) + 1) : 0; };
  if (device.skip(table(screen[10])) != table(screen[10])) return kEndsEarlyRefusal;
  for (char kind = 0;;) {
    if (!device.getChar(&kind)) return kEndsEarlyRefusal;
    if (kind == 0x21) {  // extension: a label, then blocks
      if (!device.skip(1) || !skipBlocks()) return kEndsEarlyRefusal;
    } else if (kind == 0x2C) {  // the frame: descriptor, colours, code size, data blocks
      const QByteArray descriptor = device.read(9);
      if (descriptor.size() < 9 || device.skip(table(descriptor[8])) != table(descriptor[8])) return kEndsEarlyRefusal;
      dataBytes = 0;
      if (device.skip(1) != 1 || !skipBlocks()) return kEndsEarlyRefusal;
      const int64_t w = Le(descriptor, 4, 2), h = Le(descriptor, 6, 2);
      return w * h > (dataBytes + 1) * kGifMostPixelsPerByte ? kEndsEarlyRefusal : TRefusal();
    } else {
      return {};  // the trailer or something Qt rejects itself
    }
  }
}

// BMP, GIF and TIFF through Qt's readers. AWhole: the picture at its own
// size and in the reader's own format; otherwise fitted into ABox.
// ALimit: the most pixels for what is made; a preview that the reader
// cannot shrink while decoding holds the whole picture, so it has its own.
void ReadWithQt(QIODevice& source, const QByteArray& format, const QSize& box, bool whole,
                TPicturePreview& result, const TPixelLimit& limit = {}, bool into32 = false) {
  TEndWatch device(source);
  const QByteArray head = device.peek(64);
  const auto refuse = [&result](const TRefusal& ARefusal) {
    result.Error = ARefusal.Why;
    result.Fault = ARefusal.Fault;
  };
  refuse(ForeseenFault(format, head, device.size()));
  if (result.Error.isEmpty() && format == "gif") refuse(GifFrameFault(device));
  if (result.Error.isEmpty() && format == "tiff") refuse(TiffFault(device));
  if (!result.Error.isEmpty()) return;
  device.seek(0);
  device.ShortRead = false;
  QImageReader reader(&device, format);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  QSize size = DeclaredSize(reader);
  if (!size.isValid()) {
    refuse(device.ShortRead ? kEndsEarlyRefusal : TRefusal{reader.errorString()});
    return;
  }
  // The GIF reader tells its first frame's size, yet makes the whole logical
  // screen: the picture is as large as the larger of the two.
  if (format == "gif" && head.size() >= 10) size = size.expandedTo(QSize(int(Le(head, 6, 2)), int(Le(head, 8, 2))));
  result.FullSize = size;
  if (!WithinPixelBudget(size.width(), size.height())) {
    refuse(OverBudget(size.width(), size.height()));
    return;
  }
  if (int64_t(size.width()) * size.height() > limit.Most) {
    refuse({LimitReason(size.width(), size.height(), limit), TPictureFault::TooLarge});
    return;
  }
  // Qt's own cap, at what the budget allows at four bytes a pixel.
  reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1 << 20)) + 1);
  const QSize fitted = whole ? size : FitInto(size, box);
  const bool scaled = fitted != size && reader.supportsOption(QImageIOHandler::ScaledSize);
  if (scaled) reader.setScaledSize(fitted);
  // A reader that cannot shrink while decoding holds the whole picture.
  const TPixelLimit wholePreview{kMaxWholePreviewPixels, "preview", {}};
  if (!whole && !scaled && int64_t(size.width()) * size.height() > wholePreview.Most) {
    refuse({LimitReason(size.width(), size.height(), wholePreview), TPictureFault::TooLarge});
    return;
  }
  // The reader's picture in its own format, and a 32-bit copy made of it
  // (for a bitmap, or to shrink a preview).
  const int64_t pixels = int64_t(size.width()) * size.height();
  // Readers that do not tell their format (GIF) give 32-bit pixels.
  const int told = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
  const int bits = told > 0 ? told : 32;
  const int64_t own = pixels * bits / 8;
  const int64_t copy = (whole ? into32 : bits != 32) ? pixels * 4 : 0;
  if (own + copy > kMaxPictureMemory) {
    refuse({PictureMemoryReason(own + copy), TPictureFault::TooLarge});
    return;
  }
  const QImage image = reader.read();
  // BMP and TIFF readers ask for exactly the bytes the picture has, so a
  // short read there is a cut file even when the reader reports success.
  // The GIF reader reads in chunks, and its frame was found whole above.
  const bool cut = device.ShortRead && format != "gif";
  if (image.isNull() || cut) {
    refuse(cut ? kEndsEarlyRefusal : TRefusal{reader.errorString()});
    // Qt says only that it failed; a picture it could not even allocate ran out of memory.
    if (!cut && QImage(fitted, QImage::Format_ARGB32).isNull())
      result.Error = QStringLiteral("there is not enough memory for it.");
    return;
  }
  result.Image = whole ? image : Fitted(image.convertToFormat(QImage::Format_ARGB32), fitted);
}

}  // namespace

void DecodeWithQt(QIODevice& ADevice, const QByteArray& AFormat, TPicturePreview& AWhole, bool AInto32) {
  AWhole = TPicturePreview();
  ReadWithQt(ADevice, AFormat, QSize(), true, AWhole, {}, AInto32);
}

QString PictureMemoryReason(int64_t ABytes) {
  return QStringLiteral("it takes %1 MB to open, more than the %2 MB a picture may take.")
      .arg((ABytes + (1 << 20) - 1) >> 20)
      .arg(kMaxPictureMemory >> 20);
}

bool IsJpeg(QIODevice& ADevice) { return ADevice.peek(3) == QByteArray("\xFF\xD8\xFF", 3); }

bool IsPng(QIODevice& ADevice) { return ADevice.peek(8) == QByteArray("\x89PNG\r\n\x1A\n", 8); }

void DecodeJpeg(QIODevice& ADevice, const QSize& ABox, TPicturePreview& APreview, const TPixelLimit& ALimit,
                const std::function<bool()>& AStop) {
  APreview = TPicturePreview();
  const std::unique_ptr<TJpegJob> job = std::make_unique<TJpegJob>();
  job->Info.err = jpeg_std_error(&job->Errors);
  job->Errors.error_exit = JpegErrorExit;
  job->Errors.emit_message = JpegMessage;
  job->Info.client_data = job.get();
  if (setjmp(job->Jump)) {
    jpeg_destroy_decompress(&job->Info);
    APreview.Image = QImage();
    APreview.Error = QString::fromLatin1(job->Message);
    APreview.Fault = job->Fault;
    return;
  }
  jpeg_create_decompress(&job->Info);
  job->Info.client_data = job.get();
  job->Info.mem->max_memory_to_use = kMaxJpegMemory;
  job->Device = &ADevice;
  job->Start = ADevice.pos();
  job->Size = size_t(std::max<qint64>(ADevice.size() - job->Start, 0));
  job->Limit = ALimit;
  job->Stop = AStop;
  job->Progress.progress_monitor = JpegProgress;
  job->Info.progress = &job->Progress;
  job->Source.init_source = JpegSourceNothing;
  job->Source.fill_input_buffer = JpegFill;
  job->Source.skip_input_data = JpegSkip;
  job->Source.resync_to_restart = jpeg_resync_to_restart;
  job->Source.term_source = JpegSourceNothing;
  job->Info.src = &job->Source;
  try {
    JpegDecodeRows(*job, ABox, APreview);
  } catch (const std::bad_alloc&) {
    APreview.Image = QImage();
    APreview.Error = QStringLiteral("out of memory");
  }
  jpeg_destroy_decompress(&job->Info);
}

void DecodePng(QIODevice& ADevice, const QSize& ABox, TPicturePreview& APreview, const TPixelLimit& ALimit,
               const std::function<bool()>& AStop) {
  APreview = TPicturePreview();
  const std::unique_ptr<TPngJob> job = std::make_unique<TPngJob>();
  job->Limit = ALimit;
  job->Stop = AStop;
  job->Device = &ADevice;
  job->Png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job.get(), PngError, PngWarning, nullptr, PngMalloc, PngFree);
  if (job->Png) job->Info = png_create_info_struct(job->Png);
  if (!job->Png || !job->Info) {
    png_destroy_read_struct(job->Png ? &job->Png : nullptr, nullptr, nullptr);
    APreview.Error = QStringLiteral("out of memory");
    return;
  }
  if (setjmp(png_jmpbuf(job->Png))) {
    png_destroy_read_struct(&job->Png, &job->Info, nullptr);
    APreview.Image = QImage();
    APreview.Error = QString::fromLatin1(job->Message);
    APreview.Fault = job->Fault;
    return;
  }
  try {
    PngDecodeRows(*job, ABox, APreview);
  } catch (const std::bad_alloc&) {
    APreview.Image = QImage();
    APreview.Error = QStringLiteral("out of memory");
  }
  png_destroy_read_struct(&job->Png, &job->Info, nullptr);
}

}  // namespace preview

namespace {

// A thumbnail is refused above its own pixel limits, checked from the
// header after the data was found able to fill the picture.
TPicturePreview Decode(QIODevice& ADevice, const QSize& ABox, bool AThumbnail,
                       const std::function<bool()>& AStop = {}) {
  const preview::TPixelLimit whole, jpegThumbnail{kMaxThumbnailPixelsJpeg, "thumbnail", {}},
      thumbnail{kMaxThumbnailPixels, "thumbnail", {}};
  const preview::TPixelLimit& others = AThumbnail ? thumbnail : whole;
  TPicturePreview result;
  const QByteArray head = ADevice.peek(8);
  if (preview::IsJpeg(ADevice)) {
    preview::DecodeJpeg(ADevice, ABox, result, AThumbnail ? jpegThumbnail : whole, AStop);
  } else if (preview::IsPng(ADevice)) {
    preview::DecodePng(ADevice, ABox, result, others, AStop);
  } else if (head.startsWith("BM")) {
    preview::ReadWithQt(ADevice, "bmp", ABox, false, result, others);
  } else if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
    preview::ReadWithQt(ADevice, "gif", ABox, false, result, others);
  } else if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
    preview::ReadWithQt(ADevice, "tiff", ABox, false, result, others);
  } else {
    result.Error = QStringLiteral("not a picture this program reads");
  }
  if (result.Image.isNull() && result.Error.isEmpty()) result.Error = QStringLiteral("the picture cannot be decoded");
  return result;
}

TPicturePreview Load(const QString& AFileName, const QSize& ABox, bool AThumbnail,
                     const std::function<bool()>& AStop = {}) {
  TPicturePreview result;
  QFile file(AFileName);
  if (QFileInfo(AFileName).isDir() || !file.open(QIODevice::ReadOnly)) {
    result.Error = file.exists() ? file.errorString() : QStringLiteral("no such file.");
    return result;
  }
  if (file.size() > kMaxPreviewFileBytes) {
    result.Error = QStringLiteral("the file is too large for a preview");
    result.Fault = TPictureFault::TooLarge;
    return result;
  }
  return Decode(file, ABox, AThumbnail, AStop);
}

}  // namespace

TPicturePreview DecodePreview(const QByteArray& AData, const QSize& ABox) {
  QBuffer buffer;
  buffer.setData(AData);
  buffer.open(QIODevice::ReadOnly);
  return Decode(buffer, ABox, false);
}

TPicturePreview LoadPreview(const QString& AFileName, const QSize& ABox, const std::function<bool()>& AStop) {
  return Load(AFileName, ABox, false, AStop);
}

QImage LoadThumbnail(const QString& AFileName, const QSize& ABox) {
  const TPicturePreview preview = Load(AFileName, ABox, true);
  if (preview.Image.isNull())
    throw EPictureError(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, preview.Error), false,
                        preview.Fault);
  return preview.Image;
}

}  // namespace platform
