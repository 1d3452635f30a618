/*
 * Tests for the platform picture codecs: format chosen by extension, a pixel budget checked before
 * decoding, saving and loading Bitmap32 and QImage as JPEG, BMP, PNG, TIFF and GIF, and
 * EPictureError, whose Message names the file and an English reason while UserTextOf gives Korean
 * lines for a message box. Saves are expected to go through a temporary whose name contains
 * ".part", so LeftOvers must be empty after success or failure, an old file must survive a failed
 * write, and a replaced file keeps its mode and stays a link.
 */
#include "platform/codecs/Codecs.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/Application.h"

#include "tests/platform/codecs/PictureFixtures.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <csignal>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Bitmap32;
using platform::EPictureError;
using platform::TPictureFormat;
using testsupport::TempDir;

namespace {

// A picture with a gradient, a few flat blocks and a hard edge, so codecs have
// real work and errors in rows or channels show.
Bitmap32 TestPicture(int w = 96, int h = 64) {
  Bitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // x * 255 / (w - 1) reaches 255 exactly at the last column; w and h must be at least 2 or
      // this divides by zero.
      const uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1)), g = static_cast<uint32_t>(y * 255 / (h - 1));
      // Blue jumps from 40 to 200 at x = w / 2, which is 48 for the default width, giving the hard
      // edge.
      const uint32_t blue = x < w / 2 ? 40u : 200u;
      b.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | blue);
    }
  return b;
}

// Largest difference of one colour channel over the whole picture.
int MaxChannelDiff(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  // 256 is beyond any channel difference of 0 to 255, so a size mismatch fails every tolerance.
  if (x.size() != y.size()) return 256;
  int worst = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// Mean difference per colour channel, for the lossy codecs.
double MeanChannelDiff(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 256;
  double sum = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // The sum holds three channels per pixel, so it is divided by 3 * width * height.
  return sum / (3.0 * x.width() * x.height());
}

QStringList LeftOvers(const TempDir& dir) {
  // filter keeps names containing ".part" anywhere, not only as the extension.
  return QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(".part");
}

}  // namespace

TEST(Codecs, PixelBudgetAdmitsAFullScanAndNoMore) {
  // The limit is the product 15000 * 15000 = 225,000,000 pixels, not a side length: 1 x
  // 225,000,000 passes, 15000 x 15001 is 15000 pixels over, and a zero or negative side fails.
  const struct {
    int64_t W, H;
    bool Within;
  } kCases[] = {
      {15000, 15000, true},   // a scan at its largest
      {4208, 3120, true},     // a 13-megapixel camera shot
      {1, 15000ll * 15000, true},
      {15000, 15001, false},  // one row more
      {16000, 16000, false},  // what a 62-byte GIF can claim
      {0, 100, false},
      {100, -1, false},
      {int64_t(1) << 40, int64_t(1) << 40, false},  // the product would overflow
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::WithinPixelBudget(c.W, c.H), c.Within) << c.W << " x " << c.H;
    // Within the budget CheckPixelBudget returns quietly; outside it, the error must carry the
    // file name both as FileName and inside Message.
    if (c.Within) {
      EXPECT_NO_THROW(platform::CheckPixelBudget("a.png", c.W, c.H));
    } else {
      try {
        platform::CheckPixelBudget("/x/a.png", c.W, c.H);
        ADD_FAILURE() << "no error for " << c.W << " x " << c.H;
      } catch (const EPictureError& e) {
        EXPECT_EQ(e.FileName, "/x/a.png");
        EXPECT_TRUE(e.Message.contains("/x/a.png")) << e.what();
      }
    }
  }
}

TEST(Codecs, FormatByExtensionInAnyCase) {
  // Only the last extension counts and case is ignored; dots in folder names, a bare "jpg" and a
  // trailing dot give Unknown.
  const struct {
    const char* name;
    TPictureFormat format;
  } cases[] = {{"a.jpg", TPictureFormat::Jpeg},   {"a.JPEG", TPictureFormat::Jpeg}, {"dir.x/a.Jpe", TPictureFormat::Jpeg},
               {"a.bmp", TPictureFormat::Bmp},    {"a.PNG", TPictureFormat::Png},   {"a.gif", TPictureFormat::Gif},
               {"a.tif", TPictureFormat::Tiff},   {"a.TIFF", TPictureFormat::Tiff}, {"a.jpg.txt", TPictureFormat::Unknown},
               {"jpg", TPictureFormat::Unknown},  {"a.", TPictureFormat::Unknown},  {"dir.png/a", TPictureFormat::Unknown}};
  for (const auto& c : cases) EXPECT_EQ(platform::PictureFormatOf(c.name), c.format) << c.name;
}

// Every format writes a file of its kind that reads back as the picture
// (JPEG and GIF within their loss, the others exactly).
TEST(Codecs, EveryFormatRoundTrips) {
  TempDir dir;
  const Bitmap32 picture = TestPicture();
  const struct {
    const char* name;
    const char* readerFormat;
    double meanTolerance;  // 0: exact
  } cases[] = {{"p.jpg", "jpeg", 2}, {"p.JPG", "jpeg", 2}, {"p.bmp", "bmp", 0},
               {"p.png", "png", 0},  {"p.tif", "tiff", 0}, {"p.gif", "gif", 6}};
  for (const auto& c : cases) {
    const QString file = dir.File(c.name);
    platform::SavePicture(picture, file);
    // QImageReader names the format it finds in the file, so this checks the bytes are of the
    // asked kind, also for the uppercase .JPG.
    EXPECT_EQ(QImageReader(file).format(), QByteArray(c.readerFormat)) << c.name;
    Bitmap32 back;
    platform::LoadPicture(file, back);
    ASSERT_EQ(back.Width(), picture.Width()) << c.name;
    ASSERT_EQ(back.Height(), picture.Height()) << c.name;
    // Lossless formats must match exactly; JPEG may differ by a mean of 2 per channel and GIF by
    // 6.
    if (c.meanTolerance == 0)
      EXPECT_EQ(MaxChannelDiff(back.View(), picture.View()), 0) << c.name;
    else
      EXPECT_LE(MeanChannelDiff(back.View(), picture.View()), c.meanTolerance) << c.name;
    EXPECT_EQ(back.Pixel(3, 3) >> 24, 0xFFu) << c.name;
  }
  EXPECT_TRUE(LeftOvers(dir).isEmpty());
}

TEST(Codecs, GifOfFewColoursKeepsThemExactly) {
  TempDir dir;
  Bitmap32 b(40, 30);
  // Three colours fit a GIF palette: 0x123456 on diagonals where (x + y) % 3 == 0, white left of x
  // = 20 and green right of it, so nothing may be lost.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) b.SetPixel(x, y, (x + y) % 3 == 0 ? 0xFF123456u : x < 20 ? 0xFFFFFFFFu : 0xFF00FF00u);
  platform::SavePicture(b, dir.File("few.gif"));
  EXPECT_EQ(MaxChannelDiff(platform::LoadPicture(dir.File("few.gif")), b.View()), 0);
}

TEST(Codecs, JpegDensityAndQualityAsAsked) {
  TempDir dir;
  const Bitmap32 picture = TestPicture(320, 240);
  // The braces give quality and density; the density of 300 is what the header bytes below must
  // show.
  platform::SavePicture(picture, dir.File("d.jpg"), {platform::kDefaultJpegQuality, 300});
  const QByteArray bytes = dir.Read("d.jpg");
  // The JFIF APP0 segment follows the 2-byte start marker and its own marker and length, putting
  // its identifier at offset 6 and the density fields at 13.
  ASSERT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
  // Units 1 (dots per inch), 300 by 300: what SetJpegDensity(f, 300, 300) writes.
  EXPECT_EQ(bytes.mid(13, 5), QByteArray("\x01\x01\x2C\x01\x2C", 5));

  // Only quality differs between these two files; quality 20 must give both a smaller file and a
  // larger mean error than 95.
  platform::SavePicture(picture, dir.File("low.jpg"), {20, 0});
  platform::SavePicture(picture, dir.File("high.jpg"), {95, 0});
  EXPECT_LT(dir.Read("low.jpg").size(), dir.Read("high.jpg").size());
  EXPECT_LT(MeanChannelDiff(platform::LoadPicture(dir.File("high.jpg")), picture.View()),
            MeanChannelDiff(platform::LoadPicture(dir.File("low.jpg")), picture.View()));
}

// A Bitmap32's alpha byte is bookkeeping, not picture: written opaque, colours kept.
TEST(Codecs, Bitmap32IsWrittenOpaque) {
  TempDir dir;
  Bitmap32 b(8, 8);
  // Alpha 0 goes in; the read-back pixel must be 0xFF336699, opaque with the colour untouched
  // rather than cleared.
  b.Clear(0x00336699u);
  platform::SavePicture(b, dir.File("a.png"));
  const QImage back = platform::LoadPicture(dir.File("a.png"));
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(4, 4), 0xFF336699u);
}

TEST(Codecs, QImageAlphaSurvivesInPng) {
  TempDir dir;
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 128));
  platform::SavePicture(image, dir.File("t.png"));
  Bitmap32 back;
  platform::LoadPicture(dir.File("t.png"), back);
  // Alpha 128 is 0x80 and 10, 20, 30 are 0x0A, 0x14, 0x1E; the colour comes back unscaled by the
  // alpha.
  EXPECT_EQ(back.Pixel(1, 1), 0x800A141Eu);
}

namespace {

// What a message box shows is Korean and names the file; the English reason
// stays in Message, for the log.
void ExpectKoreanUserText(const EPictureError& e, const char* AHead) {
  const QString shown = platform::UserTextOf(e);
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8(AHead))) << e.what();
  EXPECT_TRUE(shown.contains(e.FileName)) << e.what();
  // With the file name removed, no Latin letter may remain, so no English reason reaches the box.
  EXPECT_FALSE(QString(shown).remove(e.FileName).contains(QRegularExpression("[A-Za-z]"))) << e.what();
}

}  // namespace

TEST(Codecs, ReadErrorsNameTheFileAndTheReason) {
  TempDir dir;
  dir.Write("junk.jpg", QByteArray("this is no picture at all"));
  // A PNG cut short after 16 bytes.
  dir.Write("cut.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  dir.Write("a.xyz", QByteArray("x"));
  // A folder whose name looks like a picture must fail as a read error too.
  QDir(dir.Path()).mkdir("folder.jpg");
  for (const char* name : {"junk.jpg", "cut.png", "a.xyz", "missing.png", "folder.jpg"}) {
    const QString file = dir.File(name);
    try {
      platform::LoadPicture(file);
      ADD_FAILURE() << name << " read without an error";
    } catch (const EPictureError& e) {
      EXPECT_EQ(e.FileName, file);
      EXPECT_TRUE(e.Message.contains(file)) << e.what();
      EXPECT_GT(e.Message.size(), file.size() + 20) << e.what();  // a reason follows the name
      ExpectKoreanUserText(e, "그림 파일을 읽을 수 없습니다.");
    }
  }
}

namespace {

// The box keeps its two lines and says why on a third, in Korean, when the
// reason is one a user can act on.
const char* const kTooLarge = "이 프로그램이 다룰 수 있는 것보다 큰 그림입니다.";
const char* const kEndsEarly = "그림 데이터가 중간에 끝납니다.";
const char* const kNoSpace = "디스크에 남은 공간이 없습니다.";
const char* const kNoPermission = "파일이나 폴더에 접근할 권한이 없습니다.";
const char* const kNoFolder = "폴더가 없습니다.";

// The whole user text is checked: the head, the file name in double quotes, then the reason, on
// three lines.
void ExpectReasonLine(const EPictureError& e, bool AWriting, const char* AReason) {
  const QString head = QString::fromUtf8(AWriting ? "그림 파일을 저장할 수 없습니다." : "그림 파일을 읽을 수 없습니다.");
  EXPECT_EQ(platform::UserTextOf(e), head + "\n\"" + e.FileName + "\"\n" + QString::fromUtf8(AReason)) << e.what();
  ExpectKoreanUserText(e, AWriting ? "그림 파일을 저장할 수 없습니다." : "그림 파일을 읽을 수 없습니다.");
}

}  // namespace

TEST(Codecs, ErrorBoxesSayWhy) {
  TempDir dir;
  // 20000 x 20000 = 400,000,000 pixels, beyond the 225,000,000 budget, so its header alone is
  // enough to refuse it.
  dir.Write("huge.png", testsupport::PngHeader(20000, 20000, 8, 2) + testsupport::PngChunk("IDAT", QByteArray(16, 0)) +
                           testsupport::PngChunk("IEND", {}));
  // Within the pixel budget, but its 32-bit pixels alone are more memory than a picture may take.
  dir.Write("big.png", testsupport::PngHeader(14200, 14200, 8, 6) + testsupport::PngChunk("IDAT", QByteArray(16, 0)) +
                           testsupport::PngChunk("IEND", {}));
  platform::SavePicture(TestPicture(), dir.File("whole.jpg"));
  // The first half of a valid JPEG, so its data ends early.
  dir.Write("cut.jpg", dir.Read("whole.jpg").left(dir.Read("whole.jpg").size() / 2));
  // The gone folder does not exist, for reading and writing alike; the missing file and the
  // unknown extension expect no reason line.
  const struct {
    QString File;
    bool Writing;
    const char* Reason;  // nullptr: the box has no reason line
  } kCases[] = {
      {dir.File("huge.png"), false, kTooLarge},
      {dir.File("big.png"), false, kTooLarge},
      {dir.File("cut.jpg"), false, kEndsEarly},
      {dir.File("gone/a.png"), false, kNoFolder},
      {dir.File("gone/a.png"), true, kNoFolder},
      {dir.File("missing.png"), false, nullptr},
      {dir.File("a.xyz"), true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.File.toStdString() + (c.Writing ? " written" : " read"));
    try {
      if (c.Writing)
        platform::SavePicture(TestPicture(), c.File);
      else
        platform::LoadPicture(c.File);
      ADD_FAILURE() << "no error";
    } catch (const EPictureError& e) {
      if (c.Reason) {
        ExpectReasonLine(e, c.Writing, c.Reason);
      } else {
        // Without a reason the box keeps only its head and the file name, so exactly one line
        // break.
        EXPECT_EQ(platform::UserTextOf(e).count('\n'), 1) << e.what();
      }
    }
  }
}

TEST(Codecs, WriteErrorsLeaveNothingBehind) {
  TempDir dir;
  const Bitmap32 picture = TestPicture();
  QDir(dir.Path()).mkdir("sub.png");
  // An unknown extension, missing folders, a folder in the way and a name with no extension must
  // each fail.
  const QString cases[] = {dir.File("a.xyz"), dir.File("no/such/folder/a.png"), dir.File("sub.png"),
                           dir.File("noext")};
  for (const QString& file : cases) {
    try {
      platform::SavePicture(picture, file);
      ADD_FAILURE() << file.toStdString() << " written without an error";
    } catch (const EPictureError& e) {
      ExpectKoreanUserText(e, "그림 파일을 저장할 수 없습니다.");
    }
  }
  // Empty pictures of either type are refused before any file appears.
  EXPECT_THROW(platform::SavePicture(Bitmap32(), dir.File("empty.png")), EPictureError);
  EXPECT_THROW(platform::SavePicture(QImage(), dir.File("empty.jpg")), EPictureError);
  EXPECT_FALSE(QFile::exists(dir.File("empty.png")));
  EXPECT_TRUE(LeftOvers(dir).isEmpty());
}

// A disk that fills up half way through: the old picture stays as it was and
// no temporary file is left.
TEST(Codecs, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.Write("keep.bmp", QByteArray("old contents"));
  // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which by default ends the process; ignored, the
  // write fails with EFBIG instead and the codec must report it.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 4096 bytes is far below the 120 kB of pixels, so the write fails part way through.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool threw = false;
  QString message;
  try {
    platform::SavePicture(TestPicture(200, 200), dir.File("keep.bmp"));  // 120 kB of pixels
  } catch (const EPictureError& e) {
    threw = true;
    message = e.Message;
    ExpectReasonLine(e, true, kNoSpace);
  }
  // The limit and the handler are restored before the checks below and before any later test
  // writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_TRUE(threw);
  EXPECT_TRUE(message.contains(dir.File("keep.bmp"))) << message.toStdString();
  EXPECT_EQ(dir.Read("keep.bmp"), QByteArray("old contents"));
  EXPECT_TRUE(LeftOvers(dir).isEmpty());
}

TEST(Codecs, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  dir.Write("p.png", QByteArray("old"));
  const QByteArray name = QFile::encodeName(dir.File("p.png"));
  // Mode 0640 on the old file must carry over to the file that replaces it.
  chmod(name.constData(), 0640);
  platform::SavePicture(TestPicture(), dir.File("p.png"));
  struct stat st = {};
  ASSERT_EQ(stat(name.constData(), &st), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(platform::LoadPicture(dir.File("p.png")).width(), 96);
}

TEST(Codecs, UnwritableFolderIsAnError) {
  // Root ignores permission bits, so these saves and reads would not fail for it.
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere; ctest runs this as an unprivileged user";
  TempDir dir;
  QDir(dir.Path()).mkdir("ro");
  // 0555 lets the folder be read and entered but not written.
  chmod(QFile::encodeName(dir.File("ro")).constData(), 0555);
  try {
    platform::SavePicture(TestPicture(), dir.File("ro/a.jpg"));
    ADD_FAILURE() << "written into a read-only folder";
  } catch (const EPictureError& e) {
    ExpectReasonLine(e, true, kNoPermission);
  }
  platform::SavePicture(TestPicture(), dir.File("closed.png"));
  chmod(QFile::encodeName(dir.File("closed.png")).constData(), 0);
  try {
    platform::LoadPicture(dir.File("closed.png"));
    ADD_FAILURE() << "read a file without permission";
  } catch (const EPictureError& e) {
    ExpectReasonLine(e, false, kNoPermission);
  }
  // Write permission is restored; the folder must hold nothing, not even a temporary from the
  // failed save.
  chmod(QFile::encodeName(dir.File("ro")).constData(), 0755);
  EXPECT_TRUE(QDir(dir.File("ro")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(Codecs, UniqueNamesCountFromTwo) {
  TempDir dir;
  const QString shot = dir.File("2011년09월09일10시05분03초.jpg");
  // A free name comes back unchanged; a taken one gets _2, then _3, before the extension, or at
  // the end when there is none.
  EXPECT_EQ(platform::UniqueFileName(shot), shot);
  dir.Write("2011년09월09일10시05분03초.jpg", "x");
  EXPECT_EQ(platform::UniqueFileName(shot), dir.File("2011년09월09일10시05분03초_2.jpg"));
  dir.Write("2011년09월09일10시05분03초_2.jpg", "x");
  EXPECT_EQ(platform::UniqueFileName(shot), dir.File("2011년09월09일10시05분03초_3.jpg"));
  dir.Write("plain", "x");
  EXPECT_EQ(platform::UniqueFileName(dir.File("plain")), dir.File("plain_2"));
}

// Two shots in one second: the second never replaces the first.
TEST(Codecs, SavePictureUniqueNeverReplaces) {
  TempDir dir;
  const QString name = dir.File("shot.jpg");
  // The first save keeps its name; the second finds it taken and goes to shot_2.jpg, and the
  // widths 96 and 50 show neither replaced the other.
  EXPECT_EQ(platform::SavePictureUnique(TestPicture(), name), name);
  EXPECT_EQ(platform::SavePictureUnique(TestPicture(50, 40), name), dir.File("shot_2.jpg"));
  EXPECT_EQ(platform::LoadPicture(name).width(), 96);
  EXPECT_EQ(platform::LoadPicture(dir.File("shot_2.jpg")).width(), 50);
  EXPECT_TRUE(LeftOvers(dir).isEmpty());
}

// The longest name the file system takes still saves (the temporary name is shorter).
TEST(Codecs, LongestNameSaves) {
  TempDir dir;
  // 251 characters plus ".png" make 255, the usual longest file name on Linux file systems.
  const QString name = dir.File(QString(251, u'a') + ".png");
  platform::SavePicture(TestPicture(), name);
  EXPECT_EQ(platform::LoadPicture(name).width(), 96);
}

// A picture name that is a link is written through: the link stays a link.
TEST(Codecs, LinkIsWrittenThrough) {
  TempDir dir;
  QDir(dir.Path()).mkdir("real");
  dir.Write("real/p.png", "old");
  // QFile::link makes p.png a symbolic link to real/p.png.
  ASSERT_TRUE(QFile::link(dir.File("real/p.png"), dir.File("p.png")));
  platform::SavePicture(TestPicture(), dir.File("p.png"));
  EXPECT_TRUE(QFileInfo(dir.File("p.png")).isSymLink());
  EXPECT_EQ(platform::LoadPicture(dir.File("real/p.png")).width(), 96);
}
