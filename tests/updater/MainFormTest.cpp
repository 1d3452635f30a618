// The check, the update run and the window, against a loopback update server.
#include "tests/updater/UpdaterFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QMetaObject>
#include <QProgressBar>
#include <QScreen>
#include <QGuiApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater;
using namespace updatertest;

namespace {

// Written with a comment line, an indented key and spaces around the equals signs, so the tests
// can show that a check leaves the file byte for byte as it is, while a run rewrites it in normal
// form. The updater at 1.37 matches what most served lists offer, so in those lists only the
// [FILES] entries decide whether there is an update.
const QByteArray InstalledList =
    "; installed by setup\r\n[UPDATER]\r\n  Updater.exe = 1.37\r\n[FILES]\r\napp.exe=1.0\r\nlib.so = 1.0\r\n";

// Every test starts from the same install. The registry points at Install, version.ini holds
// InstalledList, and old copies of app.exe and lib/lib.so are in place. Tests that loop over cases
// have to restore these pieces themselves before each case.
class CheckTest : public UpdaterTest {
protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    // The registry PATH is how the updater finds the install.
    // MissingInstallInformationGivesTheInstallError breaks exactly this value and version.ini.
    WriteRegistry(Install);
    WriteInstalled("version.ini", InstalledList);
    WriteInstalled("app.exe", "old app");
    WriteInstalled("lib/lib.so", "old lib");
  }
  // A list of one entry, key at target, before a newer app.exe, from a fresh install.
  void ServeBesideApp(const QByteArray& key, const QByteArray& target, const QByteArray& body) {
    WriteInstalled("version.ini", InstalledList);
    WriteInstalled("app.exe", "old app");
    // Each entry has the form key=version|source URL|target. The key's file stands first, so the
    // test can show that app.exe after it is still handled whether or not the key is refused.
    ServeList("[FILES]\r\n" + key + "=2.0|<base>/files/" + key + "|" + target +
              "\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
    Server.Set("/files/" + key, body);
    Server.Set("/files/app.exe", "new app");
    // Cleared so that each case's assertion on Terminated sees only the programs its own run
    // ended.
    Terminated.clear();
  }
};

}  // namespace

// Of the two files, only app.exe (1.1 against the installed 1.0) is newer. lib.so is served at its
// installed 1.0, and its backslash target shows that such a target is accepted when no update is
// needed.
TEST_F(CheckTest, NewerFilesShowTheUpdateTextButtonAndBalloon) {
  ServeList(
      "[UPDATER]\r\nUpdater.exe=1.37|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n"
      "[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\nlib.so=1.0|<base>/files/lib.so|<INSTDIR>\\lib\\lib.so\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->Update));
  EXPECT_TRUE(Shown(Form->vgbtnUpdate));
  ASSERT_EQ(Tray->balloons.size(), 1u);
  EXPECT_EQ(Tray->balloons[0].title, "Lumidesk");
  EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->UpdateBalloon);
  EXPECT_EQ(Tray->balloons[0].timeout, 3000);
  // lib.so does not count, since an equal version is not an update.
  ASSERT_EQ(Form->UpdateList().size(), 1u);
  EXPECT_EQ(Form->UpdateList()[0]->UpdateInfo.Section, "app.exe");
  // <INSTDIR> in the target is replaced by the folder the registry named.
  EXPECT_EQ(Form->UpdateList()[0]->UpdateInfo.outputPath, Install + "/app.exe");
  // A check records nothing.
  EXPECT_EQ(VersionIni(), InstalledList);
}

// Every served version equals the installed one. The label and the balloon both carry the
// no-update text, and no Update button is shown.
TEST_F(CheckTest, EverythingCurrentSaysSoInLabelAndBalloon) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.37|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n"
            "[FILES]\r\napp.exe=1.0|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->NoUpdate));
  EXPECT_FALSE(Shown(Form->vgbtnUpdate));
  ASSERT_EQ(Tray->balloons.size(), 1u);
  EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->NoUpdate);
  EXPECT_TRUE(Form->UpdateList().empty());
}

// Both sides say 1.0, yet the entry is offered. A target that is absent on disk counts as not
// installed, whatever version.ini records.
TEST_F(CheckTest, AFileMissingLocallyCountsAsNotInstalled) {
  ServeList("[FILES]\r\nmissing.bin=1.0|<base>/files/m|<INSTDIR>/sub/missing.bin\r\n");
  WriteInstalled("version.ini", "[FILES]\r\nmissing.bin=1.0\r\n");
  MakeForm();
  Check();
  ASSERT_EQ(Form->UpdateList().size(), 1u);
  EXPECT_EQ(Form->UpdateList()[0]->UpdateInfo.outputPath, Install + "/sub/missing.bin");
}

// The updater goes from 1.37 to 1.38. Its update alone is offered, and app.exe at 9.9 is not even
// compared, so UpdateList stays empty. Cancel is disabled for this run.
TEST_F(CheckTest, ANewerUpdaterOffersTheUpdateWithoutComparingFiles) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n"
            "[FILES]\r\napp.exe=9.9|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  EXPECT_TRUE(Shown(Form->vgbtnUpdate));
  EXPECT_FALSE(Form->vgbtnCancel->isEnabled());
  EXPECT_TRUE(Form->UpdateList().empty());
  EXPECT_EQ(Form->NewUpdaterInfo().Ver, "1.38");
  ASSERT_EQ(Tray->balloons.size(), 1u);
  EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->UpdateBalloon);
  EXPECT_EQ(Label(), Hud(LanguageTexts->Update));
}

// Each case first restores the registry and version.ini, then breaks one of them. Every case must
// end in the install error before any request reaches the server, as the empty request list
// checks.
TEST_F(CheckTest, MissingInstallInformationGivesTheInstallError) {
  const QString hive = Tmp.File("cfg/Quorin/registry/HKEY_CURRENT_USER.ini");
  const struct {
    const char* name;
    std::function<void()> breakIt;
  } cases[] = {
      {"no registry hive", [&] { QFile::remove(hive); }},
      {"key without PATH", [&] { Tmp.Write("cfg/Quorin/registry/HKEY_CURRENT_USER.ini", "[software\\Quorin\\Lumidesk]\r\n"); }},
      {"PATH of another folder", [&] { WriteRegistry(Tmp.Path() + "/elsewhere"); }},
      {"no version.ini", [&] { QFile::remove(Install + "/version.ini"); }},
  };
  ServeList("[FILES]\r\n");
  for (const auto& c : cases) {
    WriteRegistry(Install);
    WriteInstalled("version.ini", InstalledList);
    c.breakIt();
    Tray->balloons.clear();
    MakeForm();
    Check();
    EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorCurrentInfo)) << c.name;
    ASSERT_EQ(Tray->balloons.size(), 1u) << c.name;
    EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->ErrorCurrentInfo) << c.name;
    EXPECT_FALSE(Shown(Form->vgbtnUpdate)) << c.name;
    EXPECT_TRUE(Shown(Form->vgbtnEnd)) << c.name;
    EXPECT_TRUE(Server.Requests().isEmpty()) << c.name;
  }
}

// The server lives only inside this block. Its URL is taken and then the server is destroyed, so
// the URL points at a port nobody listens on.
TEST_F(CheckTest, AnUnreachableServerGivesTheRemoteListError) {
  QString closed;
  {
    testhttp::LoopbackHttpServer gone;
    closed = gone.BaseUrl();
  }
  EnvVar server("LUMIDESK_UPDATE_SERVER", closed.toUtf8());
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorRemoteInfo));
  ASSERT_EQ(Tray->balloons.size(), 1u);
  EXPECT_EQ(Tray->balloons[0].title, "Lumidesk");
  EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->ErrorRemoteInfo);
  EXPECT_FALSE(Shown(Form->vgbtnUpdate));
  EXPECT_TRUE(Shown(Form->vgbtnEnd));
  // A failed check writes nothing to the installed list.
  EXPECT_EQ(VersionIni(), InstalledList);
}

// The first check succeeds. The list is then answered with status 500 but a well-formed body. The
// second check, started from the menu, must treat it as an error and not fall back on the list it
// fetched earlier.
TEST_F(CheckTest, AnErrorReplyOrALostServerAfterAGoodCheckIsAnError) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->Update));
  // The list fetched before is not used again.
  Server.Set("/App/update/Lumidesk.php", testhttp::Reply{500, "[FILES]\r\n", -1, 0});
  Form->N2Click();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorRemoteInfo));
  EXPECT_FALSE(Shown(Form->vgbtnUpdate));
  ASSERT_EQ(Tray->balloons.size(), 2u);
  EXPECT_EQ(Tray->balloons[1].text, LanguageTexts->ErrorRemoteInfo);
}

// app.exe is served as 16 bytes with a NUL and control bytes inside, to show the download keeps
// binary data whole. lib.so is never Set, so its request fails with 404.
TEST_F(CheckTest, TwoNewerFilesTheSecondAnswering404) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.37|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n"
            "[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n"
            "lib.so=1.1|<base>/files/lib.so|<INSTDIR>\\lib\\lib.so\r\n");
  Server.Set("/files/app.exe", QByteArray("new app bytes\0\x01\x02", 16));
  MakeForm();
  Check();
  ASSERT_EQ(Form->UpdateList().size(), 2u);
  PressUpdate();

  // The first file is installed even though the second fails. app.exe and lib.so are handled one
  // after the other, not as a single whole.
  EXPECT_EQ(Installed("app.exe"), QByteArray("new app bytes\0\x01\x02", 16));
  EXPECT_EQ(Installed("lib/lib.so"), "old lib");
  // Only app.exe's new version is recorded. lib.so keeps 1.0 because its file was not replaced.
  EXPECT_EQ(VersionIni(), "[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\napp.exe=1.1\r\nlib.so=1.0\r\n");
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_EQ(Form->UpdateStep(), usEnd);
  EXPECT_TRUE(Shown(Form->vgbtnEnd));
  EXPECT_FALSE(Shown(Form->vgbtnCancel));
  // Both programs were ended before the first download, by their full paths.
  EXPECT_EQ(Terminated, QStringList({Install + "/app.exe", Install + "/lib/lib.so"}));
  EXPECT_EQ(FileRequests().size(), 2);
  // Every termination happened when the request count was the final count minus the two file
  // downloads. That proves both programs were ended before any file was fetched.
  for (int before : RequestsAtTerminate) EXPECT_EQ(before, Server.Requests().size() - 2);
  // Only the file this run installed is opened afterwards.
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].path, Install + "/app.exe");
  EXPECT_TRUE(Opened[0].args.isEmpty());
  // Nothing but the two files and version.ini changed: no temporary files left.
  EXPECT_EQ(QDir(Install).entryList(QDir::Files | QDir::Hidden), QStringList({"app.exe", "version.ini"}));
  EXPECT_EQ(QDir(Install + "/lib").entryList(QDir::Files | QDir::Hidden), QStringList({"lib.so"}));
}

// Three targets test three things: a folder chain that does not exist yet, an existing program
// whose mode is owner-only, and the program-files placeholder, which resolves to Tmp's programs
// folder.
TEST_F(CheckTest, ARunMakesMissingFoldersAndGivesProgramsTheirModes) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n"
            "tool=1.0|<base>/files/tool|<INSTDIR>/new/deep/tool.exe\r\n"
            "doc=1.0|<base>/files/doc|<PROGRAMFILE>/Quorin/doc.txt\r\n");
  QFile::setPermissions(Install + "/app.exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Server.Set("/files/app.exe", "plain new app");
  Server.Set("/files/tool", "#!/bin/sh\necho tool\n");
  Server.Set("/files/doc", "text");
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_EQ(Installed("new/deep/tool.exe"), "#!/bin/sh\necho tool\n");
  EXPECT_TRUE(QFileInfo(Install + "/new/deep/tool.exe").isExecutable());
  // In Qt's permission flags, 0x7000, 0x0070 and 0x0007 are the owner, group and other bits. The
  // 0x0700 user bits, which mirror owner bits for the current user, are left out. app.exe must
  // keep its owner-only read, write and execute mode after being replaced.
  EXPECT_EQ(QFileInfo(Install + "/app.exe").permissions() & (0x7000 | 0x0070 | 0x0007),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(Tmp.Read("programs/Quorin/doc.txt"), "text");
  EXPECT_FALSE(QFileInfo(Tmp.File("programs/Quorin/doc.txt")).isExecutable());
  // The comment line of the installed list is gone; new keys go to the end.
  EXPECT_EQ(VersionIni(), "[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\napp.exe=1.1\r\nlib.so=1.0\r\ntool=1.0\r\ndoc=1.0\r\n");
  EXPECT_EQ(Form->CancelType(), ctNone);
  // After a successful run the bar stands at its maximum.
  EXPECT_EQ(Form->vgProgressBar1->value(), Form->vgProgressBar1->maximum());
}

// Changing file owners needs root, so the test is skipped for other users.
TEST_F(CheckTest, NewFilesTakeTheUmasksModeAndOnlyOurOwnFilesKeepTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  const uid_t member = 61003;  // a member of the install's group
  // With umask 027, a new document gets 0666 & ~027 = 0640 and a new program 0777 & ~027 = 0750.
  // Every expected mode below lies within these two. Set-user-id never survives, and 0666 files
  // come out as 0640.
  const mode_t oldMask = ::umask(027);
  const struct {
    const char* name;
    QString rel;
    QByteArray body;
    int before;  // mode of the file there now; -1: none
    bool ours;
    mode_t after;
  } cases[] = {
      {"his world-writable document", "doc/notes.txt", "notes", 0666, false, 0640},
      {"his set-user-id program", "bin/tool.exe", "\x7f" "ELF tool", 04777, false, 0750},
      {"our own private document", "doc/mine.txt", "mine", 0600, true, 0600},
      {"our own document open to all", "doc/open.txt", "open", 0666, true, 0640},
      {"our own program, set-user-id", "bin/own.exe", "\x7f" "ELF own", 04755, true, 0750},
      {"a new program", "bin/new.exe", "\x7f" "ELF new", -1, true, 0750},
      {"a new document", "doc/new.txt", "new", -1, true, 0640},
  };
  QByteArray list = "[FILES]\r\n";
  int i = 0;
  for (const auto& c : cases) {
    const QByteArray key = "f" + QByteArray::number(i++);
    list += key + "=1.0|<base>/files/" + key + "|<INSTDIR>/" + c.rel.toUtf8() + "\r\n";
    Server.Set("/files/" + key, c.body);
    // Cases with before -1 stand for files that do not exist yet, so nothing is written for them.
    if (c.before < 0) continue;
    WriteInstalled(c.rel, "old");
    const QByteArray path = QFile::encodeName(Install + "/" + c.rel);
    if (!c.ours) {
      // Only files marked as not ours are given to the other user. Ours stay owned by root.
      ASSERT_EQ(::chown(path.constData(), member, member), 0);
    }
    // The mode is set after chown, because on Linux chown clears set-user-id bits and would hide
    // the 04777 and 04755 starting modes.
    ASSERT_EQ(::chmod(path.constData(), c.before), 0);
  }
  ServeList(list);
  MakeForm();
  Check();
  PressUpdate();
  ::umask(oldMask);
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Install + "/" + c.rel).constData(), &st), 0) << c.name;
    EXPECT_EQ(Installed(c.rel), c.body) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.after) << c.name << std::oct << " mode " << (st.st_mode & 07777);
    // Every file, including the other user's, ends up owned by the running user. A replaced file
    // is a new file, not the old one overwritten in place.
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;
  }
}

// The target's name is in capitals. It still gets program treatment: mode 0755, and it is opened
// as a program rather than as a document.
TEST_F(CheckTest, AProgramNamedInCapitalsIsMadeExecutableAndStarted) {
  ServeList("[FILES]\r\ntool=1.0|<base>/files/tool|<INSTDIR>/bin/TOOL.EXE\r\n");
  Server.Set("/files/tool", "#!/bin/sh\necho tool\n");
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(Install + "/bin/TOOL.EXE").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].path, Install + "/bin/TOOL.EXE");
  EXPECT_FALSE(Opened[0].document);
}

// Install/link is a symbolic link to a folder outside the install. The "through a link" case
// writes through it.
TEST_F(CheckTest, ARefusedEntryIsLeftOutOfCheckAndRunAndTheOthersAreUpdated) {
  const QString outside = Tmp.Path() + "/outside";
  QDir().mkpath(outside);
  QFile::link(outside, Install + "/link");
  // Case byte counts, with an 8-byte temporary suffix: 296 + 4 = 300 bytes is over a 255-byte name
  // at once. 250 fits, but 250 + 8 = 258 does not. A 256-byte folder name is too long. 100 letters
  // at 3 UTF-8 bytes each come to 300. 21 × 201 bytes is 4221, more than a 4096-byte path.
  const struct {
    const char* name;
    QByteArray entry;
  } cases[] = {
      {"dot-dot segment", "evil=2.0|<base>/files/evil|<INSTDIR>/../escape.exe"},
      {"dot-dot in backslashes", "evil=2.0|<base>/files/evil|<INSTDIR>\\lib\\..\\..\\escape.exe"},
      {"absolute path outside", "evil=2.0|<base>/files/evil|" + outside.toUtf8() + "/x.exe"},
      {"system folder", "evil=2.0|<base>/files/evil|<SYSDIR>/x.exe"},
      {"lower-case placeholder", "evil=2.0|<base>/files/evil|<instdir>/x.exe"},
      {"unknown placeholder", "evil=2.0|<base>/files/evil|<INSTDIR>/<TEMP>/x.exe"},
      {"file URL", "evil=2.0|file://" + Install.toUtf8() + "/app.exe|<INSTDIR>/x.exe"},
      {"ftp URL", "evil=2.0|ftp://127.0.0.1/x|<INSTDIR>/x.exe"},
      {"empty file name", "evil=2.0|<base>/files/evil|<INSTDIR>/lib/"},
      {"relative path", "evil=2.0|<base>/files/evil|lib/x.exe"},
      {"the install folder itself", "evil=2.0|<base>/files/evil|<INSTDIR>"},
      {"through a link out of the folder", "evil=2.0|<base>/files/evil|<INSTDIR>/link/x.exe"},
      {"two fields only", "evil=2.0|<base>/files/evil"},
      {"version only", "evil=2.0"},
      // Names the file system cannot hold, counted in its bytes; the file is
      // written under a temporary name 8 bytes longer than its own.
      {"a 300-character name", "evil=2.0|<base>/files/evil|<INSTDIR>/" + QByteArray(296, 'n') + ".exe"},
      {"a name that fits only without the temporary suffix", "evil=2.0|<base>/files/evil|<INSTDIR>/" + QByteArray(250, 'n')},
      {"a folder name too long", "evil=2.0|<base>/files/evil|<INSTDIR>/" + QByteArray(256, 'd') + "/x.exe"},
      {"100 Korean letters, 300 bytes", "evil=2.0|<base>/files/evil|<INSTDIR>/" + QString(100, QChar(0xAC00)).toUtf8()},
      {"a path longer than the system takes", "evil=2.0|<base>/files/evil|<INSTDIR>/" + (QByteArray(200, 'p') + "/").repeated(21) + "x.exe"},
  };
  // The note the label gains for each refused key, on a line of its own after the main text.
  const QString note = QStringLiteral("\n제외된 항목: evil");
  for (const auto& c : cases) {
    WriteInstalled("app.exe", "old app");
    WriteInstalled("version.ini", InstalledList);
    // The refused entry stands first, so nothing after it may depend on it.
    ServeList("[FILES]\r\n" + c.entry + "\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
    Server.Set("/files/app.exe", "new app");
    Server.Set("/files/evil", "evil");
    auto before = Snapshot(Tmp.Path());
    Terminated.clear();
    Opened.clear();
    // Requests are counted from here, so each case checks only the requests of its own check and
    // run.
    const qsizetype asked = Server.Requests().size();
    MakeForm();
    Check();
    EXPECT_EQ(Label(), Hud(LanguageTexts->Update) + note) << c.name;
    ASSERT_EQ(Form->UpdateList().size(), 1u) << c.name;
    EXPECT_EQ(Form->UpdateList()[0]->UpdateInfo.Section, "app.exe") << c.name;
    PressUpdate();
    EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd) + note) << c.name;
    EXPECT_EQ(Installed("app.exe"), "new app") << c.name;
    EXPECT_EQ(Terminated, QStringList{Install + "/app.exe"}) << c.name;
    ASSERT_EQ(Opened.size(), 1u) << c.name;
    EXPECT_EQ(Opened[0].path, Install + "/app.exe") << c.name;
    // The list is fetched once by the check and again by the run, and then only app.exe is
    // downloaded. The refused entry's source is never requested, not even a file URL.
    EXPECT_EQ(Server.Requests().mid(asked),
              QList<QByteArray>({"/App/update/Lumidesk.php", "/App/update/Lumidesk.php", "/files/app.exe"}))
        << c.name;
    // Nothing but the good file, its recorded version and so their folder changed.
    auto after = Snapshot(Tmp.Path());
    // The empty suffix stands for Install itself, whose own entry changes when files in it are
    // replaced. Only these three paths may differ between the snapshots.
    for (const char* changed : {"", "/app.exe", "/version.ini"}) {
      before.remove(Install + changed);
      after.remove(Install + changed);
    }
    EXPECT_TRUE(after == before) << c.name;
    EXPECT_TRUE(VersionIni().contains("app.exe=1.1\r\n")) << c.name;
    EXPECT_FALSE(VersionIni().contains("evil")) << c.name;
    // The next check agrees: nothing left to update, the refused entry named again.
    Form->N2Click();
    Check();
    EXPECT_EQ(Label(), Hud(LanguageTexts->NoUpdate) + note) << c.name;
    EXPECT_FALSE(Shown(Form->vgbtnUpdate)) << c.name;
  }
}

// Every target is an absolute path under /etc, so all six are refused. b1 appears twice but is
// named once. The label names the first three keys and counts the other 5 − 3 = 2.
TEST_F(CheckTest, ManyRefusedEntriesAreNamedOnceAndCounted) {
  QByteArray list = "[FILES]\r\n";
  for (const char* key : {"b1", "b2", "b1", "b3", "b4", "b5"}) list += QByteArray(key) + "=2.0|<base>/files/x|/etc/" + key + "\r\n";
  ServeList(list);
  MakeForm();
  Check();
  EXPECT_EQ(Form->Refused(), QStringList({"b1", "b2", "b3", "b4", "b5"}));
  EXPECT_EQ(Label(), Hud(LanguageTexts->NoUpdate) + QStringLiteral("\n제외된 항목: b1, b2, b3 외 2개"));
}

// Three updater entries are refused: one with a file URL, one with a dot-dot target, and one with
// only two fields. None may block the [FILES] update. Cancel stays enabled, unlike the run offered
// for a valid newer updater.
TEST_F(CheckTest, ARefusedUpdaterEntryNeitherBlocksTheFilesNorIsOffered) {
  for (const QByteArray& updater : {QByteArray("1.38|file:///etc/passwd|<INSTDIR>/OVUpdater.exe"),
                                    QByteArray("1.38|<base>/files/OVUpdater.exe|<INSTDIR>/../OVUpdater.exe"),
                                    QByteArray("1.38|<base>/files/OVUpdater.exe")}) {
    WriteInstalled("app.exe", "old app");
    WriteInstalled("version.ini", InstalledList);
    ServeList("[UPDATER]\r\nUpdater.exe=" + updater + "\r\n[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
    Server.Set("/files/app.exe", "new app");
    Quits = 0;
    MakeForm();
    Check();
    EXPECT_EQ(Label(), Hud(LanguageTexts->Update) + QStringLiteral("\n제외된 항목: Updater.exe")) << updater.constData();
    EXPECT_TRUE(Form->vgbtnCancel->isEnabled());
    PressUpdate();
    EXPECT_EQ(Installed("app.exe"), "new app") << updater.constData();
    // No self-update started, so the updater did not quit, and no UpdaterTmp.exe copy was written.
    EXPECT_EQ(Quits, 0);
    EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));
  }
}

// Each key holds one of the three separators, and each target is under /etc so the entry is
// refused. The label must still have exactly two lines: the main text and the note.
TEST_F(CheckTest, ARefusedKeyWithLineBreaksIsShownEscapedOnItsOwnLine) {
  // U+2028, U+2029 and U+0085 break lines in the label as a line end would.
  ServeList("[FILES]\r\none\xe2\x80\xa8two=1.0|<base>/files/a|/etc/a\r\n"
            "p\xe2\x80\xa9q=1.0|<base>/files/b|/etc/b\r\n"
            "x\xc2\x85y=1.0|<base>/files/c|/etc/c\r\n");
  MakeForm();
  Check();
  ASSERT_EQ(Form->Refused().size(), 3);
  const QStringList lines = Label().split(u'\n');
  ASSERT_EQ(lines.size(), 2) << Label().toStdString();
  // Each separator shows as a backslash-u escape with its four hex digits.
  EXPECT_EQ(lines[1], QStringLiteral("제외된 항목: one\\u2028two, p\\u2029q, x\\u0085y"));
  // Across the whole label, no line or paragraph separator and no control character other than the
  // one line feed may remain.
  for (const QChar c : Label())
    EXPECT_FALSE(c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
                 (c.category() == QChar::Other_Control && c != u'\n'));
}

// The second entry has a version only. Had the parser kept the URL and target from app.exe's line,
// "next" would have been a complete entry and would have been offered.
TEST_F(CheckTest, AShortEntryIsNotFilledFromTheOneBefore) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\nnext=2.0\r\n");
  MakeForm();
  Check();
  // Filled from app.exe it would be a complete entry; empty, it is refused.
  ASSERT_EQ(Form->UpdateList().size(), 1u);
  EXPECT_EQ(Form->Refused(), QStringList{"next"});
}

// Root can write into any folder, so the refusals tested here are only possible for other users.
TEST_F(CheckTest, ATargetThatCannotBeWrittenIsRefusedAtTheCheckAndEndsNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
  const QString locked = Tmp.Path() + "/programs/locked";
  QDir().mkpath(locked);
  Tmp.Write("programs/locked/tool.exe", "old tool");
  // Read and search only: nothing can be created or replaced inside locked.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  const struct {
    const char* name;
    QByteArray target;
  } cases[] = {
      {"a file in a folder it cannot write", "<PROGRAMFILE>/locked/tool.exe"},
      {"a new file there", "<PROGRAMFILE>/locked/new.exe"},
      {"a folder it cannot make", "<PROGRAMFILE>/locked/new/deep/x.exe"},
      // The special folder is still to be made, in a folder this user may only read.
      {"a special folder it cannot make", "<MYDOCUMENT>/manual.txt"},
  };
  // A folder this user cannot write, holding the configured Documents folder, which does not exist
  // yet.
  const QString readOnly = Tmp.Path() + "/read-only";
  QDir().mkpath(readOnly);
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
  QDir().mkpath(Tmp.Path() + "/cfg");
  // The user-dirs file points Documents into the read-only folder, so the special folder cannot be
  // made there.
  Tmp.Write("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + (readOnly + "/Documents").toUtf8() + "\"\n");
  for (const auto& c : cases) {
    ServeBesideApp("tool", c.target, "new tool");
    MakeForm();
    Check();
    EXPECT_EQ(Form->Refused(), QStringList{"tool"}) << c.name;
    PressUpdate();
    EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd) + QStringLiteral("\n제외된 항목: tool")) << c.name;
    EXPECT_EQ(Terminated, QStringList{Install + "/app.exe"}) << c.name;
    EXPECT_EQ(Installed("app.exe"), "new app") << c.name;
    // A refused entry is never downloaded and its program is not ended. Only app.exe is terminated
    // and replaced.
    EXPECT_FALSE(FileRequests().contains("/files/tool")) << c.name;
  }
  EXPECT_EQ(Tmp.Read("programs/locked/tool.exe"), "old tool");
  EXPECT_FALSE(QFileInfo::exists(readOnly + "/Documents"));
  // Write permission is given back so the temporary folder can be removed afterwards.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(CheckTest, AMissingSpecialFolderIsMadeOrTheEntryRefusedAtTheCheck) {
  const QString home = Tmp.Path() + "/home";
  QDir().mkpath(home);
  Tmp.Write("blocker", "a file where a folder would be made");
  QDir().mkpath(Tmp.Path() + "/cfg");
  const mode_t oldMask = ::umask(027);
  const struct {
    const char* name;
    QString docs, desk;  // the special folders, none there yet
    QByteArray target;
    bool made;
  } cases[] = {
      {"no Documents", home + "/Documents", home + "/Desktop", "<MYDOCUMENT>/manual.txt", true},
      {"no Desktop", home + "/Documents", home + "/Desktop", "<DESKTOP>/manual.txt", true},
      {"no Documents nor the folder above it", home + "/more/Documents", home + "/Desktop", "<MYDOCUMENT>/manual.txt", true},
      {"a file in the way", Tmp.Path() + "/blocker/Documents", home + "/Desktop", "<MYDOCUMENT>/manual.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty home, so a folder made by the previous case cannot make the
    // next one pass.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    Tmp.Write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + c.desk.toUtf8() + "\"\nXDG_DOCUMENTS_DIR=\"" + c.docs.toUtf8() + "\"\n");
    ServeBesideApp("manual", c.target, "the manual");
    MakeForm();
    Check();
    // Only the blocker case is refused at the check. There, a plain file stands where a parent
    // folder would have to be made.
    EXPECT_EQ(Form->Refused(), c.made ? QStringList() : QStringList{"manual"});
    PressUpdate();
    EXPECT_EQ(Installed("app.exe"), "new app");
    if (!c.made) {
      EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd) + QStringLiteral("\n제외된 항목: manual"));
      EXPECT_EQ(Terminated, QStringList{Install + "/app.exe"});
      continue;
    }
    EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
    // Picks whichever special folder the target's placeholder names.
    const QString folder = c.target.startsWith("<DESKTOP>") ? c.desk : c.docs;
    QFile manual(folder + "/manual.txt");
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    EXPECT_EQ(manual.readAll(), "the manual");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // Made as the desktop's own tools make it: the umask decides.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // The made file's version is recorded like any other.
    EXPECT_TRUE(VersionIni().contains("manual=2.0"));
  }
  ::umask(oldMask);
}

// Chown to other users needs root. Even root must refuse here.
TEST_F(CheckTest, AnotherUsersFileInASharedStickyFolderIsRefusedAtTheCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  const QString shared = Tmp.Path() + "/programs/shared";
  QDir().mkpath(shared);
  Tmp.Write("programs/shared/tool.exe", "his tool");
  Tmp.Write("programs/shared/mine.exe", "my tool");
  ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 61001, 61001), 0);
  // Mode 01777 makes shared world-writable with the sticky bit set. The folder and tool.exe belong
  // to two different other users, while mine.exe stays root's own.
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  ASSERT_EQ(::chown(QFile::encodeName(shared + "/tool.exe").constData(), 61002, 61002), 0);
  // Three targets in the sticky folder: another user's file, our own file, and a new name. Only
  // the first is refused.
  ServeList("[FILES]\r\ntool=2.0|<base>/files/tool|<PROGRAMFILE>/shared/tool.exe\r\n"
            "mine=2.0|<base>/files/mine|<PROGRAMFILE>/shared/mine.exe\r\n"
            "new=2.0|<base>/files/mine|<PROGRAMFILE>/shared/new.exe\r\n");
  Server.Set("/files/tool", "new tool");
  Server.Set("/files/mine", "\x7f" "ELF new");
  MakeForm();
  Check();
  EXPECT_EQ(Form->Refused(), QStringList{"tool"});
  PressUpdate();
  // The refused program is not ended either.
  EXPECT_FALSE(Terminated.contains(shared + "/tool.exe"));
  EXPECT_EQ(Tmp.Read("programs/shared/tool.exe"), "his tool");
  EXPECT_EQ(Tmp.Read("programs/shared/mine.exe"), "\x7f" "ELF new");
  EXPECT_EQ(Tmp.Read("programs/shared/new.exe"), "\x7f" "ELF new");
}

// app.exe arrives more slowly than evil.txt. While it is still coming, sub, where the already
// downloaded evil.txt is to be installed, is swapped for a link to outside.
TEST_F(CheckTest, AFolderSwappedForALinkDuringTheRunIsNotWrittenThrough) {
  const QString outside = Tmp.Path() + "/outside";
  QDir().mkpath(outside);
  WriteInstalled("sub/keep.txt", "keep");
  ServeList("[FILES]\r\nevil=1.0|<base>/files/evil|<INSTDIR>/sub/evil.txt\r\n"
            "app.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/evil", "evil");
  Server.Set("/files/app.exe", testhttp::Reply{200, "new app", -1, 500, 0});
  MakeForm();
  Check();
  ASSERT_EQ(Form->UpdateList().size(), 2u);
  // While the later file is on its way, the folder the earlier one goes to becomes a link out.
  const bool swapped = PressUpdateActingWhile("/files/app.exe", [&] {
    // The real sub is moved aside, then a link named sub is put in its place pointing outside.
    return QDir(Install).rename("sub", "sub-moved") && QFile::link(outside, Install + "/sub");
  });
  ASSERT_TRUE(swapped);
  // Nothing was written through the link, and nothing reached the moved folder either.
  EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Install + "/sub-moved/evil.txt"));
  // The swap ends the run with the download error, and evil is not recorded as installed.
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_FALSE(VersionIni().contains("evil"));
}

// Leftovers planted in the updater's cache and in the install: staging folders with a
// six-character suffix, and dot-named temporary copies of a target. The planted entries the run
// must keep are a staging folder locked by flock, a temporary file locked by flock, names that do
// not follow the pattern, and a dot file for a target that is not listed.
TEST_F(CheckTest, LeftoversOfKilledRunsGoUnlessARunningUpdaterHoldsThem) {
  ServeList("[FILES]\r\nbig=1.0|<base>/files/big|<INSTDIR>/data/big.dat\r\n");
  Server.Set("/files/big", QByteArray(300, 'b'));
  const QString cache = Cache.Path() + "/lumidesk";
  QDir().mkpath(cache);
  WriteInstalled("data/big.dat", "old");
  const struct {
    QString path;
    bool leftover;
  } files[] = {
      {cache + "/.OVUpdater-staging-Ab12Cd/0", true},
      {Install + "/.OVUpdater-staging-Zz99Yy/1", true},
      {Install + "/data/.big.dat.Q1w2E3", true},
      {cache + "/.OVUpdater-staging-held01/0", false},  // a running updater holds it
      {Install + "/data/.big.dat.R4t5Y6", false},       // being written by a running updater
      {Install + "/data/.big.dat.old", false},
      {Install + "/data/.other.dat.Q1w2E3", false},
      {cache + "/staging-Ab12Cd", false},
  };
  for (const auto& f : files) {
    QDir().mkpath(QFileInfo(f.path).path());
    QFile out(f.path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(600, 'x'));
  }
  // An exclusive flock on a staging folder and on a temporary file stands for a running updater
  // that still uses them.
  const int heldFolder = ::open(QFile::encodeName(cache + "/.OVUpdater-staging-held01").constData(), O_RDONLY | O_DIRECTORY);
  const int heldFile = ::open(QFile::encodeName(Install + "/data/.big.dat.R4t5Y6").constData(), O_RDONLY);
  ASSERT_EQ(::flock(heldFolder, LOCK_EX), 0);
  ASSERT_EQ(::flock(heldFile, LOCK_EX), 0);
  // The staging folder's file system: 2050 bytes less what lies in the cache.
  // With the killed run's 600 bytes there, the new file would not fit.
  FreeSpace = [&](const QString&) {
    // Only the existing files under the cache count. At first there are three of them: Ab12Cd/0,
    // held01/0 and staging-Ab12Cd. That leaves 2050 − 1800 = 250 bytes, too little for the
    // 300-byte file. Once the killed run's Ab12Cd is removed, 2050 − 1200 = 850 bytes are free.
    qint64 used = 0;
    for (const auto& f : files) used += f.path.startsWith(cache) && QFileInfo::exists(f.path) ? 600 : 0;
    return qint64(2050) - used;
  };
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_EQ(Installed("data/big.dat"), QByteArray(300, 'b'));
  for (const auto& f : files) EXPECT_EQ(QFileInfo::exists(f.path), !f.leftover) << f.path.toStdString();
  // The killed run's staging folder goes with its file, not just the file inside it.
  EXPECT_FALSE(QFileInfo::exists(cache + "/.OVUpdater-staging-Ab12Cd"));
  // No staging folder is left in the install either.
  EXPECT_TRUE(QDir(Install).entryList({".OVUpdater-staging-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
  ::close(heldFolder);
  ::close(heldFile);
}

// Every target below is installed, but only a plain text file, the picture and the HTML page may
// be opened afterwards. Launchers, scripts and binaries are not opened, whatever their name's
// extension says. None of them may end up executable.
TEST_F(CheckTest, LaunchersScriptsAndProgramsAreInstalledButNeverOpened) {
  const QString desk = Tmp.Path() + "/desk", docs = Tmp.Path() + "/docs";
  QDir().mkpath(desk);
  QDir().mkpath(docs);
  QDir().mkpath(Tmp.Path() + "/cfg");
  Tmp.Write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desk.toUtf8() + "\"\nXDG_DOCUMENTS_DIR=\"" + docs.toUtf8() + "\"\n");
  const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Notes\nExec=touch /tmp/ran\n";
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
  const struct {
    const char* target;
    QByteArray body;
    bool opened;
  } cases[] = {
      {"<INSTDIR>/launch.desktop", launcher, false},
      {"<DESKTOP>/launch.desktop", launcher, false},
      {"<MYDOCUMENT>/launch.desktop", launcher, false},
      {"<DESKTOP>/launch.txt", launcher, false},  // a launcher by its bytes
      {"<INSTDIR>/run.sh", "#!/bin/sh\ntouch /tmp/ran\n", false},
      {"<DESKTOP>/readme.txt", "#!/bin/sh\ntouch /tmp/ran\n", false},
      {"<INSTDIR>/tool.py", "print('ran')\n", false},
      {"<INSTDIR>/settings.json", "{\"a\": 1}\n", false},  // a subclass of a script type
      {"<INSTDIR>/Viewer.AppImage", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0", false},
      {"<INSTDIR>/libx.so", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0", false},
      {"<INSTDIR>/setup.msi", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(64, '\0'), false},
      {"<DESKTOP>/notes.txt", "plain notes\n", true},
      {"<MYDOCUMENT>/picture.png", png, true},
      {"<INSTDIR>/manual.html", "<!DOCTYPE html><html><body>manual</body></html>\n", true},
  };
  QByteArray list = "[FILES]\r\n";
  QStringList documents;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QByteArray key = "f" + QByteArray::number(int(i));
    list += key + "=1.0|<base>/files/" + key + "|" + cases[i].target + "\r\n";
    Server.Set("/files/" + key, cases[i].body);
  }
  ServeList(list);
  MakeForm();
  Check();
  // Each of the 14 cases is offered, so the opened list reflects a choice made at install time,
  // not a refusal.
  ASSERT_EQ(Form->UpdateList().size(), std::size(cases));
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  QStringList opened;
  for (const OpenCall& o : Opened) opened << o.path;
  for (const auto& c : cases) {
    QString path = QString::fromUtf8(c.target);
    // Rebuilds each target's real path the way the test set up the three placeholders.
    path.replace("<INSTDIR>", Install).replace("<DESKTOP>", desk).replace("<MYDOCUMENT>", docs);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.target;
    EXPECT_EQ(f.readAll(), c.body) << c.target;
    EXPECT_FALSE(QFileInfo(path).isExecutable()) << c.target;
    EXPECT_EQ(opened.contains(path), c.opened) << c.target;
  }
  // Exactly three files are opened, matching the three cases marked true.
  EXPECT_EQ(Opened.size(), 3u);
}

// The first run fails because app.exe is not served yet. A second press after the file appears
// must succeed, and the cancel type goes from error back to none.
TEST_F(CheckTest, ALaterRunAfterAFailedOneEndsNormally) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_EQ(Form->CancelType(), ctError);
  Server.Set("/files/app.exe", "new app");
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_EQ(Form->CancelType(), ctNone);
  EXPECT_EQ(Installed("app.exe"), "new app");
}

// The hook runs after the download and before the list is saved. It deletes version.ini in that
// gap.
TEST_F(CheckTest, WithoutVersionIniAtSavingTheRecordedVersionsAreWrittenNowhere) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/app.exe", "new app");
  MakeForm();
  Check();
  // The targets are opened after the downloads and before the list is saved.
  OnOpen = [this] { QFile::remove(Install + "/version.ini"); };
  PressUpdate();
  EXPECT_EQ(Installed("app.exe"), "new app");
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  // The update is still installed, but version.ini is not created again. app.exe is the only file
  // left.
  EXPECT_EQ(QDir(Install).entryList(QDir::Files | QDir::Hidden), QStringList({"app.exe"}));
}

// An update run without anything newer ends normally. It writes nothing and opens nothing.
TEST_F(CheckTest, ARunWithNothingNewerEndsWithoutWriting) {
  ServeList("[FILES]\r\napp.exe=1.0|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_EQ(VersionIni(), InstalledList);
  EXPECT_TRUE(Opened.empty());
}

// The menu check is asked for before the run begins. It must not show a balloon while the run is
// busy.
TEST_F(CheckTest, ACheckFromTheMenuDuringARunWaitsForItsEnd) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/app.exe", "new app");
  MakeForm();
  Check();
  ASSERT_EQ(Tray->balloons.size(), 1u);
  // Delivered by the first message pump of the run.
  Form->N2Click();
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  // Still one balloon: the deferred check has not reported during the run.
  EXPECT_EQ(Tray->balloons.size(), 1u);
  Check();
  // The waiting check runs after the end. It sees the installed 1.1 and reports that nothing is
  // newer.
  ASSERT_EQ(Tray->balloons.size(), 2u);
  EXPECT_EQ(Tray->balloons[1].text, LanguageTexts->NoUpdate);
}

// Close is queued, so it arrives while the run pumps messages. The quit must wait until the run
// has saved the list.
TEST_F(CheckTest, CloseFromTheMenuDuringARunWaitsForItsEnd) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/app.exe", "new app");
  MakeForm();
  Check();
  bool busyAtQuit = true;
  QByteArray listAtQuit;
  OnQuit = [&] {
    busyAtQuit = Form->Busy();
    listAtQuit = VersionIni();
  };
  QMetaObject::invokeMethod(Form.get(), [this] { Form->N1Click(); }, Qt::QueuedConnection);
  PressUpdate();
  EXPECT_EQ(Quits, 1);
  EXPECT_FALSE(busyAtQuit);
  EXPECT_TRUE(listAtQuit.contains("app.exe=1.1"));
}

// The stale UpdaterTmp.exe is read-only, and the new copy must still replace it.
TEST_F(CheckTest, SelfUpdateWritesAnExecutableCopyStartsItAndEnds) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe\r\n");
  WriteInstalled("OVUpdater.exe", "old updater");
  WriteInstalled("UpdaterTmp.exe", "stale copy");
  QFile::setPermissions(Install + "/UpdaterTmp.exe", QFile::ReadOwner);
  Server.Set("/files/OVUpdater.exe", "\x7f" "ELF new updater");
  MakeForm();
  Check();
  PressUpdate();
  EXPECT_EQ(Installed("UpdaterTmp.exe"), "\x7f" "ELF new updater");
  EXPECT_TRUE(QFileInfo(Install + "/UpdaterTmp.exe").isExecutable());
  // The running updater's own file is left alone. Only the copy is written.
  EXPECT_EQ(Installed("OVUpdater.exe"), "old updater");
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].path, Install + "/UpdaterTmp.exe");
  // The copy is started in the install folder with the restart marker and two further arguments,
  // and this updater quits once.
  EXPECT_EQ(Opened[0].args, QStringList({"Lumidesk-2011-07-05", "KestelSelfUpdate", "4242"}));
  EXPECT_EQ(Opened[0].folder, Install);
  EXPECT_EQ(Quits, 1);
  // The new version is recorded by the restarted updater, not here.
  EXPECT_EQ(VersionIni(), InstalledList);
}

// The 404 case fails the run. In the other two cases the target folder is missing, either at the
// check or when Update is pressed. There the updater entry is refused and the files are still
// updated. No case may quit the updater.
TEST_F(CheckTest, SelfUpdateFailuresAndAMissingTargetFolderNeverEndTheUpdaterSilently) {
  const struct {
    const char* name;
    QByteArray entry;
    bool serve;
    bool refused;          // left out at the check, the files behind it still offered
    bool folderGoesLater;  // there at the check, gone when Update is pressed
  } cases[] = {
      {"download answers 404", "1.38|<base>/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe", false, false, false},
      {"target folder missing", "1.38|<base>/files/OVUpdater.exe|<INSTDIR>/nofolder/OVUpdater.exe", true, true, false},
      {"target folder gone before the run", "1.38|<base>/files/OVUpdater.exe|<INSTDIR>/later/OVUpdater.exe", true, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir().mkpath(Install + "/later");
    WriteInstalled("version.ini", InstalledList);
    WriteInstalled("app.exe", "old app");
    ServeList("[UPDATER]\r\nUpdater.exe=" + c.entry + "\r\n[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
    Server.Set("/files/app.exe", "new app");
    if (c.serve) Server.Set("/files/OVUpdater.exe", "new updater");
    else Server.Set("/files/OVUpdater.exe", testhttp::Reply{404, "", -1, 0});
    Quits = 0;
    Opened.clear();
    MakeForm();
    Check();
    EXPECT_EQ(Form->Refused(), c.refused ? QStringList{"Updater.exe"} : QStringList());
    // The folder exists at the check but is gone before the run checks again.
    if (c.folderGoesLater) QDir(Install + "/later").removeRecursively();
    PressUpdate();
    EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));
    EXPECT_EQ(Quits, 0);
    // The run checks again: a folder gone since is refused there.
    if (c.refused || c.folderGoesLater) {
      EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd) + QStringLiteral("\n제외된 항목: Updater.exe"));
      EXPECT_EQ(Installed("app.exe"), "new app");
    } else {
      EXPECT_TRUE(Opened.empty());
      EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
    }
  }
}

// With the restart marker argument, the check records the served updater version, 1.38, in
// version.ini. That is the version the restarted copy stands for.
TEST_F(CheckTest, TheRestartedUpdaterRecordsItsVersionOnce) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n");
  MakeForm({"Lumidesk-2011-07-05"});
  Check();
  EXPECT_EQ(VersionIni(), "[UPDATER]\r\nUpdater.exe=1.38\r\n\r\n[FILES]\r\napp.exe=1.0\r\nlib.so=1.0\r\n");
  EXPECT_EQ(Label(), Hud(LanguageTexts->NoUpdate));
  EXPECT_FALSE(Shown(Form->vgbtnUpdate));
  // A newer updater published later must still be offered, not recorded.
  ServeList("[UPDATER]\r\nUpdater.exe=1.39|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n");
  Form->N2Click();
  Check();
  EXPECT_TRUE(VersionIni().contains("Updater.exe=1.38\r\n"));
  EXPECT_TRUE(Shown(Form->vgbtnUpdate));
}

// Any argument other than the marker records nothing, and the newer updater is only offered.
TEST_F(CheckTest, WithoutTheRestartMarkerNothingIsRecorded) {
  ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n");
  MakeForm({"something-else"});
  Check();
  EXPECT_EQ(VersionIni(), InstalledList);
  EXPECT_TRUE(Shown(Form->vgbtnUpdate));
}

// Right-clicking the icon before the first balloon opens no menu. After the check's balloon, the
// menu opens.
TEST_F(CheckTest, TheIconMenuOpensOnlyAfterTheFirstBalloon) {
  ServeList("[FILES]\r\n");
  MakeForm();
  ASSERT_TRUE(Tray->onEvent);
  Tray->onEvent(ITrayIcon::Event::RightClick);
  EXPECT_FALSE(Form->popTray->isVisible());
  Check();
  Tray->onEvent(ITrayIcon::Event::RightClick);
  EXPECT_TRUE(Form->popTray->isVisible());
  Form->popTray->hide();
  // The menu has four actions, with the N3 separator among them.
  EXPECT_EQ(Form->popTray->actions().size(), 4);
  EXPECT_TRUE(Form->N3->isSeparator());
}

// Messages with any other id are ignored, whatever event they carry. On the icon's own id, a left
// button release does not show the window.
TEST_F(CheckTest, OnlyTheIconsCallbackMessageShowsTheWindow) {
  ServeList("[FILES]\r\n");
  MakeForm();
  for (unsigned event : {WM_LBUTTONDBLCLK, NIN_BALLOONUSERCLICK, WM_CONTEXTMENU}) {
    Form->TrayWndProc(WM_TRAYNOTIFY + 1, event);
    Form->TrayWndProc(0x0400, event);
  }
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->popTray->isVisible());
  Form->TrayWndProc(WM_TRAYNOTIFY, WM_LBUTTONUP);
  EXPECT_FALSE(Form->isVisible());
  // A double click or a click on the balloon shows the window, and End hides it again.
  for (auto e : {ITrayIcon::Event::LeftDoubleClick, ITrayIcon::Event::BalloonClick}) {
    Tray->onEvent(e);
    EXPECT_TRUE(Form->isVisible());
    Form->vgbtnEnd->click();  // End hides it again
    EXPECT_FALSE(Form->isVisible());
  }
  Form->N4->trigger();
  EXPECT_TRUE(Form->isVisible());
}

// The window starts hidden, frameless and on top, 417 × 150 in size, in the bottom-right corner of
// the available area.
TEST_F(CheckTest, TheWindowIsAFramelessTopmostHudInTheCorner) {
  ServeList("[FILES]\r\n");
  MakeForm();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form->size(), QSize(417, 150));
  const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_EQ(Form->pos(), QPoint(area.width() - 417, area.height() - 150));
  // Worked example: 1920 − 417 = 1503 and 1040 − 150 = 890.
  EXPECT_EQ(TMainForm::WindowOrigin(QSize(1920, 1040), QSize(417, 150)), QPoint(1503, 890));
  EXPECT_EQ(Form->windowTitle(), "Updater - Lumidesk");
  EXPECT_EQ(Form->vgTitle->text(), "Updater - Lumidesk");
  EXPECT_EQ(Form->vglblVer->text(), "v1.37");
  EXPECT_EQ(Form->vglblMsg->geometry(), QRect(28, 37, 359, 37));
  EXPECT_EQ(Form->vgProgressBar1->geometry(), QRect(28, 93, 359, 9));
  EXPECT_EQ(Form->vgbtnEnd->geometry(), Form->vgbtnCancel->geometry());
  const struct {
    QPushButton* button;
    int tag;
    QString caption;
    bool shown;
  } buttons[] = {{Form->vgbtnCancel, 1, LanguageTexts->BtnCancel, false},
                 {Form->vgbtnEnd, 2, LanguageTexts->BtnClose, true},
                 {Form->vgbtnUpdate, 3, LanguageTexts->BtnUpdate, false}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->property("Tag").toInt(), b.tag);
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(Shown(b.button), b.shown) << b.tag;
  }
  EXPECT_FALSE(Shown(Form->vglblFilename));
  EXPECT_FALSE(Shown(Form->vgProgressBar1));
  EXPECT_EQ(Form->N4->text(), LanguageTexts->PopupOpen);
  EXPECT_EQ(Form->N2->text(), LanguageTexts->PopupUpdate);
  EXPECT_EQ(Form->N1->text(), LanguageTexts->PopupClose);
  Form->show();
  EXPECT_TRUE(Form->isVisible());
}

// The label shows the text after the last slash or backslash, or the whole string if it has
// neither. A trailing slash leaves it empty.
TEST_F(CheckTest, TheFileLabelShowsTheLastPartOfTheUrl) {
  ServeList("[FILES]\r\n");
  MakeForm();
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {{"http://h/files/app.exe", "app.exe"}, {"C:\\x\\y.exe", "y.exe"}, {"noslash", "noslash"}, {"http://h/dir/", ""}};
  for (const auto& c : cases) {
    Form->SetDownloadFile(c.url);
    EXPECT_EQ(Form->vglblFilename->text(), c.shown) << c.url;
  }
}

// Without a notification area, no icon event handler is set, but the check still labels the
// window.
TEST_F(CheckTest, WithoutANotificationAreaTheCheckStillRuns) {
  Tray->available = false;
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->Update));
  EXPECT_FALSE(Tray->onEvent);
  Form.reset();
  // Destroying the form still removes the icon exactly once.
  EXPECT_EQ(Tray->removed, 1);
}

// app.exe is never Set, so the first download fails with 404. The other 1999 entries behind it
// must be neither fetched nor opened.
TEST_F(CheckTest, AFailedFirstDownloadOpensNothingAndChangesNothing) {
  // The first entry answers 404; behind it a script and a long tail of files
  // the run never gets to.
  QByteArray list = "[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n"
                    "tool.sh=1.0|<base>/files/tool.sh|<INSTDIR>/tool.sh\r\n";
  // 1998 files plus app.exe and tool.sh make the 2000 entries offered.
  for (int i = 0; i < 1998; ++i)
    list += "f" + QByteArray::number(i) + "=1.0|<base>/files/f|<INSTDIR>/many/f" + QByteArray::number(i) + "\r\n";
  ServeList(list);
  Server.Set("/files/tool.sh", "#!/bin/sh\necho never fetched\n");
  Server.Set("/files/f", "f");
  MakeForm();
  Check();
  ASSERT_EQ(Form->UpdateList().size(), 2000u);
  const auto before = Snapshot(Tmp.Path());
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_TRUE(Opened.empty()) << Opened.size() << " opened, first " << Opened[0].path.toStdString();
  // Only the failing download was requested, and the snapshot shows the tree unchanged.
  EXPECT_EQ(FileRequests(), QList<QByteArray>{"/files/app.exe"});
  EXPECT_TRUE(Snapshot(Tmp.Path()) == before);
}

TEST_F(CheckTest, AReplyThatIsNoVersionListIsTheRemoteListError) {
  // A fixed seed and shift-xor steps give the same 4096 bytes each run, so a failure can be
  // repeated.
  QByteArray noise(4096, '\0');
  quint32 x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const struct {
    const char* name;
    QByteArray body;
  } cases[] = {
      {"random bytes", noise},
      {"an HTML page", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in</title></head>\n"
                       "<body><a href=\"/login\">Sign in</a></body></html>\n"},
      {"an empty body", ""},
      {"entries without a section", "Updater.exe=9.9|<base>/files/u|<INSTDIR>/OVUpdater.exe\r\n"},
      {"a list cut inside a line", "[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n[FIL"},
  };
  // Every case is a reply that is not a version list. Each must end in the remote-list error with
  // one balloon and no Update button.
  for (const auto& c : cases) {
    ServeList(c.body);
    Tray->balloons.clear();
    MakeForm();
    Check();
    EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorRemoteInfo)) << c.name;
    ASSERT_EQ(Tray->balloons.size(), 1u) << c.name;
    EXPECT_EQ(Tray->balloons[0].text, LanguageTexts->ErrorRemoteInfo) << c.name;
    EXPECT_FALSE(Shown(Form->vgbtnUpdate)) << c.name;
  }
  // A real list with a byte-order mark, a comment and no entries is current, not broken.
  ServeList("\xEF\xBB\xBF; nothing new\r\n[UPDATER]\r\n\r\n[FILES]\r\n");
  MakeForm();
  Check();
  EXPECT_EQ(Label(), Hud(LanguageTexts->NoUpdate));
}

TEST_F(CheckTest, ATransferKeepsTheWindowLiveAndShowsItsProgress) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  // A 60-byte body sent slowly, so a timer can look at the window in the middle of the download.
  Server.Set("/files/app.exe", testhttp::Reply{200, QByteArray(60, 'a'), -1, 0, 30});
  MakeForm();
  Check();
  // Timers only fire while the window's thread is free.
  TUpdateStep stepSeen = usEnd;
  int progressSeen = -1, maximumSeen = -1;
  // The timer fires at 1000 ms only if the run keeps the event loop turning. It records the step
  // and the bar while the download is still going.
  QTimer::singleShot(1000, Form.get(), [&] {
    stepSeen = Form->UpdateStep();
    progressSeen = Form->vgProgressBar1->value();
    maximumSeen = Form->vgProgressBar1->maximum();
  });
  PressUpdate();
  EXPECT_EQ(stepSeen, usDownload);
  EXPECT_EQ(maximumSeen, 60);
  EXPECT_GT(progressSeen, 0);
  // A value strictly between 0 and the maximum of 60 shows the download had started but not
  // finished.
  EXPECT_LT(progressSeen, 60);
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_EQ(Installed("app.exe"), QByteArray(60, 'a'));
}

// lib.so arrives whole first, then app.exe trickles. Cancel is pressed at 800 ms while app.exe is
// shown.
TEST_F(CheckTest, CancelEndsASlowRunAtOnceAndLeavesEveryFileAsItWas) {
  // The first file arrives whole; the second trickles for minutes.
  ServeList("[FILES]\r\nlib.so=1.1|<base>/files/lib.so|<INSTDIR>/lib/lib.so\r\n"
            "app.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/lib.so", "new lib");
  Server.Set("/files/app.exe", testhttp::Reply{200, QByteArray(1000, 'a'), -1, 0, 4});
  MakeForm();
  Check();
  const auto before = Snapshot(Tmp.Path());
  QElapsedTimer sinceCancel;
  QTimer::singleShot(800, Form.get(), [&] {
    ASSERT_TRUE(Shown(Form->vgbtnCancel));
    ASSERT_EQ(Form->vglblFilename->text(), "app.exe");
    sinceCancel.start();
    Form->vgbtnCancel->click();
  });
  PressUpdate();
  ASSERT_TRUE(sinceCancel.isValid());
  // Cancel must end the run within a second, not wait for the slow download.
  EXPECT_LT(sinceCancel.elapsed(), 1000);
  EXPECT_EQ(Form->CancelType(), ctUser);
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepCancel));
  EXPECT_TRUE(Shown(Form->vgbtnEnd));
  EXPECT_TRUE(Opened.empty());
  // lib.so was already downloaded but is not installed. Files are only put in place after every
  // download succeeds, so a cancel leaves the tree as it was.
  EXPECT_TRUE(Snapshot(Tmp.Path()) == before);
}

// A 4000-byte body sent slowly, below the 64-bytes-a-second floor.
TEST_F(CheckTest, ADownloadBelowTheSpeedFloorIsADownloadError) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/app.exe", testhttp::Reply{200, QByteArray(4000, 'a'), -1, 0, 4});
  // Only the floor can end it: the time-out is the real one.
  TuneHttp = [](platform::HttpClient& http) {
    // 600000 ms is ten minutes. Only falling below 64 bytes a second for 2 seconds can end the
    // download within the test.
    http.TimeoutMs = 600000;
    http.MinBytesPerSecond = 64;
    http.SlowWindowSeconds = 2;
  };
  MakeForm();
  Check();
  const auto before = Snapshot(Tmp.Path());
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_EQ(Form->CancelType(), ctError);
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Snapshot(Tmp.Path()) == before);
}

// A second start shows the window only when no tray icon is available. With an icon, it stays
// hidden.
TEST_F(CheckTest, ASecondStartShowsTheWindowOnlyWhileThereIsNoIcon) {
  ServeList("[FILES]\r\n");
  for (bool tray : {true, false}) {
    Tray->available = tray;
    MakeForm();
    Form->SecondStart();
    EXPECT_EQ(Form->isVisible(), !tray) << tray;
  }
}

// Four files of 400 bytes each, 1600 bytes in all.
TEST_F(CheckTest, ARunThatWouldNotFitInTheFreeSpaceIsRefusedAndChangesNothing) {
  // Four files of 400 bytes.
  QByteArray list = "[FILES]\r\n";
  for (int i = 1; i <= 4; ++i) {
    const QByteArray n = QByteArray::number(i);
    list += "big" + n + "=1.0|<base>/files/big" + n + "|<INSTDIR>/big" + n + ".dat\r\n";
    Server.Set("/files/big" + n, QByteArray(400, 'a' + i));
  }
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  // TMPDIR points into Tmp, so the check on the staging folder can tell it apart from the
  // temporary folder.
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  const QString staging = Cache.Path();
  const struct {
    const char* name;
    std::function<qint64(const QString&)> free;
    bool allFetched;
    // need and left are the two sizes the second label line must contain, each formatted with the
    // system locale's data-size format.
    qint64 need, left;  // as the window says them
  } cases[] = {
      // 1000 bytes where the files wait: the third does not fit and is never fetched whole.
      {"the staging folder's file system", [](const QString&) { return qint64(1000); }, false, 1200, 1000},
      // Room for exactly two: the third finds none left and nothing is installed.
      {"room used up exactly", [](const QString&) { return qint64(800); }, false, 801, 800},
      // Room to stage them all, but 1000 bytes where they go.
      {"the targets' file system",
       [&](const QString& f) { return f.startsWith(staging) ? qint64(1) << 30 : qint64(1000); }, true, 1600, 1000},
  };
  for (const auto& c : cases) {
    ServeList(list);
    Opened.clear();
    const qsizetype asked = Server.Requests().size();
    FreeSpace = c.free;
    MakeForm();
    Check();
    // All four files are offered. The space check happens during the run, not at the check.
    ASSERT_EQ(Form->UpdateList().size(), 4u) << c.name;
    const auto before = Snapshot(Tmp.Path());
    PressUpdate();
    // The reason, with the sizes, on a line of its own.
    const QStringList lines = Label().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << c.name << " " << Label().toStdString();
    EXPECT_EQ(lines[0], Hud(LanguageTexts->ErrorDownloadFail)) << c.name;
    EXPECT_TRUE(lines[1].contains(QLocale::system().formattedDataSize(c.need)) &&
                lines[1].contains(QLocale::system().formattedDataSize(c.left)))
        << c.name << " " << lines[1].toStdString();
    EXPECT_TRUE(Opened.empty()) << c.name;
    // Only the case with room to stage every file fetches the fourth. The other two stop before
    // it.
    EXPECT_EQ(Server.Requests().mid(asked).contains("/files/big4"), c.allFetched) << c.name;
    EXPECT_TRUE(Snapshot(Tmp.Path()) == before) << c.name;
    // Whatever was staged before the refusal is removed from the cache.
    EXPECT_TRUE(QDir(staging + "/lumidesk").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << c.name;
  }
}

// While the files are being opened, the temporary folder must still be empty. Staging happens in
// the cache, not in TMPDIR.
TEST_F(CheckTest, StagedFilesStayOutOfTheTemporaryFolder) {
  ServeList("[FILES]\r\napp.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/app.exe", "new app");
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  MakeForm();
  Check();
  QStringList inTmpAtOpen{"not opened"};
  OnOpen = [&] { inTmpAtOpen = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
  EXPECT_TRUE(inTmpAtOpen.isEmpty()) << inTmpAtOpen.join(", ").toStdString();
}

// /files/f is never Set, so the first download fails. By then the termination step has run over
// all 5000 targets.
TEST_F(CheckTest, ALongRunLooksForRunningProgramsOnce) {
  // 5000 entries, the first answering 404: the run ends right after the look.
  QByteArray list = "[FILES]\r\n";
  for (int i = 0; i < 5000; ++i)
    list += "f" + QByteArray::number(i) + "=1.0|<base>/files/f|<INSTDIR>/many/f" + QByteArray::number(i) + ".exe\r\n";
  ServeList(list);
  MakeForm();
  Check();
  ASSERT_EQ(Form->UpdateList().size(), 5000u);
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->ErrorDownloadFail));
  // A single scan for running programs covers all 5000 targets, rather than one scan per file.
  EXPECT_EQ(TerminateScans, 1);
  ASSERT_EQ(Terminated.size(), 5000);
  // Programs are ended in list order, first entry to last.
  EXPECT_EQ(Terminated.front(), Install + "/many/f0.exe");
  EXPECT_EQ(Terminated.back(), Install + "/many/f4999.exe");
}

// lib.so fills the bar completely. app.exe sends its headers at once but its first byte a second
// later, so the bar must be back at 0 in between.
TEST_F(CheckTest, TheProgressBarStartsEmptyForEachFile) {
  // The second file sends its headers at once and its first byte a second later.
  ServeList("[FILES]\r\nlib.so=1.1|<base>/files/lib.so|<INSTDIR>/lib/lib.so\r\n"
            "app.exe=1.1|<base>/files/app.exe|<INSTDIR>/app.exe\r\n");
  Server.Set("/files/lib.so", "new lib");
  Server.Set("/files/app.exe", testhttp::Reply{200, "ab", -1, 0, 1});
  MakeForm();
  Check();
  int valueSeen = -1, maximumSeen = -1;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, Form.get(), [&] {
    // Waits until the label shows app.exe and its request has reached the server. Only then does
    // it stop polling and schedule the reading.
    if (Form->vglblFilename->text() != "app.exe" || !FileRequests().contains("/files/app.exe")) return;
    poll.stop();
    // 400 ms later, still before app.exe's first byte, the bar is read and the run is cancelled.
    QTimer::singleShot(400, Form.get(), [&] {
      valueSeen = Form->vgProgressBar1->value();
      maximumSeen = Form->vgProgressBar1->maximum();
      Form->vgbtnCancel->click();
    });
  });
  poll.start();
  PressUpdate();
  ASSERT_GE(valueSeen, 0);
  EXPECT_EQ(valueSeen, 0) << "of " << maximumSeen;
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepCancel));
}
