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
#include <cstring>
#include <memory>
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
  bool Start(int AWidth, int AHeight, int AFactor) {
    FWidth = AWidth;
    FHeight = AHeight;
    FFactor = std::max(AFactor, 1);
    FImage = QImage((AWidth + FFactor - 1) / FFactor, (AHeight + FFactor - 1) / FFactor, QImage::Format_ARGB32);
    if (FImage.isNull()) return false;
    FSums.assign(static_cast<size_t>(FImage.width()) * 4, 0);
    FRowsIn = 0;
    FRowsOut = 0;
    return true;
  }

  void Feed(const uint8_t* ARow) {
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

QImage Fitted(const QImage& image, const QSize& fitted) {
  if (image.size() == fitted) return image;
  return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool TooLarge(int64_t w, int64_t h) { return w <= 0 || h <= 0 || w * h > kMaxPixels; }

// ---- JPEG ----

struct TJpegJob {
  jpeg_decompress_struct Info = {};
  jpeg_error_mgr Errors = {};
  jpeg_progress_mgr Progress = {};
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
  std::vector<uint8_t> Row;
  TShrinker Shrink;
};

TJpegJob* JobOf(j_common_ptr info) { return reinterpret_cast<TJpegJob*>(info->client_data); }

[[noreturn]] void JpegFail(j_common_ptr info, const char* text) {
  TJpegJob* job = JobOf(info);
  std::snprintf(job->Message, sizeof job->Message, "%s", text);
  std::longjmp(job->Jump, 1);
}

void JpegErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  JpegFail(info, text);
}

// Warnings are dropped, except the end of the data: libjpeg would go on
// making up grey rows for a picture that is not there.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegFail(info, "the picture data ends early");
}

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
    JpegFail(info, "the picture has too many scans");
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
  if (TooLarge(info->image_width, info->image_height))
    JpegFail(reinterpret_cast<j_common_ptr>(info), "the picture is too large");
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
  jpeg_start_decompress(info);
  const int w = static_cast<int>(info->output_width), h = static_cast<int>(info->output_height);
  if (info->output_components != 4 || w <= 0 || h <= 0)
    JpegFail(reinterpret_cast<j_common_ptr>(info), "unsupported colour layout");
  if (!job.Shrink.Start(w, h, ShrinkFactor(w, h, fitted)))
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
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t At = 0;
  char Message[200] = {};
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

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<TPngJob*>(png_get_io_ptr(png));
  if (length > job->Size - job->At) png_error(png, "the picture data ends early");
  std::memcpy(out, job->Data + job->At, length);
  job->At += length;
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
  if (TooLarge(width, height)) png_error(png, "the picture is too large");
  const int type = png_get_color_type(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unsupported colour layout");
  const QSize fitted = FitInto(result.FullSize, box);
  if (!job.Shrink.Start(w, h, ShrinkFactor(w, h, fitted))) png_error(png, "out of memory");
  if (passes > 1) {
    // Interlaced rows only complete in the last pass, so the whole picture is held.
    if (static_cast<int64_t>(w) * h > kMaxWholeInterlacedPixels)
      png_error(png, "the interlaced picture is too large for a preview");
    job.Pixels.resize(static_cast<size_t>(w) * h * 4);
    job.Rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) job.Rows[static_cast<size_t>(y)] = job.Pixels.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, job.Rows.data());
    for (int y = 0; y < h; ++y) job.Shrink.Feed(job.Rows[static_cast<size_t>(y)]);
  } else {
    job.Pixels.resize(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
      png_read_row(png, job.Pixels.data(), nullptr);
      job.Shrink.Feed(job.Pixels.data());
    }
  }
  result.Image = Fitted(job.Shrink.Image(), fitted);
}

// ---- BMP, GIF, TIFF ----

void DecodeWithQt(const QByteArray& data, const QByteArray& format, const QSize& box, TPicturePreview& result) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid()) {
    result.Error = reader.errorString();
    return;
  }
  result.FullSize = size;
  if (TooLarge(size.width(), size.height())) {
    result.Error = QStringLiteral("the picture is too large");
    return;
  }
  const QSize fitted = FitInto(size, box);
  if (fitted != size && reader.supportsOption(QImageIOHandler::ScaledSize)) reader.setScaledSize(fitted);
  const QImage image = reader.read();
  if (image.isNull()) {
    result.Error = reader.errorString();
    return;
  }
  result.Image = Fitted(image.convertToFormat(QImage::Format_ARGB32), fitted);
}

}  // namespace

bool IsJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

void DecodeJpeg(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview) {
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
    return;
  }
  jpeg_create_decompress(&job->Info);
  job->Info.client_data = job.get();
  job->Info.mem->max_memory_to_use = kMaxJpegMemory;
  job->Progress.progress_monitor = JpegProgress;
  job->Info.progress = &job->Progress;
  jpeg_mem_src(&job->Info, data, static_cast<unsigned long>(size));
  JpegDecodeRows(*job, ABox, APreview);
  jpeg_destroy_decompress(&job->Info);
}

void DecodePng(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview) {
  APreview = TPicturePreview();
  const std::unique_ptr<TPngJob> job = std::make_unique<TPngJob>();
  job->Data = data;
  job->Size = size;
  job->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), PngError, PngWarning);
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
    return;
  }
  PngDecodeRows(*job, ABox, APreview);
  png_destroy_read_struct(&job->Png, &job->Info, nullptr);
}

}  // namespace preview

TPicturePreview DecodePreview(const QByteArray& AData, const QSize& ABox) {
  const auto* data = reinterpret_cast<const uint8_t*>(AData.constData());
  const auto size = static_cast<size_t>(AData.size());
  TPicturePreview result;
  if (preview::IsJpeg(data, size)) {
    preview::DecodeJpeg(data, size, ABox, result);
  } else if (preview::IsPng(data, size)) {
    preview::DecodePng(data, size, ABox, result);
  } else if (AData.startsWith("BM")) {
    preview::DecodeWithQt(AData, "bmp", ABox, result);
  } else if (AData.startsWith("GIF87a") || AData.startsWith("GIF89a")) {
    preview::DecodeWithQt(AData, "gif", ABox, result);
  } else if (AData.startsWith(QByteArray("II*\0", 4)) || AData.startsWith(QByteArray("MM\0*", 4))) {
    preview::DecodeWithQt(AData, "tiff", ABox, result);
  } else {
    result.Error = QStringLiteral("not a picture this program reads");
  }
  if (result.Image.isNull() && result.Error.isEmpty()) result.Error = QStringLiteral("the picture cannot be decoded");
  return result;
}

TPicturePreview LoadPreview(const QString& AFileName, const QSize& ABox) {
  TPicturePreview result;
  QFile file(AFileName);
  if (QFileInfo(AFileName).isDir() || !file.open(QIODevice::ReadOnly)) {
    result.Error = file.exists() ? file.errorString() : QStringLiteral("no such file.");
    return result;
  }
  if (file.size() > kMaxPreviewFileBytes) {
    result.Error = QStringLiteral("the file is too large for a preview");
    return result;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    result.Error = file.errorString();
    return result;
  }
  return DecodePreview(data, ABox);
}

QImage LoadThumbnail(const QString& AFileName, const QSize& ABox) {
  const TPicturePreview preview = LoadPreview(AFileName, ABox);
  if (preview.Image.isNull())
    throw EPictureError(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, preview.Error));
  return preview.Image;
}

}  // namespace platform
