// The book window: frame take-over, layout, the buttons' commands, the PDF
// through a recording reader and the eBook hand-off.
#include "tools/unitFormEBook.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "common/unitTools.h"
#include "platform/codecs/Codecs.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "tests/capture/unitDShow/FakeCapture.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/FakeFileDialog.h"
#include "tests/support/FakeFolderDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/unitFormEbookSelect.h"
#include "tools/unitFormOCRTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <memory>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

using testsupport::WaitUntil;

// Fills all W*H pixels through Bits() with one colour; the count is taken in size_t so the product
// cannot overflow int.
TvxBitmap Flat(int W, int H, uint32_t AColor) {
  TvxBitmap b(W, H);
  std::fill_n(b.Bits(), size_t(W) * H, AColor);
  return b;
}

// Each test gets fresh units, a recorded message box and shell open, and a shown owner window;
// Make() builds the book window, StartCamera() the synthetic camera it takes frames from.
class BookWindow : public ::testing::Test {
protected:
  // unitDefine and u_common start once for the whole suite and are finished in reverse order in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    unitDefine_Init();
    u_common_Init();
  }
  static void TearDownTestSuite() {
    u_common_Fini();
    unitDefine_Fini();
  }
  // AppPath points at this test's prog folder before the units start, so the eBook settings file
  // that EBookConfigFile names lands in a folder of its own.
  void SetUp() override {
    AppPath = prog.Path() + "/";
    unitTools_Init();
    u_Language_Init();
    u_Config_Init();
    // Records each box as "caption|text"; only Yes/No boxes get the test's answer, which starts as
    // idNo, and every other box gets idOK.
    oldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, int flags) {
      boxes << caption + "|" + text;
      return (flags & platform::mbYesNo) ? answer : platform::idOK;
    });
    // Records the program followed by its arguments and reports success, so nothing is actually
    // launched.
    oldShell = platform::SetShellOpenHandler([this](const QString& p, const QStringList& a, const QString&) {
      opened << (QStringList{p} + a);
      return true;
    });
    // Shown so tests can check that the book window hides it while open and shows it again on
    // close.
    owner = std::make_unique<QWidget>();
    owner->show();
  }
  // The form goes first because it holds raw pointers to the video and the owner; handlers and
  // units are then undone in the reverse order of SetUp.
  void TearDown() override {
    form.reset();
    video.reset();
    owner.reset();
    platform::SetShellOpenHandler(oldShell);
    platform::SetMessageBoxHandler(oldBox);
    u_Config_Fini();
    u_Language_Fini();
    unitTools_Fini();
  }
  // Replacing form destroys any earlier window, which writes its areas out when they were laid
  // out.
  void Make() {
    form = std::make_unique<TFormEbook>();
    form->SetOwnerForm(owner.get());
    // Records "open:" plus the message, and whether the form was still enabled at that moment.
    form->OnOpenWaitBox = [this](const QString& AMsg) {
      waits << "open:" + AMsg;
      enabledWhileWaiting = form->isEnabled();
    };
    form->OnCloseWaitBox = [this] { waits << "close"; };
  }
  // The synthetic camera is switched on by the LUMIDESK_SYNTHETIC_CAMERA guard below.
  void StartCamera() {
    video = std::make_unique<TDSVideo>(nullptr);
    video->SetCurrentVideoDevice("Synthetic Camera 1");
    video->SetCurrentVideoFormat(video->GetLFbySF("640X480"));
    // Counts frames that reach this live handler; flushing each one lets the camera deliver the
    // next.
    video->SetOnFrame([this](QObject*, TvxBitmap*) {
      ++liveFrames;
      video->FlushFrame();
    });
    video->Play();
    // ASSERT here only leaves this helper, so callers go on after a failure.
    ASSERT_TRUE(video->IsPlaying());
  }
  // Pages in a folder called Atlas, chosen through the folder button.
  void ChooseAtlas(int APages) {
    // mkpath succeeds too when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(work.File("Atlas")));
    // %.5d pads the number, so page 3 becomes Atlas/Atlas_00003.jpg, the name the manager scans
    // for.
    for (int i = 0; i < APages; ++i)
      platform::SavePicture(Flat(40, 30, 0xFF808080), work.File(QString::asprintf("Atlas/Atlas_%.5d.jpg", i)));
    // The scripted dialog answers the next folder request, which the button click below makes.
    testsupport::TScriptedFolderDialog folders;
    folders.Pick(work.File("Atlas"));
    form->ButtonClick(form->btnWorkFolder);
  }
  // One entry per line the reader wrote to FAKE_READER_LOG; a missing log gives an empty list.
  QStringList ReaderLog() const {
    return QString::fromUtf8(work.Read("reader.log")).split('\n', Qt::SkipEmptyParts);
  }

  // The guards below read pf and work, so these folders must be declared, and therefore built,
  // before them.
  TempDir prog, work, pf;
  EnvGuard camera{"LUMIDESK_SYNTHETIC_CAMERA", "1"};
  EnvGuard programFiles{"LUMIDESK_PROGRAM_FILES", pf.Path().toUtf8()};
  EnvGuard readerLog{"FAKE_READER_LOG", work.File("reader.log").toUtf8()};
  platform::MessageBoxHandler oldBox;
  platform::ShellOpenHandler oldShell;
  QStringList boxes, waits;
  QList<QStringList> opened;
  // Starts true so that only a wait box opened over a disabled form turns it false.
  bool enabledWhileWaiting = true;
  int answer = platform::idNo;
  int liveFrames = 0;
  std::unique_ptr<QWidget> owner;
  std::unique_ptr<TDSVideo> video;
  std::unique_ptr<TFormEbook> form;
};

// Two rounds show that the take-over and the hand-back both work again after a close.
TEST_F(BookWindow, EachShowingTakesTheFramesAndEachCloseGivesThemBack) {
  // No turn, so the book's picture keeps the camera's 640 by 480.
  Config->DefaultConfig.DefaultRotation = rvRotate0;
  Make();
  StartCamera();
  // Live frames first, so the later check can tell that the book window took them over.
  ASSERT_TRUE(WaitUntil([&] { return liveFrames > 0; }));
  form->SetDSVideo(video.get());
  for (int round = 0; round < 2; ++round) {
    form->show();
    // Showing the book window hides its owner.
    EXPECT_FALSE(owner->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return form->imgCamera->Bitmap().Width() == 640; })) << round;
    // The live count at this point; it must not grow while the book window holds the frames.
    const int live = liveFrames;
    // Fitted with the video's aspect, centred in the view.
    const TvxVisualObject* view = form->LayoutView;
    const TvxVisualObject* cam = form->imgCamera;
    EXPECT_NEAR(cam->Width() / cam->Height(), 640.0 / 480.0, 0.01);
    // Equal margins on both sides: a 1000-unit view with an 800-unit picture puts it at X = 100,
    // and 100 * 2 + 800 = 1000.
    EXPECT_NEAR(cam->Position().X * 2 + cam->Width(), view->Width(), 0.5);
    EXPECT_NEAR(cam->Position().Y * 2 + cam->Height(), view->Height(), 0.5);
    // No settings file yet: the areas split the picture.
    EXPECT_EQ(form->AreaLeft()->Position().X, cam->Position().X);
    EXPECT_EQ(form->AreaLeft()->Width(), cam->Width() / 2);
    EXPECT_EQ(form->AreaRight()->Position().X, cam->Position().X + cam->Width() / 2);
    EXPECT_EQ(form->AreaRight()->Height(), cam->Height());
    // The page drifts, so each change of the book's picture is a later frame:
    // two of them, and none of them reached the live view.
    for (int frame = 0; frame < 2; ++frame) {
      // Assign takes its own copy, so the comparison below sees later frames against this one.
      TvxBitmap before;
      before.Assign(form->imgCamera->Bitmap());
      ASSERT_TRUE(WaitUntil([&] { return !testsupport::SamePixels(form->imgCamera->Bitmap(), before); })) << round;
    }
    // Both changes came while the live count stayed put: the frames went to the book window only.
    EXPECT_EQ(liveFrames, live);
    form->close();
    EXPECT_TRUE(owner->isVisible());
    // After the close the live handler gets frames again.
    ASSERT_TRUE(WaitUntil([&] { return liveFrames > live; })) << round;
  }
}

// The preview turns a quarter, yet the settings window must get the frame as the camera gives it.
TEST_F(BookWindow, ConfigOpensTheOCRSettingsOnAnUnturnedSnapshot) {
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  Make();
  StartCamera();
  form->SetDSVideo(video.get());
  form->show();
  QSize shown;
  bool closed = false;
  // The settings window runs modally: look at it and close it from the loop.
  std::function<void()> poll = [&] {
    if (auto* tool = dynamic_cast<TFormOCRTool*>(QApplication::activeModalWidget())) {
      shown = QSize(tool->imgOriginal->Bitmap().Width(), tool->imgOriginal->Bitmap().Height());
      tool->reject();
      closed = true;
      return;
    }
    QTimer::singleShot(10, poll);
  };
  QTimer::singleShot(10, poll);
  form->ButtonClick(form->btnConfig);
  ASSERT_TRUE(WaitUntil([&] { return closed; }));
  // 640 by 480, not 480 by 640: the snapshot was not turned.
  EXPECT_EQ(shown, QSize(640, 480));
  // Snapshots keep coming after the flush.
  closed = false;
  QTimer::singleShot(10, poll);
  form->ButtonClick(form->btnConfig);
  EXPECT_TRUE(WaitUntil([&] { return closed; }));
  form->close();
}

TEST_F(BookWindow, QuarterTurnSwapsTheLayoutAndTurnsEachFrame) {
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  Make();
  StartCamera();
  form->SetDSVideo(video.get());
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !form->imgCamera->Bitmap().Empty(); }));
  // Turned a quarter, each frame is 480 wide and 640 high, and the picture's aspect follows.
  EXPECT_EQ(form->imgCamera->Bitmap().Width(), 480);
  EXPECT_EQ(form->imgCamera->Bitmap().Height(), 640);
  EXPECT_NEAR(form->imgCamera->Width() / form->imgCamera->Height(), 480.0 / 640.0, 0.01);
  form->close();
}

TEST_F(BookWindow, WithoutARunningFormatNothingIsLaidOutFromZeroSizes) {
  Make();
  // A video that never plays has no format, so nothing is laid out.
  video = std::make_unique<TDSVideo>(nullptr);  // nothing plays
  form->SetDSVideo(video.get());
  const float w = form->imgCamera->Width();
  form->show();
  // The picture keeps its width and the left area its default 50: no sizes were taken from a zero
  // format.
  EXPECT_EQ(form->imgCamera->Width(), w);
  EXPECT_EQ(form->AreaLeft()->Width(), 50);
  // The owner is still hidden and shown again, even with no frames.
  EXPECT_FALSE(owner->isVisible());
  form->close();
  EXPECT_TRUE(owner->isVisible());
}

// A run that never showed the window leaves no areas behind; stored areas
// off the picture take the default halves over the first picture, so shots work.
TEST_F(BookWindow, AreasNeverLaidOutAreNotStoredAndStoredOnesOffThePictureAreReplaced) {
  // Built and destroyed without ever being shown: no settings file may appear.
  Make();
  form.reset();
  EXPECT_FALSE(QFileInfo::exists(EBookConfigFile()));

  // The left area is stored far off any picture; the right one lies on it.
  WriteEBookAreaInfo(EBookConfigFile(), eapLeft, TEBookAreaInfo{true, 5000, 5000, 50, 50});
  WriteEBookAreaInfo(EBookConfigFile(), eapRight, TEBookAreaInfo{true, 90, 40, 120, 200});  // on the picture
  Make();
  StartCamera();
  form->SetDSVideo(video.get());
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !form->imgCamera->Bitmap().Empty(); }));
  const TvxPoint p = form->imgCamera->Position();
  const float w = form->imgCamera->Width(), h = form->imgCamera->Height();
  // The off-picture left area is replaced by the default left half.
  EXPECT_EQ(form->AreaLeft()->Position().X, p.X);
  EXPECT_EQ(form->AreaLeft()->Position().Y, p.Y);
  EXPECT_EQ(form->AreaLeft()->Width(), w / 2);
  EXPECT_EQ(form->AreaLeft()->Height(), h);
  EXPECT_EQ(form->AreaRight()->Position().X, 90);  // a stored area on the picture stays
  EXPECT_EQ(form->AreaRight()->Width(), 120);

  // An empty Atlas folder, so the two shots become pages 0 and 1.
  ChooseAtlas(0);
  form->ShotPage(eapLeft);
  form->ShotPage(eapRight);
  // Shots over the replaced area raise no box.
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_TRUE(QFileInfo::exists(work.File("Atlas/Atlas_00000.jpg")));
  EXPECT_TRUE(QFileInfo::exists(work.File("Atlas/Atlas_00001.jpg")));
  form->close();
  // Destroying the laid-out window stores the areas; the left one is stored as replaced.
  form.reset();
  const TEBookAreaInfo left = ReadEBookAreaInfo(EBookConfigFile(), eapLeft);
  EXPECT_EQ(left.PositionX, p.X);
  EXPECT_EQ(left.Width, w / 2);
}

// The guides over the picture, as the book window shows them.
::testing::AssertionResult GuidesOnThePicture(TFormEbook& AForm) {
  // Half-unit tolerances absorb float rounding in the layout.
  const TvxPoint p = AForm.imgCamera->Position();
  const float w = AForm.imgCamera->Width(), h = AForm.imgCamera->Height();
  const TvxBounds m = AForm.LayoutView->Margins();
  // The picture must lie inside the view less its margins.
  if (p.X < m.Left - 0.5f || p.Y < m.Top - 0.5f || p.X + w > AForm.LayoutView->Width() - m.Right + 0.5f ||
      p.Y + h > AForm.LayoutView->Height() - m.Bottom + 0.5f)
    return ::testing::AssertionFailure() << "the picture " << p.X << "," << p.Y << " " << w << "x" << h
                                         << " is not inside the " << AForm.LayoutView->Width() << "x"
                                         << AForm.LayoutView->Height() << " view";
  for (TEBookArea* a : {AForm.AreaLeft(), AForm.AreaRight()}) {
    const TvxPoint q = a->Position();
    // Each area must lie on the picture and be at least 1 by 1.
    if (q.X < p.X - 0.5f || q.Y < p.Y - 0.5f || q.X + a->Width() > p.X + w + 0.5f ||
        q.Y + a->Height() > p.Y + h + 0.5f || a->Width() < 1 || a->Height() < 1)
      return ::testing::AssertionFailure() << "a guide at " << q.X << "," << q.Y << " " << a->Width() << "x"
                                           << a->Height() << " is not on the picture " << p.X << "," << p.Y << " "
                                           << w << "x" << h;
  }
  return ::testing::AssertionSuccess();
}

// A projector shrinks the screen under the open window, or it grows again:
// the picture is fitted to the new view and the guides keep their share of it.
TEST_F(BookWindow, ANewScreenSizeLaysThePictureAndTheGuidesOutAgain) {
  Make();
  StartCamera();
  form->SetDSVideo(video.get());
  form->show();
  // Laid out at 1920 by 1080 before the guide is placed.
  form->resize(1920, 1080);
  ASSERT_TRUE(WaitUntil([&] { return !form->imgCamera->Bitmap().Empty(); }));
  // The right guide on the right quarter of the picture.
  const TvxPoint p = form->imgCamera->Position();
  const float w = form->imgCamera->Width(), h = form->imgCamera->Height();
  // The right guide sits on the right quarter of the picture, from a quarter down to three
  // quarters of its height.
  form->AreaRight()->SetBounds(p.X + w * 0.75f, p.Y + h * 0.25f, w * 0.25f, h * 0.5f);
  // Shrinking and growing again, so the guide must follow in both directions.
  for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080), QSize(800, 600)}) {
    form->resize(size);
    EXPECT_TRUE(GuidesOnThePicture(*form)) << size.width() << "x" << size.height();
    // Fitted: as wide or as high as the view inside its margins, less the
    // guides' grips' reach on each side.
    const TvxBounds m = form->LayoutView->Margins();
    // The grips reach past the picture on each side: with an inner width of 1000 and grip size g,
    // a width-fitted picture is 1000 - 2g wide.
    const float reach = 2 * TEBookArea::GripSize;
    EXPECT_TRUE(std::abs(form->imgCamera->Width() - (form->LayoutView->Width() - m.Left - m.Right - reach)) < 1 ||
                std::abs(form->imgCamera->Height() - (form->LayoutView->Height() - m.Top - m.Bottom - reach)) < 1)
        << size.width() << "x" << size.height();
    const TvxPoint q = form->imgCamera->Position();
    const float qw = form->imgCamera->Width(), qh = form->imgCamera->Height();
    // The guide keeps its share: three quarters across and half the height of the new picture.
    EXPECT_NEAR(form->AreaRight()->Position().X, q.X + qw * 0.75f, 1) << size.width() << "x" << size.height();
    EXPECT_NEAR(form->AreaRight()->Height(), qh * 0.5f, 1) << size.width() << "x" << size.height();
  }
  form->close();
}

// Guides recorded at another screen size or scale: the part on the picture
// is kept, one wholly off it takes its half of the page.
TEST_F(BookWindow, StoredGuidesRunningOffThePageAreFittedOntoIt) {
  Make();
  StartCamera();
  form->SetDSVideo(video.get());
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !form->imgCamera->Bitmap().Empty(); }));
  // The picture's place at the default size, used to build the stored cases below.
  const TvxPoint p = form->imgCamera->Position();
  const float w = form->imgCamera->Width(), h = form->imgCamera->Height();
  form->close();
  // Closing and destroying the first window lets every case start from its stored areas.
  form.reset();
  const struct {
    TEBookAreaInfo Left;
    float WantX, WantY, WantW, WantH;
  } cases[] = {
      {{true, p.X + 10, p.Y + 10, w * 2, h * 2}, p.X + 10, p.Y + 10, w - 10, h - 10},  // runs off right and bottom
      {{true, p.X - 50, p.Y + 20, 100, 40}, p.X, p.Y + 20, 50, 40},                   // off the left edge
      {{true, p.X + 5, p.Y + 5, 30, 40}, p.X + 5, p.Y + 5, 30, 40},                   // on the page: kept
      {{true, p.X + w + 100, p.Y, 50, 50}, p.X, p.Y, w / 2, h},                        // wholly off: its half
  };
  for (const auto& c : cases) {
    WriteEBookAreaInfo(EBookConfigFile(), eapLeft, c.Left);
    // The right area is stored on the picture every round, so only the left one varies.
    WriteEBookAreaInfo(EBookConfigFile(), eapRight, TEBookAreaInfo{true, p.X + w / 2, p.Y, w / 2, h});
    Make();
    form->SetDSVideo(video.get());
    form->show();
    // The camera from StartCamera still runs; the areas are laid out once frames reach the new
    // window.
    ASSERT_TRUE(WaitUntil([&] { return form->AreaLeft()->LaidOut(); }));
    TEBookArea* a = form->AreaLeft();
    EXPECT_NEAR(a->Position().X, c.WantX, 0.5) << c.Left.PositionX << "," << c.Left.PositionY;
    EXPECT_NEAR(a->Position().Y, c.WantY, 0.5) << c.Left.PositionX << "," << c.Left.PositionY;
    EXPECT_NEAR(a->Width(), c.WantW, 0.5) << c.Left.PositionX << "," << c.Left.PositionY;
    EXPECT_NEAR(a->Height(), c.WantH, 0.5) << c.Left.PositionX << "," << c.Left.PositionY;
    EXPECT_TRUE(GuidesOnThePicture(*form));
    form->close();
    form.reset();
  }
}

TEST_F(BookWindow, AreasDraggedOffThePictureStopAtItsEdges) {
  Make();
  // Picture at 100,50, 400 by 300, so a 100-wide, 50-high area can reach x 400 and y 300 at most.
  form->imgCamera->SetBounds(100, 50, 400, 300);
  const struct {
    float w, x, y, wantX, wantY;
  } cases[] = {{100, 20, 10, 100, 50},     // left of and above the picture
               {100, 450, 330, 400, 300},  // beyond the right and bottom edges
               {500, 20, 60, 100, 60},     // wider than the picture, dragged left
               {500, 150, 60, 0, 60}};     // wider, elsewhere: right edges meet
  for (const auto& c : cases) {
    form->AreaLeft()->SetSize(c.w, 50);
    float x = c.x, y = c.y;
    bool bx = true, by = true;
    form->AreaLeft()->SetPosition(0, 0);
    // x and y come back clamped in place.
    form->AreaMoveTo(form->AreaLeft(), x, y, bx, by);
    EXPECT_EQ(x, c.wantX) << c.x;
    EXPECT_EQ(y, c.wantY) << c.y;
  }
}

TEST_F(BookWindow, WorkFolderStartPageAndShotsFromTheButtons) {
  Make();
  // 200 by 100 view units over a 400 by 200 bitmap: two bitmap pixels per unit, so a 100 by 100
  // area gives a 200 by 200 page.
  form->imgCamera->SetBounds(0, 0, 200, 100);
  form->imgCamera->SetBitmap(Flat(400, 200, 0xFF3060A0));
  form->AreaLeft()->SetBounds(0, 0, 100, 100);
  form->AreaRight()->SetBounds(100, 0, 100, 100);
  // Twelve pages 0 to 11, so the start page becomes 12.
  ChooseAtlas(12);
  platform::SavePicture(Flat(40, 30, 0xFF808080), work.File("Atlas/Atlas_cover.jpg"));
  // Setting the title again rescans the folder, so the cover is listed as the thirteenth item.
  form->EBookManager()->SetWorkTitle("Atlas");  // rescans with the cover
  EXPECT_EQ(form->txtWorkFolder->Text(), work.File("Atlas"));
  EXPECT_EQ(form->EBookManager()->WorkFolder(), work.File("Atlas") + "/");
  EXPECT_EQ(form->lbxImageList->Count(), 13);
  EXPECT_EQ(form->edtStartPage->Text(), "12");

  // Text that is no number becomes 0; above five digits it becomes 99999.
  form->edtStartPage->SetText("abc");
  form->ApplyStartPage();
  EXPECT_EQ(form->edtStartPage->Text(), "0");
  form->edtStartPage->SetText("123456");
  form->ApplyStartPage();
  EXPECT_EQ(form->edtStartPage->Text(), "99999");

  // Typed, not confirmed: the shot still starts there. Page 7 exists; No moves on.
  form->edtStartPage->SetText("7");
  const QByteArray page7 = work.Read("Atlas/Atlas_00007.jpg");
  // The answer is No: page 7 stays as it was and the field moves on to 8.
  form->ButtonClick(form->btnSaveLeft);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("Atlas_00007.jpg"));
  EXPECT_EQ(work.Read("Atlas/Atlas_00007.jpg"), page7);
  EXPECT_EQ(form->edtStartPage->Text(), "8");
  form->edtStartPage->SetText("20");
  // Left writes page 20, right page 21, and the field shows 22 next.
  form->ButtonClick(form->btnSaveLeft);
  form->ButtonClick(form->btnSaveRight);
  EXPECT_EQ(platform::LoadPicture(work.File("Atlas/Atlas_00020.jpg")).size(), QSize(200, 200));
  EXPECT_TRUE(QFileInfo::exists(work.File("Atlas/Atlas_00021.jpg")));
  EXPECT_EQ(form->edtStartPage->Text(), "22");
  EXPECT_FALSE(form->PassFlag());

  form->ButtonClick(form->btnOpenExplorer);
  ASSERT_EQ(opened.size(), 1);
  // The folder is opened with its trailing slash.
  EXPECT_EQ(opened[0], QStringList{work.File("Atlas") + "/"});
}

// The recording reader is copied to where the form looks under LUMIDESK_PROGRAM_FILES, and a
// window is made for each test.
class BookPDF : public BookWindow {
protected:
  void SetUp() override {
    BookWindow::SetUp();
    ASSERT_TRUE(QDir().mkpath(pf.File("Quorin/OCR")));
    ASSERT_TRUE(QFile::copy(FAKE_READER, pf.File("Quorin/OCR/Reader.exe")));
    Make();
  }
  // Scripted save dialog; each Pick answers one request in turn.
  testsupport::TScriptedFileDialog files;
};

TEST_F(BookPDF, NoFolderOrNoPageSaysSoAndRunsNothing) {
  // Without a folder the form says so; with an empty folder it refuses too.
  form->CreatePDF();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].endsWith(LanguageTexts->u_EBookUI().MsgNoneFolder));
  ChooseAtlas(0);
  form->CreatePDF();
  EXPECT_EQ(boxes.size(), 2);
  // Neither case asks for a file name or starts the reader.
  EXPECT_TRUE(files.Requests.empty());
  EXPECT_FALSE(QFileInfo::exists(work.File("reader.log")));
}

TEST_F(BookPDF, TheWorkFolderIsRefusedThenThePDFIsMadeUnderATemporaryName) {
  ChooseAtlas(2);
  // The first answer lies inside the work folder and is refused; the second lacks the ".pdf"
  // ending.
  files.Pick(work.File("Atlas/book.pdf"));
  files.Pick(work.File("book"));  // typed without the extension
  const QString cwd = QDir::currentPath();
  form->CreatePDF();
  ASSERT_EQ(files.Requests.size(), 2u);
  EXPECT_TRUE(boxes[0].endsWith(LanguageTexts->u_EBookUI().MsgDeniedSameFolder));
  EXPECT_EQ(boxes.size(), 1);
  const QStringList log = ReaderLog();
  ASSERT_GE(log.size(), 6);
  // The reader is started with 48 and 1, then the JPEG pattern of the folder and an output name.
  EXPECT_EQ(log[1], "arg=48");
  EXPECT_EQ(log[2], "arg=1");
  EXPECT_EQ(log[3], "arg=" + work.File("Atlas") + "/*.jpg");
  // The reader writes to a name of its own, renamed to book.pdf only once it has finished.
  EXPECT_NE(log[4], "arg=" + work.File("book.pdf"));  // a name of its own, renamed at the end
  // The reader runs in the page folder, yet the test's own folder is unchanged afterwards.
  EXPECT_EQ(log[5], "cwd=" + work.File("Atlas"));
  EXPECT_EQ(work.Read("book.pdf"), "recognised text\n");
  // Hidden included: no temporary PDF may be left behind, even a hidden one.
  EXPECT_EQ(QDir(work.Path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden), QStringList{"book.pdf"});
  EXPECT_EQ(waits, (QStringList{"open:" + LanguageTexts->u_EBookUI().MsgWaitForConvert, "close"}));
  // The form is disabled while the wait box shows and enabled again afterwards.
  EXPECT_FALSE(enabledWhileWaiting);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->vxScene->Root()->Enabled());
  EXPECT_FALSE(form->PassFlag());
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(BookPDF, AFailedRunKeepsTheOldFileAndSaysSo) {
  ChooseAtlas(1);
  work.Write("book.pdf", "old book");
  const struct {
    const char* mode;
    bool reader;
  } cases[] = {{"none", true}, {"empty", true}, {"crash", true}, {"write", false}};
  for (const auto& c : cases) {
    EnvGuard mode("FAKE_READER_MODE", c.mode);
    if (!c.reader) QFile::remove(pf.File("Quorin/OCR/Reader.exe"));
    boxes.clear();
    // Yes to replacing the old book, so the run takes place and then fails.
    answer = platform::idYes;  // replace the old book
    files.Pick(work.File("book.pdf"));
    form->CreatePDF();
    ASSERT_EQ(boxes.size(), 2) << c.mode;  // the overwrite question, then the error
    EXPECT_TRUE(boxes[1].startsWith("PDF|")) << c.mode;
    EXPECT_EQ(work.Read("book.pdf"), "old book") << c.mode;
    // After each failure book.pdf is the old file and no other PDF, hidden or not, is left.
    EXPECT_EQ(QDir(work.Path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden), QStringList{"book.pdf"});
    EXPECT_TRUE(form->isEnabled());
  }
}

TEST_F(BookPDF, ReplacingAPDFAsksInWords) {
  ChooseAtlas(1);
  work.Write("book.pdf", "old book");
  files.Pick(work.File("book.pdf"));
  form->CreatePDF();  // answered No: nothing runs
  ASSERT_EQ(boxes.size(), 1);
  // The overwrite question names the full path.
  EXPECT_EQ(boxes[0], "PDF|" + QString::fromUtf8(platform::kOverwriteText).arg(work.File("book.pdf")));
  EXPECT_FALSE(QFileInfo::exists(work.File("reader.log")));
}

// The reader's own failures reach the user in Korean, naming what failed,
// in a box shown after the wait box has gone.
TEST_F(BookPDF, AReaderFailureSaysWhatFailedAfterTheWaitBoxCloses) {
  ChooseAtlas(2);
  QStringList order;
  // Replaces the fixture's handler to record the order of boxes and wait box; TearDown restores
  // the one saved before.
  platform::SetMessageBoxHandler([&](QWidget*, const QString& text, const QString& caption, int) {
    order << "box";
    boxes << caption + "|" + text;
    return platform::idOK;
  });
  form->OnOpenWaitBox = [&](const QString&) { order << "open"; };
  form->OnCloseWaitBox = [&] { order << "close"; };
  const struct {
    const char* exit;
    QString subject;
    QString shown;
  } cases[] = {
      {"8", "kor", "한국어"},
      {"9", work.File("Atlas/Atlas_00001.jpg"), "Atlas_00001.jpg"},
      {"7", "", "인식된 글자가 없습니다"},
      {"5", "", "종료 코드 5"},
  };
  for (const auto& c : cases) {
    EnvGuard mode("FAKE_READER_MODE", "fail");
    EnvGuard code("FAKE_READER_EXIT", c.exit);
    EnvGuard subject("FAKE_READER_SUBJECT", c.subject.toUtf8());
    boxes.clear();
    order.clear();
    files.Pick(work.File("book.pdf"));
    form->CreatePDF();
    ASSERT_EQ(boxes.size(), 1) << c.exit;
    // The error box comes only after the wait box has closed.
    EXPECT_EQ(order, (QStringList{"open", "close", "box"})) << c.exit;
    EXPECT_TRUE(boxes[0].contains(c.shown)) << boxes[0].toStdString();
    // Two Latin words in a row would be an untranslated message; a file name such as
    // Atlas_00001.jpg is a single word and passes.
    EXPECT_FALSE(boxes[0].contains(QRegularExpression("[A-Za-z]{3,} [A-Za-z]{3,}"))) << boxes[0].toStdString();
    // A failed run leaves no book.pdf.
    EXPECT_FALSE(QFileInfo::exists(work.File("book.pdf")));
  }
}

TEST_F(BookPDF, AnExceptionLeavesNothingSwitchedOff) {
  ChooseAtlas(1);
  // The throwing hook appends nothing, so waits holds only the close that the form still made.
  form->OnOpenWaitBox = [](const QString&) { throw std::runtime_error("no wait box"); };
  files.Pick(work.File("book.pdf"));
  EXPECT_THROW(form->CreatePDF(), std::runtime_error);
  // After the exception the form, its scene, the pass flag and the folder are back as before the
  // run.
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->vxScene->Root()->Enabled());
  EXPECT_FALSE(form->PassFlag());
  EXPECT_EQ(waits, QStringList{"close"});
  EXPECT_EQ(QDir(work.Path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BookWindow, OutputChoiceRunsTheChosenStep) {
  Make();
  ChooseAtlas(1);
  for (auto choice : {ctNothing, ctEbook}) {
    // Fires inside the selection window's modal loop, once the window is up.
    QTimer::singleShot(0, [choice] {
      auto* select = dynamic_cast<TFormEbookSelect*>(QApplication::activeModalWidget());
      ASSERT_NE(select, nullptr);
      // The selection starts at ctNothing whichever button is used.
      EXPECT_EQ(select->Result, ctNothing);
      if (choice == ctEbook)
        select->btnCreateEbook->Click();
      else
        select->btnQuit->Click();
    });
    boxes.clear();
    form->ButtonClick(form->btnCreateEBook);
    // Only ctEbook looks for the eBook program, and none is installed, so one box.
    EXPECT_EQ(boxes.size(), choice == ctEbook ? 1 : 0);  // no eBook program anywhere
    EXPECT_FALSE(form->PassFlag());
  }
  // boxes was cleared each round, so this is the ctEbook round's box.
  EXPECT_TRUE(boxes[0].endsWith(LanguageTexts->u_EBookUI().MsgNoneEBookPath));
}

// The folder name holds quotes, spaces and a "/Source=" of its own, yet must arrive as a single
// argument.
TEST_F(BookWindow, TheEBookProgramGetsTheFolderAsOneArgument) {
  Make();
  form->StartEBookProgram();
  // With no folder chosen nothing starts and the user is told.
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].endsWith(LanguageTexts->u_EBookUI().MsgNoneFolder));
  // The slash makes this a nested folder.
  const QString folder = work.File("My \"Book\" /Source=x");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::TScriptedFolderDialog folders;
  folders.Pick(folder);
  form->ButtonClick(form->btnWorkFolder);
  ASSERT_TRUE(QDir().mkpath(pf.File("QUORIN/OrvixZoom eBook")));
  const QString exe = pf.File("QUORIN/OrvixZoom eBook/OrvixZoomEbook.exe");
  // An empty file is enough, since the shell open is only recorded.
  prog.Write("ebook.exe", "");
  ASSERT_TRUE(QFile::copy(prog.File("ebook.exe"), exe));
  form->StartEBookProgram();
  ASSERT_EQ(opened.size(), 1);
  // Program, then "/Source=" joined with the whole folder as one entry.
  EXPECT_EQ(opened[0], (QStringList{exe, "/Source=" + folder}));

  // The machine's registry names another folder first.
  const QString other = work.File("elsewhere");
  ASSERT_TRUE(QDir().mkpath(other));
  ASSERT_TRUE(QFile::copy(prog.File("ebook.exe"), other + "/OrvixZoomEbook.exe"));
  // EBookProgramName reads the Path under this key from the given file and prefers a folder there
  // holding the program.
  prog.Write("hklm.ini", ("[Software\\Quorin\\OrvixZoom eBook]\nPath=" + other + "\n").toUtf8());
  EXPECT_EQ(EBookProgramName(prog.File("hklm.ini")), other + "/OrvixZoomEbook.exe");
  prog.Write("hklm.ini", "[Software\\Quorin\\OrvixZoom eBook]\nPath=/nowhere\n");
  // A Path where no program lies falls back to the one under program files.
  EXPECT_EQ(EBookProgramName(prog.File("hklm.ini")), exe);
}

}  // namespace
