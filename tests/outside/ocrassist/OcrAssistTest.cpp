// The real ocrassist.dll of the build tree, called directly and through the binding.
#include "common/u_common.h"
#include "platform/process/Library.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "ocr/unitOCRAssist.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// The library is loaded from under PROGRAM_FILES_DIR, fixed at build time; if it is absent every
// lookup fails and SetUp stops each test with the loader's error.
const QString kLibrary = QString(PROGRAM_FILES_DIR) + "/Quorin/OCR/ocrassist.dll";

// The library's exports, looked up once.
struct TExports {
  // Members are initialised in declaration order, so Module must stay above the pointers whose Get
  // calls use it.
  platform::HMODULE Module = platform::LoadLibrary(kLibrary);
  DllGetSkewAngle GetSkewAngle = Get<DllGetSkewAngle>("GetSkewAngle");
  DllReadWriteFunction DeskewImage = Get<DllReadWriteFunction>("DeskewImage");
  DllRotate RotateImage = Get<DllRotate>("RotateImage");
  DllDespeckle DespeckleDilate = Get<DllDespeckle>("DespeckleDilate");
  DllReadWriteProcedure GreyScale = Get<DllReadWriteProcedure>("GreyScale");
  DllReadWriteProcedure RemoveLines = Get<DllReadWriteProcedure>("RemoveLines");
  DllImageProcess ImageProcess = Get<DllImageProcess>("ImageProcess");
  template <typename T>
  T Get(const char* name) { return reinterpret_cast<T>(platform::GetProcAddress(Module, name)); }
  // SetUp asserts this, so no test calls through a null export.
  bool Complete() const {
    return GetSkewAngle && DeskewImage && RotateImage && DespeckleDilate && GreyScale && RemoveLines && ImageProcess;
  }
};

// Function-local static: loaded on first use and shared by every test in the process.
const TExports& Lib() {
  static TExports exports;
  return exports;
}

// Borrows the QString's UTF-16 buffer, so the pointer is valid only while that string lives
// unchanged.
const char16_t* U(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// A page of printed text turned clockwise by ADegrees about its centre.
QImage TextPage(double ADegrees) {
  QImage page(1600, 1200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Translating to the centre, rotating and translating back turns the page about (800, 600); with
  // Qt's y axis pointing down, a positive angle is clockwise.
  p.translate(800, 600);
  p.rotate(ADegrees);
  p.translate(-800, -600);
  QFont font("NanumGothic");
  font.setPixelSize(28);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < 22; ++i)
    p.drawText(220, 200 + i * 38, "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod");
  return page;
}

int Grey(QRgb c) { return qGray(c); }

}  // namespace

class OcrAssistLibrary : public ::testing::Test {
protected:
  TempDir FDir;
  void SetUp() override { ASSERT_TRUE(Lib().Complete()) << platform::LastLibraryError().toStdString(); }
  QString Save(const QImage& image, const QString& name) const {
    const QString path = FDir.File(name);
    EXPECT_TRUE(image.save(path, "JPG", 95));
    return path;
  }
};

TEST_F(OcrAssistLibrary, RotationTurnsAQuarterClockwise) {
  QImage page(1600, 1200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter(&page).fillRect(0, 0, 200, 200, Qt::black);  // top left
  const QString src = Save(page, "page.jpg"), dest = FDir.File("turned.jpg");
  Lib().RotateImage(U(src), U(dest), 90);
  const QImage turned(dest);
  ASSERT_EQ(turned.size(), QSize(1200, 1600));
  // Turned clockwise, old (x, y) lands at (1199 - y, x), so the square now covers x 1000-1199, y
  // 0-199, and (100, 100) came from white paper at (100, 1099).
  EXPECT_LT(Grey(turned.pixel(1100, 100)), 60);  // now top right
  EXPECT_GT(Grey(turned.pixel(100, 100)), 200);
}

TEST_F(OcrAssistLibrary, SkewIsMeasuredAndTurnedStraight) {
  const QString page = Save(TextPage(3), "skewed.jpg"), straight = FDir.File("straight.jpg");
  // Drawn turned +3 degrees, so the measured skew shares the sign of QPainter's clockwise
  // rotation; DeskewImage returns the opposite, the turn it applied.
  EXPECT_NEAR(Lib().GetSkewAngle(U(page)), 3.0, 0.3);
  EXPECT_NEAR(Lib().DeskewImage(U(page), U(straight)), -3.0, 0.3);
  EXPECT_LT(std::fabs(Lib().GetSkewAngle(U(straight))), 0.5);
  EXPECT_EQ(QImage(straight).size(), QSize(1600, 1200));
  const QString other = Save(TextPage(-2), "other.jpg");
  EXPECT_NEAR(Lib().GetSkewAngle(U(other)), -2.0, 0.3);
}

TEST_F(OcrAssistLibrary, CleaningRemovesLinesAndSpecksAndThickensStrokes) {
  QImage page(800, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.fillRect(50, 100, 700, 3, Qt::black);  // a rule across the page
    p.fillRect(300, 300, 30, 30, Qt::black);  // a mark far larger than a speck
    p.fillRect(600, 400, 2, 2, Qt::black);    // a speck of 4 pixels
    p.fillRect(100, 450, 1, 100, Qt::black);  // a thin stroke
  }
  const QString src = Save(page, "page.jpg");
  const QString noLines = FDir.File("nolines.jpg"), clean = FDir.File("clean.jpg");
  Lib().RemoveLines(U(src), U(noLines));
  const QImage a(noLines);
  // The rule fills rows 100 to 102, so (400, 101) must turn white while the square at 315, 315
  // stays.
  EXPECT_GT(Grey(a.pixel(400, 101)), 200);
  EXPECT_LT(Grey(a.pixel(315, 315)), 60);

  // Starts again from src, so despeckling and dilation are checked alone; the 4-pixel speck is
  // under the minimum of 10, the 900-pixel mark far above it.
  Lib().DespeckleDilate(U(src), U(clean), 10, 5);
  const QImage b(clean);
  EXPECT_GT(Grey(b.pixel(600, 400)), 200);  // speck gone
  EXPECT_LT(Grey(b.pixel(315, 315)), 60);   // mark kept
  EXPECT_LT(Grey(b.pixel(102, 500)), 100);  // stroke now 5 pixels wide
  // Read from a, the undilated picture: the darkness at x = 102 in b comes from dilation, not from
  // JPEG blur around the stroke at x = 100.
  EXPECT_GT(Grey(a.pixel(102, 500)), 150);
}

// Every dilate value thickens a one-pixel stroke by its own amount.
TEST_F(OcrAssistLibrary, EachDilateValueGivesItsOwnWidth) {
  QImage page(200, 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter(&page).fillRect(100, 20, 1, 60, Qt::black);
  const QString src = FDir.File("stroke.png");
  ASSERT_TRUE(page.save(src, "PNG"));
  int previous = 0;
  for (int dilate = 1; dilate <= 10; ++dilate) {
    const QString dest = FDir.File(QString("dilated%1.png").arg(dilate));
    Lib().DespeckleDilate(U(src), U(dest), 0, dilate);
    const QImage out(dest);
    ASSERT_FALSE(out.isNull()) << dilate;
    int width = 0;
    // Row 50 is mid-stroke (rows 20 to 79); each pixel darker than 128 counts toward the width, so
    // dilate 4 should give 7.
    for (int x = 0; x < out.width(); ++x) width += Grey(out.pixel(x, 50)) < 128;
    EXPECT_EQ(width, 2 * dilate - 1) << dilate;
    EXPECT_GT(width, previous) << dilate;
    previous = width;
  }
}

TEST_F(OcrAssistLibrary, BadInputWritesNothingAndSaysNothing) {
  QImage page(64, 48, QImage::Format_RGB32);
  page.fill(Qt::gray);
  const QString good = Save(page, "good.jpg");
  FDir.Write("empty.jpg", "");
  FDir.Write("garbage.jpg", "this is not a picture");
  const QString missing = FDir.File("missing.jpg"), empty = FDir.File("empty.jpg"), garbage = FDir.File("garbage.jpg");
  const QString dest = FDir.File("dest.jpg");

  // Leptonica would complain on standard error; the library must not.
  const int saved = ::dup(2);
  // Descriptor 2 is pointed at stderr.txt so the library's standard-error output lands there;
  // saved holds the old one for restoring.
  const int sink = ::open(FDir.File("stderr.txt").toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(sink, 2);
  struct Case { const char* what; std::function<void()> call; };
  const TExports& l = Lib();
  // By these labels ImageProcess's last three numbers are minimum pixel count, dilate and
  // rotation; each case has one value out of range or one unreadable name.
  const Case cases[] = {
      {"rotation 45", [&] { l.ImageProcess(U(good), U(dest), 0, 0, 0, 0, 1, 45); }},
      {"rotation -90", [&] { l.RotateImage(U(good), U(dest), -90); }},
      {"rotation 360", [&] { l.RotateImage(U(good), U(dest), 360); }},
      {"dilate 0", [&] { l.ImageProcess(U(good), U(dest), 0, 0, 0, 0, 0, 0); }},
      {"dilate 11", [&] { l.DespeckleDilate(U(good), U(dest), 0, 11); }},
      {"min pixel -1", [&] { l.DespeckleDilate(U(good), U(dest), -1, 1); }},
      {"min pixel 101", [&] { l.ImageProcess(U(good), U(dest), 0, 0, 0, 101, 1, 0); }},
      {"missing", [&] { l.ImageProcess(U(missing), U(dest), 1, 1, 1, 5, 2, 90); }},
      {"empty", [&] { l.GreyScale(U(empty), U(dest)); }},
      {"garbage", [&] { l.RemoveLines(U(garbage), U(dest)); }},
      {"null names", [&] { l.GreyScale(nullptr, nullptr); l.ImageProcess(U(good), nullptr, 0, 0, 0, 0, 1, 0); }},
      {"deskew garbage", [&] { EXPECT_EQ(l.DeskewImage(U(garbage), U(dest)), -999); }},
      {"skew of missing", [&] { EXPECT_EQ(l.GetSkewAngle(U(missing)), -999); }},
  };
  // No case may create dest; a file left by one would also fail each later case, so the first
  // label reported is the one at fault.
  for (const Case& c : cases) {
    c.call();
    EXPECT_FALSE(QFile::exists(dest)) << c.what;
  }
  ::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(sink);
  // stderr was flushed before descriptor 2 was restored, so the cases' buffered output is in the
  // file.
  EXPECT_EQ(FDir.Read("stderr.txt"), QByteArray());
  // Four files: good.jpg, empty.jpg, garbage.jpg and stderr.txt.
  EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 4);  // no temporary left behind
}

TEST(OcrAssistBinding, GreyscaleThroughTheBindingGivesEqualChannels) {
  TempDir app;
  EnvGuard pf("LUMIDESK_PROGRAM_FILES", PROGRAM_FILES_DIR);
  // AppPath is a global, so it points at a fresh directory only for this test; the inner scope
  // destroys assist before it is put back.
  const QString savedAppPath = AppPath;
  AppPath = app.Path() + "/";
  {
    TOCRAssist assist;
    ASSERT_TRUE(assist.Loaded());
    TvxBitmap pic(320, 240);
    // Red rises with x, green with y and blue falls with x, so almost no pixel starts grey; (0, 0)
    // is (0, 0, 255).
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) pic.SetPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, 255 - x * 255 / 319));
    // One bitmap is both source and destination; rotation 90 turns it to 240 x 320.
    assist.ImageProcess(pic, pic, false, true, false, 0, 1, 90);
    ASSERT_EQ(pic.Width(), 240);
    ASSERT_EQ(pic.Height(), 320);
    int mismatches = 0;
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        const QRgb c = pic.Pixel(x, y);
        mismatches += !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
      }
    EXPECT_EQ(mismatches, 0);
    // The binding must leave no files in its temporary folder.
    EXPECT_TRUE(QDir(assist.TempPath()).entryList(QDir::Files).isEmpty());
  }
  AppPath = savedAppPath;
}
