// The control panel: its buttons clicked through the scene, the navigation
// view-finder, iconising and minimising, the first showing and the
// completions of the still shots, with the synthetic camera.
#include "shell/MainForm.h"

#include "canvas/u_ECanvasDefine.h"
#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/gr32/Cursors.h"
#include "platform/gr32/Cursors.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "shell/FlashMsgBox.h"
#include "shell/u_FormDummy.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/unitFormEBook.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const QByteArray kSeededConfig =
    "[DEVICE]\r\nDevice=Synthetic Camera 1\r\n"
    "Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits\r\n"
    "[SAVE]\r\nDefaultRotation=0\r\n";

using testsupport::WaitUntil;

struct TShellCall {
  QString Path;
  QStringList Args;
  QString Folder;
};

class Panel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qputenv("LUMIDESK_SYNTHETIC_CAMERA", "1");
    unitDefine_Init();
    u_common_Init();
    u_Language_Init();
    u_ECanvasDefine_Init();  // the board's canvas resamples through it
  }
  static void TearDownTestSuite() {
    u_ECanvasDefine_Fini();
    u_Language_Fini();
    u_common_Fini();
    unitDefine_Fini();
  }

  void SetUp() override {
    AppPath = dir.Path() + "/";
    dir.Write("config.ini", Seed());
    u_Config_Init();
    oldShell = platform::SetShellOpenHandler([this](const QString& p, const QStringList& a, const QString& f) {
      shell.push_back({p, a, f});
      return true;
    });
    oldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, int) {
      boxes << caption + "|" + text;
      return platform::idOK;
    });
    FormDummy = new TFormDummy;
    MainForm = new TMainForm;
    FormEbook = new TFormEbook;
    FormDummy->OnShowMainForm = [] { MainForm->show(); };
    FormDummy->show();
    panel = MainForm;
  }

  void TearDown() override {
    delete FormEbook;
    FormEbook = nullptr;
    delete MainForm;
    MainForm = nullptr;
    delete FormDummy;
    FormDummy = nullptr;
    platform::SetShellOpenHandler(oldShell);
    platform::SetMessageBoxHandler(oldBox);
    u_Config_Fini();
    AppPath.clear();
  }

  virtual QByteArray Seed() const { return kSeededConfig; }

  TVideoForm* Live() const { return panel->VideoForm(); }
  bool Playing() const { return Live()->DSVideo()->IsPlaying(); }
  bool WaitForFrames() {
    return WaitUntil([&] { return !panel->imgNavigation->Bitmap().Empty(); });
  }

  // The tests that feed the navigation themselves stop the camera's reports.
  void StopFrames() {
    Live()->CloseVideo();
    QCoreApplication::processEvents();
  }

  // A left click on the middle of a scene object, as the user makes it.
  void Click(TvxVisualObject* AObject) {
    const QPointF at = panel->vxScene->ObjectToWidget(AObject, vxPoint(AObject->Width() / 2, AObject->Height() / 2));
    QTest::mouseClick(panel->vxScene, Qt::LeftButton, Qt::NoModifier, at.toPoint());
  }
  QPoint WidgetPoint(TvxVisualObject* AObject, float X, float Y) {
    return panel->vxScene->ObjectToWidget(AObject, vxPoint(X, Y)).toPoint();
  }

  TempDir dir;
  TMainForm* panel = nullptr;
  std::vector<TShellCall> shell;
  QStringList boxes;
  platform::ShellOpenHandler oldShell;
  platform::MessageBoxHandler oldBox;
};

}  // namespace

namespace {

// Waits for the still shot the panel asked for and returns the file it wrote.
QString WaitForStillShot(TVideoForm* ALive, const QString& AFolder, int ACount = 1) {
  QDir folder(AFolder);
  WaitUntil([&] { return int(folder.entryList(QDir::Files).size()) >= ACount && !ALive->DSVideo()->WaitSnapShotFlush(); });
  const QStringList files = folder.entryList(QDir::Files, QDir::Time);
  return files.isEmpty() ? QString() : folder.filePath(files.first());
}
}  // namespace

// One row per tag: what a click on its button does that a user can see (the
// exit button, 999, has its own test below). Buttons the edition hides are
// run through the handler.
TEST_F(Panel, EveryTagOfTheLiveFaceHasItsEffect) {
  ASSERT_TRUE(WaitForFrames());
  const auto texts = LanguageTexts->u_MainUI();
  // A modal settings dialog is answered by the user: Cancel.
  int settingShown = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (panel->SettingForm()->isVisible()) {
      ++settingShown;
      panel->SettingForm()->ButtonClick(panel->SettingForm()->vxBtnCancel);
    }
  });
  answer.start(20);
  struct TRow {
    int Tag;
    std::function<TvxVisualObject*()> Button;  // clicked where it shows
    std::function<void()> Expect;
  };
  const std::vector<TRow> rows = {
      {1, [&] { return panel->vxBtnToggleNavigation; },
       [&] {
         EXPECT_FALSE(panel->GetNavigation());
         EXPECT_FALSE(panel->imgNavigation->Visible());
         EXPECT_EQ(panel->vxBtnToggleNavigation->Tag(), 2);
         EXPECT_EQ(panel->vxBtnToggleNavigation->Text(), texts.ButtonNaviShow);
       }},
      {2, [&] { return panel->vxBtnToggleNavigation; },
       [&] {
         EXPECT_TRUE(panel->GetNavigation());
         EXPECT_TRUE(panel->vxRectViewFinder->Visible());
         EXPECT_EQ(panel->vxBtnToggleNavigation->Tag(), 1);
         EXPECT_EQ(panel->vxBtnToggleNavigation->Text(), texts.ButtonNaviHide);
       }},
      {8, [&] { return panel->vxBtnRotate; },
       [&] {
         EXPECT_EQ(Live()->RotateAngle(), 90);
         EXPECT_EQ(Config->DefaultConfig.DefaultRotation, rvRotate90);
       }},
      {9, [&] { return panel->vxBtnNegative; },
       [&] {
         EXPECT_TRUE(Live()->DSVideo()->VideoInvert());
         Click(panel->vxBtnNegative);  // and back
         EXPECT_FALSE(Live()->DSVideo()->VideoInvert());
       }},
      {13, [&] { return panel->vxBtnOpen; },
       [&] {
         ASSERT_FALSE(shell.empty());
         EXPECT_EQ(shell.back().Path, Config->DefaultConfig.SavePath);
       }},
      {14, [&] { return panel->vxBtnZoomIn; }, [&] { EXPECT_EQ(panel->vxTxtZoom->Text(), "102%"); }},
      {15, [&] { return panel->vxBtnZoomOut; }, [&] { EXPECT_EQ(panel->vxTxtZoom->Text(), "100%"); }},
      {19, [&] { return panel->vxBtnNDrive; },
       [&] {
         ASSERT_FALSE(shell.empty());
         EXPECT_EQ(shell.back().Path, WebStorageAddress);
       }},
      {25, [&] { return panel->vxBtnDraw; },
       [&] {
         // The still shot opens the board; the close command comes back.
         ASSERT_TRUE(WaitUntil([&] { return panel->MenuType() == BoardMenuType; }));
         EXPECT_TRUE(panel->CanvasForm()->isVisible());
         EXPECT_FALSE(Playing());
         EXPECT_TRUE(panel->imgBoard->Visible());
         Click(panel->vxBtnCmdClose);
         EXPECT_EQ(panel->MenuType(), 0);
         EXPECT_TRUE(Playing());
         ASSERT_TRUE(WaitForFrames());
       }},
      {888, [&] { return panel->vxBtnSetting; },
       [&] {
         // The dialog was shown modally; the row's click closed it with Cancel.
         EXPECT_EQ(settingShown, 1);
         EXPECT_FALSE(panel->SettingForm()->isVisible());
         EXPECT_TRUE(Playing());
       }},
      {23, [&] { return panel->vxBtnEbook; },
       [&] {
         // The first showing handed over the live view's capture component.
         EXPECT_EQ(FormEbook->DSVideo(), Live()->DSVideo());
         EXPECT_TRUE(FormEbook->isVisible());
         EXPECT_FALSE(panel->isVisible());
         FormEbook->close();
         EXPECT_TRUE(panel->isVisible());
       }},
      {26, [&] { return panel->vxBtnIcon; },
       [&] {
         EXPECT_TRUE(panel->imgIconize->Visible());
         EXPECT_FALSE(panel->imgBackground->Visible());
         panel->SetIconize(false);
       }},
      {777, [&] { return panel->vxBtnMinimize; },
       [&] {
         EXPECT_TRUE(FormDummy->isMinimized());
         EXPECT_FALSE(panel->isVisible());
         EXPECT_FALSE(Live()->isVisible());
         FormDummy->showNormal();  // the taskbar button brings everything back
         EXPECT_TRUE(panel->isVisible());
         EXPECT_TRUE(Live()->isVisible());
       }},
      {10, [&] { return panel->vxBtnCapture; },
       [&] { EXPECT_FALSE(WaitForStillShot(Live(), Config->DefaultConfig.SavePath).isEmpty()); }},
      {16, [&] { return panel->vxBtnCompare; },
       [&] {
         EXPECT_TRUE(Live()->DualScreen());
         EXPECT_TRUE(Live()->pnlCompare->Visible());
         EXPECT_FALSE(WaitForStillShot(Live(), Config->DefaultConfig.SavePath, 2).isEmpty());
         Click(panel->vxBtnCompare);
         EXPECT_FALSE(Live()->DualScreen());
       }},
      {17, [&] { return panel->vxBtnArea; },
       [&] {
         EXPECT_TRUE(Live()->ModeArea());
         panel->SetVideoAreaMode(false);
       }},
      {18, [&] { return panel->vxBtnEditor; },
       [&] {
         EXPECT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }));  // the configured editor is missing
       }},
      {21, [&] { return panel->vxBtnPicasa; },
       [&] {
         ASSERT_FALSE(shell.empty());
         EXPECT_EQ(shell.back().Path, PhotoSharingAddress);
       }},
      {22, [&] { return panel->vxBtnOCR; },
       [&] {
         EXPECT_TRUE(Live()->pnlOCRSub->Visible());
         EXPECT_EQ(Live()->pnlOCRSub->Tag(), 0);
         panel->SetVideoOCRPanel(false);
       }},
      {24, [&] { return panel->vxBtnTTS; },
       [&] {
         EXPECT_FALSE(WaitForStillShot(Live(), dir.File("tts")).isEmpty());
         EXPECT_TRUE(WaitUntil([&] { return boxes.size() == 2; }));  // no text-to-speech program
       }},
  };
  Config->DefaultConfig.ImageEditorPath = dir.File("no-editor");
  QDir().mkpath(dir.File("tts"));
  Config->DefaultConfig.TTSEnglishPath = dir.File("tts");
  EnvGuard programFiles("LUMIDESK_PROGRAM_FILES", dir.Path().toUtf8());
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Tag);
    auto* button = row.Button();
    ASSERT_EQ(button->Tag(), row.Tag);
    if (button->Visible())
      Click(button);
    else
      panel->MenuCommand(button);
    QCoreApplication::processEvents();
    row.Expect();
  }
}

TEST_F(Panel, EditionZeroShowsOcrAndBookButtonsInTheSharedPlaces) {
  EXPECT_TRUE(panel->vxBtnOCR->Visible());
  EXPECT_TRUE(panel->vxBtnEbook->Visible());
  EXPECT_TRUE(panel->imgTitleLDesk->Visible());
  EXPECT_FALSE(panel->vxBtnPicasa->Visible());
  EXPECT_FALSE(panel->vxBtnTTS->Visible());
  EXPECT_FALSE(panel->imgTitlePagewell->Visible());
}

TEST_F(Panel, FourRotationsComeBackToZeroAndTheSettingFollowsEachStep) {
  const std::pair<float, TRotateValue> steps[] = {
      {90, rvRotate90}, {180, rvRotate180}, {270, rvRotate270}, {0, rvRotate0}};
  for (const auto& [angle, setting] : steps) {
    panel->RotateVideo();
    EXPECT_EQ(Live()->RotateAngle(), angle);
    EXPECT_EQ(Config->DefaultConfig.DefaultRotation, setting);
  }
}

TEST_F(Panel, ZoomTextsFollowTheLiveViewAndStopAtItsLimits) {
  ASSERT_TRUE(WaitForFrames());
  EXPECT_EQ(panel->vxtxtVideoRes->Text(), "1280X720");
  Live()->SetZoom(1.5f);
  EXPECT_EQ(panel->vxTxtZoom->Text(), "150%");
  Live()->SetZoom(3.99f);
  for (int i = 0; i < 3; ++i) panel->MenuCommand(panel->vxBtnZoomIn);
  EXPECT_EQ(panel->vxTxtZoom->Text(), "400%");
  Live()->SetZoom(0.11f);
  for (int i = 0; i < 3; ++i) panel->MenuCommand(panel->vxBtnZoomOut);
  EXPECT_EQ(panel->vxTxtZoom->Text(), "10%");
}

TEST_F(Panel, MenuScaleShrinksTheFaceAndTheClickableShapeWithIt) {
  // config.ini holds no MenuSize: the small menu.
  EXPECT_FLOAT_EQ(panel->Root->Scale().X, 0.85f);
  const QRect face = panel->mask().boundingRect();
  EXPECT_NEAR(face.width(), 158 * 0.85, 2);
  EXPECT_NEAR(face.height(), 326 * 0.85, 2);
  Config->DefaultConfig.MenuSizeLarge = true;
  panel->ApplyMenuScale();
  EXPECT_NEAR(panel->mask().boundingRect().width(), 158, 2);
  // Iconised, only the icon takes clicks.
  panel->SetIconize(true);
  EXPECT_NEAR(panel->mask().boundingRect().width(), 70, 2);
  EXPECT_NEAR(panel->mask().boundingRect().height(), 58, 2);
}

TEST_F(Panel, DoubleClickRestoresOnlyOnTheIconEdgesIncluded) {
  panel->SetIconize(true);
  const float s = panel->Root->Scale().X;
  struct {
    float X, Y;
    bool Restores;
  } cases[] = {{35, 29, true}, {69.9f, 57.9f, true}, {90, 29, false}, {35, 80, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1,%2").arg(c.X).arg(c.Y).toStdString());
    panel->SetIconize(true);
    QCursor::setPos(panel->mapToGlobal(QPoint(int(c.X * s), int(c.Y * s))));
    panel->CheckIconizeClick();
    EXPECT_EQ(panel->imgIconize->Visible(), !c.Restores);
    EXPECT_EQ(panel->imgBackground->Visible(), c.Restores);
  }
  // Not iconised: a double click anywhere changes nothing.
  panel->SetIconize(false);
  panel->CheckIconizeClick();
  EXPECT_TRUE(panel->imgBackground->Visible());
}

TEST_F(Panel, IconisedPanelStaysIconisedAcrossTheReturnToLiveVideo) {
  panel->SetIconize(true);
  panel->SetMenuType(0);
  EXPECT_TRUE(panel->imgIconize->Visible());
  EXPECT_FALSE(panel->imgBackground->Visible());
  EXPECT_FALSE(panel->imgBoard->Visible());
}

TEST_F(Panel, RestoreBringsBackAMinimisedLiveViewAlsoWhenIconised) {
  panel->SetIconize(true);
  Live()->showMinimized();
  panel->ApplicationEvents1Restore();
  EXPECT_FALSE(Live()->isMinimized());
  EXPECT_TRUE(Live()->isVisible());
}

TEST_F(Panel, AMinimisedDialogAloneTakesNoWindowAlong) {
  QDialog dialog;
  dialog.show();
  dialog.showMinimized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(Live()->isVisible());
}

TEST_F(Panel, ViewFinderCoversThePanelWhenTheWholePictureIsInView) {
  StopFrames();
  TvxBitmap thumb(64, 36);
  panel->UpdateNavigation(thumb, TexRect{0, 0, 800, 600}, TexRect{100, 100, 400, 225});
  EXPECT_FLOAT_EQ(panel->imgNavigation->Width(), 134);
  EXPECT_FLOAT_EQ(panel->imgNavigation->Height(), 75.375f);
  EXPECT_FLOAT_EQ(panel->imgNavigation->Position().Y, (84 - 75.375f) / 2);
  EXPECT_TRUE(exRectsEqual(GetexBounds(panel->vxRectViewFinder), TexRect{0, 0, 134, 84}));
  EXPECT_FALSE(panel->vxRectViewFinder->HitTest());
}

TEST_F(Panel, ViewFinderFramesTheVisiblePartAndADragMovesThePicture) {
  StopFrames();
  Live()->resize(800, 600);
  TvxBitmap thumb(64, 48);
  // The picture is 1600 x 1200 at (-400, -300): the middle quarter is in view.
  panel->UpdateNavigation(thumb, TexRect{0, 0, 800, 600}, TexRect{-400, -300, 1600, 1200});
  // Fitted 112 x 84 at (11, 0); scale 0.07 per unit.
  const TexRect finder = GetexBounds(panel->vxRectViewFinder);
  EXPECT_FLOAT_EQ(finder.X, 11 + 400 * 0.07f);
  EXPECT_FLOAT_EQ(finder.Y, 300 * 0.07f);
  EXPECT_FLOAT_EQ(finder.CX, 800 * 0.07f);
  EXPECT_FLOAT_EQ(finder.CY, 600 * 0.07f);
  ASSERT_TRUE(panel->vxRectViewFinder->HitTest());

  // Dragged far to the left: clamped to the thumbnail's left edge.
  const QPoint start = WidgetPoint(panel->vxRectViewFinder, 10, 10);
  QTest::mousePress(panel->vxScene, Qt::LeftButton, Qt::NoModifier, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(200, 0)), panel->vxScene->mapToGlobal(QPointF(start - QPoint(200, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel->vxScene, &move);
  EXPECT_FLOAT_EQ(panel->vxRectViewFinder->Position().X, 11);
  // Frames arriving during the drag leave the view-finder alone.
  panel->UpdateNavigation(thumb, TexRect{0, 0, 800, 600}, TexRect{-400, -300, 1600, 1200});
  EXPECT_FLOAT_EQ(panel->vxRectViewFinder->Position().X, 11);
  QTest::mouseRelease(panel->vxScene, Qt::LeftButton, Qt::NoModifier, start - QPoint(200, 0));
  // The left edge of the picture is now at the live area's left edge.
  EXPECT_NEAR(Live()->ImageRect().X, 0, 0.01);
}

TEST_F(Panel, DoubleClickOnTheThumbnailCentresThePicture) {
  Live()->resize(800, 600);
  QCoreApplication::processEvents();
  TvxVideoImage* frame = Live()->ImgFrame;
  frame->SetPosition(vxPoint(-500, 20));
  panel->imgNavigationDblClick(panel->imgNavigation);
  const TvxVisualObject* area = frame->ParentVisual();
  EXPECT_FLOAT_EQ(frame->Position().X, (area->Width() - frame->Width() * frame->Scale().X) / 2);
  EXPECT_FLOAT_EQ(frame->Position().Y, (area->Height() - frame->Height() * frame->Scale().Y) / 2);
}

TEST_F(Panel, FirstShowingStartsTheUpdaterOnceAndLaterShowingsDoNothing) {
  // SetUp showed the panel with no updater in the program folder.
  EXPECT_FALSE(panel->First());
  EXPECT_TRUE(shell.empty());
  EXPECT_TRUE(Live()->isVisible());
  EXPECT_TRUE(panel->GetNavigation());

  // A fresh panel in a folder that holds the updater.
  delete MainForm;
  dir.Write("OVUpdater.exe", "#!/bin/sh\n");
  QFile::setPermissions(dir.File("OVUpdater.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  MainForm = panel = new TMainForm;
  panel->show();
  panel->hide();
  panel->show();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Path, AppPath + "OVUpdater.exe");
  EXPECT_TRUE(shell[0].Args.isEmpty());
}

TEST_F(Panel, StoredBrightnessAndContrastGoBackOnTheTrackBarsAtEveryCameraStart) {
  // First run: nothing stored, the track bars keep the camera's values.
  ASSERT_TRUE(Playing());
  const TVideoProperty contrast = Live()->DSVideo()->PropertyInfo(1);
  EXPECT_GT(contrast.Max, contrast.Min);
  EXPECT_EQ(Live()->DSVideo()->Contrast(), 50);  // the synthetic camera's default
  EXPECT_EQ(panel->vxTrackContrast->Value(), 50);
  const float cameraBrightness = panel->vxTrackBrightness->Value();
  EXPECT_EQ(panel->txtBrightness->Text(), QString::number(std::lrint(cameraBrightness)));

  const float cameraContrast = panel->vxTrackContrast->Value();
  Live()->CloseVideo();  // records the camera's values; then one is stored, one not
  VideoPropertyConfig->PropertyRecord.Brightness = int32_t(panel->vxTrackBrightness->Max());
  VideoPropertyConfig->PropertyRecord.Contrast = VideoPropertyUnset;
  Live()->OpenVideo();
  EXPECT_EQ(panel->vxTrackBrightness->Value(), panel->vxTrackBrightness->Max());
  EXPECT_EQ(Live()->DSVideo()->Brightness(), int32_t(panel->vxTrackBrightness->Max()));
  EXPECT_EQ(panel->txtBrightness->Text(), QString::number(std::lrint(panel->vxTrackBrightness->Max())));
  EXPECT_EQ(panel->vxTrackContrast->Value(), cameraContrast);
}

TEST_F(Panel, EditorCompletionStartsTheEditorOrSaysItIsMissing) {
  TempDir bin;
  const QString editor = bin.File("editor");
  bin.Write("editor", "#!/bin/sh\n");
  QFile::setPermissions(editor, QFile::ReadOwner | QFile::ExeOwner);
  const QString picture = dir.File("shot.jpg");
  dir.Write("shot.jpg", "x");

  Config->DefaultConfig.ImageEditorPath = editor;
  panel->EditorShotDone(Live(), picture);
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Path, editor);
  EXPECT_EQ(shell[0].Args, QStringList{"shot.jpg"});
  EXPECT_EQ(shell[0].Folder, dir.Path());

  // A picture that is gone: the editor starts on its own.
  panel->EditorShotDone(Live(), dir.File("gone.jpg"));
  ASSERT_EQ(shell.size(), 2u);
  EXPECT_TRUE(shell[1].Args.isEmpty());

  // A configured editor that does not exist says so and starts nothing.
  Config->DefaultConfig.ImageEditorPath = bin.File("missing");
  panel->EditorShotDone(Live(), picture);
  EXPECT_EQ(shell.size(), 2u);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], LanguageTexts->u_MainUI().MsgCaptionNoneImageEditor + "|" +
                          LanguageTexts->u_MainUI().MsgNoneImageEditor);

  // An empty setting takes the system's paint program from PATH.
  EnvGuard path("PATH", bin.Path().toUtf8());
  const QString paint = bin.File("mtpaint");
  QFile::copy(editor, paint);
  QFile::setPermissions(paint, QFile::ReadOwner | QFile::ExeOwner);
  Config->DefaultConfig.ImageEditorPath.clear();
  panel->EditorShotDone(Live(), picture);
  ASSERT_EQ(shell.size(), 3u);
  EXPECT_EQ(shell[2].Path, paint);
}

TEST_F(Panel, MissingTextToSpeechProgramIsReported) {
  EnvGuard programFiles("LUMIDESK_PROGRAM_FILES", dir.Path().toUtf8());
  EXPECT_TRUE(panel->FindTTSProgram().isEmpty());
  panel->TTSShotDone(Live(), dir.File("a.jpg"));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(shell.empty());
  // Installed under Program Files: started with the picture.
  QDir().mkpath(dir.File("QUORIN/OrvixTTSEnglish"));
  dir.Write("QUORIN/OrvixTTSEnglish/OrvixTTSEnglish.exe", "#!/bin/sh\n");
  const QString program = dir.File("QUORIN/OrvixTTSEnglish/OrvixTTSEnglish.exe");
  EXPECT_EQ(panel->FindTTSProgram(), program);
  panel->TTSShotDone(Live(), dir.File("a.jpg"));
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Path, program);
  EXPECT_EQ(shell[0].Args, QStringList{dir.File("a.jpg")});
}

TEST_F(Panel, ExitClosesTheCameraAndEndsTheLoop) {
  ASSERT_TRUE(Playing());
  QTimer::singleShot(0, [&] { Click(panel->vxBtnTerminate); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(panel->GetNavigation());
  // The camera recorded its properties as it stopped.
  EXPECT_NE(VideoPropertyConfig->PropertyRecord.Brightness, VideoPropertyUnset);
}

TEST_F(Panel, EveryPictureButtonHasItsThreePicturesAtItsOwnSize) {
  int buttons = 0;
  for (QObject* o : panel->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)) {
    auto* b = dynamic_cast<TvxBitmapStateButton*>(o);
    if (!b) continue;
    SCOPED_TRACE(b->Name().toStdString());
    ++buttons;
    for (TvxBitmap* picture : {&b->Bitmap(), &b->BitmapHot(), &b->BitmapDown()}) {
      EXPECT_EQ(picture->Width(), int(b->Width()));
      EXPECT_EQ(picture->Height(), int(b->Height()));
    }
    // The tile itself lights up under the pointer.
    EXPECT_NE(b->Bitmap().Pixel(4, b->Height() / 2), b->BitmapHot().Pixel(4, b->Height() / 2));
  }
  EXPECT_EQ(buttons, 19 + 15);  // the live face's and the board face's
  for (TvxImage* picture : {panel->imgBackground, panel->imgIconize, panel->imgTitleLDesk, panel->imgBoard,
                            panel->imgBoardTitleLDesk})
    EXPECT_FALSE(picture->Bitmap().Empty()) << picture->Name().toStdString();
}


TEST_F(Panel, CaptureWritesATurnedJpegAt300DpiAndToastsItsName) {
  ASSERT_TRUE(WaitForFrames());
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  FlashMsgBox = new TFlashMsgBox();
  Click(panel->vxBtnCapture);
  const QString shot = WaitForStillShot(Live(), Config->DefaultConfig.SavePath);
  ASSERT_FALSE(shot.isEmpty());
  EXPECT_TRUE(shot.endsWith(".jpg"));
  QImageReader reader(shot);
  EXPECT_EQ(reader.size(), QSize(720, 1280));  // turned like the live picture
  QFile f(shot);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray head = f.read(20);
  ASSERT_EQ(head.mid(6, 5), QByteArray("JFIF\0", 5));
  EXPECT_EQ(quint8(head[13]), 1);  // dots per inch
  EXPECT_EQ((quint8(head[14]) << 8) | quint8(head[15]), 300);
  EXPECT_EQ((quint8(head[16]) << 8) | quint8(head[17]), 300);
  EXPECT_EQ(FlashMsgBox->txtText->Text(), '"' + shot + "\" " + LanguageTexts->u_MainUI().MsgCapture);
  EXPECT_TRUE(FlashMsgBox->isVisible());
  EXPECT_EQ(FlashMsgBox->aniHide->Interval(), 1500);
  delete FlashMsgBox;
  FlashMsgBox = nullptr;
  // The snapshot was released: a second capture arrives too.
  Click(panel->vxBtnCapture);
  EXPECT_FALSE(WaitForStillShot(Live(), Config->DefaultConfig.SavePath, 2).isEmpty());
}

TEST_F(Panel, CaptureAtAnotherSizeReturnsToTheRunningFormat) {
  ASSERT_TRUE(WaitForFrames());
  Config->DefaultConfig.SaveResolution = cr640x480;
  const QString running = Live()->DSVideo()->CurrentVideoFormat();
  panel->MenuCommand(panel->vxBtnCapture);
  EXPECT_TRUE(Live()->DSVideo()->CurrentVideoFormat().contains("640X480"));
  const QString shot = WaitForStillShot(Live(), Config->DefaultConfig.SavePath);
  ASSERT_FALSE(shot.isEmpty());
  EXPECT_EQ(QImageReader(shot).size(), QSize(640, 480));
  EXPECT_EQ(Live()->DSVideo()->CurrentVideoFormat(), running);
}

TEST_F(Panel, CompareButtonOpensThePaneWithAStillShotAndTheLiveViewClosesIt) {
  ASSERT_TRUE(WaitForFrames());
  Click(panel->vxBtnCompare);
  EXPECT_TRUE(Live()->DualScreen());
  EXPECT_TRUE(Live()->pnlCompare->Visible());
  ASSERT_FALSE(WaitForStillShot(Live(), Config->DefaultConfig.SavePath).isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return !Live()->imgCompare->Bitmap().Empty(); }));
  EXPECT_EQ(Live()->imgCompare->Bitmap().Width(), 1280);
  // The pane's own close button goes up to the panel.
  Live()->SubToolButtonClick(Live()->vxBtnCompareEscape);
  EXPECT_FALSE(Live()->DualScreen());
  EXPECT_FALSE(Live()->pnlCompare->Visible());
}

TEST_F(Panel, AreaModeShowsTheAreaPanelWhenAnAreaIsFinishedAndItsCloseEndsTheMode) {
  Click(panel->vxBtnArea);
  ASSERT_TRUE(Live()->ModeArea());
  // The panel's board made the drawing canvas, which registered its magnifier.
  ASSERT_TRUE(platform::TScreenCursors::Has(5));
  EXPECT_EQ(Live()->ImgFrame->Cursor().shape(), platform::TScreenCursors::Get(5).shape());
  EXPECT_EQ(Live()->ImgFrame->Cursor().shape(), Qt::BitmapCursor);
  Live()->LayoutFrame->SetTag(0);
  panel->VideoAreaSelect(Live()->LayoutFrame);
  EXPECT_FALSE(Live()->pnlAreaLDesk->Visible());
  Live()->AreaSelection->SetBounds(100, 100, 200, 150);
  Live()->LayoutFrame->SetTag(1);
  panel->VideoAreaSelect(Live()->LayoutFrame);
  EXPECT_TRUE(Live()->pnlAreaLDesk->Visible());
  EXPECT_FALSE(Live()->pnlAreaPagewell->Visible());
  Live()->SubToolButtonClick(Live()->vxBtnAreaEbookEscape);
  EXPECT_FALSE(Live()->ModeArea());
  EXPECT_FALSE(Live()->pnlAreaLDesk->Visible());
  EXPECT_FALSE(Live()->ImgFrame->HasCursor());
}

// An area off the picture gives nothing to work on: every area command says
// so in a toast, once, and the OCR kind panel opened for it closes.
TEST_F(Panel, AnAreaOffThePictureIsReportedByEveryAreaCommand) {
  ASSERT_TRUE(WaitForFrames());
  FlashMsgBox = new TFlashMsgBox();
  const auto freeToast = qScopeGuard([] {
    delete FlashMsgBox;
    FlashMsgBox = nullptr;
  });
  Click(panel->vxBtnArea);
  Live()->AreaSelection->SetVisible(true);
  Live()->AreaSelection->SetBounds(-400, -300, 50, 40);
  const QString saveFolder = Config->DefaultConfig.SavePath;
  struct Case { int tag; const char* what; };
  for (const Case c : {Case{14, "save"}, Case{15, "copy"}, Case{16, "cut"}, Case{17, "search"}, Case{25, "speak"},
                       Case{29, "OCR to text"}}) {
    SCOPED_TRACE(c.what);
    FlashMsgBox->hide();
    FlashMsgBox->txtText->SetText(QString());
    if (c.tag == 29) Live()->SetModeOCR(true);  // opened for the area
    TvxVisualObject button;
    button.SetTag(c.tag);
    Live()->SubToolButtonClick(&button);
    EXPECT_TRUE(FlashMsgBox->isVisible());
    EXPECT_FALSE(FlashMsgBox->txtText->Text().isEmpty());
    EXPECT_FALSE(Live()->pnlOCRSub->Visible());
  }
  EXPECT_TRUE(QDir(saveFolder).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Once the drawing canvas has registered its magnifier, area mode shows it
// on the live view, its picture area and the picture.
TEST_F(Panel, AreaModeTakesTheCanvasMagnifierCursorOnceItExists) {
  QPixmap art(13, 13);
  art.fill(Qt::red);
  platform::TScreenCursors::Set(5, QCursor(art, 6, 6));
  const auto restore = qScopeGuard([] { platform::TScreenCursors::Clear(); });
  Click(panel->vxBtnArea);
  ASSERT_TRUE(Live()->ModeArea());
  for (const QCursor& c : {Live()->cursor(), Live()->LayoutFrame->Cursor(), Live()->ImgFrame->Cursor()}) {
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.pixmap().toImage().pixel(6, 6), QColor(Qt::red).rgb());
  }
  panel->SetVideoAreaMode(false);
  EXPECT_FALSE(Live()->ImgFrame->HasCursor());
  EXPECT_EQ(Live()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Panel, OcrButtonTogglesTheKindPanelBesideThePanelAndTakesItOverFromAnArea) {
  Click(panel->vxBtnOCR);
  ASSERT_TRUE(Live()->pnlOCRSub->Visible());
  EXPECT_EQ(Live()->pnlOCRSub->Tag(), 0);
  // Right of the panel's drawn face, top edges level, at the small menu's scale.
  ASSERT_FLOAT_EQ(panel->Root->Scale().X, 0.85f);
  EXPECT_NEAR(Live()->pnlOCRSub->Position().X, panel->x() + 158 * 0.85f + 1, 0.01);
  EXPECT_NEAR(Live()->pnlOCRSub->Position().Y, panel->y(), 0.01);
  Click(panel->vxBtnOCR);
  EXPECT_FALSE(Live()->pnlOCRSub->Visible());
  // Opened for an area (tag 1): the button moves it beside the panel instead.
  Live()->pnlOCRSub->SetVisible(true);
  Live()->pnlOCRSub->SetTag(1);
  Click(panel->vxBtnOCR);
  EXPECT_TRUE(Live()->pnlOCRSub->Visible());
  EXPECT_EQ(Live()->pnlOCRSub->Tag(), 0);
  // Its own close button goes up to the panel.
  Live()->SubToolButtonClick(Live()->vxBtnOCRSubEscape);
  EXPECT_FALSE(Live()->pnlOCRSub->Visible());
}

TEST_F(Panel, EditorButtonTakesAStillShotAndOpensItInTheEditor) {
  ASSERT_TRUE(WaitForFrames());
  TempDir bin;
  bin.Write("editor", "#!/bin/sh\n");
  QFile::setPermissions(bin.File("editor"), QFile::ReadOwner | QFile::ExeOwner);
  Config->DefaultConfig.ImageEditorPath = bin.File("editor");
  Click(panel->vxBtnEditor);
  const QString shot = WaitForStillShot(Live(), Config->DefaultConfig.SavePath);
  ASSERT_FALSE(shot.isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !shell.empty(); }));
  EXPECT_EQ(shell.back().Path, bin.File("editor"));
  EXPECT_EQ(shell.back().Args, QStringList{QFileInfo(shot).fileName()});
  EXPECT_EQ(shell.back().Folder, QFileInfo(shot).absolutePath());
}

// Without a playing camera no still shot ever comes: capture and the editor
// say so, as the draw command does, instead of doing nothing.
TEST_F(Panel, WithoutAPlayingCameraCaptureAndTheEditorSaySo) {
  StopFrames();
  const QStringList savedBefore = QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files);
  for (TvxVisualObject* button : {static_cast<TvxVisualObject*>(panel->vxBtnCapture),
                                  static_cast<TvxVisualObject*>(panel->vxBtnEditor)}) {
    boxes.clear();
    Click(button);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1) << button->Name().toStdString();
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("카메라"))) << boxes.front().toStdString();
  }
  EXPECT_TRUE(shell.empty());
  EXPECT_FALSE(Playing());
  EXPECT_EQ(QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files), savedBefore);
}

// A work area that shrinks (a projector plugged in) takes the panel and
// every open dialog and box along; the big windows are sized by themselves
// and a hidden dialog is placed when it next opens.
TEST_F(Panel, AShrunkWorkAreaKeepsThePanelAndOpenDialogsInside) {
  const QRect work(0, 30, 1024, 738);
  QDialog dialog(panel);
  dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  dialog.setGeometry(1400, 400, 453, 593);
  dialog.show();
  QWidget box(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  box.setGeometry(1500, 900, 300, 60);
  box.show();
  QDialog hidden(panel);
  hidden.setGeometry(1500, 600, 200, 100);
  QWidget big(nullptr, Qt::Window | Qt::FramelessWindowHint);
  big.setGeometry(0, 0, 1920, 1080);
  big.show();
  panel->move(1700, 900);
  panel->KeepWindowsInside(work);
  for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(&dialog), &box})
    EXPECT_TRUE(work.contains(w->geometry())) << w->metaObject()->className() << " at " << w->x() << "," << w->y();
  EXPECT_EQ(dialog.pos(), QPoint(1024 - 453, 768 - 593));  // by the least distance
  EXPECT_EQ(hidden.pos(), QPoint(1500, 600));
  EXPECT_EQ(big.geometry(), QRect(0, 0, 1920, 1080));
}

TEST_F(Panel, TextToSpeechCommandShootsIntoItsFolderAndReportsAMissingProgram) {
  ASSERT_TRUE(WaitForFrames());
  EnvGuard programFiles("LUMIDESK_PROGRAM_FILES", dir.Path().toUtf8());
  QDir().mkpath(dir.File("tts"));
  Config->DefaultConfig.TTSEnglishPath = dir.File("tts");
  // Edition 0 hides the button; the command itself still works.
  EXPECT_FALSE(panel->vxBtnTTS->Visible());
  panel->MenuCommand(panel->vxBtnTTS);
  EXPECT_FALSE(WaitForStillShot(Live(), dir.File("tts")).isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }));
}

// The settings button: what the dialog decided is applied, or the configured camera comes back.
TEST_F(Panel, SettingsDialogAppliedOrCancelled) {
  ASSERT_TRUE(WaitForFrames());
  TSettingForm* form = panel->SettingForm();
  std::function<void()> user;  // what the user does once the modal dialog shows
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (form->isVisible() && user) std::exchange(user, nullptr)();
  });
  answer.start(20);

  user = [&] {
    form->vxCmbDefaultRotation->SetItemIndex(2);
    form->ButtonClick(form->vxBtnMenuLarger);
    form->ButtonClick(form->vxBtnConfirm);
  };
  Click(panel->vxBtnSetting);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Live()->RotateAngle(), 180);
  EXPECT_EQ(panel->Root->Scale().X, 1.0f);
  EXPECT_TRUE(QString::fromUtf8(dir.Read("config.ini")).contains("DefaultRotation=2"));
  EXPECT_TRUE(Playing());

  // Another format picked, then Cancel: the stored one is opened again.
  const QString stored = Config->DefaultConfig.VideoFormat;
  QString picked;
  user = [&] {
    form->vxCmbFormatList->SetItemIndex(0);  // the widest
    picked = Live()->DSVideo()->CurrentVideoFormat();
    form->ButtonClick(form->vxBtnCancel);
  };
  Click(panel->vxBtnSetting);
  EXPECT_NE(picked, stored);
  EXPECT_EQ(Live()->DSVideo()->CurrentVideoFormat(), stored);
  EXPECT_TRUE(Playing());

  // A re-scan closes the camera; in live video the panel opens it again.
  user = [&] {
    form->ButtonClick(form->btnRemakeVideoDevice);
    form->ButtonClick(form->vxBtnClose);
  };
  Click(panel->vxBtnSetting);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Live()->DSVideo()->CurrentVideoFormat(), stored);
}

// --- the board face and the way into board mode

namespace {

class Board : public Panel {
protected:
  // Into board mode through the draw button, as the user goes.
  void OpenBoard() {
    ASSERT_TRUE(WaitForFrames());
    Click(panel->vxBtnDraw);
    ASSERT_TRUE(WaitUntil([&] { return panel->MenuType() == BoardMenuType; }));
  }
  TDrawCanvas* Canvas() const { return panel->CanvasForm()->DrawCanvas(); }
  void Drag(const std::vector<QPoint>& APath) {
    auto send = [&](QEvent::Type AType, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
      QMouseEvent e(AType, QPointF(p), Canvas()->mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
      QApplication::sendEvent(Canvas(), &e);
    };
    send(QEvent::MouseButtonPress, APath.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < APath.size(); ++i) send(QEvent::MouseMove, APath[i], Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, APath.back(), Qt::LeftButton, Qt::NoButton);
    Canvas()->WaitForPump();
  }
  static int Count(const platform::Bitmap32& ABitmap, uint32_t AColor) {
    int n = 0;
    for (int y = 0; y < ABitmap.Height(); ++y)
      for (int x = 0; x < ABitmap.Width(); ++x) n += (ABitmap.ScanLine(y)[x] & 0xFFFFFF) == (AColor & 0xFFFFFF);
    return n;
  }
};

}  // namespace

TEST_F(Board, DrawButtonOpensTheBoardWithTheShownPictureAndLeavesSaveAlone) {
  Config->DefaultConfig.DefaultRotation = rvRotate90;
  Live()->SetRotateAngle(90);
  Live()->SetZoom(1.5f);
  const QStringList savedBefore = QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files);
  OpenBoard();
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(Live()->isVisible());
  EXPECT_TRUE(panel->CanvasForm()->isVisible());
  EXPECT_EQ(panel->CanvasForm()->hWndOwner.data(), static_cast<QObject*>(panel));
  EXPECT_EQ(panel->windowHandle()->transientParent(), panel->CanvasForm()->windowHandle());
  // The shown size: the camera's 1280x720 turned a quarter and zoomed.
  EXPECT_EQ(Canvas()->BaseBitmap().Width(), 1080);
  EXPECT_EQ(Canvas()->BaseBitmap().Height(), 1920);
  EXPECT_EQ(Canvas()->PenTool(), ptPen);
  // The board face: its buttons and pictures, the live face gone.
  EXPECT_TRUE(panel->imgBoard->Visible());
  EXPECT_FALSE(panel->imgBackground->Visible());
  EXPECT_TRUE(panel->lytBoardMenu->Visible());
  EXPECT_TRUE(panel->lytBoardCmd->Visible());
  EXPECT_EQ(panel->imgBoard->Position().X, -12);
  // The still shot went to a private folder and is gone; save/ is as it was.
  EXPECT_EQ(QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files), savedBefore);
  const QString shot = Live()->StillShotFileName();
  EXPECT_FALSE(shot.startsWith(Config->DefaultConfig.SavePath));
  EXPECT_TRUE(QDir(QFileInfo(shot).absolutePath()).entryList(QDir::Files).isEmpty());

  Click(panel->vxBoardBtnEscape);
  EXPECT_EQ(panel->MenuType(), 0);
  EXPECT_FALSE(panel->CanvasForm()->isVisible());
  EXPECT_TRUE(Live()->isVisible());
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(panel->imgBackground->Visible());
  EXPECT_EQ(panel->windowHandle()->transientParent(), Live()->windowHandle());
}

TEST_F(Board, WithoutAPlayingCameraTheDrawButtonSaysSoAndStaysLive) {
  StopFrames();
  Click(panel->vxBtnDraw);
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_EQ(panel->MenuType(), 0);
  EXPECT_FALSE(panel->CanvasForm()->isVisible());
  EXPECT_TRUE(panel->imgBackground->Visible());
}

TEST_F(Board, AnUnreadableShotStaysLiveWithAMessageAndAUserFileIsNeverDeleted) {
  ASSERT_TRUE(WaitForFrames());
  dir.Write("mine.jpg", "not a picture");
  EXPECT_FALSE(panel->OpenBoardWith(dir.File("mine.jpg")));
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_EQ(panel->MenuType(), 0);
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(QFileInfo::exists(dir.File("mine.jpg")));
  // A readable picture of the user's own becomes the background and stays.
  QImage pic(64, 48, QImage::Format_RGB32);
  pic.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(pic.save(dir.File("own.png")));
  EXPECT_TRUE(panel->OpenBoardWith(dir.File("own.png")));
  EXPECT_EQ(panel->MenuType(), BoardMenuType);
  EXPECT_TRUE(QFileInfo::exists(dir.File("own.png")));
}

TEST_F(Board, AHugeZoomIsCappedToTheCanvasBudget) {
  ASSERT_TRUE(WaitForFrames());
  Live()->ImgFrame->SetScale(vxPoint(10, 10));  // 12800 x 7200 shown
  QImage pic(128, 72, QImage::Format_RGB32);
  pic.fill(qRgb(200, 10, 10));
  ASSERT_TRUE(pic.save(dir.File("own.png")));
  ASSERT_TRUE(panel->OpenBoardWith(dir.File("own.png")));
  const int64_t w = Canvas()->BaseBitmap().Width(), h = Canvas()->BaseBitmap().Height();
  EXPECT_LE(w * h, TDrawCanvas::MaxBitmapPixels);
  EXPECT_GT(w * h, TDrawCanvas::MaxBitmapPixels * 9 / 10);
  EXPECT_NEAR(double(w) / double(h), 16.0 / 9.0, 0.01);
}

TEST_F(Board, ACutFloatsOnTheBoardAndAnEmptyOneDoesNothing) {
  ASSERT_TRUE(WaitForFrames());
  panel->CutToBoard(Live(), TvxBitmap());
  EXPECT_EQ(panel->MenuType(), 0);
  EXPECT_TRUE(Playing());
  TvxBitmap cut(40, 30);
  cut.Clear(0xFF00FF00u);
  Live()->Callback_OnCut(Live(), cut);
  EXPECT_EQ(panel->MenuType(), BoardMenuType);
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(Live()->isVisible());
  EXPECT_TRUE(panel->CanvasForm()->isVisible());
  EXPECT_EQ(panel->CanvasForm()->SelectorList().size(), 1);
  EXPECT_TRUE(panel->imgBoard->Visible());
}

TEST_F(Board, EveryButtonGetsItsTagHintAndHandler) {
  OpenBoard();
  const THint_Board hints = LanguageTexts->Hint_Board();
  const std::pair<TvxBitmapStateButton*, QString> rows[] = {
      {panel->vxBtnCmdConfig, {}},  {panel->vxBtnCmdMinimize, {}}, {panel->vxBtnCmdClose, {}},
      {panel->vxBoardBtnOpen, hints.Open},       {panel->vxBoardBtnMove, hints.Move},
      {panel->vxBoardBtnPen, hints.Pen},         {panel->vxBoardBtnShape, hints.Shape},
      {panel->vxBoardBtnSave, hints.Save},       {panel->vxBoardBtnEraser, hints.Eraser},
      {panel->vxBoardBtnThickness, hints.Thickness}, {panel->vxBoardBtnColor, hints.Color},
      {panel->vxBoardBtnZoomIn, hints.ZoomIn},   {panel->vxBoardBtnZoomOut, hints.ZoomOut},
      {panel->vxBoardBtnArea, hints.Area},       {panel->vxBoardBtnEscape, hints.Escape}};
  int tag = 1;
  for (const auto& [button, hint] : rows) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(button->Tag(), tag++);
    EXPECT_EQ(button->ShowHint(), tag > 4);
    if (tag > 4) {
      EXPECT_EQ(button->Hint(), hint);
    }
    EXPECT_TRUE(bool(button->OnClick));
  }
  // The tools: move and pen.
  Click(panel->vxBoardBtnMove);
  EXPECT_EQ(Canvas()->PenTool(), ptMove);
  Click(panel->vxBoardBtnPen);
  EXPECT_EQ(Canvas()->PenTool(), ptPen);
  Click(panel->vxBoardBtnArea);
  EXPECT_TRUE(panel->CanvasForm()->AreaMode());
  Click(panel->vxBoardBtnArea);
  EXPECT_FALSE(panel->CanvasForm()->AreaMode());
}

TEST_F(Board, PopupItemsSetWidthsToolsAndEraseAllKeepsTheBackground) {
  OpenBoard();
  const QAction* items[] = {panel->miThickness1, panel->miThickness2, panel->miThickness3, panel->miThickness4,
                            panel->miThickness5, panel->miThickness6, panel->miLine, panel->miRectangle,
                            panel->miCircle, panel->miFillREct, panel->miEraser_normal, panel->miEraser_Rect,
                            panel->miEraser_All};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(items[i]->data().toInt(), i + 1);
    EXPECT_FALSE(items[i]->icon().isNull()) << i;
  }
  EXPECT_EQ(panel->miFillREct->text(), LanguageTexts->Caption_Popup().FilLRect);
  // The thickness button opens its popup; each width keeps the tool.
  Click(panel->vxBoardBtnThickness);
  EXPECT_TRUE(panel->popThickness->isVisible());
  panel->popThickness->hide();
  const float widths[] = {1, 3, 5, 7, 9, 11};
  for (int i = 0; i < 6; ++i) {
    const_cast<QAction*>(items[i])->trigger();
    EXPECT_FLOAT_EQ(Canvas()->PenWidth(), widths[i]);
    EXPECT_EQ(Canvas()->PenTool(), ptPen);
  }
  // A figure keeps the width; the eraser sets 15, and a width then keeps the eraser.
  const std::pair<QAction*, TPenTool> figures[] = {{panel->miLine, ptLine},
                                                   {panel->miRectangle, ptRectangle},
                                                   {panel->miCircle, ptCircle},
                                                   {panel->miFillREct, ptFillrect},
                                                   {panel->miEraser_Rect, ptEraserRect}};
  for (const auto& [item, tool] : figures) {
    item->trigger();
    EXPECT_EQ(Canvas()->PenTool(), tool);
    EXPECT_FLOAT_EQ(Canvas()->PenWidth(), 11);
  }
  panel->miEraser_normal->trigger();
  EXPECT_EQ(Canvas()->PenTool(), ptEraser);
  EXPECT_FLOAT_EQ(Canvas()->PenWidth(), 15);
  panel->miThickness3->trigger();
  EXPECT_EQ(Canvas()->PenTool(), ptEraser);
  EXPECT_FLOAT_EQ(Canvas()->PenWidth(), 5);

  // A stroke in the start colour (blue), then erase-all: the live picture stays.
  Click(panel->vxBoardBtnPen);
  platform::Bitmap32 background;
  background.Assign(Canvas()->BaseBitmap());
  ASSERT_EQ(Canvas()->PenColor(), TColor(0xFF0000));
  Drag({{20, 20}, {120, 20}, {220, 20}});
  EXPECT_GT(Count(Canvas()->Bitmap(), 0x0000FF), 100);
  panel->miEraser_All->trigger();
  EXPECT_EQ(Canvas()->PenTool(), ptPen);
  EXPECT_EQ(Count(Canvas()->Bitmap(), 0x0000FF), Count(background, 0x0000FF));
  EXPECT_EQ(Canvas()->Bitmap().Width(), background.Width());
  for (int x = 20; x < 220; x += 20) EXPECT_EQ(Canvas()->Bitmap().ScanLine(20)[x], background.ScanLine(20)[x]);
}

TEST_F(Board, ZoomButtonsAndTheBoardsMessageClampAtOneAndThree) {
  OpenBoard();
  for (int i = 0; i < 4; ++i) Click(panel->vxBoardBtnZoomIn);
  EXPECT_EQ(panel->CanvasForm()->ZoomValue(), 3);
  EXPECT_FLOAT_EQ(Canvas()->Scale(), 3.0f);
  // The wheel on the board posts its wish to the panel, which hands it back.
  QCoreApplication::postEvent(panel, new TBoardZoomEvent(4));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->CanvasForm()->ZoomValue(), 3);
  QCoreApplication::postEvent(panel, new TBoardZoomEvent(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->CanvasForm()->ZoomValue(), 2);
  for (int i = 0; i < 3; ++i) Click(panel->vxBoardBtnZoomOut);
  EXPECT_EQ(panel->CanvasForm()->ZoomValue(), 1);
  EXPECT_FLOAT_EQ(Canvas()->Scale(), 1.0f);
}

TEST_F(Board, ColourPickShowsItsHexAndThePenDrawsInIt) {
  OpenBoard();
  EXPECT_EQ(panel->vxColorPopupBox->Color(), 0xFF0000FFu);  // opaque blue to start
  EXPECT_EQ(panel->vxColorPopupString->Text(), "0000FF");
  Click(panel->vxBoardBtnColor);
  EXPECT_TRUE(panel->vxPopupColor->IsOpen());
  // Clipped to its rounded panel: no black margin or corners without a compositor.
  const QWidget* popup = panel->vxPopupColor->PopupScene();
  const QRegion face = popup->mask();
  for (const QPoint outside : {QPoint(1, 1), QPoint(4, 4), QPoint(popup->width() - 2, popup->height() / 2)})
    EXPECT_FALSE(face.contains(outside)) << outside.x() << "," << outside.y();
  EXPECT_TRUE(face.contains(QPoint(popup->width() / 2, popup->height() / 2)));
  panel->vxColorPopupPicker->SetHue(30.0f / 360.0f);
  EXPECT_EQ(panel->vxColorPopupString->Text(), "FF8000");
  EXPECT_EQ(Canvas()->PenColor(), TColor(0x0080FF));
  panel->vxColorPopupQuad->SetBright(0.5f);
  EXPECT_EQ(panel->vxColorPopupString->Text(), "804000");
  EXPECT_EQ(Canvas()->PenColor(), TColor(0x004080));
  Drag({{30, 40}, {130, 40}, {230, 40}});
  EXPECT_GT(Count(Canvas()->Bitmap(), 0x804000), 100);
}

TEST_F(Board, AnyButtonHidesAVisibleSubToolBarAndClearsTheArea) {
  OpenBoard();
  QWidget* sub = panel->CanvasForm()->GetSubTool();
  for (TvxBitmapStateButton* button : {panel->vxBoardBtnColor, panel->vxBoardBtnPen, panel->vxBoardBtnThickness}) {
    Canvas()->FlagArea = true;
    sub->show();
    Click(button);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(Canvas()->FlagArea);
    panel->popThickness->hide();
  }
}

// An unsaved drawing: Escape and Close go back to live video and drop it with
// the board, minimise and restore keep it, Alt+F4 ends the program.
// None of them asks anything or writes the drawing anywhere.
TEST_F(Board, AnUnsavedDrawingAcrossEscapeCloseMinimiseAndExit) {
  const QStringList savedBefore = QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files);
  Config->DefaultConfig.BoardSavePath = dir.File("board");
  ASSERT_TRUE(QDir().mkpath(Config->DefaultConfig.BoardSavePath));
  auto draw = [&] {
    OpenBoard();
    Drag({{20, 20}, {120, 20}, {220, 20}});
    // The start colour, blue, at least from 20 to 160 (the pen trails its last point).
    ASSERT_EQ(Canvas()->Bitmap().Pixel(120, 20) & 0xFFFFFF, 0x0000FFu);
  };
  for (TvxVisualObject* leave : {static_cast<TvxVisualObject*>(panel->vxBoardBtnEscape),
                                 static_cast<TvxVisualObject*>(panel->vxBtnCmdClose)}) {
    SCOPED_TRACE(leave == panel->vxBoardBtnEscape ? "Escape" : "Close");
    draw();
    Click(leave);
    EXPECT_EQ(panel->MenuType(), 0);
    EXPECT_FALSE(panel->CanvasForm()->isVisible());
    // Closing cleared the canvas to its grey...
    const platform::Bitmap32& cleared = Canvas()->Bitmap();
    EXPECT_EQ(Count(cleared, 0x666666), cleared.Width() * cleared.Height());
    // ...so the next board shows only its new still shot.
    OpenBoard();
    for (int x = 20; x <= 160; x += 20)
      EXPECT_EQ(Canvas()->Bitmap().ScanLine(20)[x], Canvas()->BaseBitmap().ScanLine(20)[x]) << x;
    Click(panel->vxBoardBtnEscape);
  }

  draw();
  Click(panel->vxBtnCmdMinimize);
  ASSERT_TRUE(FormDummy->isMinimized());
  FormDummy->showNormal();
  EXPECT_TRUE(panel->CanvasForm()->isVisible());
  for (int x = 20; x <= 160; x += 20) EXPECT_EQ(Canvas()->Bitmap().Pixel(x, 20) & 0xFFFFFF, 0x0000FFu) << x;

  // The board face has no exit button: Alt+F4 on the board ends the program.
  QTimer::singleShot(0, [&] { QTest::keyClick(panel->CanvasForm(), Qt::Key_F4, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_EQ(QDir(Config->DefaultConfig.SavePath).entryList(QDir::Files), savedBefore);
  EXPECT_TRUE(QDir(dir.File("board")).entryList(QDir::Files).isEmpty());
}

TEST_F(Board, MinimisingInBoardModeTakesTheBoardAlongAndRestoreBringsItBack) {
  OpenBoard();
  Click(panel->vxBtnCmdMinimize);
  EXPECT_TRUE(FormDummy->isMinimized());
  EXPECT_FALSE(panel->CanvasForm()->isVisible());
  FormDummy->showNormal();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->CanvasForm()->isVisible());
  EXPECT_FALSE(Live()->isVisible());
  EXPECT_EQ(panel->MenuType(), BoardMenuType);
}

// The user's area and its sub-tool bar are part of the work the minimise
// puts away: the restore brings both back as they were.
TEST_F(Board, MinimiseAndRestoreKeepTheAreaAndItsSubToolBar) {
  OpenBoard();
  Click(panel->vxBoardBtnArea);
  Drag({{30, 40}, {130, 90}, {230, 140}});
  QWidget* sub = panel->CanvasForm()->GetSubTool();
  ASSERT_TRUE(panel->CanvasForm()->IsAreaSelected());
  ASSERT_TRUE(sub->isVisible());
  const TRect area = panel->CanvasForm()->SelectedArea();
  const QPoint subAt = sub->pos();
  Click(panel->vxBtnCmdMinimize);
  ASSERT_TRUE(FormDummy->isMinimized());
  EXPECT_FALSE(sub->isVisible());
  FormDummy->showNormal();
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->CanvasForm()->isVisible());
  EXPECT_TRUE(panel->CanvasForm()->IsAreaSelected());
  EXPECT_TRUE(Canvas()->FlagArea);
  // Shown once the board is on the screen again.
  EXPECT_TRUE(WaitUntil([&] { return sub->isVisible(); }));
  EXPECT_EQ(sub->pos(), subAt);
  const TRect after = panel->CanvasForm()->SelectedArea();
  EXPECT_EQ(std::tie(after.Left, after.Top, after.Right, after.Bottom),
            std::tie(area.Left, area.Top, area.Right, area.Bottom));
}

// --- the camera at start

namespace {
class NeverChosen : public Panel {
protected:
  QByteArray Seed() const override { return QByteArray(); }
};
class ChosenButGone : public Panel {
protected:
  QByteArray Seed() const override { return "[DEVICE]\r\nDevice=Unplugged Camera\r\nFormat=Some Format\r\n"; }
};
}  // namespace

// A first start opens the first listed camera with the format the settings
// dialog picks for it (the first listed), and stores both.
TEST_F(NeverChosen, FirstStartOpensTheFirstCameraAndStoresIt) {
  TDSVideo* cam = Live()->DSVideo();
  ASSERT_FALSE(cam->VideoDevices().isEmpty());
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(WaitForFrames());
  EXPECT_EQ(Config->DefaultConfig.VideoDevice, cam->VideoDevices().first());
  ASSERT_FALSE(cam->VideoShortFormats().isEmpty());
  EXPECT_EQ(Config->DefaultConfig.VideoFormat, cam->GetLFbySF(cam->VideoShortFormats().first()));
  EXPECT_EQ(cam->CurrentVideoFormat(), Config->DefaultConfig.VideoFormat);
}

// A stored camera that is not listed stays stored and nothing opens.
TEST_F(ChosenButGone, AStoredCameraThatIsNotListedOpensNothing) {
  EXPECT_FALSE(Playing());
  EXPECT_EQ(Config->DefaultConfig.VideoDevice, "Unplugged Camera");
  EXPECT_EQ(Config->DefaultConfig.VideoFormat, "Some Format");
}
