// The text rules of the version lists: field split, version order,
// placeholders, the checks on remote targets and the free space counted.
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "updater/UpdateInfo.h"
#include "updater/u_common.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

using namespace updater;

TEST(FieldSplit, DelimitedTextRules) {
  const struct {
    const char* value;
    QStringList fields;
  } cases[] = {
      {"1.2|http://h/app.exe|<INSTDIR>/bin/app.exe", {"1.2", "http://h/app.exe", "<INSTDIR>/bin/app.exe"}},
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"a|", {"a", ""}},
      {"|a", {"", "a"}},
      {"a||b", {"a", "", "b"}},
      {"a | b", {"a", "b"}},
      {"  a  |  b  ", {"a", "b"}},
      {"1.0|http://h/x|<PROGRAMFILE>/My App/x.exe", {"1.0", "http://h/x", "<PROGRAMFILE>/My", "App/x.exe"}},
      {"1.0|http://h/x|\"<PROGRAMFILE>/My App/x.exe\"", {"1.0", "http://h/x", "<PROGRAMFILE>/My App/x.exe"}},
      {"\"a|b\"|c", {"a|b", "c"}},
      {"\"say \"\"hi\"\"\"|x", {"say \"hi\"", "x"}},
      {"\"ab\"cd|e", {"ab", "cd", "e"}},
      {"\"\"|x", {"", "x"}},
      {"\"unclosed|x", {"unclosed|x"}},
      {"a\tb", {"a", "b"}},
      {"x\"y|z", {"x\"y", "z"}},
  };
  // The cases show the rules: fields split on '|' or whitespace, and surrounding blanks are
  // dropped. Quotes group a field that contains '|' or spaces, and a doubled quote inside them is
  // one quote. Text after a closing quote starts a new field, an unclosed quote takes the rest,
  // and a quote inside an unquoted field stays literal. Empty or blank text gives no fields.
  for (const auto& c : cases) EXPECT_EQ(SplitDelimitedText(QString::fromUtf8(c.value)), c.fields) << c.value;
  // The value ends at a NUL character.
  EXPECT_EQ(SplitDelimitedText(QString("a|b") + QChar(u'\0') + "|c"), QStringList({"a", "b"}));
}

// Newer means greater by plain code-unit comparison, not by number: "1.10" is not newer than "1.9"
// because '1' (0x31) sorts before '9' (0x39), while "2" beats "10". Any non-empty remote beats an
// empty installed version, and an empty remote is never newer.
TEST(VersionOrder, OrdinalTextComparison) {
  const struct {
    QString remote, installed;
    bool newer;
  } cases[] = {
      {"1.10", "1.9", false},
      {"1.9.1", "1.9", true},
      {"2", "10", true},
      {"1.0", "1.0", false},
      {"1.0", "", true},
      {"", "", false},
      {"", "1.0", false},
      {"1.0a", "1.0", true},
      {"1.0", "1.0 ", false},
      {"B", "a", false},  // no case folding: "B" (0x42) sorts before "a" (0x61)
      // By UTF-16 code unit: a surrogate pair (0xD83D...) sorts before U+FF21.
      {QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBC\xA1"), false},
      {QString::fromUtf8("\xEF\xBC\xA1"), QString::fromUtf8("\xF0\x9F\x98\x80"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNewerVersion(c.remote, c.installed), c.newer) << c.remote.toStdString() << " vs " << c.installed.toStdString();
    // The ordinal comparison must be antisymmetric, so swapping the two arguments flips the sign
    // of the result.
    EXPECT_EQ(CompareOrdinal(c.remote, c.installed), -CompareOrdinal(c.installed, c.remote));
  }
}

TEST(Placeholders, ExpandInOrderCaseSensitivelyWithSlashes) {
  // The folders in order are install, program files, system, Windows, documents and desktop;
  // system and Windows are empty here.
  const TPathFolders f{"/opt/Prog", "/opt", "", "", "/home/u/Documents", "/home/u/Desktop"};
  const struct {
    const char* path;
    const char* expanded;
  } cases[] = {
      {"<INSTDIR>/bin/app.exe", "/opt/Prog/bin/app.exe"},
      {"<INSTDIR>\\bin\\app.exe", "/opt/Prog/bin/app.exe"},
      {"<instdir>/bin/app.exe", "<instdir>/bin/app.exe"},
      {"<PROGRAMFILE>/Quorin/x", "/opt/Quorin/x"},
      {"<MYDOCUMENT>/a.txt", "/home/u/Documents/a.txt"},
      {"<DESKTOP>/a.lnk", "/home/u/Desktop/a.lnk"},
      {"<SYSDIR>/x.dll", "/x.dll"},
      {"<WINDIR>/x.ini", "/x.ini"},
      {"<INSTDIR>/<INSTDIR>", "/opt/Prog//opt/Prog"},
      {"<TEMP>/x", "<TEMP>/x"},
  };
  // Backslashes become slashes, lowercase tags and unknown tags such as <TEMP> are left as
  // written, a tag repeated in one path is replaced each time, and an empty folder leaves just the
  // leading slash, as in "/x.dll".
  for (const auto& c : cases) EXPECT_EQ(ExpandPlaceholders(c.path, f), QString::fromUtf8(c.expanded)) << c.path;
}

TEST(RemoteTargets, OnlyFilesInsideTheAllowedFoldersPass) {
  testsupport::TempDir tmp;
  const QString inst = tmp.Path() + "/inst";
  QDir().mkpath(inst + "/bin");
  QDir().mkpath(tmp.Path() + "/outside");
  QDir().mkpath(tmp.Path() + "/docs");
  // One link leads out to a sibling of the install folder and one leads back into its bin folder,
  // so that link resolution is tested both ways.
  QFile::link(tmp.Path() + "/outside", inst + "/escape");
  QFile::link(inst + "/bin", inst + "/alias");
  // Empty entries and "/" are dropped, while a folder that does not exist yet is still kept as a
  // root.
  const QStringList roots = AllowedRoots({inst, "", "", "/", tmp.Path() + "/docs", tmp.Path() + "/missing-desktop"});
  EXPECT_EQ(roots, QStringList({inst, tmp.Path() + "/docs", tmp.Path() + "/missing-desktop"}));
  const struct {
    QString path;
    bool safe;
  } cases[] = {
      {inst + "/bin/app.exe", true},
      {inst + "/app.exe", true},
      {inst + "/new/deeper/app.exe", true},
      {inst + "/alias/app.exe", true},
      {tmp.Path() + "/docs/note.txt", true},
      {tmp.Path() + "/missing-desktop/a/b.lnk", true},
      {inst + "//bin//app.exe", true},
      {inst, false},
      {inst + "/", false},
      {inst + "/bin", false},
      {inst + "/bin/", false},
      {inst + "/../outside/app.exe", false},
      {inst + "/bin/../app.exe", false},
      {inst + "/./app.exe", false},
      {inst + "/escape/app.exe", false},
      {inst + "x/app.exe", false},
      {tmp.Path() + "/outside/app.exe", false},
      {"/etc/passwd", false},
      {"/x.dll", false},
      {"bin/app.exe", false},
      {"", false},
      {inst + "/<SYSDIR>/app.exe", false},
      {inst + "/a>b", false},
      {inst + "/app\n.exe", false},
      {inst + QString("/app") + QChar(u'\0') + "/../../x", false},
  };
  // A target must be an absolute path to a file strictly inside a root, compared by whole path
  // segments, so "instx" fails. Any "." or ".." segment fails even if it would resolve inside a
  // root. Links are resolved: the "escape" link fails and the "alias" link passes. Doubled slashes
  // are accepted, while a leftover placeholder, '>', a newline or a NUL character fails the path.
  for (const auto& c : cases) EXPECT_EQ(IsSafeTarget(c.path, roots), c.safe) << c.path.toStdString();
}

TEST(RemoteTargets, ASpecialFolderThatIsTheHomeFolderOpensNothing) {
  testsupport::TempDir tmp;
  const QString home = tmp.Path() + "/home/user";
  const QString inst = home + "/Lumidesk";
  QDir().mkpath(inst);
  // HOME points at the test's home folder while the roots are computed.
  testsupport::EnvGuard homeVar("HOME", home.toUtf8());
  // Unset user folders fall back to the home folder itself.
  const QStringList roots = AllowedRoots({inst, tmp.Path() + "/home", "", "", home, home + "/"});
  // The home folder, its parent and home written with a trailing slash are all dropped, leaving
  // only the install folder.
  EXPECT_EQ(roots, QStringList({inst}));
  EXPECT_FALSE(IsSafeTarget(home + "/.bashrc", roots));
  EXPECT_FALSE(IsSafeTarget(home + "/.config/autostart/x.desktop", roots));
  EXPECT_TRUE(IsSafeTarget(inst + "/app.exe", roots));
  // Ordinary subfolders of home stay roots even before they exist.
  EXPECT_EQ(AllowedRoots({inst, "", "", "", home + "/Documents", home + "/Desktop"}),
            QStringList({inst, home + "/Documents", home + "/Desktop"}));
  // Folders that are the home folder, or above it, through a link or under another spelling of it.
  QFile::link(home, home + "/Desktop");
  QFile::link(tmp.Path() + "/home", home + "/Up");
  QFile::link(home, tmp.Path() + "/home-alias");
  QDir().mkpath(home + "/Documents");
  // Desktop is now a link to home itself, so it is dropped.
  EXPECT_EQ(AllowedRoots({inst, "", "", "", home + "/Documents", home + "/Desktop"}),
            QStringList({inst, home + "/Documents"}));
  // "Up" resolves above home and "home-alias" resolves to home, so both are dropped, while the
  // folder reached through the Desktop link stays a root.
  EXPECT_EQ(AllowedRoots({inst, home + "/Up", "", "", tmp.Path() + "/home-alias", home + "/Desktop/Lumidesk"}),
            QStringList({inst, home + "/Desktop/Lumidesk"}));
  testsupport::EnvGuard aliasHome("HOME", (tmp.Path() + "/home-alias").toUtf8());
  // With HOME spelled through a link, the real home folder is still recognised and dropped.
  EXPECT_EQ(AllowedRoots({inst, "", "", "", home, home + "/Documents"}), QStringList({inst, home + "/Documents"}));
}

TEST(RemoteTargets, ASpecialFolderInAHiddenFolderOfTheHomeFolderIsNoRoot) {
  testsupport::TempDir tmp;
  const QString home = tmp.Path() + "/home/user";
  const QString inst = home + "/Lumidesk";
  QDir().mkpath(inst);
  QDir().mkpath(home + "/.config/autostart");
  QDir().mkpath(home + "/Documents");
  QFile::link(home + "/.config", home + "/Desk");
  QFile::link(home + "/.local/share", home + "/Docs");
  testsupport::EnvGuard homeVar("HOME", home.toUtf8());
  const struct {
    const char* name;
    QString folder;
    bool root;
  } cases[] = {
      {"the configuration folder", home + "/.config", false},
      {"inside a hidden folder", home + "/.local/share/Desktop", false},
      {"a link to the configuration folder", home + "/Desk", false},
      {"a link into a hidden folder not made yet", home + "/Docs", false},
      {"an ordinary folder", home + "/Documents", true},
      {"a hidden-looking name below an ordinary one", home + "/Documents/.stuff", true},
  };
  for (const auto& c : cases) {
    // Each case is passed as the desktop folder, and the other user folders are left empty.
    const QStringList roots = AllowedRoots({inst, "", "", "", "", c.folder});
    EXPECT_EQ(roots.contains(c.folder), c.root) << c.name;
    // A file under the folder passes only when the folder itself became a root.
    EXPECT_EQ(IsSafeTarget(c.folder + "/autostart/evil.desktop", roots), c.root) << c.name;
  }
  // The install folder is the user's own choice, hidden or not.
  EXPECT_EQ(AllowedRoots({home + "/.lumidesk", "", "", "", "", ""}), QStringList{home + "/.lumidesk"});
}

TEST(RemoteTargets, TheUpdatersOwnLockAndStagingFilesAreNoTargets) {
  testsupport::TempDir tmp;
  const QString inst = tmp.Path() + "/inst";
  QDir().mkpath(inst);
  const QStringList roots{inst};
  const struct {
    QString path;
    bool safe;
  } cases[] = {
      {inst + "/.LumideskUPDATE2011-07-05.lock", false},
      {inst + "/.LumideskUPDATE2011-07-05.sock", false},
      {inst + "/sub/.LumideskUPDATE2011-07-05.lock", false},
      {inst + "/.OVUpdater-staging-AbC123/0", false},
      {inst + "/.OVUpdater-staging-x", false},
      // The self-update's own copy, which replaces the updater when it starts.
      {inst + "/UpdaterTmp.exe", false},
      {inst + "/sub/UpdaterTmp.exe", false},
      {inst + "/UpdaterTmp.exe.txt", true},
      {inst + "/LumideskUPDATE2011-07-05.lock", true},
      {inst + "/.config", true},
      {inst + "/.app.exe.old", true},
      {inst + "/app.exe", true},
  };
  // The dot-named update lock and socket files, anything with the staging prefix, and a file named
  // UpdaterTmp.exe at any depth are rejected. Names that only resemble them, such as the lock name
  // without its leading dot, pass.
  for (const auto& c : cases) EXPECT_EQ(IsSafeTarget(c.path, roots), c.safe) << c.path.toStdString();
}

TEST(RemoteTargets, FileNamePartOfUrlsAndPaths) {
  // Returns the text after the last '/' or '\\', or the whole string when neither appears.
  EXPECT_EQ(FileNamePart("http://h/files/app.exe"), "app.exe");
  EXPECT_EQ(FileNamePart("C:\\Prog\\x.dll"), "x.dll");
  EXPECT_EQ(FileNamePart("a/b\\c"), "c");
  EXPECT_EQ(FileNamePart("plain"), "plain");
}

TEST(FreeSpace, CountsWhatThisUserMayUseNotTheReservedBlocks) {
  testsupport::TempDir tmp;
  struct statvfs st {};
  ASSERT_EQ(::statvfs(QFile::encodeName(tmp.Path()).constData(), &st), 0);
  // f_bavail counts only the blocks an unprivileged user may use, unlike f_bfree, which also
  // includes the reserved blocks.
  const qint64 available = qint64(st.f_bavail) * qint64(st.f_frsize);
  // Others write beside us: the figure may move a little between the two looks.
  EXPECT_NEAR(double(FreeSpaceOf(tmp.Path())), double(available), 64.0 * 1024 * 1024)
      << "free " << qint64(st.f_bfree) * qint64(st.f_frsize);
  // A folder that does not exist reports 0 free bytes rather than an error value.
  EXPECT_EQ(FreeSpaceOf(tmp.Path() + "/missing"), 0);
}
