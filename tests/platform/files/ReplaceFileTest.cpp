#include "platform/files/ReplaceFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileReplacement;
using platform::ReplacePolicy;
using testsupport::TempDir;

namespace {
std::string Path(const TempDir& dir, const char* name) { return dir.File(name).toStdString(); }
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}
QStringList Names(const TempDir& dir) {
  return QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
}  // namespace

// Each writer's rule for the new file's mode, over an old file of 0600 and
// where there was none, under umask 027.
TEST(ReplaceFile, ModeFollowsThePolicy) {
  struct Case {
    const char* what;
    ReplacePolicy::Mode mode;
    bool old;
    mode_t expected;
  };
  const Case cases[] = {
      {"kept, over a file", ReplacePolicy::Mode::Kept, true, 0600},
      {"kept, new file", ReplacePolicy::Mode::Kept, false, 0640},
      {"umask, over a file", ReplacePolicy::Mode::FromUmask, true, 0640},
      {"fixed, over a file", ReplacePolicy::Mode::Fixed, true, 0755},
      {"fixed, new file", ReplacePolicy::Mode::Fixed, false, 0755},
      {"kept else fixed, over a file", ReplacePolicy::Mode::KeptElseFixed, true, 0600},
      {"kept else fixed, new file", ReplacePolicy::Mode::KeptElseFixed, false, 0755},
  };
  const mode_t oldMask = ::umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = Path(dir, "f");
    if (c.old) {
      dir.Write("f", "old");
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    ReplacePolicy policy;
    policy.mode = c.mode;
    policy.fixedMode = 0755;
    EXPECT_EQ(platform::ReplaceFile(path, "new", 3, policy), 0);
    EXPECT_EQ(dir.Read("f"), QByteArray("new"));
    EXPECT_EQ(ModeOf(path), c.expected);
    EXPECT_EQ(Names(dir), QStringList{"f"});
  }
  ::umask(oldMask);
}

// Whatever fails, the old file stays and no temporary file is left: a write
// cut short (the file-size limit standing in for a full disk), a replacement
// given up before its commit, a FIFO at the name, a folder that takes no file.
TEST(ReplaceFile, AFailureKeepsTheOldFileAndLeavesNothing) {
  TempDir dir;
  dir.Write("f", "old");
  const std::string path = Path(dir, "f");
  const std::string big(8192, 'x');

  {
    testsupport::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    EXPECT_EQ(platform::ReplaceFile(path, big.data(), big.size(), ReplacePolicy{}), EFBIG);
  }

  {
    FileReplacement given(AT_FDCWD, path, ReplacePolicy{});
    ASSERT_EQ(given.Error(), 0);
    EXPECT_TRUE(given.Write("half", 4));
    EXPECT_EQ(Names(dir).size(), 2);  // the temporary file while it is written
  }
  EXPECT_EQ(dir.Read("f"), QByteArray("old"));
  EXPECT_EQ(Names(dir), QStringList{"f"});

  ASSERT_EQ(::mkfifo(Path(dir, "fifo").c_str(), 0644), 0);
  EXPECT_EQ(platform::ReplaceFile(Path(dir, "fifo"), "x", 1, ReplacePolicy{}), platform::kNotRegularFile);
  struct stat st {};
  ASSERT_EQ(::lstat(Path(dir, "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(platform::ReplaceFile(Path(dir, "none/f"), "x", 1, ReplacePolicy{}), ENOENT);
  EXPECT_EQ(Names(dir), (QStringList{"f", "fifo"}));
}

// Written in a folder held open (as the updater walks its targets), locked
// while it is written, so another run tells it from a killed run's leftover.
TEST(ReplaceFile, InAFolderHeldOpenAndLockedWhileWritten) {
  TempDir dir;
  const int folder = ::open(dir.Path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ReplacePolicy policy;
  policy.lock = true;
  {
    FileReplacement r(folder, "OVUpdater.exe", policy);
    ASSERT_EQ(r.Error(), 0);
    EXPECT_EQ(r.TemporaryName().size(), std::string(".OVUpdater.exe.").size() + 6);
    const int other = ::openat(folder, r.TemporaryName().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_TRUE(r.Write("MZ", 2));
    EXPECT_TRUE(r.Commit());
  }
  ::close(folder);
  EXPECT_EQ(dir.Read("OVUpdater.exe"), QByteArray("MZ"));
  EXPECT_EQ(Names(dir), QStringList{"OVUpdater.exe"});
}

// An unnamed replacement (as the OCR reader writes its output) shows no name
// while it is written, so a reader killed on the way leaves nothing.
TEST(ReplaceFile, AnUnnamedReplacementIsNamedOnlyAtTheCommit) {
  TempDir dir;
  dir.Write("out.txt", "old");
  ReplacePolicy policy;
  policy.unnamed = true;
  {
    FileReplacement given(AT_FDCWD, Path(dir, "out.txt"), policy);
    ASSERT_EQ(given.Error(), 0);
    EXPECT_TRUE(given.Write("half", 4));
    EXPECT_EQ(Names(dir), QStringList{"out.txt"});
  }
  EXPECT_EQ(dir.Read("out.txt"), QByteArray("old"));
  FileReplacement r(AT_FDCWD, Path(dir, "out.txt"), policy);
  EXPECT_TRUE(r.Write("new", 3));
  EXPECT_EQ(Names(dir), QStringList{"out.txt"});
  EXPECT_TRUE(r.Commit());
  EXPECT_EQ(dir.Read("out.txt"), QByteArray("new"));
  EXPECT_EQ(Names(dir), QStringList{"out.txt"});
}
