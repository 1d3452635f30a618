// The settings dialog against two synthetic cameras, with the live view
// opening what it picks, as the panel wires it.
#include "shell/u_Setting.h"

#include "capture/u_video.h"
#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitBasicObjects.h"
#include "common/unitTools.h"
#include "platform/ini/IniFile.h"
#include "platform/process/Process.h"
#include "platform/vcl/Application.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/FakeFileDialog.h"
#include "tests/support/FakeFolderDialog.h"
#include "tests/support/SceneClick.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/unitFormOCRTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>
#include <memory>

namespace {

// Device names the tests store in Config and compare with the camera's current device and the
// device list; with the fixture's variable set to "2" that list holds these two entries.
const QString kCamera1 = QStringLiteral("Synthetic Camera 1");
const QString kCamera2 = QStringLiteral("Synthetic Camera 2");
// Full format strings, as stored under [DEVICE] Format; the format combo shows only the size part,
// so kFormat720 appears there as "1280X720".
const QString kFormat720 = QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits");
const QString kFormat1080 =
    QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1920X1080, 16 bits");

using testsupport::WaitUntil;

// Each test gets a fresh temp folder as AppPath, so config.ini is written there and read back by
// Stored; message boxes and shell opens are recorded instead of shown or run.
class SettingForm : public ::testing::Test {
protected:
  // AppPath is set before u_Config_Init, so the settings the config unit loads and writes are the
  // ones in dir.
  void SetUp() override {
    u_common_Init();
    AppPath = dir.Path() + "/";
    unitTools_Init();
    u_Language_Init();
    u_Config_Init();
    unitBasicObjects_Init();
    // The old handler is kept and put back in TearDown; this one records the box text and returns
    // answer, so a test sets answer before the click that asks.
    oldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString&, int) {
      messages << text;
      return answer;
    });
    // Records the path and reports success, so nothing is launched; the remote-support test checks
    // opened.
    oldShell = platform::SetShellOpenHandler([this](const QString& path, const QStringList&, const QString&) {
      opened << path;
      return true;
    });
  }
  // Units are shut down in the reverse order of SetUp. The form goes before the video because it
  // holds a pointer to the video form's camera, given by SetDSVideo.
  void TearDown() override {
    form.reset();
    video.reset();
    platform::SetMessageBoxHandler(oldBox);
    platform::SetShellOpenHandler(oldShell);
    unitBasicObjects_Fini();
    u_Config_Fini();
    u_Language_Fini();
    unitTools_Fini();
    u_common_Fini();
  }
  // The panel's order: the dialog first, then the live view, then the wiring.
  void Create() {
    form = std::make_unique<TSettingForm>();
    video = std::make_unique<TVideoForm>();
    // The dialog works on the live view's own camera object, so Cam() sees every switch the dialog
    // makes.
    form->SetDSVideo(video->DSVideo());
    // Tests that count opens replace this callback, and some wrap it so the camera still opens.
    form->Callback_OpenVideo = [this](const QString& d, const QString& f) { video->OpenVideoWith(d, f); };
  }
  TDSVideo* Cam() { return video->DSVideo(); }
  // One event pass lets whatever showing the form posts run before the test asserts.
  void Show() {
    form->show();
    QCoreApplication::processEvents();
  }
  // Clicks through the scene model at the control's middle, as a user would, so hidden controls
  // cannot be reached this way; those get ButtonClick instead.
  void Click(TvxVisualObject* AControl) { testsupport::ClickMiddle(form->vxScene->Model(), AControl); }
  // Ctrl+A selects all the text, then a key carrying AText replaces it; an empty AText leaves the
  // box empty.
  void Type(TvxTextBox* ABox, const QString& AText) {
    Click(ABox);
    form->vxScene->Model().KeyDown(Qt::Key_A, QString(), ssCtrl);
    form->vxScene->Model().KeyDown(Qt::Key_unknown, AText, 0);
  }
  QString Stored(const char* ASection, const char* AKey) {
    return platform::IniFile(dir.File("config.ini")).ReadString(ASection, AKey, "<none>");
  }
  QString SiteItem(int i) { return form->cmbSearchSite->ListBox()->ListItems(i)->Text(); }

  // Members are built before SetUp runs, so the synthetic cameras exist before any unit starts or
  // the video form is made.
  testsupport::EnvGuard cameras{"LUMIDESK_SYNTHETIC_CAMERA", "2"};
  testsupport::TempDir dir;
  std::unique_ptr<TSettingForm> form;
  std::unique_ptr<TVideoForm> video;
  QStringList messages, opened;
  // Yes by default, so a box that asks lets the action go on unless a test sets No.
  int answer = platform::idYes;
  platform::MessageBoxHandler oldBox;
  platform::ShellOpenHandler oldShell;
};

// Only Create, no Show: the lists and texts are filled when the dialog is built.
TEST_F(SettingForm, CreationFillsEveryListAndText) {
  Create();
  EXPECT_EQ(form->vxCmbDeviceList->Count(), 2);
  EXPECT_EQ(form->vxCmbCaptureResolution->Count(), 7);
  EXPECT_EQ(form->vxCmbRecordResolution->ListBox()->ListItems(0)->Tag(), 2);
  EXPECT_EQ(form->vxCmbDefaultRotation->ListBox()->ListItems(3)->Text(), "270");
  EXPECT_EQ(form->vxCmbSaveImage->ListBox()->ListItems(2)->Text(), "PNG");
  EXPECT_EQ(form->cmbSearchSite->Count(), 5);
  EXPECT_EQ(form->SettingWindow->Text(), LanguageTexts->u_SettingUI().Title + " (Lumidesk) v1.09");
  EXPECT_EQ(form->vxBtnConfirm->Text(), LanguageTexts->u_SettingUI().ButtonConfirm);
  EXPECT_TRUE(form->LayoutSearchSite->Visible());
  EXPECT_FALSE(form->LayoutTTSEnglish->Visible());
  EXPECT_FALSE(form->vxCmbCaptureResolution->Visible());
  EXPECT_EQ(form->vxBtnSavePath->Cursor().shape(), Qt::PointingHandCursor);
  // Close shares tag 15 with Cancel, as the table of tags below checks.
  EXPECT_EQ(form->vxBtnClose->Tag(), 15);
}

TEST_F(SettingForm, OpeningNeverSwitchesTheCamera) {
  Config->DefaultConfig.VideoDevice = kCamera1;
  // If showing the dialog reopened the camera with its default pick, the format would change to
  // the widest and the format check would fail.
  Config->DefaultConfig.VideoFormat = kFormat720;  // not the widest, so not the first entry
  Create();
  video->OpenVideo();
  ASSERT_TRUE(Cam()->IsPlaying());
  int opens = 0;
  // Replaced after OpenVideo, so only opens caused by showing the dialog are counted.
  form->Callback_OpenVideo = [&](const QString&, const QString&) { ++opens; };
  Show();
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(Cam()->IsPlaying());
  EXPECT_EQ(Cam()->CurrentVideoFormat(), kFormat720);
  EXPECT_EQ(form->vxCmbDeviceList->Selected()->Text(), kCamera1);
  EXPECT_EQ(form->vxCmbFormatList->Selected()->Text(), "1280X720");
}

TEST_F(SettingForm, PickingTheSecondCameraOpensItsWidestFormatAndConfirmStoresIt) {
  Config->DefaultConfig.VideoDevice = kCamera1;
  Config->DefaultConfig.VideoFormat = kFormat720;
  Create();
  video->OpenVideo();
  Show();
  // Picking index 1 selects Camera 2, and the dialog opens it at once through the callback with
  // its widest format, kFormat1080.
  form->vxCmbDeviceList->SetItemIndex(1);
  EXPECT_EQ(Cam()->CurrentVideoDevice(), kCamera2);
  EXPECT_EQ(Cam()->CurrentVideoFormat(), kFormat1080);
  EXPECT_TRUE(Cam()->IsPlaying());
  EXPECT_EQ(form->vxCmbFormatList->Selected()->Text(), "1920X1080");
  Click(form->vxBtnConfirm);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->IsApplied);
  EXPECT_TRUE(messages.isEmpty());
  // Written at once, before the program ends.
  EXPECT_EQ(Stored("DEVICE", "Device"), kCamera2);
  EXPECT_EQ(Stored("DEVICE", "Format"), kFormat1080);
}

// No device is configured, so the device combo selects nothing (index -1) and the format list is
// empty.
TEST_F(SettingForm, FirstRunWithoutACameraAsksAndStoresTheLanguageAnyway) {
  Create();
  Show();
  EXPECT_EQ(form->vxCmbDeviceList->ItemIndex(), -1);
  EXPECT_EQ(form->vxCmbFormatList->Count(), 0);
  Click(form->rdoOCREnglish);
  // No to the box about the missing camera: Confirm stops, but the OCR language it read is already
  // stored.
  answer = platform::idNo;
  Click(form->vxBtnConfirm);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(form->isVisible());  // No: stays open
  EXPECT_FALSE(form->IsApplied);
  EXPECT_EQ(Config->DefaultConfig.OCRLanguage, ocrEnglish);
  EXPECT_EQ(Stored("OTHER", "OCROption"), "1");
  Click(form->vxBtnApply);  // Apply does not ask
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(form->IsApplied);
  EXPECT_EQ(Config->DefaultConfig.VideoDevice, QString());
  // Picking a device now opens it with its widest format; Confirm stores both.
  form->vxCmbDeviceList->SetItemIndex(0);
  EXPECT_TRUE(Cam()->IsPlaying());
  Click(form->vxBtnConfirm);
  EXPECT_EQ(Stored("DEVICE", "Device"), kCamera1);
  EXPECT_EQ(Stored("DEVICE", "Format"), Cam()->CurrentVideoFormat());
  // The short form, such as "1920X1080", is a part of the full format string, so contains checks
  // that the opened format is the first short format.
  EXPECT_TRUE(Cam()->CurrentVideoFormat().contains(Cam()->VideoShortFormats().value(0)));  // the widest
}

// Apply or a menu-size click, then Cancel: what they stored stays stored.
TEST_F(SettingForm, CancelKeepsWhatApplyAndTheMenuButtonsStored) {
  Create();
  // Captured before showing; Cancel restores the site list to this state.
  const QString site0 = SearchSite->CurrentValue();
  // Apply with a new rotation and an edited search address.
  Show();
  // Index 2 is stored as "2" and read back as rvRotate180 after Cancel, showing Apply's writes
  // survive it.
  form->vxCmbDefaultRotation->SetItemIndex(2);
  form->cmbSearchSite->SetItemIndex(0);
  form->cmbSearchSite->SetText("http://edited/?q=<#KEYWORD#>");
  Click(form->vxBtnApply);
  EXPECT_TRUE(form->IsApplied);
  EXPECT_EQ(SearchSite->CurrentValue(), "http://edited/?q=<#KEYWORD#>");
  EXPECT_EQ(Stored("SAVE", "DefaultRotation"), "2");
  // The menu-size buttons store at once, without Apply.
  Click(form->vxBtnMenuLarger);
  EXPECT_TRUE(Config->DefaultConfig.MenuSizeLarge);
  EXPECT_EQ(Stored("OTHER", "MenuSize"), "1");
  Click(form->vxBtnCancel);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->IsApplied);
  EXPECT_EQ(Config->DefaultConfig.DefaultRotation, rvRotate180);
  EXPECT_TRUE(Config->DefaultConfig.MenuSizeLarge);
  // The site list goes back to what it held when the dialog was shown.
  EXPECT_EQ(SearchSite->CurrentValue(), site0);
  EXPECT_EQ(SiteItem(0), site0);
  // Shown again: IsApplied starts over, the large look shows.
  Show();
  EXPECT_FALSE(form->IsApplied);
  // Large look: the Larger button filled white with black text, the Smaller button unfilled.
  EXPECT_EQ(form->vxBtnMenuLarger->Fill().Color, 0xFFFFFFFFu);
  EXPECT_EQ(form->vxBtnMenuSmaller->Fill().Kind, vbkNone);
  EXPECT_EQ(form->vxTxtLarger->Fill().Color, 0xFF000000u);
  // Close does not undo the menu click, which stored "0" at once.
  Click(form->vxBtnMenuSmaller);
  Click(form->vxBtnClose);
  EXPECT_FALSE(Config->DefaultConfig.MenuSizeLarge);
  EXPECT_EQ(Stored("OTHER", "MenuSize"), "0");
}

TEST_F(SettingForm, MissingPathsAreNamedAndOnlyTheyAreLeftOut) {
  const QString editor = dir.File("editor.sh");
  dir.Write("editor.sh", "#!/bin/sh\n");
  QDir(dir.Path()).mkdir("board");
  Create();
  Show();
  // Each row also changes the rotation, so it is visible that Apply stores everything except the
  // bad path.
  struct Case {
    TvxTextBox* box;
    QString typed;
    bool ok;
  };
  const Case cases[] = {
      {form->vxEdtSavePath, dir.File("no-such-folder"), false},
      {form->vxEdtSavePath, dir.File("editor.sh"), false},  // a file is no folder
      {form->vxEdtSavePath, dir.Path(), true},
      {form->vxEdtImageEditor, dir.File("no-editor"), false},
      {form->vxEdtImageEditor, editor, true},
      {form->vxEdtImageEditor, "", true},  // empty: the system's paint program
      {form->vxEdtBoardSavePath, dir.File("board/missing"), false},
      {form->vxEdtBoardSavePath, dir.File("board"), true},
  };
  for (const Case& c : cases) {
    messages.clear();
    const TDefaultConfig before = Config->DefaultConfig;
    // Adding 1 modulo 4 always gives a different rotation, for example 3 becomes 0.
    form->vxCmbDefaultRotation->SetItemIndex((before.DefaultRotation + 1) % 4);
    Type(c.box, c.typed);
    Click(form->vxBtnApply);
    // Apply stores the rest either way.
    EXPECT_EQ(Config->DefaultConfig.DefaultRotation, (before.DefaultRotation + 1) % 4) << c.typed.toStdString();
    EXPECT_TRUE(form->IsApplied);
    if (c.ok) {
      EXPECT_TRUE(messages.isEmpty()) << c.typed.toStdString();
    } else {
      ASSERT_EQ(messages.size(), 1) << c.typed.toStdString();
      EXPECT_TRUE(messages[0].contains(c.typed));
      EXPECT_EQ(Config->DefaultConfig.SavePath, before.SavePath);
      EXPECT_EQ(Config->DefaultConfig.ImageEditorPath, before.ImageEditorPath);
      EXPECT_EQ(Config->DefaultConfig.BoardSavePath, before.BoardSavePath);
      // Puts the box back to a value that raises no box, so a bad path left from this row adds no
      // second message to the next row's count.
      Type(c.box, c.box == form->vxEdtSavePath ? dir.Path() : QString());  // put right for the next row
    }
  }
  // Confirm with a missing folder names it, stores nothing and stays open.
  messages.clear();
  // Unlike Apply, Confirm with a bad path stores no rotation; SavePath is still dir.Path(), the
  // value the third row applied.
  const TDefaultConfig before = Config->DefaultConfig;
  form->vxCmbDefaultRotation->SetItemIndex((before.DefaultRotation + 1) % 4);
  Type(form->vxEdtSavePath, dir.File("gone"));
  Click(form->rdoOCREnglish);
  Click(form->vxBtnConfirm);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Stored("OTHER", "OCROption"), "1");  // the OCR language is taken all the same
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(dir.File("gone")));
  EXPECT_EQ(Config->DefaultConfig.DefaultRotation, before.DefaultRotation);
  EXPECT_EQ(Config->DefaultConfig.SavePath, dir.Path());
  EXPECT_EQ(Stored("SAVE", "Path"), dir.Path());
}

// No camera is configured, so the filter button and the OCR button each show one box.
TEST_F(SettingForm, CameraButtonsWithoutACameraSaySo) {
  Create();
  Show();
  Click(form->vxBtnVideoFilter);
  EXPECT_EQ(messages.size(), 1);
  int ocrWindows = 0;
  // Counts OCR windows instead of opening one.
  form->OpenOCRTool = [&](QWidget*, const TvxBitmap&) { ++ocrWindows; };
  Click(form->btnOCRTool);
  EXPECT_EQ(messages.size(), 2);
  // No request was left waiting: a camera started later opens no window.
  form->vxCmbDeviceList->SetItemIndex(1);
  ASSERT_TRUE(Cam()->IsPlaying());
  // A waiting request is served from the next frame, its picture posted
  // before the frame after it: two frames shown and still no window.
  int shown = 0;
  // Wraps the frame handler to count frames while passing each one on.
  const TQueryFrameCallBack show = Cam()->OnFrame();
  Cam()->SetOnFrame([&](QObject* ASender, TvxBitmap* AValue) {
    ++shown;
    show(ASender, AValue);
  });
  const bool twoFrames = WaitUntil([&] { return shown >= 2; });
  // The original handler is put back before the assertion, so a failed wait does not leave the
  // wrapper holding this test's locals.
  Cam()->SetOnFrame(show);
  ASSERT_TRUE(twoFrames);
  EXPECT_EQ(ocrWindows, 0);
  // With the camera playing, the snapshot reaches the OCR window, and the camera gets it back.
  TvxBitmap got;
  form->OpenOCRTool = [&](QWidget* owner, const TvxBitmap& shot) {
    EXPECT_EQ(owner, form.get());
    got.Assign(shot);
    ++ocrWindows;
  };
  Click(form->btnOCRTool);
  ASSERT_TRUE(WaitUntil([&] { return ocrWindows == 1; }));
  // 1920 wide because Camera 2 was opened with its widest format.
  EXPECT_EQ(got.Width(), 1920);
  EXPECT_FALSE(Cam()->WaitSnapShotFlush());
}

TEST_F(SettingForm, RescanLeavesTheCameraClosedAndAFormatWithoutADeviceIsIgnored) {
  Config->DefaultConfig.VideoDevice = kCamera2;
  Config->DefaultConfig.VideoFormat = kFormat1080;
  Create();
  video->OpenVideo();
  Show();
  // A rescan closes the camera and clears the device selection while keeping both entries.
  Click(form->btnRemakeVideoDevice);
  EXPECT_FALSE(Cam()->IsPlaying());
  EXPECT_EQ(form->vxCmbDeviceList->Count(), 2);
  EXPECT_EQ(form->vxCmbDeviceList->ItemIndex(), -1);
  int opens = 0;
  // The original is kept so the counting wrapper still opens the camera.
  auto open = form->Callback_OpenVideo;
  form->Callback_OpenVideo = [&](const QString& d, const QString& f) {
    ++opens;
    open(d, f);
  };
  form->vxCmbFormatList->SetItemIndex(1);  // a format first: no camera named, nothing opened
  EXPECT_EQ(opens, 0);
  // The same camera again: selected, not reopened; a format then opens it.
  form->vxCmbDeviceList->SetItemIndex(1);
  EXPECT_EQ(opens, 0);
  EXPECT_FALSE(Cam()->IsPlaying());
  form->vxCmbFormatList->SetItemIndex(0);
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(Cam()->IsPlaying());
}

TEST_F(SettingForm, FolderEditorAndRemoteButtons) {
  QDir(dir.Path()).mkdir("shots");
  Create();
  Show();
  // Scripted answers are used in order: pick, pick, cancel; Requests records each dialog's start
  // folder, caption, button text and owner.
  testsupport::TScriptedFolderDialog folders;
  folders.Pick(dir.File("shots"));
  folders.Pick(dir.File("shots"));
  folders.Cancel();
  // The board box holds a missing folder, so its dialog starts at the documents folder instead.
  Type(form->vxEdtBoardSavePath, dir.File("missing"));
  Click(form->vxBtnOpenBoardSaveFolder);  // starts at the documents folder
  Click(form->vxBtnSavePath);             // starts at the box's text
  Click(form->vxBtnOpenBoardSaveFolder);  // cancelled: the start folder stands
  ASSERT_EQ(folders.Requests.size(), 3u);
  EXPECT_EQ(folders.Requests[0].InitialDir, WorkTool->GetMyDocuments());
  EXPECT_EQ(folders.Requests[0].Caption, "Lumidesk");
  EXPECT_EQ(folders.Requests[0].ButtonText, LanguageTexts->u_SettingUI().SelDirButtonText);
  EXPECT_EQ(folders.Requests[0].Owner, form.get());
  EXPECT_EQ(folders.Requests[1].InitialDir, Config->DefaultConfig.SavePath);
  // The first pick put "shots" in the board box, so the cancelled third dialog started there and
  // the box keeps it.
  EXPECT_EQ(folders.Requests[2].InitialDir, dir.File("shots"));
  EXPECT_EQ(form->vxEdtBoardSavePath->Text(), dir.File("shots"));
  EXPECT_EQ(form->vxEdtSavePath->Text(), dir.File("shots"));
  // Two scripted file answers, used in order: cancel, then pick.
  testsupport::TScriptedFileDialog files;
  files.Cancel();
  files.Pick(dir.File("editor.sh"));
  Type(form->vxEdtImageEditor, "kept");
  Click(form->vxBtnOpenImageEditor);  // cancelled: the box keeps its text
  EXPECT_EQ(form->vxEdtImageEditor->Text(), "kept");
  Click(form->vxBtnOpenImageEditor);
  EXPECT_EQ(form->vxEdtImageEditor->Text(), dir.File("editor.sh"));
  EXPECT_TRUE(files.Requests[0].Filter.isEmpty());  // a plain open dialog
  EXPECT_EQ(files.Requests[0].Owner, form.get());
  Click(form->vxBtnRequestRemote);
  // The remote button opens RemoteSupportUrl through the shell handler; the help button shows no
  // box.
  EXPECT_EQ(opened, QStringList{RemoteSupportUrl});
  Click(form->vxBtnHelp);
  EXPECT_TRUE(messages.isEmpty());
}

// Folder names with blanks and quotes at their ends are stored exactly; one
// with a line break would inject lines into config.ini, so it is refused
// with a message and the folder chosen before stays.
TEST_F(SettingForm, OddFolderNamesAreStoredExactlyOrRefused) {
  // A trailing blank, a leading blank, and quotes; broken holds line breaks that would read as a
  // [DEVICE] section and a Device key.
  const QString odd[] = {dir.File("dir "), dir.File(" lead"), dir.File("\"q\"")};
  const QString broken = dir.File("a\n[DEVICE]\nDevice=x");
  for (const QString& f : odd) ASSERT_TRUE(QDir().mkpath(f));
  ASSERT_TRUE(QDir().mkpath(broken));
  Create();
  Show();
  testsupport::TScriptedFolderDialog folders;
  for (const QString& f : odd) {
    folders.Pick(f);
    Click(form->vxBtnSavePath);
    Click(form->vxBtnApply);
    EXPECT_TRUE(messages.isEmpty()) << f.toStdString();
    EXPECT_EQ(Config->DefaultConfig.SavePath, f);
    EXPECT_EQ(Stored("SAVE", "Path"), f);
  }
  const QString before = Config->DefaultConfig.SavePath;
  folders.Pick(broken);
  Click(form->vxBtnSavePath);
  Click(form->vxBtnApply);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(broken)) << messages[0].toStdString();
  EXPECT_EQ(Config->DefaultConfig.SavePath, before);
  EXPECT_EQ(Stored("SAVE", "Path"), before);
  // The file still holds exactly these four sections, so no lines were injected.
  EXPECT_EQ(platform::IniFile(dir.File("config.ini")).ReadSections(),
            (QStringList{"DEVICE", "SAVE", "LINK", "OTHER"}));
}

// The resolution combos are hidden, yet Apply writes back what they loaded: cr800x600 as "3" and
// cfPNG as "2".
TEST_F(SettingForm, HiddenCombosWriteBackWhatTheyLoaded) {
  Config->DefaultConfig.SaveResolution = cr800x600;
  Config->DefaultConfig.RecordResolution = cr800x600;
  Config->DefaultConfig.SaveImageFormat = cfPNG;
  Create();
  Show();
  EXPECT_EQ(form->CaptureFormat(), 3);
  form->SetCaptureFormat(42);  // no such item: unchanged
  EXPECT_EQ(form->CaptureFormat(), 3);
  Click(form->vxBtnApply);
  EXPECT_EQ(Stored("SAVE", "Resolution"), "3");
  EXPECT_EQ(Stored("SAVE", "RecordResolution"), "3");
  EXPECT_EQ(Stored("SAVE", "ImageFormat"), "2");
}

}  // namespace

namespace {

TEST_F(SettingForm, OCRButtonOpensTheOCRWindowOnTheLiveSnapshot) {
  Config->DefaultConfig.VideoDevice = kCamera2;
  Config->DefaultConfig.VideoFormat = kFormat720;
  Create();
  video->OpenVideo();
  Show();
  // The window is modal: a timer looks at it and closes it as the user would.
  int seen = 0, width = 0;
  QWidget* owner = nullptr;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* tool = dynamic_cast<TFormOCRTool*>(QApplication::activeModalWidget())) {
      ++seen;
      width = tool->imgOriginal->Bitmap().Width();
      owner = tool->parentWidget();
      tool->ButtonClick(tool->btnClose);
    }
  });
  poll.start(20);
  Click(form->btnOCRTool);
  ASSERT_TRUE(WaitUntil([&] { return seen == 1; }));
  // 1280 wide because Camera 2 was opened with kFormat720.
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(owner, form.get());
  EXPECT_TRUE(form->isVisible());
}

}  // namespace

namespace {

// One row per tag, clicked in this order on one showing (the state carries on).
TEST_F(SettingForm, EveryTagHasItsEffect) {
  // Row order matters: the rescan row closes the camera, so the filter and OCR rows each add a box
  // (1, then 2); help adds none; Confirm's camera question makes 3.
  Config->DefaultConfig.VideoDevice = kCamera1;
  Config->DefaultConfig.VideoFormat = kFormat720;
  Create();
  video->OpenVideo();
  Show();
  testsupport::TScriptedFolderDialog folders;
  // Three folder answers, for the board-folder, save-path and TTS-folder rows.
  for (int i = 0; i < 3; ++i) folders.Pick(dir.Path());
  testsupport::TScriptedFileDialog files;
  const QString defaultSite = SiteItem(0);
  struct TRow {
    int Tag;
    TvxVisualObject* Control;
    std::function<void()> Expect;
  };
  // Apply (14) comes before Confirm (13) because Confirm hides the dialog.
  const std::vector<TRow> rows = {
      {1, form->vxBtnOpenBoardSaveFolder, [&] { EXPECT_EQ(folders.Requests.size(), 1u); }},
      {2, form->vxBtnOpenImageEditor, [&] { EXPECT_EQ(files.Requests.size(), 1u); }},
      {3, form->vxBtnSavePath,
       [&] { EXPECT_EQ(folders.Requests.back().InitialDir, Config->DefaultConfig.SavePath); }},
      {4, form->btnRemakeVideoDevice,
       [&] {
         EXPECT_FALSE(Cam()->IsPlaying());
         EXPECT_EQ(form->vxCmbDeviceList->ItemIndex(), -1);
       }},
      {5, form->vxBtnVideoFilter, [&] { EXPECT_EQ(messages.size(), 1); }},  // no camera running
      {6, form->btnSearchDefault,
       [&] {
         EXPECT_EQ(SiteItem(0), defaultSite);
         EXPECT_EQ(form->cmbSearchSite->ItemIndex(), 0);
       }},
      {7, form->btnOCRTool, [&] { EXPECT_EQ(messages.size(), 2); }},  // no camera running
      {8, form->vxBtnTTSEnglishFolder, [&] { EXPECT_EQ(folders.Requests.size(), 3u); }},
      {9, form->vxBtnMenuLarger, [&] { EXPECT_TRUE(Config->DefaultConfig.MenuSizeLarge); }},
      {10, form->vxBtnMenuSmaller, [&] { EXPECT_FALSE(Config->DefaultConfig.MenuSizeLarge); }},
      {11, form->vxBtnRequestRemote, [&] { EXPECT_EQ(opened.size(), 1); }},
      {12, form->vxBtnHelp, [&] { EXPECT_EQ(messages.size(), 2); }},
      {14, form->vxBtnApply,
       [&] {
         EXPECT_TRUE(form->IsApplied);  // silent without a camera chosen
         EXPECT_TRUE(form->isVisible());
       }},
      {13, form->vxBtnConfirm,
       [&] {
         EXPECT_EQ(messages.size(), 3);  // asked about the camera, answered Yes
         EXPECT_FALSE(form->isVisible());
       }},
      {15, form->vxBtnCancel, [&] { EXPECT_FALSE(form->isVisible()); }},
      {15, form->vxBtnClose, [&] { EXPECT_FALSE(form->isVisible()); }},
  };
  // An edited address, so the default button has something to undo.
  form->cmbSearchSite->SetItemIndex(0);
  form->cmbSearchSite->SetText("http://edited");
  // Makes the edited address the current value, so the default button's restoring can be seen.
  SearchSite->Apply();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Tag);
    ASSERT_EQ(row.Control->Tag(), row.Tag);
    // The Confirm, Cancel and Close rows hide the dialog, so it is shown again before the next
    // row.
    if (!form->isVisible()) Show();
    bool shown = true;
    // A control counts as shown only if it and each of its parents is visible; the TTS folder
    // button sits in a hidden layout, so it is called through ButtonClick.
    for (TvxVisualObject* o = row.Control; o; o = o->ParentVisual()) shown = shown && o->Visible();
    if (shown)
      Click(row.Control);
    else
      form->ButtonClick(row.Control);  // the other edition's control
    row.Expect();
  }
}

TEST_F(SettingForm, ANewCaptureFolderGetsTheNextStillShot) {
  Config->DefaultConfig.VideoDevice = kCamera2;
  Config->DefaultConfig.VideoFormat = kFormat720;
  QDir(dir.Path()).mkdir("shots2");
  Create();
  video->OpenVideo();
  Show();
  // The new folder is only typed into the box; Confirm stores it, and the next still shot must
  // then land there.
  Type(form->vxEdtSavePath, dir.File("shots2"));
  Click(form->vxBtnConfirm);
  ASSERT_FALSE(form->isVisible());
  video->StillShot(false);
  // Waits until a .jpg file appears in the new folder.
  ASSERT_TRUE(WaitUntil([&] { return !QDir(dir.File("shots2")).entryList({"*.jpg"}).isEmpty(); }));
}

}  // namespace
