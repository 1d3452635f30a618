// Writing targets and staging downloads: what a failed or concurrent write
// leaves, and which folders a run may keep its downloads in.
#include "tests/support/TempDir.h"
#include "updater/TargetFiles.h"
#include "updater/UpdateInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater;

namespace {

// Lists every entry of a folder, hidden and system ones included, so that a dot-named temporary
// file left behind by a write would show up in the comparisons below.
QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Returns the permission bits of the path itself, including the setuid, setgid and sticky bits
// (mask 07777), without following a final link; a failed lstat gives 0, so a missing path never
// matches an expected mode such as 0700.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(TargetWrite, AFailedWriteLeavesNoTemporaryFile) {
  testsupport::TempDir tmp;
  const QString root = tmp.Path() + "/root";
  // A folder with something in it at the file's name: the rename into place fails.
  QDir().mkpath(root + "/doc/notes.txt/inside");
  // The write must fail because a non-empty folder already has the target's name, and the next
  // check shows it leaves nothing beside that folder.
  EXPECT_FALSE(WriteTarget(root + "/doc/notes.txt", root, "new notes", 0666, false));
  EXPECT_EQ(Entries(root + "/doc"), QStringList{"notes.txt"});
  // A later write into the same folder still works and adds only its own file, so the failure left
  // no lock or stray name in the way.
  EXPECT_TRUE(WriteTarget(root + "/doc/other.txt", root, "other", 0666, false));
  EXPECT_EQ(Entries(root + "/doc"), QStringList({"notes.txt", "other.txt"}));
}

TEST(TargetWrite, AFileBeingWrittenIsNoLeftoverForAnotherRun) {
  testsupport::TempDir tmp;
  const QString root = tmp.Path() + "/root";
  QDir().mkpath(root + "/data");
  const QString target = root + "/data/big.dat";
  // 16 MiB makes each write take long enough for the cleaner thread to run many passes while the
  // file is still being written.
  const QByteArray bytes(16 << 20, 'b');
  // Another updater's clean-up runs all the while this one writes.
  std::atomic<bool> done{false};
  std::atomic<int> removed{0};
  // The cleaner is given the target and the root as its second and third arguments; any nonzero
  // return would mean it deleted something that a write in progress still needed.
  std::thread cleaner([&] {
    while (!done) removed += RemoveLeftovers({}, {target}, {root});
  });
  int written = 0;
  for (int i = 0; i < 4; ++i) written += WriteTarget(target, root, bytes, 0666, false) ? 1 : 0;
  done = true;
  cleaner.join();
  EXPECT_EQ(written, 4);
  // All four writes succeeded and no pass of the clean-up removed anything, so an in-progress
  // write is never counted as a leftover.
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(QFileInfo(target).size(), bytes.size());
  // After the writes only the finished target remains, with no temporary file beside it.
  EXPECT_EQ(Entries(root + "/data"), QStringList{"big.dat"});
}

TEST(Staging, OnlyAFolderOfOurOwnClosedToOthersHoldsDownloads) {
  testsupport::TempDir tmp;
  // Giving a folder to another user needs root, so the cases marked "others" are skipped for other
  // users.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    mode_t mode;
    bool others;  // another user's (root only)
    bool fit;
  } cases[] = {
      {"ours, 0700", 0700, false, true},
      {"ours, 0755", 0755, false, true},
      {"ours, open to the group", 0770, false, false},
      {"ours, open to all", 0777, false, false},
      {"ours, open to all but sticky", 01777, false, false},
      {"his, 0700", 0700, true, false},
      {"his, open to all", 0777, true, false},
  };
  for (const auto& c : cases) {
    if (c.others && !root) continue;
    SCOPED_TRACE(c.name);
    const QString base = tmp.Path() + "/base";
    // The base folder is removed and made again for each case, so the mode and owner from the
    // previous case do not carry over.
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), c.mode), 0);
    if (c.others) {
      ASSERT_EQ(::chown(QFile::encodeName(base).constData(), 61005, 61005), 0);
    }
    const QString fallback = tmp.Path() + "/fallback";
    QDir().mkpath(fallback);
    {
      TStagingFolder staging({base, fallback});
      ASSERT_TRUE(staging.Valid());
      // The staging folder is made directly inside the base when the base fits, and inside the
      // fallback otherwise; for example, the 0770 case is group-writable and so goes to the
      // fallback.
      EXPECT_EQ(QFileInfo(staging.Path()).path(), c.fit ? base : fallback);
      // Whichever parent is chosen, the staging folder itself is 0700.
      EXPECT_EQ(ModeOf(staging.Path()), 0700u);
      EXPECT_TRUE(QFileInfo(staging.Path()).fileName().startsWith(StagingFolderPrefix));
      ASSERT_TRUE(staging.Write("0", "bytes"));
      QByteArray back;
      ASSERT_TRUE(staging.Read("0", back));
      EXPECT_EQ(back, "bytes");
      EXPECT_FALSE(staging.Write("0", "again"));  // never over a file already there
    }
    // Destroying the staging object removes its folder and files from whichever parent held it.
    EXPECT_TRUE(Entries(base).isEmpty());
    EXPECT_TRUE(Entries(fallback).isEmpty());
  }
  // None fit: no staging at all.
  const QString open = tmp.Path() + "/open";
  QDir().mkpath(open);
  ::chmod(QFile::encodeName(open).constData(), 0777);
  // The first folder is open to all, the second does not exist and the third is empty, so none
  // fits and the object is not valid.
  EXPECT_FALSE(TStagingFolder({open, tmp.Path() + "/missing", QString()}).Valid());
}

TEST(Staging, LeftoversAreRemovedOnlyWhereTheyAreOurOwnInAFolderOfOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  testsupport::TempDir tmp;
  const QString ours = tmp.Path() + "/ours", his = tmp.Path() + "/his";
  const QString name = StagingFolderPrefix + "Ab12Cd";
  for (const QString& base : {ours, his}) {
    QDir().mkpath(base + "/" + name);
    tmp.Write(QDir(tmp.Path()).relativeFilePath(base + "/" + name + "/0"), "left");
    QDir().mkpath(base + "/" + StagingFolderPrefix + "Other1");
  }
  // His staging folder in our folder, and his base folder holding ours.
  ASSERT_EQ(::chown(QFile::encodeName(ours + "/" + StagingFolderPrefix + "Other1").constData(), 61006, 61006), 0);
  ASSERT_EQ(::chown(QFile::encodeName(his).constData(), 61006, 61006), 0);
  // Only the leftover in our own folder is removed (count 1); the other user's staging folder
  // inside ours stays, and nothing in the folder owned by the other user is touched.
  EXPECT_EQ(RemoveLeftovers({ours, his}, {}, {}), 1);
  EXPECT_EQ(Entries(ours), QStringList{StagingFolderPrefix + "Other1"});
  EXPECT_EQ(Entries(his).size(), 2);
}
