// The work on a live-view area and on still shots that goes outside the
// window: save dialog, clipboard, area JPEG, the compare picture's Open
// button, OCR with the real reader and the web search.
#include "capture/u_video.h"

#include "common/u_Config.h"
#include "common/u_FileNames.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitBasicObjects.h"
#include "platform/codecs/Codecs.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "tests/capture/u_video/QuadrantFrame.h"
#include "tests/capture/u_video/VideoSuite.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "ocr/unitOCRAssist.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QThread>
#include <memory>

namespace {

// The synthetic camera that the OCR fixture opens for real frames.
const QString kCamera = QStringLiteral("Synthetic Camera 1");
// The 1600x1200 format, so a whole still shot comes out 1600 by 1200 pixels.
const QString kFormat1600 =
    QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1600X1200, 16 bits");
// The name every saved file takes from the clock fixed in SetUp, 2011-09-09 10:05:03.
const QString kStamp = QString::fromUtf8("2011년09월09일10시05분03초");
// Pipe-separated pairs of description and pattern; the Save and the Open dialogs must both get
// exactly this string.
const char* const kFilter =
    "All Image Files (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif|JPG Files "
    "(*.jpg)|*.jpg|PNG Files (*.png)|*.png|Bitmap Files (*.bmp)|*.bmp|GIF Files (*.gif)|*.gif|TIFF Files "
    "(*.tif)|*.tif";

using testsupport::WaitUntil;

// Reads the JFIF APP0 header at the start of a JPEG: bytes 6 to 10 are "JFIF\0", byte 13 is the
// density unit, where 1 means dots per inch, and bytes 14 and 15 are the big-endian horizontal
// density. For example, 0x01 0x2C gives 300.
int JfifDpi(const QString& file) {
  QFile f(file);
  // -1 means the file could not be opened; 0 means a short file, no JFIF header or a unit other
  // than inches.
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray h = f.read(18);
  if (h.size() < 18 || h.mid(6, 5) != QByteArray("JFIF\0", 5) || h[13] != 1) return 0;
  return (uint8_t(h[14]) << 8) | uint8_t(h[15]);
}

// One recorded message box call, so tests can check its text, caption and icon bits.
struct TMessage {
  QString text, caption;
  int flags;
};

class VideoAreaWork : public VideoSuite {
protected:
  // AppPath is pointed at the temporary folder before the config unit starts, so settings are read
  // and written there. The clock is fixed so every file name equals kStamp.
  void SetUp() override {
    savedAppPath = AppPath;
    AppPath = dir.Path() + "/";
    u_Config_Init();
    unitBasicObjects_Init();
    unitOCRAssist_Init();
    save = dir.Path() + "/save";
    Config->DefaultConfig.SavePath = save;
    QDir().mkpath(save);
    SetNowHandler([] { return QDateTime(QDate(2011, 9, 9), QTime(10, 5, 3)); });
    // Message boxes and shell opens are captured instead of shown, and the previous handlers are
    // kept for TearDown.
    oldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& t, const QString& c, int f) {
      messages.push_back({t, c, f});
      // Every box is answered OK, so no question blocks a test.
      return platform::idOK;
    });
    oldShell = platform::SetShellOpenHandler([this](const QString& p, const QStringList&, const QString&) {
      opened << p;
      // Reports the open as done without launching anything.
      return true;
    });
    form = std::make_unique<TVideoForm>();
    form->show();
    QCoreApplication::processEvents();
    form->resize(800, 600);
    form->GridShape()->SetVisible(false);
  }
  // Undoes SetUp in reverse. The form goes first, while the handlers and units it may still call
  // are in place.
  void TearDown() override {
    form.reset();
    platform::SetShellOpenHandler(oldShell);
    platform::SetMessageBoxHandler(oldBox);
    SetNowHandler(nullptr);
    unitOCRAssist_Fini();
    unitBasicObjects_Fini();
    u_Config_Fini();
    AppPath = savedAppPath;
  }

  void Click(int tag) {
    TvxLayout sender;
    sender.SetTag(tag);
    form->SubToolButtonClick(&sender);
  }
  // An area in window coordinates over the picture shown at zoom, from (0, 0).
  void SelectArea(TexRect r) {
    // Area mode and the visible selection come before the bounds, so the bounds land on an active
    // selection.
    form->SetModeArea(true);
    form->AreaSelection->SetVisible(true);
    SetexBounds(form->AreaSelection, r);
  }
  // A 400x200 quadrant frame is fed in as a video frame and shown at half scale from the origin.
  // Window point (x, y) then maps to frame point (2x, 2y).
  void ShowQuadrants() {
    TvxBitmap frame = QuadrantFrame(400, 200);
    form->ImgFrame->SetSize(400, 200);
    form->DSVideoFrame(form->DSVideo(), &frame);
    form->ImgFrame->SetScale(vxPoint(0.5f, 0.5f));
    form->ImgFrame->SetPosition(0, 0);
  }
  // Sorted by name, so the list compares in a fixed order.
  QStringList SavedFiles() { return QDir(save).entryList(QDir::Files, QDir::Name); }

  testsupport::TempDir dir;
  // The engine the build installs: the real reader and pre-processing library.
  testsupport::EnvGuard programFiles{"LUMIDESK_PROGRAM_FILES", LUMIDESK_PROGRAM_FILES_DIR};
  QString savedAppPath, save;
  std::vector<TMessage> messages;
  QStringList opened;
  platform::MessageBoxHandler oldBox;
  platform::ShellOpenHandler oldShell;
  std::unique_ptr<TVideoForm> form;
};

// Area (100, 0, 100, 50) covers frame pixels 200 to 400 across and 0 to 100 down, the green
// quarter, so the PNG is 200x100.
TEST_F(VideoAreaWork, SaveAskedThroughTheDialogWritesTheAreaByItsExtension) {
  ShowQuadrants();
  SelectArea({100, 0, 100, 50});  // the frame's top-right quarter: green
  testsupport::TScriptedFileDialog dialog;
  dialog.Pick("area.png");
  Click(14);
  ASSERT_EQ(dialog.Requests.size(), 1u);
  const platform::TFileDialogRequest& r = dialog.Requests[0];
  EXPECT_EQ(r.Kind, platform::TFileDialogKind::Save);
  EXPECT_EQ(r.InitialDir, save);
  EXPECT_EQ(r.Filter, kFilter);
  // The first filter, all image files, is preselected, with jpg as the default extension while the
  // configured format is left unchanged.
  EXPECT_EQ(r.FilterIndex, 1);
  EXPECT_EQ(r.DefaultExt, "jpg");
  const QImage png(save + "/area.png");
  ASSERT_EQ(png.size(), QSize(200, 100));
  EXPECT_EQ(png.pixel(100, 50), kGreen);
  // A name without extension gets the configured one; no density is written.
  Config->DefaultConfig.SaveImageFormat = cfBMP;
  dialog.Pick("plain");
  Click(20);
  EXPECT_EQ(dialog.Requests.back().DefaultExt, "bmp");
  EXPECT_TRUE(QFile::exists(save + "/plain.bmp"));
  // Cancel writes nothing.
  dialog.Cancel();
  // A cancelled dialog leaves only the two earlier files.
  Click(10);
  EXPECT_EQ(SavedFiles(), (QStringList{"area.png", "plain.bmp"}));
}

TEST_F(VideoAreaWork, CopyPutsTheAreaOnTheClipboard) {
  ShowQuadrants();
  SelectArea({0, 50, 100, 50});
  testsupport::TFakeClipboard clipboard;
  // Each of the three tags puts the picture on the clipboard once, hence the count of 3.
  for (int tag : {15, 21, 11}) Click(tag);
  EXPECT_EQ(clipboard.SetCount, 3);
  const QImage got = clipboard.Picture();
  ASSERT_EQ(got.size(), QSize(200, 100));
  // Area (0, 50, 100, 50) maps to the frame's bottom-left quarter, which is blue. Alpha is forced
  // to opaque so only the colour is compared.
  EXPECT_EQ(got.pixel(10, 10) | 0xFF000000u, kBlue);
}

TEST_F(VideoAreaWork, AreaJpegIsNamedByTheClockMarked300DpiAndNeverReplaced) {
  ShowQuadrants();
  SelectArea({0, 0, 50, 50});
  QStringList spoken;
  form->TTSCallBack = [&](QObject*, const QString& f) { spoken << f; };
  // Two clicks within the same fixed second give the same stamp. The second file gets "_2" instead
  // of replacing the first.
  Click(25);
  Click(25);
  ASSERT_EQ(spoken.size(), 2);
  EXPECT_EQ(spoken[0], save + "/" + kStamp + ".jpg");
  EXPECT_EQ(spoken[1], save + "/" + kStamp + "_2.jpg");
  for (const QString& f : spoken) {
    EXPECT_EQ(JfifDpi(f), 300);
    // A 50x50 window area at half scale becomes 100x100 frame pixels.
    EXPECT_EQ(QImage(f).size(), QSize(100, 100));
  }
}

TEST_F(VideoAreaWork, OpenButtonLoadsTheChosenPictureBesideTheLiveOne) {
  form->SetDualScreen(true);
  const QString file = dir.File("compare.png");
  // In a 60x40 quadrant picture, pixel (50, 30) is in the bottom-right quarter, which is white.
  QuadrantFrame(60, 40).View().save(file);
  testsupport::TScriptedFileDialog dialog;
  dialog.Pick(file);
  form->SubToolButtonClick(form->vxBtnCompareOpen);
  ASSERT_EQ(dialog.Requests.size(), 1u);
  EXPECT_EQ(dialog.Requests[0].Kind, platform::TFileDialogKind::Open);
  EXPECT_TRUE(dialog.Requests[0].PicturePreview);
  EXPECT_EQ(dialog.Requests[0].InitialDir, save);
  EXPECT_EQ(dialog.Requests[0].Filter, kFilter);
  // Decoded off the window's thread, so the live picture goes on meanwhile: it comes with the events
  // after the click, the wait shown until then.
  EXPECT_EQ(form->imgCompare->Bitmap().Width(), 0) << "decoded before the window could go on";
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait is not shown";
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // The picture arrives once events run, and the busy cursor is gone afterwards.
  ASSERT_TRUE(WaitUntil([&] { return form->imgCompare->Bitmap().Width() == 60; }, 20000));
  EXPECT_EQ(form->imgCompare->Bitmap().Pixel(50, 30), kWhite);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // Cancel, and a file that is no picture, keep the picture shown; the box says why.
  dialog.Cancel();
  // The dialog is cancelled, so nothing is loaded and no box appears.
  form->OpenCompareImage();
  const QString broken = dir.File("broken.jpg");
  QFile b(broken);
  b.open(QIODevice::WriteOnly);
  b.write("not a picture");
  b.close();
  dialog.Pick(broken);
  form->OpenCompareImage();
  // The broken file fails to decode off the window's thread, so the error box comes later; it
  // names the file and keeps the 60-pixel picture.
  ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }, 20000));
  EXPECT_TRUE(messages[0].text.contains(broken)) << messages[0].text.toStdString();
  EXPECT_EQ(messages[0].flags & platform::mbIconError, platform::mbIconError);
  EXPECT_EQ(form->imgCompare->Bitmap().Width(), 60);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(VideoAreaWork, WithoutAReaderOcrShowsTheFailureAndSearchOpensNothing) {
  testsupport::TempDir empty;
  // An empty program-files folder leaves no reader to find for this test only.
  testsupport::EnvGuard none{"LUMIDESK_PROGRAM_FILES", empty.Path().toUtf8()};
  ShowQuadrants();
  SelectArea({0, 0, 100, 50});
  form->SetModeOCR(true);
  Click(29);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "OCR");
  EXPECT_FALSE(messages[0].text.startsWith("Saved As"));
  // The mask keeps just the icon bits of the flags.
  EXPECT_EQ(messages[0].flags & 0xF0, platform::mbIconWarning);
  // A failed OCR still turns OCR mode off.
  EXPECT_FALSE(form->ModeOCR());
  // The search finds no text to look up, so nothing is opened and no second box appears.
  Click(17);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(messages.size(), 1u);
}

// The synthetic page's title line, "Measuring the Room", read by the real reader.
class VideoAreaOCR : public VideoAreaWork {
protected:
  void SetUp() override {
    VideoAreaWork::SetUp();
    // These tests need the installed reader. Without it SetUp fails rather than testing the
    // failure path.
    ASSERT_TRUE(QFile::exists(QStringLiteral(LUMIDESK_PROGRAM_FILES_DIR) + "/Quorin/OCR/Reader.exe"));
    int frames = 0;
    // The callback captures a local by reference, so it is cleared before SetUp returns.
    form->Callback_Navigation = [&frames](const TvxBitmap&, TexRect, TexRect) { ++frames; };
    form->OpenVideoWith(kCamera, kFormat1600);
    ASSERT_TRUE(WaitUntil([&] { return frames >= 2; }, 10000));
    form->Callback_Navigation = nullptr;
    form->CloseVideo();  // the last frame stays on screen
    // Half zoom from the origin makes window areas twice their size in frame pixels, as with
    // ShowQuadrants.
    form->SetZoom(0.5f);
    form->ImgFrame->SetPosition(0, 0);
  }
  // Around the title at the page's top left, whatever the page's drift.
  void SelectTitle() { SelectArea({40, 25, 480, 65}); }
};

TEST_F(VideoAreaOCR, AreaTextLandsBesideItsJpegAndIsReported) {
  SelectTitle();
  form->SetModeOCR(true);
  Click(29);
  const QString jpg = save + "/" + kStamp + ".jpg", txt = save + "/" + kStamp + ".txt";
  ASSERT_EQ(messages.size(), 1u);
  // The text file shares the JPEG's stamp, and the information box names it.
  EXPECT_EQ(messages[0].text, "Saved As \"" + txt + "\"");
  EXPECT_EQ(messages[0].flags & 0xF0, platform::mbIconInformation);
  EXPECT_TRUE(QFile::exists(jpg));
  QFile f(txt);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains("Measuring", Qt::CaseInsensitive)) << text.toStdString();
  EXPECT_TRUE(text.contains("Room", Qt::CaseInsensitive)) << text.toStdString();
  EXPECT_FALSE(form->ModeOCR());
}

TEST_F(VideoAreaOCR, WebSearchOpensTheEncodedAddressAndRemovesTheText) {
  // Index 1 picks the search site; the read title is URL-encoded, with spaces sent as %20.
  Config->DefaultConfig.SearchSiteIndex = 1;
  SelectTitle();
  Click(17);
  ASSERT_EQ(opened.size(), 1);
  const QString url = opened[0];
  EXPECT_TRUE(url.startsWith("http://")) << url.toStdString();
  EXPECT_TRUE(url.contains("query=Measuring%20the%20Room", Qt::CaseInsensitive)) << url.toStdString();
  EXPECT_FALSE(url.contains(' '));
  // The text read for the search is deleted; only the area JPEG stays.
  EXPECT_EQ(SavedFiles(), QStringList{kStamp + ".jpg"});
}

TEST_F(VideoAreaOCR, StillShotOcrPreprocessesACopyAndNamesTheResultAfterTheShot) {
  ASSERT_TRUE(OCRAssist && OCRAssist->Loaded());
  OCRConfig->Value.UseOption = true;
  OCRConfig->Value.Greyscale = true;
  Config->DefaultConfig.DefaultRotation = rvRotate0;
  form->OpenVideoWith(kCamera, kFormat1600);
  // The panel opens the kind panel for a whole still shot with tag 0.
  form->pnlOCRSub->SetVisible(true);
  form->pnlOCRSub->SetTag(0);
  Click(28);
  EXPECT_FALSE(form->ModeOCR());
  // The result is reported asynchronously, hence the long wait, while OCR mode is already off.
  ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }, 60000));
  const QString jpg = save + "/" + kStamp + ".jpg", rtf = save + "/" + kStamp + ".rtf";
  EXPECT_EQ(messages[0].text, "Saved As \"" + rtf + "\"");
  EXPECT_TRUE(QFile::exists(rtf));
  // The user's picture is the colour shot as taken, 300 dpi.
  const QImage shot(jpg);
  ASSERT_EQ(shot.size(), QSize(1600, 1200));
  EXPECT_EQ(JfifDpi(jpg), 300);
  int coloured = 0;
  // Samples every 16th pixel, 100 by 75 for 7500 points. More than 50 must show a channel gap over
  // 40, so the saved shot was not greyscaled.
  for (int y = 0; y < shot.height(); y += 16)
    for (int x = 0; x < shot.width(); x += 16) {
      const QRgb p = shot.pixel(x, y);
      coloured += std::abs(qRed(p) - qGreen(p)) > 40 || std::abs(qGreen(p) - qBlue(p)) > 40;
    }
  EXPECT_GT(coloured, 50);
  // The pre-processed copy is removed from the assistant's temp folder afterwards.
  EXPECT_TRUE(QDir(OCRAssist->TempPath()).entryList(QDir::Files).isEmpty());
  form->CloseVideo();
}

TEST_F(VideoAreaOCR, AreaOcrWithOptionsKeeps300Dpi) {
  OCRConfig->Value.UseOption = true;
  OCRConfig->Value.Greyscale = true;
  SelectTitle();
  form->SetModeOCR(true);
  Click(27);
  const QString jpg = save + "/" + kStamp + ".jpg";
  ASSERT_EQ(messages.size(), 1u);
  // Tag 27 writes the result as a PDF.
  EXPECT_EQ(messages[0].text, "Saved As \"" + save + "/" + kStamp + ".pdf\"");
  // The area picture handed to the reader is the pre-processed one, still 300 dpi.
  EXPECT_EQ(JfifDpi(jpg), 300);
  const QImage area(jpg);
  const QRgb p = area.pixel(area.width() / 2, area.height() / 2);
  // In the area JPEG, the centre pixel's channels lie within 2 of each other, showing the
  // greyscale step was applied.
  EXPECT_NEAR(qRed(p), qGreen(p), 2);
  EXPECT_NEAR(qGreen(p), qBlue(p), 2);
}

}  // namespace
