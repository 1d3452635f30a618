#include "platform/ini/FileReplace.h"
#include "platform/ini/IniFile.h"
#include "tests/support/EndsInTime.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::IniFile;
using testsupport::EndsInTime;
using testsupport::TempDir;

TEST(IniFile, ReadsNamesWithoutCaseAndTrimsBlanksAndQuotes) {
  TempDir dir;
  dir.Write("a.ini",
            "; comment\r\n[Save]\r\n  Path =  \"/tmp/x y\" \r\nName='q'\r\nEmpty=\r\n[save]\r\nPath=second\r\n");
  IniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("SAVE", "path", "d"), "/tmp/x y");
  EXPECT_EQ(ini.ReadString("save", "NAME", "d"), "q");
  EXPECT_EQ(ini.ReadString("save", "Empty", "d"), "");
  EXPECT_EQ(ini.ReadString("save", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("nosection", "Path", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("save", "Empty", 7), 7);
}

TEST(IniFile, IntegerAndBooleanForms) {
  struct Case { const char* text; int def; int expected; };
  const Case cases[] = {
      {"12", 0, 12},        {"-3", 0, -3},       {"0x1F", 0, 31},   {"0XfF", 0, 255},
      {"abc", 5, 5},        {"1.5", 5, 5},       {"", 9, 9},        {"12abc", 4, 4},
      {"99999999999", 1, 1}, {"0x", 6, 6},       {" 42 ", 0, 42},   {"0xFFFFFFFF", 0, -1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("a.ini", QByteArray("[S]\nK=") + c.text + "\n");
    IniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadInteger("S", "K", c.def), c.expected) << c.text;
  }
  TempDir dir;
  dir.Write("b.ini", "[S]\nA=2\nB=0\nC=x\n");
  IniFile ini(dir.File("b.ini"));
  EXPECT_TRUE(ini.ReadBool("S", "A", false));
  EXPECT_FALSE(ini.ReadBool("S", "B", true));
  EXPECT_TRUE(ini.ReadBool("S", "C", true));
  EXPECT_FALSE(ini.ReadBool("S", "D", false));
}

TEST(IniFile, ValuesAreCutAt2047Characters) {
  TempDir dir;
  dir.Write("a.ini", "[S]\nK=" + QByteArray(3000, 'x') + "\n");
  IniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "K", "").size(), 2047);
}

TEST(IniFile, WriteBackKeepsOtherLinesAndReplacesKeysInPlace) {
  TempDir dir;
  const QByteArray before =
      "; settings\r\n[device]\r\nDevice = cam\r\nUnknown=keep me\r\n\r\n[other]\r\nX=1\r\n";
  dir.Write("a.ini", before);
  IniFile ini(dir.File("a.ini"));
  ini.WriteString("DEVICE", "device", "new cam");
  ini.WriteString("DEVICE", "Format", "YUY2");
  ini.WriteInteger("Added", "N", 5);
  ini.UpdateFile();
  EXPECT_EQ(dir.Read("a.ini"),
            QByteArray("; settings\r\n[device]\r\nDevice=new cam\r\nUnknown=keep me\r\nFormat=YUY2\r\n\r\n"
                       "[other]\r\nX=1\r\n\r\n[Added]\r\nN=5\r\n"));
}

TEST(IniFile, NewFileIsCreatedAndLfFilesStayLf) {
  TempDir dir;
  {
    IniFile ini(dir.File("new.ini"));
    EXPECT_FALSE(ini.Exists());
    ini.WriteBool("S", "B", true);
    ini.UpdateFile();
  }
  EXPECT_EQ(dir.Read("new.ini"), QByteArray("[S]\r\nB=1\r\n"));
  dir.Write("lf.ini", "[S]\nA=1\n");
  IniFile lf(dir.File("lf.ini"));
  lf.WriteString("S", "A", "2");
  lf.UpdateFile();
  EXPECT_EQ(dir.Read("lf.ini"), QByteArray("[S]\nA=2\n"));
}

TEST(IniFile, EncodingsAreDetectedAndKeptOnWrite) {
  TempDir dir;
  const QString korean = QString::fromUtf8("루미데스크");
  // UTF-16LE with BOM
  QByteArray u16("\xFF\xFE", 2);
  const QString text = "[COMMON]\r\nLanguage=" + korean + "\r\n";
  u16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  dir.Write("u16.ini", u16);
  // CP949 bytes of "루미" are B7 E7 B9 CC
  dir.Write("cp.ini", QByteArray("[COMMON]\nLanguage=\xB7\xE7\xB9\xCC\n"));
  dir.Write("u8.ini", QByteArray("\xEF\xBB\xBF") + text.toUtf8());

  EXPECT_EQ(IniFile(dir.File("u16.ini")).ReadString("common", "language", ""), korean);
  EXPECT_EQ(IniFile(dir.File("cp.ini")).ReadString("common", "language", ""), QString::fromUtf8("루미"));
  EXPECT_EQ(IniFile(dir.File("u8.ini")).ReadString("common", "language", ""), korean);

  IniFile w(dir.File("u16.ini"));
  w.WriteString("COMMON", "Language", "English");
  w.UpdateFile();
  const QByteArray after = dir.Read("u16.ini");
  ASSERT_GE(after.size(), 2);
  EXPECT_EQ(after.left(2), QByteArray("\xFF\xFE", 2));
  EXPECT_EQ(IniFile(dir.File("u16.ini")).ReadString("COMMON", "Language", ""), "English");
}

TEST(IniFile, FailedWriteThrowsAndLeavesNoTemporaryFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("config.ini").toLocal8Bit().constData(), 0755), 0);
  IniFile ini(dir.File("config.ini"));
  ini.WriteString("S", "K", "v");
  EXPECT_THROW(ini.UpdateFile(), platform::IniWriteError);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

TEST(IniFile, WriteBackKeepsTheFilesPermissions) {
  TempDir dir;
  dir.Write("a.ini", "[S]\r\nK=1\r\n");
  ASSERT_EQ(::chmod(dir.File("a.ini").toLocal8Bit().constData(), 0600), 0);
  IniFile ini(dir.File("a.ini"));
  ini.WriteInteger("S", "K", 2);
  ini.UpdateFile();
  struct stat st;
  ASSERT_EQ(::stat(dir.File("a.ini").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.Read("a.ini"), QByteArray("[S]\r\nK=2\r\n"));
}

TEST(IniFile, AFileThatCannotBeReadIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; ctest runs this as an unprivileged user";
  TempDir dir;
  dir.Write("a.ini", "; precious\r\n[S]\r\nOther=x\r\n");
  ASSERT_EQ(::chmod(dir.File("a.ini").toLocal8Bit().constData(), 0200), 0);
  IniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "Other", "default"), "default");
  ini.WriteString("S", "K", "v");
  EXPECT_THROW(ini.UpdateFile(), platform::IniWriteError);
  ::chmod(dir.File("a.ini").toLocal8Bit().constData(), 0600);
  EXPECT_EQ(dir.Read("a.ini"), QByteArray("; precious\r\n[S]\r\nOther=x\r\n"));
}

// glibc's CP949 converter can report an invalid sequence after consuming the
// whole input (the first case); the decoder must stay inside its buffers.
TEST(IniFile, Cp949DecodingStaysInsideTheInput) {
  const QChar bad = QChar::ReplacementCharacter;
  struct Case { QByteArray bytes; QString expected; };
  const Case cases[] = {
      {QByteArray("\x0a\x0a\x0a\xa2\xe8"), QString("\n\n\n") + bad + bad},
      {QByteArray("\xB7\xE7\xB9\xCC"), QString::fromUtf8("루미")},
      {QByteArray("x=\xB7"), QString("x=") + bad},                        // lead byte at the very end
      {QByteArray("a\x80" "b\xFF" "c"), QString("a") + bad + "b" + bad + "c"},  // never lead bytes
      {QByteArray("\xA2\xE8" "A\xC7\xD1"), QString(bad) + bad + "A" + QString::fromUtf8("한")},
  };
  for (const Case& c : cases) {
    platform::TextEncoding enc;
    EXPECT_EQ(platform::DecodeText(c.bytes, &enc), c.expected) << c.bytes.toHex(' ').toStdString();
    EXPECT_EQ(enc, platform::TextEncoding::Cp949);
  }
  // Many bad pairs in a row, each at the end of a growing input.
  QByteArray many;
  for (int k = 0; k < 200; ++k) {
    many.append("\n\xa2\xe8");
    EXPECT_EQ(platform::DecodeText(many).size(), 3 * (k + 1)) << k;
  }
}

// Every value comes back from the file as it was written: blanks and quotes
// at either end survive the reader's trimming and unquoting.
TEST(IniFile, WrittenValuesReadBackUnchanged) {
  const QString values[] = {"dir ",     " dir",      "\tdir",  "\"quoted\"", "'single'", "\"",       "'",
                            "a \"b\" c", "\"open",    "close'", "",           "  ",       "plain",   "/tmp/x y",
                            "=",        "; not a comment", "[S2]", "한글 폴더 "};
  TempDir dir;
  {
    IniFile ini(dir.File("a.ini"));
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) ini.WriteString("S", QString("K%1").arg(i), values[i]);
    ini.UpdateFile();
  }
  const IniFile back(dir.File("a.ini"));
  EXPECT_EQ(back.ReadSections(), QStringList{"S"});
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
    EXPECT_EQ(back.ReadString("S", QString("K%1").arg(i), "(missing)"), values[i]) << values[i].toStdString();
  // A plain value is still written as it is.
  EXPECT_TRUE(dir.Read("a.ini").contains("K12=plain\r\n"));
}

// A value with a line break would inject lines (a section, keys) into the
// file: it is refused and the old value stays.
TEST(IniFile, ValueWithALineBreakIsRefused) {
  for (const QString bad : {"/home/u/a\n[DEVICE]\nDevice=evil", "a\r\nb", "tail\n", "cr\rmid"}) {
    TempDir dir;
    dir.Write("a.ini", "[SAVE]\r\nPath=/old\r\nImageFormat=2\r\n");
    IniFile ini(dir.File("a.ini"));
    EXPECT_FALSE(ini.WriteString("SAVE", "Path", bad)) << bad.toStdString();
    EXPECT_FALSE(ini.WriteString("SAVE", "NewKey", bad)) << bad.toStdString();
    ini.WriteInteger("SAVE", "ImageFormat", 1);
    ini.UpdateFile();
    EXPECT_EQ(dir.Read("a.ini"), QByteArray("[SAVE]\r\nPath=/old\r\nImageFormat=1\r\n")) << bad.toStdString();
  }
}

// Two copies of the program saving the same file at once: whichever rename
// comes last wins, and the file is always one writer's complete text.
TEST(IniFile, TwoProcessesSavingAtOnceNeverMixTheFile) {
  TempDir dir;
  const QString file = dir.File("config.ini");
  // Different lengths, so a mix shows as a wrong size or a foreign line.
  auto body = [](char c, int lines) {
    IniFile ini{QString(), QByteArray()};
    for (int i = 0; i < lines; ++i) ini.WriteString("S", QString("K%1").arg(i), QString(40, QChar(c)));
    return ini.Text().toUtf8();
  };
  const QByteArray a = body('a', 3000), b = body('b', 2000);
  int mixed = 0, failedWrites = 0;
  for (int round = 0; round < 200; ++round) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
      kids[k] = ::fork();
      ASSERT_GE(kids[k], 0);
      if (kids[k] == 0) {
        ::close(go[1]);
        char c;
        [[maybe_unused]] ssize_t n = ::read(go[0], &c, 1);  // both start together
        _exit(platform::WriteFileAtomically(file, k == 0 ? a : b) ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t kid : kids) {
      int status = 0;
      ASSERT_EQ(::waitpid(kid, &status, 0), kid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedWrites;
    }
    const QByteArray now = dir.Read("config.ini");
    if (now != a && now != b) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "rounds that left a mixed file";
  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"config.ini"});
}

namespace {
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
void ChmodOrFail(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0) << path.toStdString();
}
}  // namespace

// What the program tells at start and what the write at the end does agree:
// a file named beforehand is left exactly as it is, and one not named is
// written. A read-only file stays read-only whatever the folder allows.
TEST(IniFile, StartCheckAndWriteAgree) {
  struct Case {
    const char* what;
    mode_t fileMode, folderMode;
    bool replaceable;
  };
  const Case cases[] = {
      {"plain file", 0644, 0755, true},
      {"read-only file", 0444, 0755, false},
      {"read-only file, group and others may write", 0466, 0755, false},
      {"folder that takes no new name", 0644, 0555, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const QString folder = dir.File("cfg");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/config.ini";
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("[S]\nK=1\n");
    }
    ChmodOrFail(file, c.fileMode);
    ChmodOrFail(folder, c.folderMode);
    EXPECT_EQ(platform::CanReplaceFile(file), c.replaceable);
    IniFile ini(file);
    ini.WriteInteger("S", "K", 2);
    if (c.replaceable) {
      EXPECT_NO_THROW(ini.UpdateFile());
    } else {
      EXPECT_THROW(ini.UpdateFile(), platform::IniWriteError);
    }
    ChmodOrFail(folder, 0755);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), c.replaceable ? QByteArray("[S]\nK=2\n") : QByteArray("[S]\nK=1\n"));
    EXPECT_EQ(ModeOf(file), c.fileMode);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"config.ini"});
  }
}

// Root may write any file, yet a file its owner made read-only stays as it is.
TEST(IniFile, ReadOnlyFileIsKeptAlsoForRoot) {
  TempDir dir;
  dir.Write("config.ini", "[S]\nK=1\n");
  ChmodOrFail(dir.File("config.ini"), 0444);
  EXPECT_FALSE(platform::CanReplaceFile(dir.File("config.ini")));
  IniFile ini(dir.File("config.ini"));
  ini.WriteInteger("S", "K", 2);
  EXPECT_THROW(ini.UpdateFile(), platform::IniWriteError);
  EXPECT_EQ(dir.Read("config.ini"), QByteArray("[S]\nK=1\n"));
  EXPECT_EQ(ModeOf(dir.File("config.ini")), 0444u);
}

// A settings file kept elsewhere and linked in (as dotfile managers do): the
// link stays a link, its target gets the new text, replaced in its own folder.
TEST(IniFile, WritingThroughLinksUpdatesTheTarget) {
  struct Case {
    const char* what;
    QStringList links;  // each link points at the next name, the last at the real file
    QString target;     // the real file, relative to the test folder
  };
  const Case cases[] = {
      {"relative link into another folder", {"config.ini"}, "dotfiles/config.ini"},
      {"link to a link", {"config.ini", "dotfiles/current.ini"}, "dotfiles/store/config.ini"},
      {"link to a file not made yet", {"config.ini"}, "dotfiles/new.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.File("dotfiles/store")));
    const bool exists = c.target != "dotfiles/new.ini";
    if (exists) {
      dir.Write(c.target, "; mine\n[S]\nK=1\n");
      ChmodOrFail(dir.File(c.target), 0640);
    }
    for (int i = 0; i < c.links.size(); ++i) {
      const QString to = i + 1 < c.links.size() ? c.links[i + 1] : c.target;
      // Relative to the link's own folder, as ln -s writes it.
      const QString rel = QDir(QFileInfo(dir.File(c.links[i])).absolutePath()).relativeFilePath(dir.File(to));
      ASSERT_EQ(::symlink(rel.toLocal8Bit().constData(), dir.File(c.links[i]).toLocal8Bit().constData()), 0);
    }
    EXPECT_TRUE(platform::CanReplaceFile(dir.File("config.ini")));
    IniFile ini(dir.File("config.ini"));
    ini.WriteInteger("S", "K", 2);
    ASSERT_NO_THROW(ini.UpdateFile());
    for (const QString& link : c.links) EXPECT_TRUE(QFileInfo(dir.File(link)).isSymLink()) << link.toStdString();
    EXPECT_EQ(dir.Read(c.target), exists ? QByteArray("; mine\n[S]\nK=2\n") : QByteArray("[S]\r\nK=2\r\n"));
    if (exists) {
      EXPECT_EQ(ModeOf(dir.File(c.target)), 0640u);
    }
    for (const QString& sub : {QString(), QString("dotfiles"), QString("dotfiles/store")})
      for (const QString& name : QDir(dir.File(sub)).entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
  }
}

// A new settings file gets the mode the umask leaves of 0666, as any file a
// program creates; an existing one keeps its own.
TEST(IniFile, NewFilesFollowTheUmask) {
  struct Case {
    mode_t umask;
    mode_t created;
  };
  const Case cases[] = {{077, 0600}, {022, 0644}, {027, 0640}, {002, 0664}};
  const mode_t old = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    TempDir dir;
    ::umask(c.umask);
    IniFile fresh(dir.File("new.ini"));
    fresh.WriteInteger("S", "K", 1);
    fresh.UpdateFile();
    EXPECT_EQ(ModeOf(dir.File("new.ini")), c.created);
    EXPECT_TRUE(platform::WriteFileAtomically(dir.File("list.lst"), "x"));
    EXPECT_EQ(ModeOf(dir.File("list.lst")), c.created);
    dir.Write("old.ini", "[S]\n");
    ChmodOrFail(dir.File("old.ini"), 0604);
    IniFile existing(dir.File("old.ini"));
    existing.WriteInteger("S", "K", 1);
    existing.UpdateFile();
    EXPECT_EQ(ModeOf(dir.File("old.ini")), 0604u);
  }
  ::umask(old);
}

// Whatever stands at a settings file's name (a FIFO, a link to one or to an
// endless device, a folder) reads as no file at once, and is never replaced.
TEST(IniFile, OnlyRegularFilesAreReadAndNothingElseBlocksOrIsReplaced) {
  struct Case {
    const char* what;
    bool (*make)(const QString& path);
  };
  const Case cases[] = {
      {"FIFO", [](const QString& p) { return ::mkfifo(p.toLocal8Bit().constData(), 0644) == 0; }},
      {"link to a FIFO",
       [](const QString& p) {
         const QByteArray fifo = (p + ".fifo").toLocal8Bit();
         return ::mkfifo(fifo.constData(), 0644) == 0 && ::symlink(fifo.constData(), p.toLocal8Bit().constData()) == 0;
       }},
      {"link to /dev/zero", [](const QString& p) { return ::symlink("/dev/zero", p.toLocal8Bit().constData()) == 0; }},
      {"folder", [](const QString& p) { return QDir().mkdir(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const QString path = dir.File("config.ini");
    ASSERT_TRUE(c.make(path));
    struct stat before {};
    ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &before), 0);
    const bool ended = EndsInTime([&path] {
      const IniFile ini(path);
      return !ini.Exists() && ini.ReadString("S", "K", "default") == "default";
    });
    EXPECT_TRUE(ended);
    if (!ended) continue;  // the write below would open it the same way
    EXPECT_FALSE(platform::CanReplaceFile(path));
    IniFile ini(path);
    ini.WriteString("S", "K", "v");
    EXPECT_THROW(ini.UpdateFile(), platform::IniWriteError);
    struct stat after {};
    ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    for (const QString& name : QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
  }
}

// A write that fails part-way (a full disk; here the file-size limit does it)
// leaves the old file as it was, no temporary file beside it, and says why.
TEST(IniFile, AWriteThatFailsPartWayKeepsTheOldFileAndSaysWhy) {
  TempDir dir;
  const QByteArray old = "; mine\r\n[S]\r\nK=1\r\n";
  dir.Write("config.ini", old);
  IniFile ini(dir.File("config.ini"));
  ini.WriteString("S", "K", QString(4000, u'x'));
  int error = 0;
  {
    testsupport::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    try {
      ini.UpdateFile();
    } catch (const platform::IniWriteError& e) {
      error = e.Error;
    }
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(dir.Read("config.ini"), old);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"config.ini"});
}

// Writing every value back as read, as the settings objects do at each end,
// gives the file's own bytes back: bytes that are no UTF-8 (a folder name
// in another code page, junk read as CP949), each line's own line end, a
// last line without one. A changed or new value is written in the file's
// own encoding.
TEST(IniFile, ValuesWrittenBackUnchangedKeepTheirBytes) {
  QByteArray junk;
  quint32 seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 23);
    junk.append(c == '\n' || c == '\r' || c == '[' || c == '=' ? 'x' : c);
    if (i % 97 == 96) junk.append("\r\n");
  }
  junk.append("\r\n");
  struct Case {
    const char* what;
    QByteArray before;
    QByteArray after;  // once Path is written back as read, ImageFormat set to 2 and Name to "루미"
  };
  const Case cases[] = {
      {"a Path in EUC-KR beside UTF-8 text",
       "[SAVE]\r\nPath=/home/u/\xBB\xE7\xC1\xF8\xFF\r\nTitle=\xEB\xA3\xA8\xEB\xAF\xB8\r\nImageFormat=0\r\nName=x\r\n",
       "[SAVE]\r\nPath=/home/u/\xBB\xE7\xC1\xF8\xFF\r\nTitle=\xEB\xA3\xA8\xEB\xAF\xB8\r\nImageFormat=2\r\n"
       "Name=\xB7\xE7\xB9\xCC\r\n"},
      {"junk read as CP949", junk + "[SAVE]\r\nPath=\x80\xFF\xA2\xE8\r\n",
       junk + "[SAVE]\r\nPath=\x80\xFF\xA2\xE8\r\nImageFormat=2\r\nName=\xB7\xE7\xB9\xCC\r\n"},
      {"mixed line ends, no end on the last line", "[SAVE]\nPath=/p\r\nImageFormat=0\nName=x",
       "[SAVE]\nPath=/p\r\nImageFormat=2\nName=\xEB\xA3\xA8\xEB\xAF\xB8"},
      {"a last line without its end gets one before a new line", "[SAVE]\nPath=/p",
       "[SAVE]\nPath=/p\nImageFormat=2\nName=\xEB\xA3\xA8\xEB\xAF\xB8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("config.ini", c.before);
    {
      IniFile ini(dir.File("config.ini"));
      ini.WriteString("SAVE", "Path", ini.ReadString("SAVE", "Path", QString()));
      ini.WriteInteger("SAVE", "ImageFormat", 2);
      ini.WriteString("SAVE", "Name", QString::fromUtf8("루미"));
      ini.UpdateFile();
    }
    const QByteArray after = dir.Read("config.ini");
    EXPECT_EQ(after.size(), c.after.size());
    EXPECT_TRUE(after == c.after) << after.left(300).toHex(' ').toStdString();
    EXPECT_EQ(IniFile(dir.File("config.ini")).ReadString("SAVE", "Name", QString()), QString::fromUtf8("루미"));
  }
}

// Root writing a settings file that is another user's (through a link into
// that user's folder) gives it back as it was theirs: owner, group and mode.
// That user writing a file of root's that they may write, but cannot give
// back, leaves it as it is and says so before.
TEST(IniFile, AnotherUsersFileKeepsItsOwnerOrIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  const uid_t other = 65534;
  TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.File("user/.config")));
  dir.Write("user/.config/config.ini", "[S]\nK=1\n");
  const QByteArray theirs = dir.File("user/.config/config.ini").toLocal8Bit();
  ASSERT_EQ(::chown(theirs.constData(), other, other), 0);
  ChmodOrFail(dir.File("user/.config/config.ini"), 0600);
  ASSERT_EQ(::symlink(theirs.constData(), dir.File("config.ini").toLocal8Bit().constData()), 0);
  IniFile ini(dir.File("config.ini"));
  ini.WriteInteger("S", "K", 2);
  ASSERT_NO_THROW(ini.UpdateFile());
  struct stat st {};
  ASSERT_EQ(::stat(theirs.constData(), &st), 0);
  EXPECT_EQ(st.st_uid, other);
  EXPECT_EQ(st.st_gid, other);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.Read("user/.config/config.ini"), QByteArray("[S]\nK=2\n"));

  // The other way round, in a folder anyone may write.
  ASSERT_TRUE(QDir().mkpath(dir.File("shared")));
  ChmodOrFail(dir.File("shared"), 0777);
  ChmodOrFail(dir.Path(), 0755);
  dir.Write("shared/config.ini", "[S]\nK=1\n");
  ChmodOrFail(dir.File("shared/config.ini"), 0666);
  const QString shared = dir.File("shared/config.ini");
  EXPECT_TRUE(EndsInTime([&shared, other] {
    if (::setgid(other) != 0 || ::setuid(other) != 0) return false;
    if (platform::ReplaceableError(shared) != platform::kOtherOwner) return false;
    IniFile mine(shared);
    mine.WriteInteger("S", "K", 2);
    try {
      mine.UpdateFile();
    } catch (const platform::IniWriteError& e) {
      return e.Error == platform::kOtherOwner;
    }
    return false;
  }));
  EXPECT_EQ(dir.Read("shared/config.ini"), QByteArray("[S]\nK=1\n"));
  ASSERT_EQ(::stat(shared.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}
