// Hostile picture files through every way a picture is read: the board and
// the compare pane (whole pictures), book thumbnails and dialog previews.
// Each must be refused with a reason, quickly and without a large allocation.
#include "platform/codecs/Codecs.h"
#include "platform/codecs/Preview.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/Application.h"

#include "tests/platform/codecs/PictureFixtures.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <gif_lib.h>
// clang-format on

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIDESK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LUMIDESK_SANITIZED 1
#endif
#endif

using testsupport::PngChunk;
using testsupport::PngBomb;
using testsupport::PngHeader;
using testsupport::TempDir;

namespace {

// Longest a refusal may take, and most memory it may touch on the way.
constexpr qint64 kMaxRefusalMs = 1000;
constexpr qint64 kMaxRefusalMemoryKb = 64 * 1024;

QByteArray Le16(int v) {
  const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
  return QByteArray(bytes, 2);
}
QByteArray Le32(quint32 v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// A one-pixel picture in a logical screen of 16000 x 16000.
QByteArray GifClaimingScreen(int side) {
  QByteArray gif("GIF89a");
  gif += Le16(side) + Le16(side) + QByteArray("\x80\x00\x00", 3);  // two-colour table follows
  gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
  gif += QByteArray("\x2C", 1) + Le16(0) + Le16(0) + Le16(1) + Le16(1) + QByteArray(1, '\0');
  gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);  // code size 2, one data block, end
  return gif;
}

// A one-pixel frame in a logical screen of side x side, a comment of about
// APadding bytes before it: enough bytes that the screen could be filled.
QByteArray GifPaddedScreen(int side, int padding) {
  QByteArray gif = GifClaimingScreen(side);
  QByteArray comment("\x21\xFE", 2);
  for (int left = padding; left > 0; left -= 255) comment += char(255) + QByteArray(255, 'x');
  comment += QByteArray(1, '\0');
  return gif.insert(13 + 6, comment);
}

// A frame claiming w x h (side x side) around two bytes of image data.
QByteArray GifFrameClaiming(int side, int h = 0) {
  h = h ? h : side;
  QByteArray gif("GIF89a");
  gif += Le16(side) + Le16(h) + QByteArray("\x80\x00\x00", 3);
  gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
  gif += QByteArray("\x2C", 1) + Le16(0) + Le16(0) + Le16(side) + Le16(h) + QByteArray(1, '\0');
  gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);
  return gif;
}

// A run-length BMP (8 or 4 bits a pixel) claiming side x side: a few runs, then its end.
QByteArray BmpRunLengthClaiming(int side, int bits = 8) {
  QByteArray runs;
  for (int i = 0; i < 16; ++i) runs += QByteArray("\xFF\x01", 2);
  runs += QByteArray("\x00\x01", 2);
  const int colours = 1 << bits;
  const quint32 offset = 14 + 40 + quint32(colours) * 4;
  QByteArray info = Le32(40) + Le32(quint32(side)) + Le32(quint32(side)) + Le16(1) + Le16(bits) +
                    Le32(bits == 8 ? 1 : 2) + Le32(quint32(runs.size())) + Le32(2835) + Le32(2835) +
                    Le32(quint32(colours)) + Le32(0);
  QByteArray palette;
  for (int i = 0; i < colours; ++i) palette += Le32(quint32(i * 0x010101));
  return QByteArray("BM") + Le32(offset + quint32(runs.size())) + Le32(0) + Le32(offset) + info + palette + runs;
}

QByteArray Deflated(const QByteArray& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray out(static_cast<int>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            static_cast<uLong>(raw.size()), 9);
  out.truncate(static_cast<int>(size));
  return out;
}

// Pixels for one RGB pixel only, whatever the header says.
QByteArray PngOnePixelClaiming(quint32 side) {
  return PngHeader(side, side, 8, 2) + PngChunk("IDAT", Deflated(QByteArray(4, '\0'))) + PngChunk("IEND", {});
}

QByteArray Encoded(const QImage& image, const char* format) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return buffer.data();
}

// Noise, so no codec can squeeze the picture into a few bytes.
QImage Noise(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  quint32 x = 7;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      image.setPixel(i, y, 0xFF000000u | (x >> 8));
    }
  return image;
}

// A JPEG of a AFrom x AFrom picture whose frame header claims side x side,
// cut off after AKeep bytes (all of them when negative: it ends at its end marker).
QByteArray JpegClaiming(int side, int keep, int from = 64, int width = 0) {
  width = width ? width : side;
  QByteArray jpeg = Encoded(Noise(from, from), "jpeg");
  const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  jpeg[sof + 5] = char(side >> 8);
  jpeg[sof + 6] = char(side & 0xFF);
  jpeg[sof + 7] = char(width >> 8);
  jpeg[sof + 8] = char(width & 0xFF);
  return keep < 0 ? jpeg : jpeg.left(keep);
}

struct TTiffEntry {
  int Tag, Type;
  quint32 Value;
  quint32 Count = 1;  // above one value's room, Value is where the values lie
};

// A TIFF of one directory, AData after it (tag 273 pointing there).
QByteArray TiffOf(const std::vector<TTiffEntry>& entries, const QByteArray& data) {
  const int count = int(entries.size());
  const quint32 dataAt = 8 + 2 + quint32(count) * 12 + 4;
  QByteArray tiff = QByteArray("II*\0", 4) + Le32(8) + Le16(count);
  for (const TTiffEntry& e : entries) {
    const quint32 value = e.Tag == 273 && e.Count == 1 ? dataAt : e.Value;
    tiff += Le16(e.Tag) + Le16(e.Type) + Le32(e.Count) +
            (e.Type == 3 && e.Count == 1 ? Le16(int(value)) + Le16(0) : Le32(value));
  }
  return tiff + Le32(0) + data;
}

std::vector<TTiffEntry> TiffEntries(quint32 width, quint32 height, int compression, const QByteArray& data) {
  return {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, quint32(compression)}, {262, 3, 1},
          {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, quint32(data.size())}};
}

// An 8-bit grey TIFF of width x height, its one strip of AData compressed by ACompression.
QByteArray Tiff(quint32 width, quint32 height, int compression, const QByteArray& data) {
  return TiffOf(TiffEntries(width, height, compression, data), data);
}

// A 16 x 16 TIFF (its pixels all there) whose tag ATag is given again after
// (or, AFirst, before) its own entry with AValue.
QByteArray TiffWithTagTwice(int tag, quint32 value, bool first) {
  const QByteArray data(16 * 16, '\x40');
  std::vector<TTiffEntry> entries = TiffEntries(16, 16, 1, data);
  auto at = std::find_if(entries.begin(), entries.end(), [&](const TTiffEntry& e) { return e.Tag == tag; });
  entries.insert(first ? at : at + 1, TTiffEntry{tag, 4, value});
  return TiffOf(entries, data);
}

// A 16 x 16 TIFF whose bits per sample (three of them) lie past the file's end.
QByteArray TiffPointingPastTheEnd() {
  const QByteArray data(16 * 16, '\x40');
  std::vector<TTiffEntry> entries = TiffEntries(16, 16, 1, data);
  entries[2] = {258, 3, 4096, 3};
  return TiffOf(entries, data);
}

QByteArray TiffClaiming(quint32 side) { return Tiff(side, side, 1, QByteArray(1, '\x80')); }

// A grey w x h progressive JPEG: one full first scan, then AScans copies of
// a scan that is a single end-of-band run. Each copy is tiny, yet the decoder
// goes over every block of the picture for it.
QByteArray JpegOfManyScans(int w, int h, int AScans) {
  jpeg_compress_struct c = {};
  jpeg_error_mgr err = {};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  static jpeg_scan_info script[2] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
  c.scan_info = script;
  c.num_scans = 2;
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w), 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  const QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
  std::free(out);
  const QByteArray sos("\xFF\xDA", 2);
  const int second = bytes.indexOf(sos, bytes.indexOf(sos) + 2);
  const QByteArray scan = bytes.mid(second, bytes.size() - 2 - second);
  return bytes.left(second) + scan.repeated(AScans) + bytes.right(2);
}

QByteArray BmpClaiming(int side) {
  QByteArray info = Le32(40) + Le32(quint32(side)) + Le32(quint32(side)) + Le16(1) + Le16(24) + Le32(0) +
                    Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  return QByteArray("BM") + Le32(54 + 4) + Le32(0) + Le32(54) + info + QByteArray(4, '\0');
}

// Peak resident memory of AWork, above what was resident before it.
qint64 PeakGrowthKb(const std::function<void()>& AWork) {
  const auto field = testsupport::OwnStatusKb;
  QFile reset("/proc/self/clear_refs");
  const bool resettable = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
  reset.close();
  const qint64 before = field("VmRSS:");
  AWork();
  const qint64 peak = field("VmHWM:");
  if (!resettable || before < 0 || peak < 0) {
    // Marks the test skipped, never passed on a bound not measured; its other checks still count.
    [] { GTEST_SKIP() << "peak memory cannot be measured here (/proc/self/clear_refs, VmRSS, VmHWM)"; }();
    return 0;
  }
  return peak - before;
}

struct TLoadPath {
  const char* Name;
  // The reason the picture was refused; empty when it loaded.
  std::function<QString(const QString&)> Load;
};

QString Refusal(const QString& AFile, const std::function<bool()>& ALoad) {
  try {
    return ALoad() ? QString() : QStringLiteral("(no error, no picture)");
  } catch (const platform::EPictureError& e) {
    if (e.FileName != AFile || !e.Message.contains(AFile)) return QStringLiteral("(file not named) ") + e.Message;
    return e.Message;
  } catch (const std::exception& e) {
    return QStringLiteral("(not a picture error) ") + QString::fromLocal8Bit(e.what());
  }
}

const TLoadPath kLoadPaths[] = {
    {"board", [](const QString& f) { return Refusal(f, [&] { return !platform::LoadPicture(f).isNull(); }); }},
    {"compare pane",
     [](const QString& f) {
       return Refusal(f, [&] {
         platform::Bitmap32 bitmap;
         platform::LoadPicture(f, bitmap);
         return !bitmap.Empty();
       });
     }},
    {"book thumbnail",
     [](const QString& f) { return Refusal(f, [&] { return !platform::LoadThumbnail(f, {120, 160}).isNull(); }); }},
    {"dialog preview", [](const QString& f) { return platform::LoadPreview(f, {200, 200}).Error; }},
};

struct THostileFile {
  const char* Name;
  QByteArray Bytes;
  const char* Reason;  // part of every path's refusal
};

}  // namespace

TEST(HostilePictures, RefusedOnEveryPathQuicklyAndSmall) {
  TempDir dir;
  const QImage picture = Noise(320, 240);
  const auto cut = [&](const char* extension) {
    const QString name = QStringLiteral("whole.") + QLatin1String(extension);
    platform::SavePicture(picture, dir.File(name));
    const QByteArray whole = dir.Read(name);
    return whole.left(whole.size() * 6 / 10);
  };
  const THostileFile files[] = {
      {"screen.gif", GifClaimingScreen(16000), "pixels"},
      {"one-pixel.png", PngOnePixelClaiming(20000), "pixels"},
      {"cut-huge.jpg", JpegClaiming(16000, 634), "pixels"},
      {"huge.tif", TiffClaiming(20000), "pixels"},
      {"huge.bmp", BmpClaiming(20000), "pixels"},
      {"bomb.png", PngBomb(30000), "pixels"},
      {"cut.jpg", cut("jpg"), "ends early"},
      {"cut.png", cut("png"), "ends early"},
      {"cut.gif", cut("gif"), "ends early"},
      {"cut.tif", cut("tif"), "ends early"},
      {"cut.bmp", cut("bmp"), "ends early"},
      // Inside the budget, but the bytes cannot fill what they claim.
      {"tiny-screen.gif", GifClaimingScreen(15000), "ends early"},
      {"tiny-frame.gif", GifFrameClaiming(15000), "ends early"},
      {"grown.jpg", JpegClaiming(15000, -1, 640), "ends early"},
      {"grown-less.jpg", JpegClaiming(2000, -1, 640), "ends early"},
      {"runs.bmp", BmpRunLengthClaiming(15000), "ends early"},
      {"runs4.bmp", BmpRunLengthClaiming(15000, 4), "ends early"},
      // Two bytes of frame data can give 8193 pixels: a frame of 91 x 91 claims more.
      {"frame-just-over.gif", GifFrameClaiming(91), "ends early"},
      // Width given twice: libtiff keeps one of them, so the larger must pass the budget.
      {"width-twice.tif", TiffWithTagTwice(256, 15000000, false), "pixels"},
      {"width-twice-first.tif", TiffWithTagTwice(256, 15000000, true), "pixels"},
      {"height-twice.tif", TiffWithTagTwice(257, 15000000, false), "pixels"},
      {"past-the-end.tif", TiffPointingPastTheEnd(), "ends early"},
      // Every scan is cheap to store and costs a pass over all blocks: 989 of them are seconds of work.
      {"many-scans.jpg", JpegOfManyScans(2000, 2000, 989), "scans"},
      // Found by the fuzzer: samples per pixel given twice, 257 then 0; libtiff keeps 257 and asks for a
      // 12.9 GB strip for a 16777221 x 3 picture.
      {"samples-twice.tif",
       QByteArray::fromBase64("SUkqAAgAAAAJAAABBAABAAAABQAAAQEBBAABAAAAAwAAAAIBAwABAAAACAAAAAMBAwABAAAABYAAAAYBAwABAAAA"
                              "AQAAABEBBAABAAAAegAAABUBAwABAAAAAQEWAAAAAAAEAwEAAAAAABUBBAABAAAAAAAAAAcAAGNjY2NjY2Nj"
                              "Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj"
                              "Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2OG/CD8IAMg"),
       "ends early"},
  };
  qint64 worstMs = 0, worstKb = 0;
  for (const THostileFile& file : files) {
    dir.Write(file.Name, file.Bytes);
    const QString name = dir.File(file.Name);
    for (const TLoadPath& path : kLoadPaths) {
      SCOPED_TRACE(std::string(file.Name) + " (" + std::to_string(file.Bytes.size()) + " bytes) through the " +
                   path.Name);
      QString reason;
      QElapsedTimer clock;
      clock.start();
      const qint64 memoryKb = PeakGrowthKb([&] { reason = path.Load(name); });
      const qint64 ms = clock.elapsed();
      EXPECT_TRUE(reason.contains(QLatin1String(file.Reason), Qt::CaseInsensitive)) << reason.toStdString();
      EXPECT_LT(ms, kMaxRefusalMs);
      EXPECT_LT(memoryKb, kMaxRefusalMemoryKb);
      worstMs = std::max(worstMs, ms);
      worstKb = std::max(worstKb, memoryKb);
    }
  }
  std::printf("slowest refusal %lld ms, largest peak growth %lld kB\n", static_cast<long long>(worstMs),
              static_cast<long long>(worstKb));
}

// The header checks at their bounds: just inside, a picture is not refused
// for that reason.
TEST(HostilePictures, HeaderChecksHoldAtTheirBounds) {
  TempDir dir;
  const struct {
    const char* Name;
    QByteArray Bytes;
    int Path;            // of kLoadPaths
    const char* Reason;  // what it is refused for, or (Refused false) what it is not
    bool Refused;
  } kCases[] = {
      {"frame-just-in.gif", GifFrameClaiming(90, 91), 0, "ends early", false},
      {"frame-just-over.gif", GifFrameClaiming(91), 0, "ends early", true},
      {"limit-just-in.jpg", JpegClaiming(4000, -1, 640, 6000), 2, "thumbnail", false},
      {"limit-just-over.jpg", JpegClaiming(4001, -1, 640, 6000), 2, "thumbnail", true},
      {"width-twice-small.tif", TiffWithTagTwice(256, 16, false), 0, "", false},
  };
  for (const auto& c : kCases) {
    dir.Write(c.Name, c.Bytes);
    const QString reason = kLoadPaths[c.Path].Load(dir.File(c.Name));
    if (c.Refused)
      EXPECT_TRUE(reason.contains(QLatin1String(c.Reason))) << c.Name << ": " << reason.toStdString();
    else if (*c.Reason)
      EXPECT_FALSE(reason.contains(QLatin1String(c.Reason))) << c.Name << ": " << reason.toStdString();
    else
      EXPECT_TRUE(reason.isEmpty()) << c.Name << ": " << reason.toStdString();
  }
}

// libpng asks for a block of whatever length a chunk declares before it
// reads a byte of it: a 60-byte file declaring 1.8 GB must not ask for
// that address space (an allowance the machine might grant, unseen).
TEST(HostilePictures, PngChunksDoNotAskForWhatTheyDeclare) {
#ifdef LUMIDESK_SANITIZED
  GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
  TempDir dir;
  dir.Write("chunk.png", PngHeader(1, 1, 8, 0) + QByteArray("\x70\x00\x00\x00tEXtKey\0words", 17));
  const QString name = dir.File("chunk.png");
  for (const TLoadPath& path : kLoadPaths)
    EXPECT_EXIT(
        {
          const auto field = testsupport::OwnStatusKb;
          // A bound for the child, should the block be granted and filled after all.
          const qint64 sizeKb = field("VmSize:");
          rlimit limit = {};
          getrlimit(RLIMIT_AS, &limit);
          limit.rlim_cur = rlim_t(sizeKb + 3 * 1024 * 1024) * 1024;
          setrlimit(RLIMIT_AS, &limit);
          const qint64 before = std::max(sizeKb, field("VmPeak:"));
          const QString reason = path.Load(name);
          const qint64 askedKb = field("VmPeak:") - before;
          std::fprintf(stderr, "%s; %lld kB more address space\n", qPrintable(reason), static_cast<long long>(askedKb));
          std::_Exit(!reason.isEmpty() && askedKb < 64 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "through the " << path.Name;
#endif
}

// A picture within the budget loads holding at most one full-size copy
// beyond the result: 8000 x 8000 is 256 MB at four bytes a pixel.
TEST(HostilePictures, ALoadHoldsAtMostOneCopyBeyondTheResult) {
#ifdef LUMIDESK_SANITIZED
  GTEST_SKIP() << "sanitizers hold freed memory back and add their own, so resident memory says nothing";
#endif
  TempDir dir;
  dir.Write("big.png", PngBomb(8000, true));
  const qint64 pictureKb = 8000ll * 8000 * 4 / 1024, slackKb = 48 * 1024;
  const struct {
    int Path;
    qint64 MostKb;
  } kCases[] = {{0, pictureKb + slackKb}, {1, 2 * pictureKb + slackKb}};
  for (const auto& c : kCases) {
    QString reason = QStringLiteral("(not run)");
    const qint64 peakKb = PeakGrowthKb([&] { reason = kLoadPaths[c.Path].Load(dir.File("big.png")); });
    EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    EXPECT_LT(peakKb, c.MostKb) << "through the " << kLoadPaths[c.Path].Name;
  }
}

// Thumbnails are made on the window's thread, a list page at a time: a
// picture above their budget is refused from its header, before decoding.
TEST(HostilePictures, ThumbnailsRefuseLargePicturesFromTheHeader) {
  TempDir dir;
  platform::SavePicture(Noise(4208, 3120), dir.File("camera.jpg"));  // a 13-megapixel camera shot
  dir.Write("camera.png", PngBomb(3700));                             // the same size, decoded whole
  dir.Write("scan.png", PngBomb(6000));                               // 36 million pixels
  dir.Write("page.png", PngBomb(2500));
  const struct {
    const char* Name;
    bool Refused;
  } kCases[] = {{"camera.jpg", false}, {"camera.png", true}, {"scan.png", true}, {"page.png", false}};
  for (const auto& c : kCases) {
    const QString reason = kLoadPaths[2].Load(dir.File(c.Name));
    EXPECT_EQ(reason.contains("thumbnail"), c.Refused) << c.Name << ": " << reason.toStdString();
    EXPECT_EQ(reason.isEmpty(), !c.Refused) << c.Name << ": " << reason.toStdString();
  }
  const platform::TPicturePreview preview = platform::LoadPreview(dir.File("scan.png"), {200, 200});
  EXPECT_EQ(preview.Image.size(), QSize(200, 200)) << "the dialog, decoding off the window's thread, still shows it: "
                                                   << preview.Error.toStdString();
}

TEST(HostilePictures, RunningOutOfMemoryIsAPictureError) {
#ifdef LUMIDESK_SANITIZED
  GTEST_SKIP() << "sanitizers reserve address space, so an address-space limit says nothing";
#else
  TempDir dir;
  // Within the budget (64 million pixels, 256 MB decoded) but not within the limit below.
  dir.Write("big.png", PngBomb(8000));
  platform::SavePicture(QImage(8000, 8000, QImage::Format_Mono), dir.File("big.gif"));
  for (const char* file : {"big.png", "big.gif"})
    for (const TLoadPath& path : kLoadPaths) {
      if (std::string(path.Name) == "dialog preview" || std::string(path.Name) == "book thumbnail") continue;
      const QString name = dir.File(file);
      // In a child process: the limit must not reach the rest of the tests.
      EXPECT_EXIT(
          {
            rlimit limit = {};
            getrlimit(RLIMIT_AS, &limit);
            const qint64 kb = testsupport::OwnStatusKb("VmSize:");
            limit.rlim_cur = rlim_t(kb + 100 * 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            const QString reason = path.Load(name);
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            std::_Exit(reason.startsWith(QLatin1String("Cannot read picture")) && reason.contains("memory") ? 0 : 1);
          },
          testing::ExitedWithCode(0), "")
          << file << " through the " << path.Name;
    }
#endif
}

namespace {

// A w x h JPEG of AComponents (1: grey, 3: RGB) written row by row: ASetUp
// after the library's defaults, ARow filling each row.
QByteArray EncodeJpeg(int w, int h, int AComponents, const std::function<void(jpeg_compress_struct&)>& ASetUp,
                      const std::function<void(unsigned, unsigned char*)>& ARow) {
  jpeg_compress_struct c = {};
  jpeg_error_mgr err = {};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = AComponents;
  c.in_color_space = AComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  ASetUp(c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * size_t(AComponents));
  while (c.next_scanline < c.image_height) {
    ARow(c.next_scanline, row.data());
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
  std::free(out);
  return bytes;
}

// A progressive JPEG of a smooth pattern, chroma at full size when AFull.
QByteArray ProgressiveJpeg(int w, int h, bool AFull) {
  return EncodeJpeg(
      w, h, 3,
      [&](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, 80, TRUE);
        if (AFull)
          for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        jpeg_simple_progression(&c);
      },
      [&](unsigned y, unsigned char* row) {
        for (int x = 0; x < w; ++x) {
          row[size_t(x) * 3] = static_cast<unsigned char>(x / 7 + y / 5);
          row[size_t(x) * 3 + 1] = static_cast<unsigned char>((x ^ y) >> 4);
          row[size_t(x) * 3 + 2] = static_cast<unsigned char>(y / 11);
        }
      });
}

// The plain library's own decoding, without any limit of ours: the pixels
// any other program shows.
QImage ReferenceJpeg(const QByteArray& bytes) {
  jpeg_decompress_struct d = {};
  jpeg_error_mgr err = {};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&d);
  QImage image(int(d.output_width), int(d.output_height), QImage::Format_RGB32);
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = image.scanLine(int(d.output_scanline));
    jpeg_read_scanlines(&d, &p, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return image;
}

// A BMP of 24-bit pixels, written top row first (a negative height).
QByteArray TopDownBmp(const QImage& image) {
  const int w = image.width(), h = image.height(), stride = (w * 3 + 3) / 4 * 4;
  QByteArray pixels;
  for (int y = 0; y < h; ++y) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const QRgb c = image.pixel(x, y);
      row[x * 3] = char(qBlue(c));
      row[x * 3 + 1] = char(qGreen(c));
      row[x * 3 + 2] = char(qRed(c));
    }
    pixels += row;
  }
  const QByteArray info = Le32(40) + Le32(quint32(w)) + Le32(quint32(-h)) + Le16(1) + Le16(24) + Le32(0) +
                          Le32(quint32(pixels.size())) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  return QByteArray("BM") + Le32(54 + quint32(pixels.size())) + Le32(0) + Le32(54) + info + pixels;
}

// A legitimate side x side TIFF of 8-bit zeros, each row packed into runs.
QByteArray TiffOfZeros(int side) {
  QByteArray row;
  for (int left = side; left > 0; left -= 128) row += QByteArray(1, char(1 - std::min(left, 128))) + QByteArray(1, '\0');
  QByteArray data;
  for (int y = 0; y < side; ++y) data += row;
  return Tiff(quint32(side), quint32(side), 32773, data);
}

}  // namespace

// Pictures as ordinary programs write them open with their own pixels.
TEST(OrdinaryPictures, ProgressiveAndTopDownPicturesOpenExactly) {
  TempDir dir;
  const QImage small = Noise(5, 3);
  dir.Write("top-down.bmp", TopDownBmp(small));
  // Above what the decoder's fixed working memory held (about 44 million
  // pixels with full-size chroma, 85 million with quarter-size).
  dir.Write("progressive.jpg", ProgressiveJpeg(6800, 6800, true));
  const struct {
    const char* Name;
    QImage Expected;
  } kCases[] = {{"top-down.bmp", small}, {"progressive.jpg", ReferenceJpeg(dir.Read("progressive.jpg"))}};
  for (const auto& c : kCases) {
    platform::Bitmap32 bitmap;
    QString reason;
    try {
      platform::LoadPicture(dir.File(c.Name), bitmap);
    } catch (const platform::EPictureError& e) {
      reason = e.Message;
    }
    if (!reason.isEmpty()) {
      ADD_FAILURE() << c.Name << ": " << reason.toStdString();
      continue;
    }
    ASSERT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.Expected.size()) << c.Name;
    int64_t differing = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        differing += (bitmap.Pixel(x, y) & 0xFFFFFF) != (c.Expected.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << c.Name;
  }
}

// A preview of a large picture that cannot be decoded at a reduced size is
// refused from its header, not decoded whole.
TEST(HostilePictures, PreviewsOfLargeWholeDecodedPicturesAreRefusedSmall) {
  TempDir dir;
  dir.Write("zeros.tif", TiffOfZeros(15000));
  platform::TPicturePreview preview;
  const qint64 memoryKb =
      PeakGrowthKb([&] { preview = platform::LoadPreview(dir.File("zeros.tif"), {200, 200}); });
  EXPECT_TRUE(preview.Image.isNull());
  EXPECT_TRUE(preview.Error.contains("preview")) << preview.Error.toStdString();
  EXPECT_LT(memoryKb, kMaxRefusalMemoryKb);
}

namespace {

// A flat grey w x h JPEG, baseline or progressive, written row by row.
QByteArray GreyJpeg(int w, int h, bool progressive) {
  return EncodeJpeg(
      w, h, 1, [&](jpeg_compress_struct& c) { if (progressive) jpeg_simple_progression(&c); },
      [&](unsigned, unsigned char* row) { std::fill(row, row + w, 90); });
}

// A w x h PNG of 16-bit RGBA zeros (8 bytes a pixel), deflated as it goes.
QByteArray PngZeros16(int w, int h) {
  const int rowBytes = 1 + w * 8;
  std::vector<Bytef> row(size_t(rowBytes), 0), out(1 << 16);
  z_stream z = {};
  deflateInit(&z, 6);
  QByteArray idat;
  for (int y = 0; y <= h; ++y) {
    const bool last = y == h;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : uInt(rowBytes);
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(out.data()), int(out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return PngHeader(quint32(w), quint32(h), 16, 6) + PngChunk("IDAT", idat) + PngChunk("IEND", {});
}

// An 8-bit run-length BMP of w x h zeros, every run as long as it may be.
QByteArray BmpZeros(int w, int h) {
  QByteArray row;
  for (int left = w; left > 0; left -= 255) row += char(std::min(left, 255)) + QByteArray(1, '\0');
  row += QByteArray(2, '\0');
  const QByteArray runs = row.repeated(h) + QByteArray("\x00\x01", 2);
  const quint32 offset = 14 + 40 + 256 * 4;
  const QByteArray info = Le32(40) + Le32(quint32(w)) + Le32(quint32(h)) + Le16(1) + Le16(8) + Le32(1) +
                          Le32(quint32(runs.size())) + Le32(2835) + Le32(2835) + Le32(256) + Le32(0);
  QByteArray palette;
  for (int i = 0; i < 256; ++i) palette += Le32(quint32(i * 0x010101));
  return QByteArray("BM") + Le32(offset + quint32(runs.size())) + Le32(0) + Le32(offset) + info + palette + runs;
}

// A two-colour GIF of w x h zeros, written by the GIF library to AFile.
void GifZeros(const QString& AFile, int w, int h) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(QFile::encodeName(AFile).constData(), false, &error);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* colours = GifMakeMapObject(2, nullptr);
  EGifPutScreenDesc(gif, w, h, 1, 0, colours);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> row(size_t(w), 0);
  for (int y = 0; y < h; ++y) EGifPutLine(gif, row.data(), w);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(colours);
}

}  // namespace

// The largest pictures each path takes, each format at the memory it may
// take: opened in a child process, whose peak resident memory (VmHWM, its
// start as a copy of this test included) stays under 850 MB, so the program
// with its own 100 to 150 MB stays under a gigabyte. One step larger, the
// picture is refused from its header, at once and small.
TEST(HostilePictures, TheLargestPicturesOfEveryFormatOpenUnderTheMemoryBound) {
#ifdef LUMIDESK_SANITIZED
  GTEST_SKIP() << "sanitizers hold freed memory back and add their own, so resident memory says nothing";
#else
  constexpr qint64 kBoundKb = 850 * 1000;
  TempDir dir;
  dir.Write("baseline.jpg", GreyJpeg(14000, 14000, false));        // 784 MB of pixels
  dir.Write("progressive.jpg", GreyJpeg(12000, 11000, true));      // 528 MB of pixels, 264 MB of coefficients
  dir.Write("progressive-over.jpg", GreyJpeg(12000, 11500, true));  // 828 MB in all
  dir.Write("rgba16.png", PngZeros16(14000, 14000));
  dir.Write("rgba16-over.png", PngZeros16(14200, 14200));
  dir.Write("runs.bmp", BmpZeros(12600, 12600));  // 159 MB of 8-bit pixels and 635 MB of 32-bit ones for a bitmap
  GifZeros(dir.File("zeros.gif"), 9800, 10000);    // 392 MB of 32-bit pixels, twice for a bitmap
  GifZeros(dir.File("zeros-over.gif"), 10100, 10000);
  dir.Write("zeros.tif", TiffOfZeros(12600));
  dir.Write("page.jpg", GreyJpeg(6000, 4000, true));  // the largest a thumbnail is made of
  // A one-pixel frame whose screen, made whole by the decoder, is the largest the budget allows.
  dir.Write("screen.gif", GifPaddedScreen(15000, 88 * 1024));
  // The largest JPEG and PNG again, with hundreds of megabytes after their end (holes: no disk is used).
  const auto trailed = [&](const char* from, const char* to, qint64 trailer) {
    QFile::copy(dir.File(from), dir.File(to));
    QFile file(dir.File(to));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() + trailer));
  };
  trailed("baseline.jpg", "trailer.jpg", 600ll << 20);
  trailed("rgba16.png", "trailer.png", 500ll << 20);
  // The largest a preview takes: 675 MB of coefficients, the pixels made of them shrunk as they come.
  dir.Write("scan.jpg", ProgressiveJpeg(15000, 15000, false));
  const struct {
    const char* File;
    int Path;        // of kLoadPaths
    const char* Refusal;  // empty: opens
  } kCases[] = {
      {"baseline.jpg", 0, ""},    {"baseline.jpg", 1, ""},     {"baseline.jpg", 3, ""},
      {"progressive.jpg", 0, ""}, {"progressive.jpg", 1, ""},  {"progressive.jpg", 3, ""},
      {"rgba16.png", 0, ""},      {"rgba16.png", 1, ""},       {"rgba16.png", 3, ""},
      {"runs.bmp", 0, ""},        {"runs.bmp", 1, ""},         {"zeros.gif", 0, ""},
      {"zeros.gif", 1, ""},       {"zeros.tif", 0, ""},        {"zeros.tif", 1, ""},
      {"baseline.jpg", 2, "thumbnail"},  {"page.jpg", 2, ""},            {"scan.jpg", 3, ""},
      {"progressive-over.jpg", 0, "a picture may take"}, {"progressive-over.jpg", 1, "a picture may take"},
      {"rgba16-over.png", 0, "a picture may take"},      {"rgba16-over.png", 1, "a picture may take"},
      {"zeros-over.gif", 1, "a picture may take"},
      {"screen.gif", 0, "a picture may take"}, {"screen.gif", 1, "a picture may take"},
      {"screen.gif", 2, "thumbnail"},          {"screen.gif", 3, "preview"},
      {"trailer.jpg", 0, ""},                  {"trailer.jpg", 1, ""},
      {"trailer.png", 0, ""},                  {"trailer.png", 1, ""},
  };
  for (const auto& c : kCases) {
    const QString name = dir.File(c.File);
    const TLoadPath& path = kLoadPaths[c.Path];
    EXPECT_EXIT(
        {
          QElapsedTimer clock;
          clock.start();
          const QString reason = path.Load(name);
          const qint64 peakKb = testsupport::OwnStatusKb("VmHWM:");
          std::fprintf(stderr, "%s through the %s: %lld ms, peak %lld kB; %s\n", c.File, path.Name,
                       static_cast<long long>(clock.elapsed()), static_cast<long long>(peakKb), qPrintable(reason));
          const bool asExpected = *c.Refusal ? reason.contains(QLatin1String(c.Refusal)) : reason.isEmpty();
          std::_Exit(asExpected && peakKb > 0 && peakKb < kBoundKb ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.File << " through the " << path.Name;
  }
#endif
}

namespace {

// A grey w x h progressive JPEG of one scan per coefficient (64 in all): legal, and more passes over every
// block than a picture of that size is given.
QByteArray JpegOfCoefficientScans(int w, int h) {
  static jpeg_scan_info script[64];
  for (int k = 0; k < 64; ++k) script[k] = {1, {0}, k, k, 0, 0};
  return EncodeJpeg(
      w, h, 1,
      [](jpeg_compress_struct& c) {
        c.scan_info = script;
        c.num_scans = 64;
      },
      [&](unsigned y, unsigned char* row) {
        for (int x = 0; x < w; ++x) row[x] = static_cast<unsigned char>(x * 3 + y);
      });
}

}  // namespace

// Each refusal carries its reason as a value, so the box says why in Korean
// whatever the English text for the log says.
TEST(HostilePictures, RefusalsSayWhy) {
  TempDir dir;
  // Arithmetic coded and progressive, full-size colour: its 294 MB of coefficients are more than the
  // decoder's fixed working memory, though with its pixels within what a picture may take.
  dir.Write("arithmetic.jpg", EncodeJpeg(
                                  7000, 7000, 3,
                                  [](jpeg_compress_struct& c) {
                                    c.arith_code = TRUE;
                                    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
                                    jpeg_simple_progression(&c);
                                  },
                                  [](unsigned, unsigned char* row) { std::fill(row, row + 7000 * 3, 90); }));
  const QByteArray strip(16 * 16, '\x40');
  std::vector<TTiffEntry> entries = TiffEntries(16, 16, 1, strip);
  entries[0].Type = entries[1].Type = 13;  // width and height as directory offsets
  dir.Write("size-type13.tif", TiffOf(entries, strip));
  platform::SavePicture(Noise(8, 8), dir.File("gif.gif"));
  QFile::rename(dir.File("gif.gif"), dir.File("gif.jpg"));
  dir.Write("coefficient-scans.jpg", JpegOfCoefficientScans(2000, 2000));
  const struct {
    const char* Name;
    int Path;  // of kLoadPaths
    platform::TPictureFault Fault;
  } kCases[] = {
      {"arithmetic.jpg", 0, platform::TPictureFault::TooLarge},
      {"size-type13.tif", 0, platform::TPictureFault::Damaged},
      {"size-type13.tif", 2, platform::TPictureFault::Damaged},
      {"gif.jpg", 0, platform::TPictureFault::WrongKind},
      {"gif.jpg", 1, platform::TPictureFault::WrongKind},
      {"coefficient-scans.jpg", 0, platform::TPictureFault::TooManyScans},
      {"coefficient-scans.jpg", 2, platform::TPictureFault::TooManyScans},
  };
  // The paths that throw, as kLoadPaths' first three without the catch.
  const std::function<void(const QString&)> loads[] = {
      [](const QString& f) { platform::LoadPicture(f); },
      [](const QString& f) {
        platform::Bitmap32 bitmap;
        platform::LoadPicture(f, bitmap);
      },
      [](const QString& f) { platform::LoadThumbnail(f, {120, 160}); },
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.Name) + " through the " + kLoadPaths[c.Path].Name);
    try {
      loads[c.Path](dir.File(c.Name));
      ADD_FAILURE() << "not refused";
    } catch (const platform::EPictureError& e) {
      EXPECT_EQ(e.Fault, c.Fault) << e.what();
      EXPECT_EQ(platform::UserTextOf(e).count('\n'), 2) << "a reason line: " << e.what();
    }
  }
}

// Each bound on a JPEG's scans refuses a file just past it from the header,
// before a scan is decoded (the decoder never asks whether to stop), and
// takes one just within it.
TEST(HostilePictures, JpegScanBoundsHoldFromTheHeader) {
  TempDir dir;
  const struct {
    const char* Name;
    QByteArray Bytes;
    bool Refused;
  } kCases[] = {
      // Below the least work, only the number of scans counts.
      {"scans-just-in.jpg", JpegOfManyScans(248, 248, 999), false},
      {"scans-just-over.jpg", JpegOfManyScans(248, 248, 1000), true},
      // Above it, the passes over each block.
      {"passes-just-in.jpg", JpegOfManyScans(2400, 2400, 15), false},
      {"passes-just-over.jpg", JpegOfManyScans(2400, 2400, 16), true},
  };
  for (const auto& c : kCases) {
    dir.Write(c.Name, c.Bytes);
    int asked = 0;
    const platform::TPicturePreview preview =
        platform::LoadPreview(dir.File(c.Name), {200, 200}, [&] { return ++asked < 0; });
    EXPECT_EQ(preview.Image.isNull(), c.Refused) << c.Name << ": " << preview.Error.toStdString();
    if (c.Refused) {
      EXPECT_TRUE(preview.Error.contains("scans")) << c.Name << ": " << preview.Error.toStdString();
      EXPECT_EQ(asked, 0) << c.Name << " was refused only while it was decoded";
    }
  }
}
