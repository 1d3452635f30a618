/*
 * Tests the process helpers: splitting a command line into arguments, starting programs and
 * waiting for them, finding and ending running programs by file name or full path, sending shell
 * opens through a replaceable handler, loading shared libraries, and reading a tick counter that
 * tests can replace. Programs run as real child processes, so most checks wait until the system
 * shows the expected state before asserting. Each test that swaps a handler or tick source puts
 * the previous one back.
 */
#include "platform/process/Process.h"
#include "platform/process/Library.h"
#include "platform/process/TickCount.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

using testsupport::TempDir;
using testsupport::SleepCopy;
using testsupport::WaitFor;
using testsupport::StartAsUser;
using testsupport::OtherUid;
using testsupport::EndedBySignal;

// Each case pairs a line with the arguments expected under Windows quoting rules. Runs of spaces
// and tabs separate arguments, and a quoted part keeps its spaces. Two quotes give an empty
// argument. Backslashes count only before a quote: two and a quote give one backslash and open a
// quote, while one escapes it. A doubled quote inside quotes is a literal quote, and an empty line
// gives no arguments.
TEST(ParseCommandLine, WindowsRules) {
  struct Case { const char* line; QStringList args; };
  const Case cases[] = {
      {R"("C:\Program Files\Quorin\OCR\Reader.exe" "48" "1" "/tmp/a b.jpg" "/tmp/a b.pdf")",
       {R"(C:\Program Files\Quorin\OCR\Reader.exe)", "48", "1", "/tmp/a b.jpg", "/tmp/a b.pdf"}},
      {"prog  a\tb", {"prog", "a", "b"}},
      {R"(prog "" x)", {"prog", "", "x"}},
      {R"(prog a\\"b c" d)", {"prog", R"(a\b c)", "d"}},
      {R"(prog a\"b)", {"prog", R"(a"b)"}},
      {R"(prog a\\b)", {"prog", R"(a\\b)"}},
      {R"(prog "a ""q"" b")", {"prog", R"(a "q" b)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ParseCommandLine(c.line), c.args) << c.line;
}

TEST(LaunchProcess, MissingProgramFailsAtOnce) {
  QElapsedTimer t;
  t.start();
  // All three failures together must return within a second, so a missing program or an empty line
  // is reported at once rather than after a wait.
  EXPECT_FALSE(platform::LaunchProcess(R"("/nonexistent/Reader.exe" "48")", true, true));
  EXPECT_FALSE(platform::LaunchProcess("no-such-program-here", true, false));
  EXPECT_FALSE(platform::LaunchProcess("", true, true));
  EXPECT_LT(t.elapsed(), 1000);
}

TEST(LaunchProcess, WaitsAndRunsInTheCallersFolder) {
  TempDir dir;
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.Path()));
  // pwd writes the folder the child started in, which must be the one just made current.
  EXPECT_TRUE(platform::LaunchProcess(R"(sh -c "sleep 0.2; pwd > out.txt")", true, true));
  // Restored straight after the call, so nothing after it runs in the temporary folder.
  QDir::setCurrent(old);
  // The file exists right after the call only if the call waited.
  EXPECT_EQ(dir.Read("out.txt").trimmed(), QFileInfo(dir.Path()).canonicalFilePath().toUtf8());

  // Starts at -1 so the check below fails if the exit code is never written back.
  int code = -1;
  // The call returns true although the child exits with 3: the result reports that it ran, and its
  // status comes back through code.
  EXPECT_TRUE(platform::LaunchArgv({"sh", "-c", "exit 3"}, true, &code, dir.Path()));
  EXPECT_EQ(code, 3);
}


TEST(TerminateByExeName, MatchesTheFileNameWithoutCaseOnly) {
  TempDir dir;
  // One copy's name matches the sought name in another letter case; the other's name only begins
  // with it.
  const QString upper = SleepCopy(dir, "LUMIPROBE.EXE");
  const QString other = SleepCopy(dir, "LumiProbeTmp.exe");
  ASSERT_TRUE(platform::StartDetached(upper, {"30"}));
  ASSERT_TRUE(platform::StartDetached(other, {"30"}));
  // A lower-case search finds the upper-case copy but not the longer name, so names compare whole
  // and without regard to case.
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExeName("lumiprobe.exe").size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(other).size() == 1; }));

  EXPECT_TRUE(platform::TerminateByExeName("LumiProbe.exe"));
  EXPECT_TRUE(WaitFor([&] { return platform::FindProcessesByExeName("lumiprobe.exe").isEmpty(); }));
  EXPECT_EQ(platform::FindProcessesByExePath(other).size(), 1);

  EXPECT_TRUE(platform::TerminateByExePath(other));
  EXPECT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(other).isEmpty(); }));
  // With no matching program left, ending by name reports false.
  EXPECT_FALSE(platform::TerminateByExeName("LumiProbe.exe"));
}

// Run as root, ending programs by name reaches only root's own: another
// user's copy runs on, whichever folder either runs from.
TEST(TerminateByExeName, EndsOnlyThisUsersPrograms) {
  // Starting a program under another user id needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as another user";
  TempDir dir;
  ASSERT_TRUE(QDir(dir.Path()).mkpath("mine") && QDir(dir.Path()).mkpath("theirs"));
  // Both copies share one file name in different folders, so only the owner tells them apart.
  const QString mine = SleepCopy(dir, "mine/LumiUidProbe.exe");
  const QString theirs = SleepCopy(dir, "theirs/LumiUidProbe.exe");
  const pid_t own = StartAsUser(::getuid(), mine, {"30"});
  const pid_t other = StartAsUser(OtherUid, theirs, {"30"});
  ASSERT_GT(own, 0);
  ASSERT_GT(other, 0);
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessExePath(other) == theirs; }));
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessExePath(own) == mine; }));
  // Proves the other copy really runs under OtherUid.
  EXPECT_EQ(platform::ProcessRealUid(other), OtherUid);

  EXPECT_EQ(platform::FindProcessesByExeName("LumiUidProbe.exe"), QList<pid_t>{own});
  EXPECT_TRUE(platform::TerminateByExeName("LumiUidProbe.exe"));
  EXPECT_TRUE(EndedBySignal(own, SIGKILL));
  EXPECT_FALSE(platform::TerminateByExePath(theirs));
  // waitpid with WNOHANG returns 0 only while the child is still running, so the other user's copy
  // survived both calls.
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "another user's program was ended";
  ::kill(other, SIGKILL);
  // The other copy is killed and checked by hand so no process outlives the test.
  EXPECT_TRUE(EndedBySignal(other, SIGKILL));
}

TEST(ShellOpen, GoesThroughTheReplaceableHandler) {
  QStringList seen;
  auto previous = platform::SetShellOpenHandler([&](const QString& p, const QStringList& a, const QString& wd) {
    seen << p << a << wd;
    return true;
  });
  // With only a path, the handler gets no arguments and an empty folder, adding two entries; the
  // next call adds three, five in all.
  EXPECT_TRUE(platform::ShellOpen("/tmp/folder"));
  EXPECT_TRUE(platform::ShellOpen("/opt/app/OVUpdater.exe", {"x"}, "/opt/app"));
  // Restored before the check, since the installed lambda refers to seen, a local of this test.
  platform::SetShellOpenHandler(previous);
  EXPECT_EQ(seen, (QStringList{"/tmp/folder", "", "/opt/app/OVUpdater.exe", "x", "/opt/app"}));
}

TEST(Library, LoadsByBareNameAndFullPathAndLooksUpExports) {
  // A bare name is found by the system loader's own search.
  platform::HMODULE bare = platform::LoadLibrary("libm.so.6");
  ASSERT_NE(bare, nullptr);
  using Cos = double (*)(double);
  auto cosFn = reinterpret_cast<Cos>(platform::GetProcAddress(bare, "cos"));
  ASSERT_NE(cosFn, nullptr);
  EXPECT_DOUBLE_EQ(cosFn(0.0), 1.0);
  EXPECT_EQ(platform::GetProcAddress(bare, "NoSuchExport"), nullptr);
  // A failed lookup leaves a message to read.
  EXPECT_FALSE(platform::LastLibraryError().isEmpty());
  EXPECT_TRUE(platform::FreeLibrary(bare));

  EXPECT_EQ(platform::LoadLibrary("/nonexistent/ocrassist.dll"), nullptr);
  EXPECT_EQ(platform::LoadLibrary(""), nullptr);
  EXPECT_EQ(platform::GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_FALSE(platform::FreeLibrary(nullptr));
}

TEST(TickCount, SystemClockRunsAndTestsCanFixIt) {
  const uint64_t a = platform::GetTickCount64();
  QThread::msleep(20);
  const uint64_t b = platform::GetTickCount64();
  // Two readings 20 ms apart must differ by at least 15 and by less than 5000, allowing for coarse
  // sleeps and slow machines.
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 5000u);

  // The fixed source returns 2^32 + 5, so the 64-bit call gives it whole and the 32-bit call only
  // its low part, 5.
  auto previous = platform::SetTickSource([] { return uint64_t{0x100000005}; });
  EXPECT_EQ(platform::GetTickCount64(), 0x100000005u);
  EXPECT_EQ(platform::GetTickCount(), 5u);  // wraps like the 32-bit counter
  platform::SetTickSource(previous);
  // Back on the previous source, the count is again at least b, the last real reading.
  EXPECT_GE(platform::GetTickCount64(), b);
}
