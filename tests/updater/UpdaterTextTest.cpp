// The updater's language texts and its small utility unit.
#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixture.h"
#include "updater/u_common.h"
#include "updater/unitLanguage.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace updater;
using updatertest::EnvVar;

// With no file at the given path every text keeps its built-in default; the two update texts
// differ in their break, a bare carriage return for the window text and CR LF for the balloon.
TEST(UpdaterTexts, DefaultsWithoutALanguageFile) {
  const TLanguage t("/nonexistent/Language.ini");
  EXPECT_EQ(t.Update, QString::fromUtf8("업데이트해야 할 항목이 있습니다.\r버튼을 누르면 업데이트가 시작됩니다."));
  EXPECT_EQ(t.UpdateBalloon, QString::fromUtf8("업데이트해야 할 항목이 있습니다.\r\n클릭하면 업데이트가 시작됩니다."));
  EXPECT_EQ(t.ErrorRemoteInfo,
            QString::fromUtf8("인터넷에 연결되어 있지 않거나 알 수 없는 이유로 \r\n업데이트를 할 수 없습니다."));
  EXPECT_EQ(t.StepDownload, QString::fromUtf8("업데이트 화일을 다운로드 하고 있습니다."));
  EXPECT_EQ(t.ErrorCurrentInfo, QString::fromUtf8("설치정보가 없습니다. 다시 설치 하시기 바랍니다."));
  EXPECT_EQ(t.BtnCancel, QString::fromUtf8("취소"));
  EXPECT_EQ(t.BtnClose, QString::fromUtf8("닫기"));
  EXPECT_EQ(t.PopupClose, QString::fromUtf8("종료"));
}

// Only the [OvUpdaterLanguage] section is read, and its name and keys match whatever their case.
// The NoUpdate key under another section is ignored, so NoUpdate keeps its default, and a quoted
// value keeps its inner spaces once the quotes are taken off.
TEST(UpdaterTexts, KeysAreReadWithoutRegardToCase) {
  testsupport::TempDir dir;
  dir.Write("Language.ini",
            "[ovupdaterlanguage]\r\nUPDATEPRE=Pre\r\nupdatesuf=\r\nstepdownload=Fetching\r\n"
            "BtnUpdate = \"  Go  \"\r\n[OtherSection]\r\nNoUpdate=wrong\r\n");
  const TLanguage t(dir.File("Language.ini"));
  EXPECT_EQ(t.Update, "Pre\r");  // an empty UpdateSuf leaves the carriage return at the end
  EXPECT_EQ(t.UpdateBalloon.left(t.UpdateBalloonPre.size()), t.UpdateBalloonPre);
  EXPECT_NE(t.UpdateBalloonPre, "Pre");
  EXPECT_EQ(t.StepDownload, "Fetching");
  EXPECT_EQ(t.BtnUpdate, "  Go  ");
  EXPECT_EQ(t.NoUpdate, QString::fromUtf8("현재 최신버전입니다."));
}

// A file opening with the bytes FF FE is read as little-endian UTF-16; the test builds it from the
// QString's UTF-16 units, two bytes per unit.
TEST(UpdaterTexts, AUtf16FileIsReadAsUtf16) {
  testsupport::TempDir dir;
  const QString text = QString::fromUtf8("[OvUpdaterLanguage]\r\nStepEnd=끝났습니다\r\n");
  QByteArray bytes("\xFF\xFE");
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  dir.Write("Language.ini", bytes);
  EXPECT_EQ(TLanguage(dir.File("Language.ini")).StepEnd, QString::fromUtf8("끝났습니다"));
}

class TextsOnScreen : public updatertest::UpdaterTest {};

// A 300-character NoUpdate shows whole in the label but reaches the tray balloon cut to its first
// 255 characters.
TEST_F(TextsOnScreen, FileTextsReachButtonsMenuAndACutBalloon) {
  const QByteArray longText(300, 'n');
  Tmp.Write("Language.ini", "[OvUpdaterLanguage]\r\nBtnClose=Shut\r\nPopupOpen=Show\r\nNoUpdate=" + longText + "\r\n");
  // The fixture's texts are replaced before MakeForm, so the form is built with the ones from this
  // file.
  delete LanguageTexts;
  LanguageTexts = new TLanguage(Tmp.File("Language.ini"));
  WriteRegistry(Install);
  // Both the installed list and the served list have no files, so Check finds nothing to update
  // and shows the NoUpdate text.
  WriteInstalled("version.ini", "[FILES]\r\n");
  ServeList("[FILES]\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Form->vgbtnEnd->text(), "Shut");
  EXPECT_EQ(Form->N4->text(), "Show");
  EXPECT_EQ(Label(), QString(longText));
  ASSERT_EQ(Tray->balloons.size(), 1u);
  EXPECT_EQ(Tray->balloons[0].text, QString(longText.left(255)));
}

// The program-files folder comes from the environment variable; the system and Windows folders
// come back empty, and the documents folder carries no trailing slash.
TEST(UpdaterCommon, SpecialFolders) {
  testsupport::TempDir dir;
  EnvVar pf("LUMIDESK_PROGRAM_FILES", dir.Path().toUtf8());
  EXPECT_EQ(GetSpecialFolder(CSIDL_PROGRAM_FILES), dir.Path());
  EXPECT_EQ(GetSpecialFolder(CSIDL_SYSTEM), "");
  EXPECT_EQ(GetSpecialFolder(CSIDL_WINDOWS), "");
  EXPECT_FALSE(GetSpecialFolder(CSIDL_PERSONAL).endsWith('/'));
}

// The config home is an empty folder at first, so there is no registry file: the install path is
// empty and the server falls back to its built-in address.
TEST(UpdaterCommon, InstallPathAndServerFromTheRegistry) {
  testsupport::TempDir dir;
  EnvVar cfg("XDG_CONFIG_HOME", dir.Path().toUtf8());
  // An empty server variable counts as unset.
  EnvVar server("LUMIDESK_UPDATE_SERVER", "");
  EXPECT_EQ(ReadInstallPath(), "");
  EXPECT_EQ(UpdateServerBase(), "http://update.lumidesk.invalid");
  QDir().mkpath(dir.Path() + "/Quorin/registry");
  dir.Write("Quorin/registry/HKEY_CURRENT_USER.ini",
            "[Software\\Quorin\\Lumidesk]\r\npath=/opt/Lumidesk/\r\nUpdateServer=http://127.0.0.1:8/\r\n");
  // The trailing slash is cut from both the path and the server read from the registry file.
  EXPECT_EQ(ReadInstallPath(), "/opt/Lumidesk");
  EXPECT_EQ(UpdateServerBase(), "http://127.0.0.1:8");
  // A set variable takes priority over the registry value.
  qputenv("LUMIDESK_UPDATE_SERVER", "http://127.0.0.1:9");
  EXPECT_EQ(UpdateServerBase(), "http://127.0.0.1:9");
}

TEST(UpdaterCommon, ReplacingAFileIsAllOrNothing) {
  testsupport::TempDir dir;
  dir.Write("prog", "old");
  ::chmod(dir.File("prog").toUtf8().constData(), 0700);
  // With true, the replaced file keeps its old mode of 0700 rather than taking the 0644 passed in.
  ASSERT_TRUE(WriteFileReplacing(dir.File("prog"), "new", 0644, true));
  EXPECT_EQ(dir.Read("prog"), "new");
  struct stat st {};
  ::stat(dir.File("prog").toUtf8().constData(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // With false, the passed mode is applied; a new file always gets the passed mode.
  ASSERT_TRUE(WriteFileReplacing(dir.File("prog"), "newer", 0755, false));
  ::stat(dir.File("prog").toUtf8().constData(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_TRUE(WriteFileReplacing(dir.File("fresh"), "x", 0640, true));
  ::stat(dir.File("fresh").toUtf8().constData(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A write into a missing folder fails, and the listing below, hidden files included, shows that
  // no temporary file is left behind.
  EXPECT_FALSE(WriteFileReplacing(dir.File("no/folder/f"), "x", 0644, true));
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"fresh", "prog"}));
  // The ELF magic and a shebang count as executable, the MZ header does not.
  EXPECT_TRUE(LooksExecutable("\x7f" "ELF\x02"));
  EXPECT_TRUE(LooksExecutable("#!/bin/sh"));
  EXPECT_FALSE(LooksExecutable("MZ\x90"));
}
