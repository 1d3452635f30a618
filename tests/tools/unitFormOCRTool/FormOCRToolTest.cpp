// The OCR settings window over the real pre-processing library stand-in.
#include "tools/unitFormOCRTool.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "platform/ini/IniFile.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/SceneClick.h"
#include "tests/support/TempDir.h"
#include "ocr/unitOCRAssist.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

namespace {

// Red left half, blue right half, a green band across the middle.
TvxBitmap Snapshot() {
  TvxBitmap b(320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) b.SetPixel(x, y, y >= 100 && y < 140 ? 0xFF00C000 : x < 160 ? 0xFFE00000 : 0xFF0000E0);
  return b;
}

bool Grey(uint32_t c, int tol = 6) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return std::abs(r - g) <= tol && std::abs(g - b) <= tol;
}

class FormOCRTool : public ::testing::Test {
protected:
  void SetUp() override {
    u_common_Init();
    AppPath = dir.Path() + "/";
    u_Language_Init();
  }
  void TearDown() override {
    form.reset();
    unitOCRAssist_Fini();
    if (OCRConfig) u_Config_Fini();
    u_Language_Fini();
    u_common_Fini();
  }
  // Settings read from ocrconfig.ini (when a test wrote one), then the library bound.
  void Start(const char* AProgramFiles = LUMIDESK_TEST_PROGRAM_FILES, bool APicture = true) {
    testsupport::EnvGuard pf("LUMIDESK_PROGRAM_FILES", AProgramFiles);
    u_Config_Init();
    unitOCRAssist_Init();
    form = std::make_unique<TFormOCRTool>();
    if (APicture) form->imgOriginal->SetBitmap(Snapshot());
    form->show();
    QCoreApplication::processEvents();
  }
  void Click(TvxVisualObject* AControl) { testsupport::ClickMiddle(form->vxScene->Model(), AControl); }
  QString Stored(const char* AKey) {
    return platform::IniFile(dir.File("ocrconfig.ini")).ReadString("OCR", AKey, "<none>");
  }

  testsupport::TempDir dir;
  testsupport::EnvGuard cache{"XDG_CACHE_HOME", (dir.Path() + "/cache").toUtf8()};
  std::unique_ptr<TFormOCRTool> form;
};

TEST_F(FormOCRTool, GreyscaleApplyPreviewsFromTheOriginalEveryTime) {
  Start();
  ASSERT_TRUE(OCRAssist->Loaded());
  Click(form->chkGreyScale);
  form->cmbRotation->SetItemIndex(1);  // a turn shows whether the second preview fed on the first
  for (int run = 0; run < 2; ++run) {
    Click(form->btnApply);
    const TvxBitmap& result = form->imgResult->Bitmap();
    ASSERT_EQ(result.Width(), 240) << run;
    ASSERT_EQ(result.Height(), 320) << run;
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{120, 160}, std::pair{220, 300}})
      EXPECT_TRUE(Grey(result.Pixel(x, y))) << run << " " << x << "," << y;
    EXPECT_NE(result.Pixel(20, 20), result.Pixel(120, 160));  // a picture, not a blank
  }
  EXPECT_EQ(form->imgOriginal->Bitmap().Pixel(10, 10), 0xFFE00000u);  // the snapshot itself is untouched
  EXPECT_TRUE(OCRConfig->Value.Greyscale);
  EXPECT_EQ(OCRConfig->Value.Rotation, 1);
  EXPECT_EQ(Stored("Greyscale"), "1");  // written at once
  EXPECT_TRUE(form->isVisible());       // Apply keeps the window open
}

// The preview hands the values on screen, in the library's order, with the
// rotation in degrees; every Apply runs the library once, options on or off.
TEST_F(FormOCRTool, ApplyPassesTheScreenValuesInOrder) {
  const QString engine = dir.File("pf/Quorin/OCR");
  ASSERT_TRUE(QDir().mkpath(engine));
  ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_OCRASSIST_DIR "/full/ocrassist.dll"), engine + "/ocrassist.dll"));
  testsupport::EnvGuard log("FAKE_OCRASSIST_LOG", dir.File("calls.log").toUtf8());
  Start(dir.File("pf").toUtf8().constData());
  auto processCalls = [&] {
    QList<QStringList> calls;
    for (const QString& line : QString::fromUtf8(dir.Read("calls.log")).split(u'\n'))
      if (line.startsWith("ImageProcess\t")) calls << line.split(u'\t').mid(3, 6);
    return calls;
  };
  Click(form->chkDeskew);
  Click(form->chkRemoveLines);
  form->spnMinPixel->SetValue(7);
  form->spnDilate->SetValue(3);
  form->cmbRotation->SetItemIndex(3);
  Click(form->btnApply);
  ASSERT_EQ(processCalls().size(), 1);
  EXPECT_EQ(processCalls()[0], QStringList({"1", "0", "1", "7", "3", "270"}));
  EXPECT_FALSE(form->imgResult->Bitmap().Empty());
  Click(form->chkDeskew);
  Click(form->chkRemoveLines);
  form->spnMinPixel->SetValue(0);
  form->spnDilate->SetValue(1);
  form->cmbRotation->SetItemIndex(0);
  Click(form->btnApply);
  ASSERT_EQ(processCalls().size(), 2);
  EXPECT_EQ(processCalls()[1], QStringList({"0", "0", "0", "0", "1", "0"}));
  EXPECT_EQ(Stored("Rotation"), "0");
}

TEST_F(FormOCRTool, OkStoresWithoutPreviewCloseStoresNothing) {
  dir.Write("ocrconfig.ini", "[OCR]\nRotation=7\nDilate=50\nMinPixel=-5\nDeskew=1\n");
  Start();
  // Values outside what the controls offer are brought into range before use.
  EXPECT_EQ(form->cmbRotation->ItemIndex(), 3);
  EXPECT_EQ(form->spnDilate->Value(), 10);
  EXPECT_EQ(form->spnMinPixel->Value(), 0);
  EXPECT_TRUE(form->chkDeskew->IsChecked());
  // A typed value is committed when the focus moves to the button.
  form->spnMinPixel->SetFocus();
  form->vxScene->Model().KeyDown(Qt::Key_A, QString(), ssCtrl);
  form->vxScene->Model().KeyDown(Qt::Key_unknown, "42", 0);
  Click(form->chkUseAssist);
  Click(form->btnClose);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(OCRConfig->Value.UseOption);
  EXPECT_EQ(OCRConfig->Value.Rotation, 7);  // untouched in memory until stored
  form->show();
  Click(form->btnOk);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->imgResult->Bitmap().Empty());
  EXPECT_TRUE(OCRConfig->Value.UseOption);
  EXPECT_EQ(OCRConfig->Value.Rotation, 3);
  EXPECT_EQ(OCRConfig->Value.Dilate, 10);
  EXPECT_EQ(OCRConfig->Value.MinPixel, 42);
  form.reset();
  u_Config_Fini();  // the program's end
  EXPECT_EQ(Stored("UseOption"), "1");
  EXPECT_EQ(Stored("Rotation"), "3");
  EXPECT_EQ(Stored("Dilate"), "10");
  EXPECT_EQ(Stored("MinPixel"), "42");
}

TEST_F(FormOCRTool, WithoutTheLibraryTheWindowSaysSo) {
  QDir(dir.Path()).mkdir("empty");
  Start(qPrintable(dir.File("empty")));
  ASSERT_FALSE(OCRAssist->Loaded());
  EXPECT_FALSE(form->lblSkewAngle->Text().contains("-999"));
  EXPECT_FALSE(form->lblSkewAngle->Text().isEmpty());
  Click(form->chkGreyScale);
  Click(form->btnApply);
  EXPECT_EQ(form->imgResult->Bitmap().Pixel(10, 10), 0xFFE00000u);  // the snapshot, unchanged
}

// Opened from the book window with the camera closed: the library is there, the picture is not.
TEST_F(FormOCRTool, WithoutAPictureTheWindowSaysSoNotThatTheLibraryIsMissing) {
  QDir(dir.Path()).mkdir("empty");
  Start(qPrintable(dir.File("empty")));
  const QString noLibrary = form->lblSkewAngle->Text();
  TearDown();
  SetUp();
  Start(LUMIDESK_TEST_PROGRAM_FILES, false);
  ASSERT_TRUE(OCRAssist->Loaded());
  EXPECT_NE(form->lblSkewAngle->Text(), noLibrary);
  EXPECT_TRUE(form->lblSkewAngle->Text().contains(QStringLiteral("화면이 없"))) << form->lblSkewAngle->Text().toStdString();
}

TEST_F(FormOCRTool, SkewLabelAndColumns) {
  Start();
  EXPECT_EQ(form->lblSkewAngle->Text(), FormatSkewText(LanguageTexts->u_OCRConfig().txtLabelDeskew, 0.0));
  form->resize(1000, 500);
  QCoreApplication::processEvents();
  const float client = form->layoutClient->Width();
  EXPECT_FLOAT_EQ(form->layoutLeft->Width(), (client - 243) / 2);
  EXPECT_FLOAT_EQ(form->layoutRight->Width(), form->layoutLeft->Width());
  EXPECT_FLOAT_EQ(form->layoutControl->Position().X, form->layoutLeft->Width());
}

TEST(SkewText, OnlyTheFirstNumberPlaceholderIsFilled) {
  struct Case { const char* pattern; const char* expected; };
  const Case cases[] = {
      {"원본의 기울기는 %5.1f도 입니다", "원본의 기울기는   3.1도 입니다"},
      {"%.2f", "3.14"},
      {"%s %n %d %5.1f", "%s %n %d   3.1"},     // no string or pointer reads
      {"%5.1f and %5.1f", "  3.1 and %5.1f"},  // one number only
      {"100%% %.0f", "100% 3"},
      {"%999999f", "%999999f"},                // no huge widths
      {"no number", "no number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatSkewText(QString::fromUtf8(c.pattern), 3.14159), QString::fromUtf8(c.expected)) << c.pattern;
}

}  // namespace
