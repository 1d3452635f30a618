/*
 * Drives TOCRAssist against a recording library that Install copies from a variant folder into the
 * engine folder, then reads back the calls that library logged. The constructor's SetInitValue is
 * logged first, so operation calls start at index 1. Pictures reach the library as JPEG files in
 * TempPath, so results are checked within a tolerance by Near. SameBits demands untouched pixels
 * wherever no result may be taken. Cases cover argument order, clamping, absent results beside
 * colliding stale files, a missing export, no library and the temp folder fallback.
 */
#include "tests/ocr/unitOCRAssist/OCRAssistFixture.h"

#include "platform/process/TickCount.h"

#include <QImage>
#include <unistd.h>

namespace {

// Four flat blocks: JPEG keeps flat colours within a few steps.
TvxBitmap Picture() {
  // The left half is dark above row 24 and light below it, and the right half is mid grey, so
  // inversion shows at (5, 5) and at (5, 40).
  TvxBitmap b(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) b.SetPixel(x, y, x < 32 ? (y < 24 ? 0xFF202020 : 0xFFE0E0E0) : 0xFF808080);
  return b;
}

int Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// The picture's colour at (x, y) is within 12 steps of c in every channel.
bool Near(const TvxBitmap& b, int x, int y, uint32_t c) {
  const uint32_t p = b.Pixel(x, y);
  // Only the colour channels at shifts 0, 8 and 16 are compared; alpha is ignored.
  for (int s : {0, 8, 16})
    if (std::abs(Channel(p, s) - Channel(c, s)) > 12) return false;
  return true;
}

bool SameBits(const TvxBitmap& a, const TvxBitmap& b) {
  // Exact pixel comparison over Width times Height values, used where the destination must stay
  // untouched.
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Bits(), a.Bits() + a.Width() * a.Height(), b.Bits());
}

}  // namespace

class OCRAssistBinding : public OCRAssistFixture {
protected:
  void Install(const char* variant) {
    // FAKE_OCRASSIST_DIR holds one library per variant folder, and the copy is placed in the
    // engine folder under the name ocrassist.dll.
    ASSERT_TRUE(QFile::copy(QString(FAKE_OCRASSIST_DIR) + "/" + variant + "/ocrassist.dll", FEngine + "/ocrassist.dll"));
  }
};

TEST_F(OCRAssistBinding, LoadedFromTheEngineFolderAndInitialisedOnce) {
  Install("full");
  TOCRAssist assist;
  ASSERT_TRUE(assist.Loaded());
  EXPECT_EQ(assist.OCRPath(), FEngine + "/");
  EXPECT_EQ(assist.TempPath(), AppPath + "temp/");
  EXPECT_TRUE(QDir(AppPath + "temp").exists());
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0], (QStringList{"SetInitValue", FEngine + "/Reader.exe", FEngine, "cwd=" + FCurrent}));
}

TEST_F(OCRAssistBinding, ImageProcessPassesItsValuesInOrderAndReplacesThePicture) {
  Install("full");
  TOCRAssist assist;
  TvxBitmap pic = Picture();
  // Source and destination are the same bitmap, so the library's result overwrites the picture
  // itself.
  assist.ImageProcess(pic, pic, true, false, true, 5, 3, 90);
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 2);
  const QStringList& c = calls[1];
  ASSERT_EQ(c.size(), 12);
  EXPECT_EQ(c[0], "ImageProcess");
  EXPECT_TRUE(c[1].startsWith(assist.TempPath()) && c[1].endsWith("_s.jpg")) << c[1].toStdString();
  EXPECT_TRUE(c[2].startsWith(assist.TempPath()) && c[2].endsWith("_l.jpg")) << c[2].toStdString();
  // The flags arrive as 1 and 0 in argument order, then 5, 3 and 90, followed by the working
  // folder, the resolution and a destination field.
  EXPECT_EQ(c.mid(3), (QStringList{"1", "0", "1", "5", "3", "90", "cwd=" + FCurrent, "dpi=300x300", "dst=0"}));
  // The library's result (the picture inverted) replaced the picture.
  EXPECT_TRUE(Near(pic, 5, 5, 0xFFDFDFDF));
  EXPECT_TRUE(Near(pic, 5, 40, 0xFF1F1F1F));
  // Both JPEGs of the call are gone from the temp folder afterwards.
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();
}

TEST_F(OCRAssistBinding, OptionValuesAreClampedBeforeTheLibrary) {
  Install("full");
  EnvGuard none("FAKE_OCRASSIST_MODE", "none");
  TOCRAssist assist;
  struct Case { int minPixel, dilate, rotation; QStringList passed; };
  // Per these cases, minimum pixel is held to 0..100 and dilation to 1..10. Rotation is held to a
  // quarter turn from 0 to 270, rounded down: -90 gives 0, 360 gives 270 and 45 gives 0.
  const Case cases[] = {
      {-5, 0, -90, {"0", "1", "0"}},
      {101, 11, 360, {"100", "10", "270"}},
      {100, 10, 45, {"100", "10", "0"}},   // between quarter turns: the lower one
      {50, 5, 180, {"50", "5", "180"}},
  };
  TvxBitmap pic = Picture(), dest;
  for (const Case& k : cases) assist.ImageProcess(pic, dest, false, false, false, k.minPixel, k.dilate, k.rotation);
  assist.DespeckleDilate(pic, dest, 500, 0);
  assist.RotateImage(pic, dest, 450);
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 7);
  // Fields 6 to 8 of each ImageProcess call hold the three clamped values. DespeckleDilate's 500
  // and 0 arrive as 100 and 1, and RotateImage's 450 arrives as 270.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[1 + i].mid(6, 3), cases[i].passed) << i;
  EXPECT_EQ(calls[5].mid(3, 2), (QStringList{"100", "1"}));
  EXPECT_EQ(calls[6][3], "270");
}

TEST_F(OCRAssistBinding, NoResultLeavesTheDestinationAndStaleFilesAreNeverTaken) {
  Install("full");
  EnvGuard none("FAKE_OCRASSIST_MODE", "none");
  TOCRAssist assist;
  // Files of a run before a reboot, with the very tick count this run gets.
  auto previous = platform::SetTickSource([] { return uint64_t{12345}; });
  const QString stem = assist.TempPath() + "12345-" + QString::number(::getpid());
  QImage black(64, 48, QImage::Format_RGB32);
  black.fill(Qt::black);
  ASSERT_TRUE(black.save(stem + "_l.jpg", "JPG"));
  ASSERT_TRUE(black.save(stem + "_s.jpg", "JPG"));

  const TvxBitmap pic = Picture();
  TvxBitmap dest = Picture();
  // In none mode the library writes no result, so dest must keep its original pixels through every
  // operation.
  assist.ImageProcess(pic, dest, false, true, false, 0, 1, 0);
  assist.GreyScale(pic, dest);
  EXPECT_EQ(assist.DeskewImage(pic, dest), 1.5);
  EXPECT_EQ(assist.GetSkewAngle(pic), 2.5);
  // Restores the earlier tick source so that later code gets real counts again.
  platform::SetTickSource(previous);

  EXPECT_TRUE(SameBits(dest, Picture()));
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 5);
  for (int i = 1; i < 5; ++i) {
    EXPECT_NE(calls[i][1], stem + "_s.jpg");
    // GetSkewAngle, the fourth operation, sends only a source file. So only the first three calls
    // are checked for a second path, and only they end with dst=0.
    if (i < 4) {
      EXPECT_NE(calls[i][2], stem + "_l.jpg");
    }
    EXPECT_EQ(calls[i].last(), i < 4 ? "dst=0" : "dpi=300x300");
  }
  // Only the stale files remain: every operation removed its own.
  EXPECT_EQ(TempFiles().size(), 2);
}

TEST_F(OCRAssistBinding, AMissingExportLeavesOnlyThatOperationInert) {
  // The nogrey variant lacks the GreyScale export, so that call leaves dest untouched and logs
  // nothing. RemoveLines from the same library still inverts the picture.
  Install("nogrey");
  TOCRAssist assist;
  const TvxBitmap pic = Picture();
  TvxBitmap dest = Picture();
  assist.GreyScale(pic, dest);
  EXPECT_TRUE(SameBits(dest, Picture()));
  assist.RemoveLines(pic, dest);
  EXPECT_TRUE(Near(dest, 5, 5, 0xFFDFDFDF));
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[1][0], "RemoveLines");
}

TEST_F(OCRAssistBinding, WithoutTheLibraryNothingChanges) {
  // With no library installed nothing loads and both paths stay empty. Angle queries return
  // NoAngle, pictures are left as they were, and no temp folder is created.
  TOCRAssist assist;
  EXPECT_FALSE(assist.Loaded());
  EXPECT_TRUE(assist.OCRPath().isEmpty());
  EXPECT_TRUE(assist.TempPath().isEmpty());
  const TvxBitmap pic = Picture();
  TvxBitmap dest = Picture();
  EXPECT_EQ(assist.GetSkewAngle(pic), TOCRAssist::NoAngle);
  EXPECT_EQ(assist.DeskewImage(pic, dest), TOCRAssist::NoAngle);
  assist.ImageProcess(pic, dest, true, true, true, 1, 2, 90);
  EXPECT_TRUE(SameBits(dest, Picture()));
  EXPECT_FALSE(QDir(AppPath + "temp").exists());
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(OCRAssistBinding, TempFolderFallsBackToTheUserCache) {
  Install("full");
  // AppPath now names a regular file, so TempPath falls back to XDG_CACHE_HOME, which the fixture
  // points at the cache folder, under Lumidesk/temp.
  FRoot.Write("not a folder", "x");
  AppPath = FRoot.File("not a folder") + "/";
  TOCRAssist assist;
  EXPECT_EQ(assist.TempPath(), FRoot.File("cache") + "/Lumidesk/temp/");
  TvxBitmap pic = Picture();
  assist.GreyScale(pic, pic);
  // The fallback folder serves the call: the picture comes back inverted and no files are left
  // there.
  EXPECT_TRUE(Near(pic, 5, 5, 0xFFDFDFDF));
  EXPECT_TRUE(QDir(FRoot.File("cache") + "/Lumidesk/temp").entryList(QDir::Files).isEmpty());
}
