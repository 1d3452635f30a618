// The updater as processes: single instance, replacement mode, the whole
// self-replacement, ending processes by name, the named mutex and the wait.
#include "platform/process/NamedMutex.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessWait.h"
#include "tests/support/Processes.h"
#include "tests/support/WaitUntil.h"
#include "tests/updater/UpdaterFixture.h"
#include "updater/OVUpdater.h"
#include "updater/u_common.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the updater and its platform helpers as real processes and checks the files, locks, exit
// codes and messages they leave behind. Child starts programs with posix_spawn and always reaps
// them, and WaitFor polls a condition until it holds or a time limit passes. LockHeld probes a
// lock with a non-blocking flock, and CommandLine reads /proc to recognise a restarted updater.
// AsOtherUser forks and drops to an unused uid so that files can be planted as another local user.
// For each test, ProcessTest points XDG_RUNTIME_DIR at a private folder, so LockFile names where
// the updater's lock lands, and it kills any updater left in the install folder at tear-down.
extern char** environ;

using namespace updater;
using namespace updatertest;

namespace {

// Path of the updater under test, taken from LUMIDESK_TEST_BIN_DIR; when the variable is unset the
// result is just "/OVUpdater.exe".
QString BuiltUpdater() { return qEnvironmentVariable("LUMIDESK_TEST_BIN_DIR") + "/OVUpdater.exe"; }

// A child we start and always end: argv[0] may name a copy of a program.
class Child {
public:
  // errorFile, when given, receives the child's standard error.
  explicit Child(const QStringList& argv, const QString& errorFile = QString()) {
    // The byte arrays must outlive ptrs, which points into their data; bytes is filled completely
    // before any pointer is taken, so no reallocation moves them.
    std::vector<QByteArray> bytes;
    for (const QString& a : argv) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> ptrs;
    for (QByteArray& b : bytes) ptrs.push_back(b.data());
    // posix_spawn needs argv to end with a null pointer.
    ptrs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray err = QFile::encodeName(errorFile);
    // The open happens only in the child, so the child's standard error is appended to errorFile,
    // which is created with mode 0600, while this process keeps its own.
    if (!errorFile.isEmpty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // posix_spawn does not search PATH, so argv[0] must be a path. On failure FPid stays -1, so
    // Running and Kill do nothing and WaitExit returns -1 at once.
    if (::posix_spawn(&FPid, ptrs[0], &actions, nullptr, ptrs.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Killing in the destructor means a failed assertion never leaves a child running into the next
  // test.
  ~Child() { Kill(); }
  pid_t Pid() const { return FPid; }
  // Reaps without blocking. Once the child has ended, its code is kept and a death by signal is
  // mapped to 128 plus the signal, so SIGKILL (9) gives 137. FPid is then cleared so the pid is
  // never waited on again.
  bool Running() {
    if (FPid <= 0) return false;
    int st;
    if (::waitpid(FPid, &st, WNOHANG) == FPid) {
      FExit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      FPid = -1;
      return false;
    }
    return true;
  }
  // Exit code, or -1 when it did not end in time.
  int WaitExit(int ms) {
    QElapsedTimer t;
    t.start();
    while (Running()) {
      if (t.elapsed() > ms) return -1;
      QThread::msleep(10);
    }
    return FExit;
  }
  // Blocks in waitpid after the SIGKILL so no zombie is left behind; it does not set FExit.
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    int st;
    ::waitpid(FPid, &st, 0);
    FPid = -1;
  }

private:
  // -1 whenever there is no live, unreaped child.
  pid_t FPid = -1;
  // Exit code recorded by Running; -1 until the child has been reaped there.
  int FExit = -1;
};

// The condition is checked before the clock, so one that already holds returns true without
// sleeping; otherwise it is rechecked every 20 ms.
bool WaitFor(const std::function<bool()>& cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// A missing or unopenable file counts as not held. The probe opens a fresh descriptor, and flock
// conflicts between separate opens even within one process, so a lock held by this test process
// also reads as held. Any flock failure counts as held; a successful probe is released again by
// close.
bool LockHeld(const QString& file) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// /proc/<pid>/cmdline separates arguments with NULs and ends with one. Chopping the last NUL
// avoids an empty final argument. An unreadable entry gives an empty list, which matches no
// expected command line.
QStringList CommandLine(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray all = f.readAll();
  if (all.endsWith('\0')) all.chop(1);
  QStringList out;
  for (const QByteArray& a : all.split('\0')) out << QFile::decodeName(a);
  return out;
}

// Ends both the updater and its temporary copy started from folder, so they do not outlive the
// test.
void KillAllIn(const QString& folder) {
  for (const QString& name : {UpdaterFileName, UpdaterTmpFileName})
    for (pid_t pid : platform::FindProcessesByExePath(folder + "/" + name)) ::kill(pid, SIGKILL);
}

// The target is removed first because QFile::copy does not overwrite. Owner execute is added to
// the permissions the copy got.
bool CopyExecutable(const QString& from, const QString& to) {
  QFile::remove(to);
  return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner);
}

// A user id with no account here, for another local user.
uid_t UnusedUid() {
  // Returns the first uid in this range with no passwd entry, or 0 when all have one; callers
  // reject 0 with ASSERT_NE.
  for (uid_t uid = 61000; uid < 65000; ++uid)
    if (!::getpwuid(uid)) return uid;
  return 0;
}

// Runs make as another user (a forked child that drops to uid), as that
// user's own program would; true when make succeeded there.
bool AsOtherUser(uid_t uid, const std::function<bool()>& make) {
  // The child clears umask so the modes passed by make apply as given; for example, mkdir with
  // 0777 really gives 0777.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::umask(0);
    // Groups, then gid, then uid, in this order: after setuid the process can no longer change its
    // groups or gid. Exit code 2 means the drop failed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(make() ? 0 : 1);
  }
  int st = 0;
  // Retries the wait when it is interrupted by a signal.
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  // Only a normal exit with 0 counts; an exit of 1 or 2, or death by a signal, is false.
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

class ProcessTest : public UpdaterTest {
protected:
  // The run folder is made owner-only, as a runtime folder is, and used as XDG_RUNTIME_DIR for the
  // whole test. LockFile is the updater's lock inside it.
  void SetUp() override {
    UpdaterTest::SetUp();
    QDir().mkpath(Tmp.Path() + "/run");
    QFile::setPermissions(Tmp.Path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FRuntime = std::make_unique<EnvVar>("XDG_RUNTIME_DIR", (Tmp.Path() + "/run").toUtf8());
    LockFile = Tmp.Path() + "/run/LumideskUPDATE2011-07-05.lock";
  }
  // Updaters are killed while the install folder and environment still hold, before the variable
  // and the base fixture are torn down.
  void TearDown() override {
    KillAllIn(Install);
    FRuntime.reset();
    UpdaterTest::TearDown();
  }
  QString LockFile;

  // A form with the real shell open, program start and disk figures; the
  // tray and the end of the program are recorded, and nothing is ended.
  void MakeRealForm() {
    TUpdaterServices s = TUpdaterServices::Default({});
    s.Tray = std::make_unique<FakeTray>(Tray);
    // Termination is stubbed to end nothing and report false.
    s.TerminateByExePaths = [](const QStringList&) { return false; };
    s.Quit = [this] { ++Quits; };
    Form = std::make_unique<TMainForm>(std::move(s));
  }

private:
  // Keeps XDG_RUNTIME_DIR set until TearDown resets it.
  std::unique_ptr<EnvVar> FRuntime;
};

}  // namespace

// The first start must take the lock and delete the stale copy. A second start must exit with 0
// while the first keeps running. Once the first is killed the lock is free again, and a third
// start takes it and answers knocks.
TEST_F(ProcessTest, ASecondStartEndsAtOnceAndAStaleCopyIsDeleted) {
  ASSERT_TRUE(CopyExecutable(BuiltUpdater(), Install + "/OVUpdater.exe"));
  WriteInstalled("UpdaterTmp.exe", "left by an earlier replacement");
  const QString exe = Install + "/OVUpdater.exe";

  Child first({exe});
  // Waiting for the lock, instead of sleeping, gives the point after which the stale copy is
  // expected to be gone.
  ASSERT_TRUE(WaitFor([&] { return LockHeld(LockFile); }, 20000));
  EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));

  Child second({exe});
  EXPECT_EQ(second.WaitExit(20000), 0);
  EXPECT_TRUE(first.Running());

  first.Kill();
  // The kernel drops a flock when its holder dies, and Kill has already reaped the process, so the
  // lock is free at once.
  EXPECT_FALSE(LockHeld(LockFile));
  Child third({exe});
  ASSERT_TRUE(WaitFor([&] { return LockHeld(LockFile); }, 20000));
  // It answers as the running updater.
  EXPECT_TRUE(WaitFor([&] { return TInstanceChannel(UpdaterMutexName).Knock(); }, 20000));
  EXPECT_TRUE(third.Running());
}

// With no listener, a knock fails within its 500 ms. dead then listens, and running listens on the
// same name after it, so running takes over. Each later knock reaches running, whose counter goes
// to 1 and then 2.
TEST_F(ProcessTest, ALaterStartKnocksOnlyAtTheLockHoldersDoor) {
  TInstanceChannel nobody(UpdaterMutexName);
  EXPECT_FALSE(nobody.Knock(500));

  // A socket left by an updater that died is taken over, not refused.
  TInstanceChannel dead(UpdaterMutexName);
  ASSERT_TRUE(dead.Listen([] {}));
  int knocks = 0;
  TInstanceChannel running(UpdaterMutexName);
  ASSERT_TRUE(running.Listen([&] { ++knocks; }));
  EXPECT_TRUE(TInstanceChannel(UpdaterMutexName).Knock());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return knocks == 1; }));
  EXPECT_TRUE(TInstanceChannel(UpdaterMutexName).Knock());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return knocks == 2; }));
}

// 1.37 is installed and 1.38 is offered, so the update button shows. The sleeping child stands for
// the old updater, and its pid is passed as ProcessId. Only StartCopy is real; the tray, quitting
// and termination are recorded. The copy must wait for that pid and move nothing until it ends. It
// must then install the served bytes, restart with the marker argument, record 1.38 and take the
// lock.
TEST_F(ProcessTest, SelfReplacementEndToEnd) {
  QFile built(BuiltUpdater());
  ASSERT_TRUE(built.open(QIODevice::ReadOnly));
  const QByteArray newUpdater = built.readAll();
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[UPDATER]\r\nUpdater.exe=1.37\r\n[FILES]\r\nLumidesk.exe=1.09\r\n");
  WriteInstalled("Lumidesk.exe", "main program");
  WriteInstalled("OVUpdater.exe", "old updater");
  ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe\r\n"
            "[FILES]\r\nLumidesk.exe=1.09|<base>/files/Lumidesk.exe|<INSTDIR>/Lumidesk.exe\r\n");
  Server.Set("/files/OVUpdater.exe", newUpdater);

  // The "old updater" the copy waits for.
  Child old({"/bin/sleep", "30"});
  ASSERT_GT(old.Pid(), 0);
  // Apart from StartCopy and the fields set here, s stays default-constructed.
  TUpdaterServices s;
  s.Tray = std::make_unique<FakeTray>(Tray);
  s.StartCopy = TUpdaterServices::Default({}).StartCopy;
  s.TerminateByExePaths = [this](const QStringList& p) {
    Terminated << p;
    return false;
  };
  s.Quit = [this] { ++Quits; };
  s.ProcessId = old.Pid();
  Form = std::make_unique<TMainForm>(std::move(s));
  Check();
  ASSERT_TRUE(Shown(Form->vgbtnUpdate));
  PressUpdate();
  // Pressing update hands over to the copy and quits exactly once.
  EXPECT_EQ(Quits, 1);
  ASSERT_TRUE(QFileInfo(Install + "/UpdaterTmp.exe").isExecutable());
  // The copy waits for the old process before it moves anything.
  ASSERT_TRUE(WaitFor(
      [&] {
        // Looks for a process running the copy for which WaitsForProcessEnd reports the old pid.
        for (pid_t pid : platform::FindProcessesByExePath(Install + "/UpdaterTmp.exe"))
          if (testsupport::WaitsForProcessEnd(pid, old.Pid())) return true;
        return false;
      },
      20000));
  // While the old process lives, the installed updater must still hold the old bytes.
  EXPECT_EQ(Installed("OVUpdater.exe"), "old updater");
  EXPECT_TRUE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));
  old.Kill();

  const QString target = Install + "/OVUpdater.exe";
  pid_t restarted = -1;
  const bool up = WaitFor(
      [&] {
        for (pid_t pid : platform::FindProcessesByExePath(target))
          if (CommandLine(pid) == QStringList({target, "Lumidesk-2011-07-05"})) restarted = pid;
        return restarted > 0;
      },
      20000);
  ASSERT_TRUE(up);
  EXPECT_EQ(Installed("OVUpdater.exe"), newUpdater);
  EXPECT_TRUE(QFileInfo(target).isExecutable());
  EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));
  // Its first check records the version it was replaced with.
  EXPECT_TRUE(WaitFor([&] { return VersionIni().contains("Updater.exe=1.38\r\n"); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return LockHeld(LockFile); }, 20000));
  ::kill(restarted, SIGKILL);
  // After SIGKILL the wait must report the restart as ended within 5 seconds.
  EXPECT_EQ(platform::WaitForProcessEnd(restarted, 5000), platform::WaitResult::Ended);
  // The replacement ended no process through TerminateByExePaths.
  EXPECT_TRUE(Terminated.isEmpty());
}

// Each argument list names replacement mode, but its id is non-numeric, missing, zero or beyond 32
// bits. None of them may start anything, show a box or move a file.
TEST_F(ProcessTest, ReplacementModeWithoutAProcessIdDoesNothing) {
  WriteRegistry(Install);
  WriteInstalled("UpdaterTmp.exe", "copy");
  WriteInstalled("OVUpdater.exe", "old");
  for (const QStringList& args : {QStringList{"Lumidesk-2011-07-05", "KestelSelfUpdate", "abc"},
                                  QStringList{"Lumidesk-2011-07-05", "KestelSelfUpdate"},
                                  QStringList{"Lumidesk-2011-07-05", "KestelSelfUpdate", "0"},
                                  // Out of the 32-bit range: not a process id, never wrapped to one.
                                  QStringList{"Lumidesk-2011-07-05", "KestelSelfUpdate", "4294967296"}}) {
    // Replacement mode is recognised by the keyword alone, even when the id that follows is
    // unusable.
    ASSERT_TRUE(IsSelfUpdateRun(args));
    int starts = 0, boxes = 0;
    TReplacementServices s;
    // Start counts its calls and reports success; any call makes starts + boxes non-zero.
    s.Start = [&](const QString&, const QStringList&, const QString&) { return ++starts > 0; };
    s.ErrorBox = [&](const QString&, const QString&) { ++boxes; };
    RunReplacementMode(args, s);
    EXPECT_EQ(starts + boxes, 0) << args.join(' ').toStdString();
    EXPECT_EQ(Installed("UpdaterTmp.exe"), "copy");
    EXPECT_EQ(Installed("OVUpdater.exe"), "old");
  }
  // The keyword is matched case-sensitively and only after the marker argument; the keyword alone
  // as the first argument is not a self-update run.
  EXPECT_FALSE(IsSelfUpdateRun({"Lumidesk-2011-07-05", "kestelselfupdate", "1"}));
  EXPECT_FALSE(IsSelfUpdateRun({"KestelSelfUpdate"}));
}

// RunReplacementMode runs on a thread, because it blocks until the old process ends. Meanwhile the
// test checks that something waits on that pid, that the run has not finished and that nothing has
// moved. After the kill, the copy must replace the updater and the restart must get the path, the
// marker and the install folder.
TEST_F(ProcessTest, ReplacementModeWaitsThenMovesAndRestartsWithTheMarker) {
  WriteRegistry(Install);
  WriteInstalled("UpdaterTmp.exe", "new");
  WriteInstalled("OVUpdater.exe", "old");
  Child old({"/bin/sleep", "30"});
  QStringList started;
  TReplacementServices s;
  s.Start = [&](const QString& p, const QStringList& a, const QString& f) {
    started << p << a << f;
    return true;
  };
  // Written by the replacer thread and read by the test thread.
  std::atomic<bool> done{false};
  // Read before the thread starts: Kill() below clears it.
  const QString oldPid = QString::number(old.Pid());
  std::thread replacer([&] {
    RunReplacementMode({"Lumidesk-2011-07-05", "KestelSelfUpdate", oldPid}, s);
    done = true;
  });
  // This only passes once RunReplacementMode is waiting on the old pid.
  EXPECT_TRUE(WaitFor([&] { return testsupport::WaitsForProcessEnd(0, old.Pid()); }, 20000));
  EXPECT_FALSE(done);
  EXPECT_EQ(Installed("OVUpdater.exe"), "old");
  old.Kill();
  replacer.join();
  EXPECT_EQ(Installed("OVUpdater.exe"), "new");
  EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe"));
  EXPECT_EQ(started, QStringList({Install + "/OVUpdater.exe", "Lumidesk-2011-07-05", Install}));
}

// The pid is expected to name no process, so there is no wait. The move fails because there is
// nothing to move, and the old updater is restarted with only its folder, without the marker.
TEST_F(ProcessTest, AFailedMoveRestartsTheOldUpdaterWithoutTheMarker) {
  WriteRegistry(Install);
  WriteInstalled("OVUpdater.exe", "old");  // no UpdaterTmp.exe: the move fails
  QStringList started;
  TReplacementServices s;
  s.Start = [&](const QString& p, const QStringList& a, const QString& f) {
    started << p << a << f;
    return true;
  };
  RunReplacementMode({"Lumidesk-2011-07-05", "KestelSelfUpdate", "999999999"}, s);
  EXPECT_EQ(started, QStringList({Install + "/OVUpdater.exe", Install}));
  EXPECT_EQ(Installed("OVUpdater.exe"), "old");
}

// No WriteRegistry here, so no install folder is known. The run shows ErrorCurrentInfo captioned
// "Error" and starts nothing.
TEST_F(ProcessTest, ReplacementModeWithoutInstallFolderShowsTheError) {
  QStringList box;
  int starts = 0;
  TReplacementServices s;
  s.ErrorBox = [&](const QString& text, const QString& caption) { box << text << caption; };
  s.Start = [&](const QString&, const QStringList&, const QString&) { return ++starts > 0; };
  RunReplacementMode({"Lumidesk-2011-07-05", "KestelSelfUpdate", "1234"}, s);
  // The box receives its text first and its caption second, so the list holds them in that order.
  EXPECT_EQ(box, QStringList({LanguageTexts->ErrorCurrentInfo, "Error"}));
  EXPECT_EQ(starts, 0);
}

// Copies of sleep under chosen names: the same name in folders a and b, a longer name in a, and a
// name whose first letter is non-ASCII. The pid in each name keeps parallel runs apart.
TEST_F(ProcessTest, TerminateByExeNameMatchesNameOrPathInAsciiCaseOnly) {
  const QString tag = QString::number(::getpid());
  const QString probe = "Probe" + tag + ".exe";
  const QString other = "ProbeTmp" + tag + ".exe";
  const QString korean = QString::fromUtf8("Ä") + tag + ".exe";
  QDir().mkpath(Tmp.Path() + "/a");
  QDir().mkpath(Tmp.Path() + "/b");
  for (const QString& p : {Tmp.Path() + "/a/" + probe, Tmp.Path() + "/b/" + probe, Tmp.Path() + "/a/" + other,
                           Tmp.Path() + "/a/" + korean})
    ASSERT_TRUE(CopyExecutable("/bin/sleep", p));
  Child a({Tmp.Path() + "/a/" + probe, "30"});
  Child b({Tmp.Path() + "/b/" + probe, "30"});
  Child c({Tmp.Path() + "/a/" + other, "30"});
  Child k({Tmp.Path() + "/a/" + korean, "30"});
  // Waits until /proc shows the programs' paths, so the name match does not race their exec.
  ASSERT_TRUE(WaitFor([&] { return !platform::ProcessExePath(k.Pid()).isEmpty() && !platform::ProcessExePath(a.Pid()).isEmpty(); }, 5000));

  // A lowercased name matches both same-named programs and ends them with SIGKILL (137), but not
  // the one whose name only starts the same.
  EXPECT_TRUE(TerminateByExeName(probe.toLower()));
  EXPECT_EQ(a.WaitExit(5000), 128 + SIGKILL);
  EXPECT_EQ(b.WaitExit(5000), 128 + SIGKILL);
  EXPECT_TRUE(c.Running());

  // Changing the case of the non-ASCII letter does not match, so only ASCII letters are folded.
  EXPECT_FALSE(TerminateByExeName(QString::fromUtf8("ä") + tag + ".EXE"));
  EXPECT_TRUE(k.Running());
  // korean.toUpper() gives the name with its ASCII letters in upper case. Lowering the whole path
  // lowers every letter, and the replace restores the original non-ASCII letter. That leaves only
  // ASCII case differences, which must match as a full path.
  EXPECT_TRUE(TerminateByExeName((Tmp.Path() + "/a/" + korean.toUpper()).toLower().replace(QString::fromUtf8("ä"), QString::fromUtf8("Ä"))));
  EXPECT_EQ(k.WaitExit(5000), 128 + SIGKILL);
  // An unmatched name reports false and ends nothing.
  EXPECT_FALSE(TerminateByExeName("nothing-runs-by-this-name-" + tag));
  EXPECT_TRUE(c.Running());
}

// alias is a link to the real folder, and pointer.exe in the install is a link to other.exe. A
// link to a file is matched as itself, so other.exe is never ended. A path through a linked folder
// is resolved to the running program and ends it.
TEST_F(ProcessTest, TheRunEndsAProgramInALinkedFolderButNotTheTargetOfALinkedFile) {
  const QString real = Tmp.Path() + "/real";
  QDir().mkpath(real);
  const QString name = "Linked" + QString::number(::getpid()) + ".exe";
  ASSERT_TRUE(CopyExecutable("/bin/sleep", real + "/" + name));
  ASSERT_TRUE(CopyExecutable("/bin/sleep", real + "/other.exe"));
  ASSERT_TRUE(QFile::link(real, Tmp.Path() + "/alias"));
  ASSERT_TRUE(QFile::link(real + "/other.exe", Install + "/pointer.exe"));
  Child inFolder({real + "/" + name, "30"});
  Child other({real + "/other.exe", "30"});
  ASSERT_TRUE(WaitFor([&] { return !platform::ProcessExePath(inFolder.Pid()).isEmpty() && !platform::ProcessExePath(other.Pid()).isEmpty(); }, 5000));

  const TUpdaterServices services = TUpdaterServices::Default({});
  EXPECT_FALSE(services.TerminateByExePaths({Install + "/pointer.exe"}));
  EXPECT_TRUE(other.Running());
  // The result is true because at least one of the paths ended a process.
  EXPECT_TRUE(services.TerminateByExePaths({Install + "/pointer.exe", Tmp.Path() + "/alias/" + name}));
  EXPECT_EQ(inFolder.WaitExit(5000), 128 + SIGKILL);
  EXPECT_TRUE(other.Running());
}

// A file renamed over the program's own leaves the running process on an unlinked file, yet it is
// still found and ended by its path.
TEST_F(ProcessTest, AProgramWhoseFileWasReplacedIsStillEndedByItsPath) {
  const QString exe = Install + "/Replaced" + QString::number(::getpid()) + ".exe";
  ASSERT_TRUE(CopyExecutable("/bin/sleep", exe));
  Child running({exe, "30"});
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessExePath(running.Pid()) == exe; }, 5000));
  // A newer file renamed over it, as an installer does: the running one's file is gone.
  ASSERT_TRUE(CopyExecutable("/bin/sleep", exe + ".new"));
  ASSERT_EQ(::rename(QFile::encodeName(exe + ".new").constData(), QFile::encodeName(exe).constData()), 0);
  EXPECT_TRUE(TUpdaterServices::Default({}).TerminateByExePaths({exe}));
  EXPECT_EQ(running.WaitExit(5000), 128 + SIGKILL);
}

// A second NamedMutex with the same name fails but sees that the lock exists; the '/' in the name
// becomes '_' in the lock file under the runtime folder. A child started while the lock is held
// must not keep the lock's descriptor. After the first mutex is released, a new one takes the lock
// while that child still runs.
TEST_F(ProcessTest, TheNamedMutexIsHeldOnceAndNotInheritedByChildren) {
  auto first = std::make_unique<platform::NamedMutex>("Test/Mutex");
  ASSERT_TRUE(first->Acquired());
  EXPECT_EQ(platform::NamedMutex::LockFile("Test/Mutex"), Tmp.Path() + "/run/Test_Mutex.lock");
  {
    platform::NamedMutex second("Test/Mutex");
    EXPECT_FALSE(second.Acquired());
    EXPECT_TRUE(second.AlreadyExists());
  }
  Child child({"/bin/sleep", "30"});  // started while the lock is held
  // The spawn returns once the child has its new program, which can be just
  // before exec has dropped the close-on-exec descriptors; an inherited one would stay.
  const QString lockFile = platform::NamedMutex::LockFile("Test/Mutex");
  EXPECT_TRUE(WaitFor(
      [&] {
        // Each entry in /proc/<pid>/fd links to an open file; any entry pointing at the lock file
        // means the descriptor was inherited.
        QDir fds(QStringLiteral("/proc/%1/fd").arg(child.Pid()));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
          if (fd.symLinkTarget() == lockFile) return false;
        return true;
      },
      2000));
  first.reset();
  platform::NamedMutex again("Test/Mutex");
  EXPECT_TRUE(again.Acquired());
  EXPECT_TRUE(child.Running());
}

// A 100 ms limit times out on a live child. A limit of -1 waits without end, until the killer
// thread sees the wait begin and sends SIGKILL. A pid expected to name no process, and pid 0, are
// both reported as NotFound.
TEST_F(ProcessTest, WaitingForAProcessEnds) {
  Child child({"/bin/sleep", "30"});
  EXPECT_EQ(platform::WaitForProcessEnd(child.Pid(), 100), platform::WaitResult::TimedOut);
  const pid_t pid = child.Pid();
  std::thread killer([pid] {
    WaitFor([pid] { return testsupport::WaitsForProcessEnd(0, pid); }, 20000);
    ::kill(pid, SIGKILL);
  });
  EXPECT_EQ(platform::WaitForProcessEnd(pid, -1), platform::WaitResult::Ended);
  killer.join();
  // Reaps the killed child, which would otherwise stay a zombie of this process.
  child.Kill();
  EXPECT_EQ(platform::WaitForProcessEnd(999999999, -1), platform::WaitResult::NotFound);
  EXPECT_EQ(platform::WaitForProcessEnd(0, -1), platform::WaitResult::NotFound);
}

// xdg-open is replaced by a script on PATH that appends each target to a log. The desktop folder
// is set in cfg/user-dirs.dirs. Each listed file, when run, touches a ran-<key> mark, so the test
// can tell which files were made executable, which were started and which were handed to the
// opener.
TEST_F(ProcessTest, OnlyProgramsByNameAreMadeExecutableOrStarted) {
  // The real shell open; xdg-open only records what it is asked to open.
  QDir().mkpath(Tmp.Path() + "/bin");
  const QString openLog = Tmp.Path() + "/xdg-open.calls";
  Tmp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openLog.toUtf8() + "'\n");
  QFile::setPermissions(Tmp.Path() + "/bin/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EnvVar path("PATH", (Tmp.Path() + "/bin:/usr/bin:/bin").toUtf8());
  const QString desk = Tmp.Path() + "/desk";
  QDir().mkpath(desk);
  QDir().mkpath(Tmp.Path() + "/cfg");
  Tmp.Write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desk.toUtf8() + "\"\n");
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[FILES]\r\n");
  const QFileDevice::Permissions rwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  WriteInstalled("helper", "#!/bin/sh\n");
  QFile::setPermissions(Install + "/helper", rwx);  // the install holds it as a program
  Tmp.Write("desk/old.txt", "old text");
  QFile::setPermissions(desk + "/old.txt", rwx);   // executable, but no program of the install
  ASSERT_TRUE(QFile::link(Install + "/helper", Install + "/linked"));

  // A script or program that is no program by name is neither started nor,
  // as a desktop's opener might run it, opened; only a document is opened.
  const struct {
    const char* key;
    const char* target;
    QString file;
    bool program;
    bool opened;
  } cases[] = {
      {"readme", "<DESKTOP>/readme.txt", desk + "/readme.txt", false, false},
      {"old", "<DESKTOP>/old.txt", desk + "/old.txt", false, false},
      {"tool", "<INSTDIR>/tools/tool", Install + "/tools/tool", false, false},
      {"elf", "<INSTDIR>/picture.png", Install + "/picture.png", false, false},
      {"helper", "<INSTDIR>/helper", Install + "/helper", true, false},
      {"app", "<INSTDIR>/app.exe", Install + "/app.exe", true, false},
      // A link in the install is no program the install holds, whatever it points at.
      {"link", "<INSTDIR>/linked", Install + "/linked", false, false},
      {"notes", "<DESKTOP>/notes.txt", desk + "/notes.txt", false, true},
      // A program by name whose bytes are no program: neither started nor handed to the opener.
      {"launcher", "<INSTDIR>/launch.exe", Install + "/launch.exe", false, false},
  };
  QByteArray list = "[FILES]\r\n";
  for (const auto& c : cases) {
    // Each entry is one line in the form key=version|source|target.
    list += QByteArray(c.key) + "=1.0|<base>/files/" + c.key + "|" + c.target + "\r\n";
    // Each one, when run, leaves a mark; the document is plain text.
    const QByteArray key(c.key);
    // The elf entry gets header bytes before its script; every other script body starts with the
    // shebang.
    const QByteArray body = key == "elf" ? QByteArray("\x7f" "ELF\x02\x01\x01") : QByteArray();
    const QByteArray touch = "touch '" + Tmp.Path().toUtf8() + "/ran-" + key + "'\n";
    // notes is plain text, launcher is a desktop entry whose Exec line touches the mark, and every
    // other key gets a shell script that touches it.
    Server.Set("/files/" + key, key == "notes"      ? QByteArray("notes\n")
                                : key == "launcher" ? "[Desktop Entry]\nType=Application\nName=x\nExec=" + touch
                                                    : body + "#!/bin/sh\n" + touch);
  }
  ServeList(list);

  MakeRealForm();
  Check();
  // The list must hold every case, so none is dropped before installing.
  ASSERT_EQ(Form->UpdateList().size(), std::size(cases));
  PressUpdate();
  EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));

  auto opened = [&] { return QString::fromUtf8(Tmp.Read("xdg-open.calls")).split('\n', Qt::SkipEmptyParts); };
  for (const auto& c : cases) {
    const QString mark = Tmp.Path() + "/ran-" + c.key;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &st), 0) << c.key;
    // Any execute bit counts; the message shows the mode in octal.
    EXPECT_EQ((st.st_mode & 0111) != 0, c.program) << c.key << " mode " << std::oct << (st.st_mode & 07777);
    if (c.program) {
      EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(mark); }, 10000)) << c.key << " was not started";
    } else if (c.opened) {
      EXPECT_TRUE(WaitFor([&] { return opened().contains(c.file); }, 10000)) << c.key << " was not given to xdg-open";
    }
  }
  // Runs after every expected start or open has had time to happen, so a stray run or open would
  // show here.
  for (const auto& c : cases) {
    if (!c.program) {
      EXPECT_FALSE(QFileInfo::exists(Tmp.Path() + "/ran-" + c.key)) << c.key << " ran";
    }
    EXPECT_EQ(opened().contains(c.file), c.opened) << c.key;
  }
  // Exactly one target, the document, reached the opener.
  EXPECT_EQ(opened(), QStringList{desk + "/notes.txt"}) << opened().join(", ").toStdString();
}

// Runs as root. With no runtime folder, the lock folder's usual place is under TMPDIR. Another
// user takes that place first as his own folder, as one open to all, or as a link to a folder of
// ours. In each case the mutex still succeeds, in cache/lumidesk. The real updater must then run,
// hold its lock there and name that folder on standard error.
TEST_F(ProcessTest, ALockFolderTakenByAnotherUserIsPassedOverAndSaidSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const uid_t other = UnusedUid();
  ASSERT_NE(other, 0u);
  // No runtime folder: the lock's usual place is in the temporary folder, a
  // private one here that every user may write, as /tmp.
  EnvVar runtime("XDG_RUNTIME_DIR", QByteArray());
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  ::chmod(QFile::encodeName(Tmp.Path()).constData(), 0711);
  ::chmod(QFile::encodeName(tmp).constData(), 01777);
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  EnvVar cache("XDG_CACHE_HOME", (Tmp.Path() + "/cache").toUtf8());
  const QByteArray usual = QFile::encodeName(tmp + "/lumidesk-" + QString::number(::getuid()));
  const QByteArray ours = QFile::encodeName(Tmp.Path() + "/ours");
  ASSERT_EQ(::mkdir(ours.constData(), 0700), 0);

  const struct {
    const char* name;
    std::function<bool()> plant;  // run as the other user
  } cases[] = {
      {"the other user's folder", [&] { return ::mkdir(usual.constData(), 0700) == 0; }},
      {"the other user's folder open to all", [&] { return ::mkdir(usual.constData(), 0777) == 0; }},
      {"a link to a folder of ours", [&] { return ::symlink(ours.constData(), usual.constData()) == 0; }},
  };
  for (const auto& c : cases) {
    ::unlink(usual.constData());
    ::rmdir(usual.constData());
    ASSERT_TRUE(AsOtherUser(other, c.plant)) << c.name;
    {
      platform::NamedMutex mutex("Test/Mutex");
      EXPECT_TRUE(mutex.Acquired()) << c.name;
      // The lock falls back to the cache folder each time.
      EXPECT_EQ(platform::NamedMutex::LockFile("Test/Mutex"), Tmp.Path() + "/cache/lumidesk/Test_Mutex.lock") << c.name;
    }
  }

  // The updater as a user starts it: it runs, holds its lock, and says where.
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[FILES]\r\n");
  ASSERT_TRUE(CopyExecutable(BuiltUpdater(), Install + "/OVUpdater.exe"));
  const QString err = Tmp.Path() + "/updater.err";
  Child updater({Install + "/OVUpdater.exe"}, err);
  EXPECT_TRUE(WaitFor([&] { return LockHeld(Tmp.Path() + "/cache/lumidesk/LumideskUPDATE2011-07-05.lock"); }, 20000));
  EXPECT_TRUE(updater.Running());
  EXPECT_TRUE(Tmp.Read("updater.err").contains(Tmp.Path().toUtf8() + "/cache/lumidesk")) << Tmp.Read("updater.err").constData();
  updater.Kill();
  // Only what the other user made goes; as root the folder is removed with the rest.
}

// Our own folder at the usual place, whether 0755, 0770 or 0700, is used and set back to 0700.
// Then, as root, the lock file left by the last loop is given to an unused uid. Taking the mutex
// then fails, is not reported as an existing holder, and the problem text names the folder.
TEST_F(ProcessTest, OurOwnLockFolderIsMadePrivateAndUsed) {
  EnvVar runtime("XDG_RUNTIME_DIR", QByteArray());
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  EnvVar cache("XDG_CACHE_HOME", (Tmp.Path() + "/cache").toUtf8());
  const QString usual = tmp + "/lumidesk-" + QString::number(::getuid());
  for (mode_t mode : {0755, 0770, 0700}) {
    // Each mode starts from a freshly made folder.
    QDir(usual).removeRecursively();
    ASSERT_EQ(::mkdir(QFile::encodeName(usual).constData(), 0700), 0);
    ::chmod(QFile::encodeName(usual).constData(), mode);
    platform::NamedMutex mutex("Test/Mutex");
    EXPECT_TRUE(mutex.Acquired()) << mode;
    EXPECT_EQ(platform::NamedMutex::LockFile("Test/Mutex"), usual + "/Test_Mutex.lock") << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(usual).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << mode;
  }
  // While it was open another user may have put his own lock file there, and could hold it.
  if (::geteuid() != 0) return;
  const QByteArray planted = QFile::encodeName(usual + "/Test_Mutex.lock");
  // The chown succeeds only because the previous mutex left its lock file in the folder.
  ASSERT_EQ(::chown(planted.constData(), UnusedUid(), UnusedUid()), 0);
  platform::NamedMutex mutex("Test/Mutex");
  EXPECT_FALSE(mutex.Acquired());
  EXPECT_FALSE(mutex.AlreadyExists());
  EXPECT_TRUE(mutex.Problem().contains(usual)) << mutex.Problem().toStdString();
}

// UpdaterCacheFolder makes cache/lumidesk with 0700 and closes it to 0700 again after a chmod to
// 0755. When the usual lock place is a plain file, the mutex falls back to the cache folder and
// again makes it 0700 before using it.
TEST_F(ProcessTest, TheCacheFolderIsPrivateSoTheLockCanFallBackToIt) {
  EnvVar runtime("XDG_RUNTIME_DIR", QByteArray());
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  EnvVar cache("XDG_CACHE_HOME", (Tmp.Path() + "/cache").toUtf8());
  const QString folder = Tmp.Path() + "/cache/lumidesk";
  // lstat, so a link is measured as itself; a missing path gives 0.
  auto mode = [](const QString& f) {
    struct stat st {};
    return ::lstat(QFile::encodeName(f).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  // Made by a download run; one left open by an earlier version is closed again.
  EXPECT_EQ(UpdaterCacheFolder(), folder);
  EXPECT_EQ(mode(folder), 0700u);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  UpdaterCacheFolder();
  EXPECT_EQ(mode(folder), 0700u);
  // The usual place is someone else's (here: not a folder at all); ours, left open, still serves.
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  Tmp.Write("tmp/lumidesk-" + QString::number(::getuid()), "taken");
  platform::NamedMutex mutex("Test/Mutex");
  EXPECT_TRUE(mutex.Acquired());
  EXPECT_EQ(platform::NamedMutex::LockFile("Test/Mutex"), folder + "/Test_Mutex.lock");
  EXPECT_EQ(mode(folder), 0700u);
}

// Three ways to make the lock impossible: both candidate places are plain files, a FIFO sits at
// the lock's name, or a device sits at it. Without root the device is a link to /dev/null. Each
// time the mutex fails, and normal mode returns 0 after exactly one box naming the usual folder.
TEST_F(ProcessTest, ALockThatCannotBeTakenIsSaidInAMessageBox) {
  EnvVar runtime("XDG_RUNTIME_DIR", QByteArray());
  const QString tmp = Tmp.Path() + "/tmp";
  QDir().mkpath(tmp);
  EnvVar tmpdir("TMPDIR", tmp.toUtf8());
  EnvVar cache("XDG_CACHE_HOME", (Tmp.Path() + "/cache").toUtf8());
  const QString usual = tmp + "/lumidesk-" + QString::number(::getuid());
  const QByteArray lock = QFile::encodeName(usual + "/LumideskUPDATE2011-07-05.lock");
  const struct {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"no folder is fit",
       [&] {
         Tmp.Write("tmp/lumidesk-" + QString::number(::getuid()), "x");
         Tmp.Write("cache/lumidesk", "x");
         return true;
       }},
      {"a FIFO at the lock's name", [&] { return ::mkdir(QFile::encodeName(usual).constData(), 0700) == 0 && ::mkfifo(lock.constData(), 0600) == 0; }},
      {"a device at the lock's name",
       [&] {
         return ::mkdir(QFile::encodeName(usual).constData(), 0700) == 0 &&
                (::geteuid() != 0 ? ::symlink("/dev/null", lock.constData()) == 0
                                  : ::mknod(lock.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
       }},
  };
  for (const auto& c : cases) {
    // Clears both places whether the previous case left a file or a folder there.
    QFile::remove(usual);
    QDir(usual).removeRecursively();
    QFile::remove(Tmp.Path() + "/cache/lumidesk");
    QDir(Tmp.Path() + "/cache/lumidesk").removeRecursively();
    QDir().mkpath(Tmp.Path() + "/cache");
    ASSERT_TRUE(c.plant()) << c.name;
    {
      platform::NamedMutex mutex(UpdaterMutexName);
      EXPECT_FALSE(mutex.Acquired()) << c.name;
    }
    QStringList boxes;
    TNormalServices services;
    services.ErrorBox = [&](const QString& text, const QString& caption) { boxes << caption + ": " + text; };
    // RunNormalMode needs the QApplication that this test program runs under.
    EXPECT_EQ(RunNormalMode(*static_cast<QApplication*>(QCoreApplication::instance()), {}, services), 0) << c.name;
    ASSERT_EQ(boxes.size(), 1) << c.name;
    EXPECT_TRUE(boxes[0].contains(usual)) << c.name << ": " << boxes[0].toStdString();
  }
}

// The first start holds the lock in run. A second start with a different runtime folder still
// exits with 0 while the first runs, so the runtime folder alone does not decide the single
// instance.
TEST_F(ProcessTest, TwoStartsWithDifferentRuntimeFoldersShareOneInstallLock) {
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[FILES]\r\n");
  ASSERT_TRUE(CopyExecutable(BuiltUpdater(), Install + "/OVUpdater.exe"));
  const QString exe = Install + "/OVUpdater.exe";
  Child first({exe});
  ASSERT_TRUE(WaitFor([&] { return LockHeld(LockFile); }, 20000));

  const QString run2 = Tmp.Path() + "/run2";
  QDir().mkpath(run2);
  QFile::setPermissions(run2, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Child inherits this environment through environ, so only the second start sees run2.
  EnvVar runtime("XDG_RUNTIME_DIR", run2.toUtf8());
  Child second({exe});
  EXPECT_EQ(second.WaitExit(20000), 0);
  EXPECT_TRUE(first.Running());
}

// As root, a hidden lock file in the install is given to an unused uid with 0600. Normal mode must
// then return 0 after one box naming that uid and the install folder.
TEST_F(ProcessTest, AnotherUsersLockInASharedInstallCountsAsTakenAndIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the lock to another user";
  const uid_t other = UnusedUid();
  ASSERT_NE(other, 0u);
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[FILES]\r\n");
  // His updater made it (0600: nobody else can open it, let alone hold it).
  WriteInstalled(".LumideskUPDATE2011-07-05.lock", "");
  const QByteArray lock = QFile::encodeName(Install + "/.LumideskUPDATE2011-07-05.lock");
  ASSERT_EQ(::chown(lock.constData(), other, other), 0);
  ASSERT_EQ(::chmod(lock.constData(), 0600), 0);
  QStringList boxes;
  TNormalServices services;
  services.ErrorBox = [&](const QString& text, const QString& caption) { boxes << caption + ": " + text; };
  // Should it run beside his, end it after a while so the test can say so.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(3000);
  EXPECT_EQ(RunNormalMode(*static_cast<QApplication*>(QCoreApplication::instance()), {}, services), 0);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains(QString::number(other)) && boxes[0].contains(Install)) << boxes[0].toStdString();
}

// Four served updaters that cannot take over: an HTML page, the first 64 KiB of the real program,
// a script that exits at once and one that exits after two seconds. For each, the form does not
// quit and shows the message and the End button. It also removes the copy and keeps the old
// updater and the old version.
TEST_F(ProcessTest, ANewUpdaterThatCannotStartIsReportedAndTheOldOneRunsOn) {
  QFile built(BuiltUpdater());
  ASSERT_TRUE(built.open(QIODevice::ReadOnly));
  const QByteArray whole = built.readAll();
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"an error page", "<html><body>Bad gateway</body></html>\n"},
      // The headers and a little more: the program faults before its first line.
      {"a cut program", whole.left(65536)},
      {"a program that ends at once", "#!/bin/sh\nexit 0\n"},
      {"a program that ends later without taking over", "#!/bin/sh\nsleep 2\nexit 0\n"},
  };
  WriteRegistry(Install);
  for (const auto& c : cases) {
    WriteInstalled("version.ini", "[UPDATER]\r\nUpdater.exe=1.37\r\n");
    WriteInstalled("OVUpdater.exe", "old updater");
    ServeList("[UPDATER]\r\nUpdater.exe=1.38|<base>/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe\r\n");
    Server.Set("/files/OVUpdater.exe", c.bytes);
    // Reset per case, since every case expects no quit.
    Quits = 0;
    MakeRealForm();
    Check();
    ASSERT_TRUE(Shown(Form->vgbtnUpdate)) << c.name;
    PressUpdate();
    EXPECT_EQ(Quits, 0) << c.name;
    EXPECT_EQ(Label(), Hud(QStringLiteral("새 업데이터를 시작할 수 없습니다. 지금의 업데이터를 계속 사용합니다."))) << c.name;
    EXPECT_TRUE(Shown(Form->vgbtnEnd)) << c.name;
    EXPECT_FALSE(QFileInfo::exists(Install + "/UpdaterTmp.exe")) << c.name;
    EXPECT_EQ(Installed("OVUpdater.exe"), "old updater") << c.name;
    EXPECT_EQ(VersionIni(), "[UPDATER]\r\nUpdater.exe=1.37\r\n") << c.name;
  }
}

// As root, while a slow download holds the run, another user swaps the staging folders he finds.
// He either puts his script in as file 0 or turns the folder into a link to his documents. Only in
// our own cache, where the test itself does the swap, must the swap succeed. In every case the
// real tool is installed, the script never runs or is opened, and his documents stay untouched.
TEST_F(ProcessTest, StagedFilesWaitOnlyInAFolderOfTheRunnersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const uid_t other = UnusedUid();
  ASSERT_NE(other, 0u);
  // The other user's home, reachable by him; his cache folder is open to all.
  ::chmod(QFile::encodeName(Tmp.Path()).constData(), 0711);
  const QString home = Tmp.Path() + "/victim";
  const QString docs = home + "/docs";
  // When run, the script would write the id output to the pwned file, which the checks look for.
  const QString script = "#!/bin/sh\nid > " + Tmp.Path() + "/pwned\n";
  WriteRegistry(Install);
  WriteInstalled("version.ini", "[FILES]\r\n");
  ServeList("[FILES]\r\ntool=1.0|<base>/files/tool|<INSTDIR>/tool.exe\r\nslow=1.0|<base>/files/slow|<INSTDIR>/slow.dat\r\n");
  Server.Set("/files/tool", "\x7f" "ELF real tool");
  // A 300-byte reply that the fixture's server is given for the later file, so the run is still in
  // progress when the swap happens.
  Server.Set("/files/slow", testhttp::Reply{200, QByteArray(300, 's'), -1, 0, 1000});

  // What the other user does while the later file is on its way, to the
  // staging folders he finds: file 0 becomes his script, or the folder a link
  // to a folder of his.
  // Plain system calls only: the other user's side runs in a forked child.
  const QByteArray scriptBytes = script.toUtf8(), docsPath = QFile::encodeName(docs);
  // The staging folder is moved aside and a new one, open to all, is made in its place, holding a
  // file 0 with the script, mode 0755. The move and mkdir come first because the file can only be
  // created inside the new folder.
  const auto swapFile = [&](const QByteArray& staging) {
    if (::rename(staging.constData(), (staging + ".moved").constData()) != 0 || ::mkdir(staging.constData(), 0777) != 0)
      return false;
    const int fd = ::open((staging + "/0").constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    return fd >= 0 && ::write(fd, scriptBytes.constData(), scriptBytes.size()) == scriptBytes.size() && ::close(fd) == 0;
  };
  // The staging folder is moved aside and its name becomes a link to the documents folder.
  const auto swapLink = [&](const QByteArray& staging) {
    return ::rename(staging.constData(), (staging + ".moved").constData()) == 0 &&
           ::symlink(docsPath.constData(), staging.constData()) == 0;
  };
  const QString ownCache = Tmp.Path() + "/own-cache";
  const struct {
    const char* name;
    QString cache;  // XDG_CACHE_HOME
    // 0 means no folder of his exists there, and the test process does the swap itself.
    int othersMode;  // his lumidesk folder there, with this mode; 0: none
    std::function<bool(const QByteArray&)> swap;
  } cases[] = {
      // Root run with his HOME: his own folder, as his updater left it.
      {"his cache folder, file 0 replaced", home + "/.cache", 0700, swapFile},
      {"his cache folder, a link to his folder", home + "/.cache", 0700, swapLink},
      {"a cache folder of his open to all", home + "/cache2", 0777, swapLink},
      // Only the runner could swap it: shows that what was opened is used, not the name.
      {"our own cache, the staging folder's name swapped", ownCache, 0, swapLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir().mkpath(docs);
    Tmp.Write("victim/docs/0", script.toUtf8());
    Tmp.Write("victim/docs/letter.txt", "dear");
    // Everything under the home belongs to the other user, as his own files would.
    for (const QString& f : {home, docs, docs + "/0", docs + "/letter.txt"})
      ASSERT_EQ(::chown(QFile::encodeName(f).constData(), other, other), 0);
    QDir(c.cache).removeRecursively();
    QDir().mkpath(c.cache);
    if (c.othersMode) {
      ASSERT_EQ(::chown(QFile::encodeName(c.cache).constData(), other, other), 0);
      ::chmod(QFile::encodeName(c.cache).constData(), 0777);
      // With the cache folder his and open to all, he makes the lumidesk folder there himself with
      // the case's mode.
      ASSERT_TRUE(AsOtherUser(other, [&] {
        return ::mkdir(QFile::encodeName(c.cache + "/lumidesk").constData(), c.othersMode) == 0;
      }));
    }
    EnvVar cache("XDG_CACHE_HOME", c.cache.toUtf8());
    QFile::remove(Install + "/tool.exe");
    WriteInstalled("version.ini", "[FILES]\r\n");
    QFile::remove(Tmp.Path() + "/pwned");
    Opened.clear();
    MakeForm();
    Check();
    ASSERT_EQ(Form->UpdateList().size(), 2u);
    // done reflects the last staging folder handled, and stays false when none is found. The
    // lambda's result is what swapped records.
    const bool swapped = PressUpdateActingWhile("/files/slow", [&] {
      bool done = false;
      const QStringList found =
          QDir(c.cache + "/lumidesk").entryList({".OVUpdater-staging-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
      for (const QString& n : found) {
        const QByteArray staging = QFile::encodeName(c.cache + "/lumidesk/" + n);
        // His folders are changed by him in a forked child; our own is changed directly by this
        // process.
        done = c.othersMode ? AsOtherUser(other, [&] { return c.swap(staging); }) : c.swap(staging);
      }
      return done;
    });
    // A folder he controls holds nothing of the run's; one of ours is used through what was opened.
    EXPECT_EQ(swapped, c.othersMode == 0);
    EXPECT_EQ(Installed("tool.exe"), "\x7f" "ELF real tool");
    EXPECT_EQ(Label(), Hud(LanguageTexts->StepEnd));
    EXPECT_FALSE(QFileInfo::exists(Tmp.Path() + "/pwned"));
    // No file handed to the opener may hold the script's bytes.
    for (const OpenCall& o : Opened) EXPECT_NE(Tmp.Read(QDir(Tmp.Path()).relativeFilePath(o.path)), script.toUtf8());
    EXPECT_EQ(Tmp.Read("victim/docs/letter.txt"), "dear");
    EXPECT_TRUE(QFileInfo::exists(docs + "/0"));
  }
  // No folder of the runner's own is fit (the install open to all): nothing is
  // fetched into one, nothing installed, and the window says why.
  EnvVar cache("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
  QFile::remove(Install + "/tool.exe");
  ::chmod(QFile::encodeName(Install).constData(), 0777);
  MakeForm();
  Check();
  PressUpdate();
  ::chmod(QFile::encodeName(Install).constData(), 0755);
  EXPECT_FALSE(QFileInfo::exists(Install + "/tool.exe"));
  const QStringList lines = Label().split('\n');
  // The label's first line is the download failure, and the second names both rejected places.
  ASSERT_EQ(lines.size(), 2) << Label().toStdString();
  EXPECT_EQ(lines[0], Hud(LanguageTexts->ErrorDownloadFail));
  EXPECT_TRUE(lines[1].contains(Install) && lines[1].contains(home + "/.cache/lumidesk")) << lines[1].toStdString();
}
