// The live view's tools: area mode and the area picture, the sub-tool
// panels, the still-shot format switch and still shots with a fixed clock.
#include "capture/u_video.h"

#include "common/u_Config.h"
#include "common/u_FileNames.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "tests/capture/u_video/QuadrantFrame.h"
#include "tests/capture/u_video/VideoSuite.h"
#include "tests/capture/unitDShow/FakeCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QThread>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Device name that the still-shot test first asserts is listed by the camera component and then
// opens with OpenVideoWith.
const QString kCamera = QStringLiteral("Synthetic Camera 1");
// The long format text must match the device's own text character for character, because
// SavedVideoFormat and CurrentVideoFormat are compared against it as strings. For example,
// LongFormat(640, 480) ends in "YUY2 640X480, 16 bits".
QString LongFormat(int w, int h) {
  return QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 %1X%2, 16 bits").arg(w).arg(h);
}

using testsupport::WaitUntil;

// The JFIF density of a JPEG file: (unit, x, y), or (-1, 0, 0) without a JFIF header.
struct Density {
  int unit, x, y;
};
// Only the first 64 bytes are read, so the JFIF segment must start near the top of the file. After
// the five identifier bytes come two version bytes, then the unit byte at +7 and the big-endian x
// and y densities at +8 and +10. A 300 dpi file gives {1, 300, 300}.
Density JfifDensity(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {-1, 0, 0};
  const QByteArray b = f.read(64);
  const int at = b.indexOf(QByteArray("JFIF\0", 5));
  // The y density ends at at + 11, so at least at + 12 bytes are needed; a shorter read counts as
  // no header.
  if (at < 0 || b.size() < at + 12) return {-1, 0, 0};
  // Each byte is cast to uint8_t before shifting, so bytes of 0x80 and above are not sign-extended
  // into the result.
  auto u16 = [&](int i) { return (uint8_t(b[i]) << 8) | uint8_t(b[i + 1]); };
  return {uint8_t(b[at + 7]), u16(at + 8), u16(at + 10)};
}

// Each test gets its own AppPath in a temporary folder, a fresh config whose save folder lies
// inside it, a fixed clock and a shown 800 x 600 form; window coordinates in the tests assume that
// size.
class VideoTools : public VideoSuite {
protected:
  void SetUp() override {
    // AppPath is global and is put back in TearDown, so tests do not see each other's folder.
    savedAppPath = AppPath;
    AppPath = dir.Path() + "/";
    u_Config_Init();
    Config->DefaultConfig.SavePath = dir.Path() + "/save";
    QDir().mkpath(Config->DefaultConfig.SavePath);
    // Every time-stamped file name comes from this fixed clock, so the expected names below are
    // constant; a second shot in the same clock second gets a "_2" suffix.
    SetNowHandler([] { return QDateTime(QDate(2011, 9, 9), QTime(10, 5, 3)); });
    form = std::make_unique<TVideoForm>();
    form->show();
    QCoreApplication::processEvents();
    form->resize(800, 600);
    form->GridShape()->SetVisible(false);
  }
  void TearDown() override {
    // The form goes first, while the clock handler and the config it may still use exist; config
    // and AppPath are undone after it.
    form.reset();
    SetNowHandler(nullptr);
    u_Config_Fini();
    AppPath = savedAppPath;
  }

  TvxScene* Scene() { return form->vxScene; }
  // The event carries both scene and global positions and is sent synchronously, so the scene's
  // handlers have run when Mouse returns.
  void Mouse(QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, p, Scene()->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(Scene(), &e);
  }
  // A left drag in the live picture area (window coordinates).
  void Drag(QPointF from, QPointF to) {
    // Press, a move to the midpoint, a move to the end, then release: the drag has a move in the
    // middle as well as at its end.
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  // The frame goes in through DSVideoFrame as if the camera had delivered it, after the picture's
  // size is set. A copy is passed because the handler takes a non-const pointer and frame is
  // const. Rotation, scale and position follow, in that order.
  void ShowFrame(const TvxBitmap& frame, float zoom, TvxPoint at, float angle) {
    form->ImgFrame->SetSize(frame.Width(), frame.Height());
    TvxBitmap copy;
    copy.Assign(frame);
    form->DSVideoFrame(form->DSVideo(), &copy);
    form->SetRotateAngle(angle);
    form->ImgFrame->SetScale(vxPoint(zoom, zoom));
    form->ImgFrame->SetPosition(at);
  }
  // Only files, sorted by name, so counts are not swayed by sub-folders.
  QStringList SavedFiles() { return QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files, QDir::Name); }

  testsupport::TempDir dir;
  QString savedAppPath;
  std::unique_ptr<TVideoForm> form;
};

// --- area mode

TEST_F(VideoTools, AreaIsDrawnInAnyDirectionAndReportedBegunAndFinished) {
  std::vector<int> tags;
  form->OnEventAreaSelect = [&](QObject* s) {
    EXPECT_EQ(s, form->LayoutFrame);
    tags.push_back(form->LayoutFrame->Tag());
  };
  // Off: a drag moves the picture and draws nothing.
  Drag({100, 100}, {200, 150});
  EXPECT_TRUE(tags.empty());
  EXPECT_FALSE(form->AreaSelection->Visible());

  // In area mode the picture stops taking hits, so a left drag draws the area instead of moving
  // the picture.
  form->SetModeArea(true);
  EXPECT_FALSE(form->ImgFrame->HitTest());
  Drag({100, 100}, {300, 250});
  // Each drag reports twice through LayoutFrame's tag: 0 when the area is begun, 1 when it is
  // finished.
  EXPECT_EQ(tags, (std::vector<int>{0, 1}));
  EXPECT_TRUE(form->AreaSelection->Visible());
  // A drag from (100, 100) to (300, 250) gives x 100, y 100, width 200, height 150.
  EXPECT_TRUE(exRectsEqual(GetexBounds(form->AreaSelection), TexRect{100, 100, 200, 150}));
  // Bottom right to top left: the same rectangle.
  Drag({300, 250}, {100, 100});
  EXPECT_TRUE(exRectsEqual(GetexBounds(form->AreaSelection), TexRect{100, 100, 200, 150}));
  // A click without a move shows the last rectangle again, finished.
  tags.clear();
  Mouse(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {500, 500}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(tags, (std::vector<int>{0, 1}));
  EXPECT_TRUE(exRectsEqual(GetexBounds(form->AreaSelection), TexRect{100, 100, 200, 150}));
  // The right button draws nothing.
  tags.clear();
  Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseMove, {60, 70}, Qt::NoButton, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, {60, 70}, Qt::RightButton, Qt::NoButton);
  EXPECT_TRUE(tags.empty());

  form->SetModeArea(false);
  EXPECT_TRUE(form->ImgFrame->HitTest());
  EXPECT_FALSE(form->AreaSelection->Visible());
}

// Which OCR panel closes depends on pnlOCRSub's tag: 1 marks it as opened from the area panel, 0
// from the whole-shot panel.
TEST_F(VideoTools, LeavingAreaModeClosesTheAreasOcrPanelOnly) {
  form->SetModeArea(true);
  Drag({100, 100}, {300, 250});
  form->pnlAreaLDesk->SetVisible(true);
  form->SubToolButtonClick(form->vxBtnAreaEbookOCR);  // tag 18
  EXPECT_TRUE(form->ModeOCR());
  EXPECT_EQ(form->pnlOCRSub->Tag(), 1);
  form->SetModeArea(false);
  EXPECT_FALSE(form->ModeOCR());
  // Opened by the panel for a whole still shot (tag 0): left alone.
  form->pnlOCRSub->SetVisible(true);
  form->pnlOCRSub->SetTag(0);
  form->SetModeArea(true);
  form->SetModeArea(false);
  EXPECT_TRUE(form->ModeOCR());
}

TEST_F(VideoTools, SubToolsGoBesideTheirAnchorOrTopLeftBesideTheComparePane) {
  const TexRect anchor{200, 150, 120, 80};
  form->ShowSubTool(form->pnlAreaLDesk, anchor, {exRight, exAlignNear});
  EXPECT_TRUE(form->pnlAreaLDesk->Visible());
  // Right of the anchor with a 1 pixel gap: 200 + 120 + 1 = 321, top edges level.
  EXPECT_EQ(form->pnlAreaLDesk->Position().X, 200 + 120 + 1);
  EXPECT_EQ(form->pnlAreaLDesk->Position().Y, 150);
  form->ShowSubTool(form->pnlAreaLDesk, anchor, {exBottom, exAlignNear});
  EXPECT_EQ(form->pnlAreaLDesk->Position().X, 200);
  // Below it: 150 + 80 + 1 = 231, left edges level.
  EXPECT_EQ(form->pnlAreaLDesk->Position().Y, 150 + 80 + 1);
  // Brought to the front of its siblings.
  form->pnlOCRSub->SetVisible(true);
  form->ShowSubTool(form->pnlAreaLDesk, anchor, {exRight, exAlignNear});
  // The last child index is the front-most one among sbVideo's children.
  EXPECT_EQ(form->pnlAreaLDesk->Index(), form->sbVideo->ChildrenCount() - 1);
  form->SetDualScreen(true);
  form->ShowSubTool(form->pnlAreaLDesk, anchor, {exRight, exAlignNear});
  // With the compare pane shown, the anchor is ignored and the panel goes to (0, 0).
  EXPECT_EQ(form->pnlAreaLDesk->Position().X, 0);
  EXPECT_EQ(form->pnlAreaLDesk->Position().Y, 0);
  form->SetDualScreen(false);

  // The OCR kind panel (213 x 55) goes 1 pixel off the area panel (161 x 110)
  // in an 800 x 600 window: below when 55 more fit under it, else above;
  // its right edge on the area panel's (x + 161 - 213 = x - 52) unless the
  // area panel reaches past the window's right edge, then its left edge.
  struct Case {
    TvxPoint area, ocr;
  };
  const Case cases[] = {
      {vxPoint(100, 100), vxPoint(48, 211)},   // 100 + 110 + 55 = 265 fits: y = 100 + 110 + 1
      {vxPoint(100, 435), vxPoint(48, 546)},   // 435 + 165 = 600 just fits
      {vxPoint(100, 436), vxPoint(48, 380)},   // 601 does not: y = 436 - 55 - 1
      {vxPoint(700, 100), vxPoint(700, 211)},  // 700 + 161 = 861 > 800: left edges aligned
  };
  // SetModeOCR(true) places pnlOCRSub relative to wherever pnlAreaLDesk stands at that moment.
  for (const Case& c : cases) {
    form->pnlAreaLDesk->SetPosition(c.area);
    form->SetModeOCR(true);
    EXPECT_EQ(form->pnlOCRSub->Position(), c.ocr) << c.area.X << "," << c.area.Y;
    EXPECT_TRUE(form->ModeOCR());
    form->SetModeOCR(false);
    EXPECT_FALSE(form->ModeOCR());
    EXPECT_EQ(form->pnlOCRSub->Tag(), 1);  // the tag stays
  }
}

// --- the area picture

TEST_F(VideoTools, AreaPictureHasTheCamerasResolutionAndShowsWhatTheUserSees) {
  // The quadrant frame is red at top left and white at bottom right. After a clockwise quarter
  // turn its top-left is blue and its bottom-right green, as the turned cases check. Case one:
  // zoom 0.5 at (100, 100) shows 200 x 100 window pixels. The 100 x 50 area maps to source (0,
  // 0)-(200, 100), giving 200 x 100 camera pixels.
  const TvxBitmap frame = QuadrantFrame(400, 200);
  struct Case {
    const char* what;
    float zoom, angle;
    TvxPoint at;
    TexRect area;  // in window coordinates
    int w, h;
    uint32_t topLeft, bottomRight;
  } cases[] = {
      // Unturned, zoom 0.5 at (100, 100): shows 200 x 100; the area covers its top-left quarter and more.
      {"zoom 0.5 doubles the pixels", 0.5f, 0, {100, 100}, {100, 100, 100, 50}, 200, 100, kRed, kRed},
      {"an area across the middle", 0.5f, 0, {100, 100}, {150, 125, 100, 50}, 200, 100, kRed, kWhite},
      {"an area larger than the picture is cut to it", 1, 0, {50, 50}, {0, 0, 700, 500}, 400, 200, kRed, kWhite},
      // Turned by 90 about its centre (250, 150): shows 200 wide, 400 high from (150, -50); its top-left is blue.
      {"90 degrees cuts from the turned frame", 1, 90, {50, 50}, {150, 0, 50, 50}, 50, 50, kBlue, kBlue},
      {"90 degrees, the whole turned picture", 1, 90, {50, 50}, {100, -100, 400, 600}, 200, 400, kBlue, kGreen},
      {"270 degrees", 1, 270, {50, 50}, {150, -50, 20, 20}, 20, 20, kGreen, kGreen},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ShowFrame(frame, k.zoom, k.at, k.angle);
    form->SetModeArea(true);
    // The selection is set directly rather than dragged, so each case gets exact bounds.
    form->AreaSelection->SetVisible(true);
    SetexBounds(form->AreaSelection, k.area);
    TvxBitmap area;
    form->AssignAreaBitmap(area);
    // ASSERT rather than EXPECT, so pixel reads below never go past a bitmap of the wrong size.
    ASSERT_EQ(area.Width(), k.w);
    ASSERT_EQ(area.Height(), k.h);
    // Both samples are one pixel in from their corners.
    EXPECT_EQ(area.Pixel(1, 1), k.topLeft);
    EXPECT_EQ(area.Pixel(k.w - 2, k.h - 2), k.bottomRight);
  }
}

TEST_F(VideoTools, AreaPictureWithTheComparePaneShownIsStillUnderTheSelection) {
  form->SetDualScreen(true);
  ShowFrame(QuadrantFrame(400, 200), 1, {0, 0}, 0);
  form->SetModeArea(true);
  // The live picture area starts right of the pane; the area is drawn there.
  const float left = 479 + 9;
  // At zoom 1 with the picture at (0, 0) of the live area, this 50 x 60 drag covers source x
  // 250-300 and y 120-180. That lies in the bottom-right quadrant, hence white at (0, 0).
  Drag({left + 250, 120}, {left + 300, 180});
  TvxBitmap area;
  form->AssignAreaBitmap(area);
  ASSERT_EQ(area.Width(), 50);
  ASSERT_EQ(area.Height(), 60);
  EXPECT_EQ(area.Pixel(0, 0), kWhite);
}

TEST_F(VideoTools, AnAreaThatMissesThePictureDoesNothing) {
  // The picture covers window x 300-700 and y 300-500. The rectangles below lie above and left of
  // it, start at its right edge, and have zero height.
  ShowFrame(QuadrantFrame(400, 200), 1, {300, 300}, 0);
  int cuts = 0, tts = 0;
  form->Callback_OnCut = [&](QObject*, const TvxBitmap&) { ++cuts; };
  form->TTSCallBack = [&](QObject*, const QString&) { ++tts; };
  form->SetModeArea(true);
  for (TexRect r : {TexRect{10, 10, 100, 100}, TexRect{700, 300, 50, 50}, TexRect{100, 300, 200, 0}}) {
    form->AreaSelection->SetVisible(true);
    SetexBounds(form->AreaSelection, r);
    TvxBitmap area;
    form->AssignAreaBitmap(area);
    EXPECT_TRUE(area.Empty());
    // None of these sub-tool tags, sent by a bare TvxLayout, may cut, speak or save while the area
    // picture is empty.
    for (int tag : {10, 11, 12, 14, 15, 16, 17, 20, 21, 22, 23, 25}) {
      TvxLayout sender;
      sender.SetTag(tag);
      form->SubToolButtonClick(&sender);
    }
  }
  EXPECT_EQ(cuts, 0);
  EXPECT_EQ(tts, 0);
  EXPECT_TRUE(SavedFiles().isEmpty());
}

TEST_F(VideoTools, CutHandsTheAreaPictureToTheBoard) {
  ShowFrame(QuadrantFrame(400, 200), 0.5f, {100, 100}, 0);
  form->SetModeArea(true);
  // At zoom 0.5 from (100, 100), the 50 x 25 drag maps to source (200, 100)-(300, 150). That is
  // 100 x 50 pixels starting at the white quadrant.
  Drag({200, 150}, {250, 175});
  int cuts = 0;
  form->Callback_OnCut = [&](QObject* s, const TvxBitmap& b) {
    ++cuts;
    EXPECT_EQ(s, form.get());
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 50);
    EXPECT_EQ(b.Pixel(0, 0), kWhite);
  };
  // Three different sub-tool tags all end in the same cut callback with the form as sender.
  for (int tag : {16, 22, 12}) {
    TvxLayout sender;
    sender.SetTag(tag);
    form->SubToolButtonClick(&sender);
  }
  EXPECT_EQ(cuts, 3);
}

// --- compare picture

TEST_F(VideoTools, ZoomedComparePictureIsDraggedWithinThePane) {
  form->SetDualScreen(true);
  // 800 x 500 in a 479 wide pane overflows by 800 - 479 = 321 horizontally.
  form->imgCompare->SetBitmap(QuadrantFrame(800, 500));
  const float paneH = form->imgCompare->Height();
  ASSERT_EQ(form->imgCompare->Width(), 479);
  Drag({200, 300}, {150, 280});
  // 321 wider than the pane, and lower than it (600): no room up and down.
  EXPECT_EQ(form->imgCompare->ViewOffset().X, -50);
  EXPECT_EQ(form->imgCompare->ViewOffset().Y, 0);
  // The offset is measured from the centre, so it stops at half the overflow, -321 / 2 = -160.5,
  // however far the drag goes.
  Drag({200, 300}, {-400, 300});
  EXPECT_EQ(form->imgCompare->ViewOffset().X, -321 / 2.0f);
  // Zoomed in, both ways have room; the zoom re-centres first.
  form->SubToolButtonClick(form->vxBtnCompareZoomIn);
  for (int i = 0; i < 9; ++i) form->CompareZoomIn();
  EXPECT_NEAR(form->imgCompare->BitmapScale(), 1.5f, 1e-5);
  EXPECT_EQ(form->imgCompare->ViewOffset().X, 0);
  Drag({200, 300}, {230, 340});
  EXPECT_NEAR(form->imgCompare->ViewOffset().X, 30, 1e-4);
  EXPECT_NEAR(form->imgCompare->ViewOffset().Y, 40, 1e-4);
  Drag({200, 300}, {200, 2000});
  // At scale 1.5 the picture is 500 x 1.5 = 750 high, so the vertical limit is half of 750 minus
  // the pane height.
  EXPECT_NEAR(form->imgCompare->ViewOffset().Y, (750 - paneH) / 2, 1e-3);
  // A picture that fits does not move.
  form->imgCompare->SetBitmapScale(0.1f);
  Drag({200, 300}, {260, 340});
  EXPECT_EQ(form->imgCompare->ViewOffset().X, 0);
  EXPECT_EQ(form->imgCompare->ViewOffset().Y, 0);
}

// --- still-shot size

class StillShotFormat : public VideoTools {
protected:
  void SetUp() override {
    // The fake backend with a camera named "Fake" is installed before the base SetUp, so the form
    // created there opens through it. It is put back only after the base TearDown has destroyed
    // the form.
    backend = std::make_shared<testsupport::FakeBackend>();
    auto yuy2 = [](int w, int h) { return platform::dshow::TVideoFormat{platform::dshow::FourCC_YUYV, w, h, 16, 1, 30}; };
    testsupport::FakeCamera camera;
    camera.Name = QStringLiteral("Fake");
    camera.Formats = {yuy2(640, 480), yuy2(1280, 720), yuy2(1600, 900), yuy2(1600, 1200)};
    backend->Cameras.push_back(camera);
    oldBackend = platform::dshow::SetCaptureBackend(backend);
    VideoTools::SetUp();
  }
  void TearDown() override {
    VideoTools::TearDown();
    platform::dshow::SetCaptureBackend(oldBackend);
  }
  std::shared_ptr<testsupport::FakeBackend> backend;
  std::shared_ptr<platform::dshow::ICaptureBackend> oldBackend;
};

TEST_F(StillShotFormat, SwitchesUnlessBothSidesMatchAndRestoresAfterwards) {
  struct Case {
    TCaptureResolution wanted;
    int runW, runH;
    int shotW, shotH;  // running during the shot
  } cases[] = {
      {cr1600x1200, 1600, 900, 1600, 1200},  // the width matches, the height does not: switched
      {cr1600x1200, 1280, 720, 1600, 1200},
      {cr1600x1200, 1600, 1200, 1600, 1200},
      {crNone, 1280, 720, 1280, 720},        // keeps the running format
      {cr640x480, 1280, 720, 640, 480},
      {cr320x240, 1280, 720, 1280, 720},     // not offered: the camera keeps running as it is
      {cr2048x1536, 640, 480, 640, 480},
  };
  // For each case the camera is opened at the running size, asked for the wanted still size, and
  // then restored. After the restore it must run at its old long format again.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.runW << "x" << k.runH << " wanting " << int(k.wanted));
    form->OpenVideoWith(QStringLiteral("Fake"), LongFormat(k.runW, k.runH));
    ASSERT_TRUE(form->DSVideo()->IsPlaying());
    Config->DefaultConfig.SaveResolution = k.wanted;
    form->ChangeFormatAsStillShot();
    EXPECT_TRUE(form->DSVideo()->IsPlaying());
    EXPECT_EQ(form->DSVideo()->VideoWidth(), k.shotW);
    EXPECT_EQ(form->DSVideo()->VideoHeight(), k.shotH);
    // The running format is saved only when a switch happened; otherwise SavedVideoFormat stays
    // empty.
    const bool switched = k.shotW != k.runW || k.shotH != k.runH;
    EXPECT_EQ(form->SavedVideoFormat(), switched ? LongFormat(k.runW, k.runH) : QString());
    form->RestoreVideoFormat();
    EXPECT_TRUE(form->DSVideo()->IsPlaying());
    EXPECT_EQ(form->DSVideo()->CurrentVideoFormat(), LongFormat(k.runW, k.runH));
    form->CloseVideo();
  }
}

TEST_F(StillShotFormat, RecordingSizeIsAlwaysCompared) {
  form->OpenVideoWith(QStringLiteral("Fake"), LongFormat(1280, 720));
  Config->DefaultConfig.RecordResolution = cr640x480;
  // The recording size is compared the same way: 1280 x 720 running against a wanted 640 x 480
  // switches.
  form->ChangeFormatAsRecord();
  EXPECT_EQ(form->DSVideo()->VideoWidth(), 640);
  form->RestoreVideoFormat();
  EXPECT_EQ(form->DSVideo()->VideoWidth(), 1280);
  // Size 0 is no size of the camera's: nothing switches, the camera runs on.
  Config->DefaultConfig.RecordResolution = crNone;
  form->ChangeFormatAsRecord();
  EXPECT_TRUE(form->DSVideo()->IsPlaying());
  EXPECT_TRUE(form->SavedVideoFormat().isEmpty());
}

// --- still shots

TEST_F(VideoTools, StillShotIsNamedByTheClockTurnedAndMarked300Dpi) {
  ASSERT_TRUE(form->DSVideo()->IsHasTheVideoDevice(kCamera));
  form->OpenVideoWith(kCamera, LongFormat(640, 480));
  // A quarter turn swaps the sides, so the 640 x 480 shot is saved as 480 x 640.
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  QStringList done;
  form->OnStillShotCallBack = [&](QObject* s, const QString& f) {
    EXPECT_EQ(s, form.get());
    done << f;
  };
  const QString folder = Config->DefaultConfig.SavePath;
  // The file name is known as soon as StillShot returns; the file and the callback arrive later,
  // hence the WaitUntil.
  form->StillShot(false);
  EXPECT_EQ(form->StillShotFileName(), folder + "/2011년09월09일10시05분03초.jpg");
  ASSERT_TRUE(WaitUntil([&] { return done.size() == 1; }));
  EXPECT_EQ(done[0], folder + "/2011년09월09일10시05분03초.jpg");
  QImage shot(done[0]);
  EXPECT_EQ(shot.width(), 480);  // turned by 90
  EXPECT_EQ(shot.height(), 640);
  const Density d = JfifDensity(done[0]);
  // In JFIF, unit 1 means dots per inch, so the JPEG is marked 300 x 300 dpi.
  EXPECT_EQ(d.unit, 1);
  EXPECT_EQ(d.x, 300);
  EXPECT_EQ(d.y, 300);
  // After the saved shot is reported, the component holds no unflushed snapshot.
  EXPECT_FALSE(form->DSVideo()->WaitSnapShotFlush());

  // A second shot in the same second keeps the first.
  form->StillShot(false);
  ASSERT_TRUE(WaitUntil([&] { return done.size() == 2; }));
  EXPECT_EQ(done[1], folder + "/2011년09월09일10시05분03초_2.jpg");
  EXPECT_EQ(SavedFiles().size(), 2);

  // BMP and PNG: by their extension, unturned at 0 degrees, nothing patched.
  Config->DefaultConfig.DefaultRotation = rvRotate0;
  for (TCaptureFormat f : {cfBMP, cfPNG}) {
    Config->DefaultConfig.SaveImageFormat = f;
    const int before = done.size();
    form->StillShot(false);
    ASSERT_TRUE(WaitUntil([&] { return done.size() == before + 1; }));
    const QString ext = f == cfBMP ? "bmp" : "png";
    EXPECT_EQ(done.last(), folder + "/2011년09월09일10시05분03초." + ext);
    QFile file(done.last());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // "BM" and "\x89PNG" are the standard BMP and PNG file signatures.
    EXPECT_TRUE(bytes.startsWith(f == cfBMP ? QByteArray("BM") : QByteArray("\x89PNG")));
    EXPECT_EQ(QImage::fromData(bytes).width(), 640);
  }
  // The alternative folder.
  form->SetSaveAlteredFolder(dir.Path());
  form->StillShot(true);
  // The extension is png because SaveImageFormat was last set to cfPNG in the loop above.
  EXPECT_EQ(form->StillShotFileName(), dir.Path() + "/2011년09월09일10시05분03초.png");
}

TEST_F(VideoTools, AFailedSaveReleasesTheSnapshotAndLeavesTheNextShotWorking) {
  form->OpenVideoWith(kCamera, LongFormat(1280, 720));
  Config->DefaultConfig.SaveResolution = cr640x480;
  // The still size differs from the running one, so the failure path's restore to 1280 can be seen
  // below.
  form->ChangeFormatAsStillShot();
  ASSERT_EQ(form->DSVideo()->VideoWidth(), 640);
  int done = 0;
  form->OnStillShotCallBack = [&](QObject*, const QString&) { ++done; };
  // The save folder is gone and a file stands in its place.
  const QString folder = Config->DefaultConfig.SavePath;
  QDir(folder).removeRecursively();
  // A plain file now stands where the folder was, so writing the shot into it has to fail.
  QFile(folder).open(QIODevice::WriteOnly);
  form->StillShot(false);
  TvxBitmap snap = QuadrantFrame(64, 48);
  // StillShotCompleted is called directly with a 64 x 48 picture. Its exception must still release
  // the snapshot and restore the running format before it reaches the test.
  EXPECT_THROW(form->StillShotCompleted(form->DSVideo(), &snap), std::exception);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(form->DSVideo()->WaitSnapShotFlush());
  EXPECT_EQ(form->DSVideo()->VideoWidth(), 1280);  // back to the running format

  // Once the folder is back, the very next shot saves normally.
  QFile::remove(folder);
  QDir().mkpath(folder);
  form->StillShot(false);
  EXPECT_TRUE(WaitUntil([&] { return done == 1; }));
  EXPECT_EQ(SavedFiles().size(), 1);
}

TEST_F(VideoTools, ANamePatternCannotLeaveTheSaveFolder) {
  // Patterns with parent steps, quoted text, an absolute path and backslashes. Whatever the
  // pattern yields, the file must sit directly in the save folder and never be named "..".
  for (const char* pattern : {"../../yyyy", "'..'", "'/tmp/x'hh", "..\\..\\nn", "'.'"}) {
    SCOPED_TRACE(pattern);
    const QString name = TimeStampedFileName(Config->DefaultConfig.SavePath, pattern, "jpg");
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(Config->DefaultConfig.SavePath).absolutePath());
    EXPECT_NE(QFileInfo(name).fileName(), "..");
  }
}

}  // namespace

namespace {

// --- turning and painting the live picture

TEST(RotateBitmap, QuarterTurnsMoveEveryPixelAtAnySize) {
  for (QSize size : {QSize(1, 1), QSize(7, 5), QSize(33, 17), QSize(64, 3), QSize(4, 8), QSize(130, 67)}) {
    TvxBitmap src(size.width(), size.height());
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, 0xFF000000u | uint32_t(y << 12 | x));
    for (int angle : {90, 180, 270, -90, 450}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " by " << angle);
      TvxBitmap dst;
      RotateBitmap(src, float(angle), dst);
      // The angle is normalised to 0-359: -90 becomes 270 and 450 becomes 90.
      const int q = ((angle % 360) + 360) % 360;
      // Quarter turns swap width and height; a half turn keeps them.
      ASSERT_EQ(dst.Width(), q == 180 ? src.Width() : src.Height());
      ASSERT_EQ(dst.Height(), q == 180 ? src.Height() : src.Width());
      int wrong = 0;
      for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
          // Clockwise: destination (x, y) shows source (y, H-1-x) at 90.
          const uint32_t want = q == 90    ? src.Pixel(y, src.Height() - 1 - x)
                                : q == 180 ? src.Pixel(src.Width() - 1 - x, src.Height() - 1 - y)
                                           : src.Pixel(src.Width() - 1 - y, x);
          wrong += dst.Pixel(x, y) != want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(VideoTools, TurnedPicturePaintedIntoAPictureIsExactAndKeepsToTheClip) {
  TvxBitmap frame(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) frame.SetPixel(x, y, 0xFF000000u | uint32_t((x * 3) << 16 | (y * 5) << 8 | (x ^ y)));
  for (float angle : {90.f, 180.f, 270.f}) {
    // Positions include a picture partly off the top-left and one mostly off the bottom-right, to
    // test clipping at the window edges.
    for (TvxPoint at : {TvxPoint{100, 50}, TvxPoint{-80, -120}, TvxPoint{650, 500}}) {
      SCOPED_TRACE(testing::Message() << angle << " at " << at.X << "," << at.Y);
      ShowFrame(frame, 1, at, angle);
      QImage screen(800, 600, QImage::Format_RGB32);
      screen.fill(0xFF123456);
      {
        QPainter p(&screen);
        form->vxScene->Model().Paint(p);
      }
      TvxBitmap turned;
      RotateBitmap(frame, angle, turned);
      // ShownImageRect gives the turned picture's top-left in window coordinates; pixels outside
      // the turned bitmap are skipped.
      const TexRect r = form->ShownImageRect();
      int wrong = 0, checked = 0;
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
          const int tx = x - int(r.X), ty = y - int(r.Y);
          if (tx < 0 || ty < 0 || tx >= turned.Width() || ty >= turned.Height()) continue;
          ++checked;
          wrong += (screen.pixel(x, y) | 0xFF000000u) != turned.Pixel(tx, ty);
        }
      // checked > 0 proves some of the picture was on screen even at (650, 500), so wrong == 0 is
      // not vacuous.
      EXPECT_GT(checked, 0);
      EXPECT_EQ(wrong, 0);
    }
  }
  // A painter clipped to a region that is no rectangle: nothing outside it is touched.
  ShowFrame(frame, 1, {100, 50}, 90);
  QImage screen(800, 600, QImage::Format_RGB32);
  screen.fill(0xFF123456);
  {
    QPainter p(&screen);
    // The clip is a 200 wide strip plus a separate 50 x 50 square.
    p.setClipRegion(QRegion(0, 0, 200, 600) + QRegion(300, 100, 50, 50));
    form->vxScene->Model().Paint(p);
  }
  // The 300 x 200 frame at (100, 50), turned about its centre (250, 150), covers x 150-350 and y
  // 0-300. This point is inside the picture but outside both clip parts, so it must stay the fill
  // colour.
  EXPECT_EQ(screen.pixel(250, 150), 0xFF123456u);
  // This point is inside both the picture and the clip square, so it is painted.
  EXPECT_NE(screen.pixel(320, 120), 0xFF123456u);
  // This point is inside the picture and within the left strip, so it is painted.
  EXPECT_NE(screen.pixel(190, 150), 0xFF123456u);
}

}  // namespace
