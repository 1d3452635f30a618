/*
 * Tests of picture previews: how FitInto sizes a picture to a box, how LoadPreview and
 * DecodePreview fit large files of each format and match Qt's own decoders, how they return an
 * error and no image for bad data, how LoadThumbnail throws EPictureError naming the file, and how
 * a stop callback ends decoding. Halves gives each test a picture whose orientation shows, and
 * Near and MeanDiff compare decoded pixels within a tolerance.
 */
#include "platform/codecs/Codecs.h"
#include "platform/codecs/Preview.h"
#include "platform/gr32/Bitmap32.h"

#include "tests/platform/codecs/PictureFixtures.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using platform::TPicturePreview;
using testsupport::PngChunk;
using testsupport::TempDir;

namespace {

// Left half red, right half blue: a preview that mixes rows or columns up shows it.
QImage Halves(int w, int h) {
  // An RGB32 image has no alpha, so each saved picture is opaque, and the alpha check in Near
  // passes only if the preview stays opaque too.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(220, 20, 20));
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) image.setPixel(x, y, qRgb(20, 20, 220));
  return image;
}

// Checks each channel separately, alpha included: qRgb(230, 20, 20) is within 12 of qRgb(220, 20,
// 20), but a half-transparent red is not.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The mean absolute difference per channel per pixel, walked over a's size, so b must be at least
// as large; callers assert equal sizes first. One 1 x 1 pixel off by 4 in red alone gives 4 / 4 =
// 1.
double MeanDiff(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  return sum / (4.0 * a.width() * a.height());
}

}  // namespace

TEST(Preview, FitIntoKeepsTheAspectAndNeverEnlarges) {
  const struct {
    QSize size, box, fitted;
  } cases[] = {{{4000, 3000}, {200, 200}, {200, 150}}, {{3000, 4000}, {200, 200}, {150, 200}},
               {{100, 50}, {200, 200}, {100, 50}},     {{4000, 1}, {200, 200}, {200, 1}},
               {{401, 300}, {200, 200}, {200, 150}},   {{10, 10}, {0, 0}, {1, 1}}};
  // 4000 x 3000 scales by 0.05 to 200 x 150. 401 x 300 gives 149.6 rows, rounded to 150. 100 x 50
  // is not enlarged. An empty box still gives 1 x 1, and a 4000 x 1 strip keeps one row.
  for (const auto& c : cases) EXPECT_EQ(platform::FitInto(c.size, c.box), c.fitted) << c.size.width();
}

// Large pictures of every format come out fitted, with their own size known
// and the picture the right way round.
TEST(Preview, EveryFormatFitsTheBox) {
  TempDir dir;
  // At 1600 x 1200 each format fits the 200 x 200 box as 200 x 150, and x = 20 and x = 180 fall
  // well inside the red and blue halves.
  const QImage picture = Halves(1600, 1200);
  for (const char* name : {"p.jpg", "p.png", "p.bmp", "p.gif", "p.tif"}) {
    platform::SavePicture(picture, dir.File(name));
    const TPicturePreview preview = platform::LoadPreview(dir.File(name), QSize(200, 200));
    ASSERT_FALSE(preview.Image.isNull()) << name << ": " << preview.Error.toStdString();
    EXPECT_TRUE(preview.Error.isEmpty()) << name;
    EXPECT_EQ(preview.FullSize, QSize(1600, 1200)) << name;
    EXPECT_EQ(preview.Image.size(), QSize(200, 150)) << name;
    EXPECT_TRUE(Near(preview.Image.pixel(20, 75), qRgb(220, 20, 20), 12)) << name;
    EXPECT_TRUE(Near(preview.Image.pixel(180, 75), qRgb(20, 20, 220), 12)) << name;
  }
}

// Small files of every kind the decoders meet (grey, palette, alpha, 16-bit,
// interlaced, CMYK, progressive, subsampled) decode as Qt's full decoders do.
TEST(Preview, DecodersAgreeWithQtOnEveryKindOfFile) {
  const QDir corpus(QStringLiteral(PREVIEW_CORPUS_DIR));
  int compared = 0;
  for (const QString& name : corpus.entryList({"*.jpg", "*.png"}, QDir::Files)) {
    // Truncated files are left to the bad-data test, since Qt's reader must give a full picture
    // here.
    if (name.startsWith("truncated")) continue;
    const QString file = corpus.filePath(name);
    const QImage expected = QImageReader(file).read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    // The 1000 x 1000 box is there so corpus files are not scaled, which lets the sizes be
    // compared exactly.
    const TPicturePreview preview = platform::LoadPreview(file, QSize(1000, 1000));
    ASSERT_FALSE(preview.Image.isNull()) << name.toStdString() << ": " << preview.Error.toStdString();
    ASSERT_EQ(preview.Image.size(), expected.size()) << name.toStdString();
    EXPECT_LE(MeanDiff(preview.Image, expected), 1.5) << name.toStdString();
    ++compared;
  }
  // This guards against an empty or misplaced corpus making the loop pass vacuously.
  EXPECT_GE(compared, 10);
}

TEST(Preview, BadDataGivesAReasonNotAPicture) {
  TempDir dir;
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr(13, '\0');
  qToBigEndian<quint32>(1000000, ihdr.data());
  qToBigEndian<quint32>(1000000, ihdr.data() + 4);
  ihdr[8] = 8;  // depth
  ihdr[9] = 2;  // RGB
  // The header claims a million by a million RGB pixels and is followed by 20 bytes of junk, so it
  // must be refused without allocating the picture.
  const QByteArray huge = png + PngChunk("IHDR", ihdr) + PngChunk("IDAT", QByteArray(20, 'x'));
  const QByteArray cases[] = {QByteArray(), QByteArray("plain text"), QByteArray("\xFF\xD8\xFF", 3),
                              png, huge, QByteArray("BM") + QByteArray(40, '\xFF')};
  QElapsedTimer clock;
  clock.start();
  for (const QByteArray& data : cases) {
    const TPicturePreview preview = platform::DecodePreview(data, QSize(200, 200));
    EXPECT_TRUE(preview.Image.isNull()) << data.left(12).toHex().toStdString();
    EXPECT_FALSE(preview.Error.isEmpty()) << data.left(12).toHex().toStdString();
  }
  // All six cases, the terapixel header among them, must finish within two seconds together.
  EXPECT_LT(clock.elapsed(), 2000);  // a header claiming a terapixel costs nothing

  QFile cut(QStringLiteral(PREVIEW_CORPUS_DIR "/truncated.jpg"));
  ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
  const TPicturePreview truncated = platform::DecodePreview(cut.readAll(), QSize(200, 200));
  EXPECT_TRUE(truncated.Image.isNull());
  // The 40 x 30 size comes from the header, so FullSize is set even when decoding fails.
  EXPECT_EQ(truncated.FullSize, QSize(40, 30));  // the header was read
}

TEST(Preview, ThumbnailFailuresNameTheFile) {
  TempDir dir;
  dir.Write("junk.jpg", "not a picture");
  // These are a file with junk content, a missing file and a directory.
  for (const QString& file : {dir.File("junk.jpg"), dir.File("missing.jpg"), dir.Path()}) {
    try {
      platform::LoadThumbnail(file, QSize(200, 200));
      ADD_FAILURE() << file.toStdString();
    } catch (const platform::EPictureError& e) {
      EXPECT_EQ(e.FileName, file);
      EXPECT_TRUE(e.Message.contains(file));
    }
  }
  platform::SavePicture(Halves(300, 600), dir.File("page.jpg"));
  // 300 x 600 fitted into 200 x 200 gives 100 x 200.
  EXPECT_EQ(platform::LoadThumbnail(dir.File("page.jpg"), QSize(200, 200)).size(), QSize(100, 200));
}

// A preview asked to stop ends at once with "stopped", for either of the
// decoders that read the picture row by row.
TEST(Preview, StopsWhenAsked) {
  TempDir dir;
  ASSERT_TRUE(Halves(3000, 3000).save(dir.File("big.jpg"), "JPEG"));
  dir.Write("big.png", testsupport::PngBomb(3000, true));
  for (const char* name : {"big.jpg", "big.png"}) {
    int asked = 0;
    // The callback answers true on its third call. Since asked must end at exactly 3, the decoder
    // may not poll again after being told to stop.
    const TPicturePreview stopped = platform::LoadPreview(dir.File(name), {200, 200}, [&] { return ++asked > 2; });
    EXPECT_TRUE(stopped.Image.isNull()) << name;
    EXPECT_EQ(stopped.Error, "stopped") << name;
    EXPECT_EQ(asked, 3) << name << ": asked again after it said stop";
    const TPicturePreview shown = platform::LoadPreview(dir.File(name), {200, 200}, [] { return false; });
    // With a callback that never stops, the same 3000 x 3000 files fit the box as 200 x 200.
    EXPECT_EQ(shown.Image.size(), QSize(200, 200)) << name << ": " << shown.Error.toStdString();
  }
}
