#include "platform/process/Process.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::SleepCopy;
using testsupport::WaitFor;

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
  EXPECT_FALSE(platform::LaunchProcess(R"("/nonexistent/Reader.exe" "48")", true, true));
  EXPECT_FALSE(platform::LaunchProcess("no-such-program-here", true, false));
  EXPECT_FALSE(platform::LaunchProcess("", true, true));
  EXPECT_LT(t.elapsed(), 1000);
}

TEST(LaunchProcess, WaitsAndRunsInTheCallersFolder) {
  TempDir dir;
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.Path()));
  EXPECT_TRUE(platform::LaunchProcess(R"(sh -c "sleep 0.2; pwd > out.txt")", true, true));
  QDir::setCurrent(old);
  // The file exists right after the call only if the call waited.
  EXPECT_EQ(dir.Read("out.txt").trimmed(), QFileInfo(dir.Path()).canonicalFilePath().toUtf8());

  int code = -1;
  EXPECT_TRUE(platform::LaunchArgv({"sh", "-c", "exit 3"}, true, &code, dir.Path()));
  EXPECT_EQ(code, 3);
}


TEST(TerminateByExeName, MatchesTheFileNameWithoutCaseOnly) {
  TempDir dir;
  const QString upper = SleepCopy(dir, "LUMIPROBE.EXE");
  const QString other = SleepCopy(dir, "LumiProbeTmp.exe");
  ASSERT_TRUE(platform::StartDetached(upper, {"30"}));
  ASSERT_TRUE(platform::StartDetached(other, {"30"}));
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExeName("lumiprobe.exe").size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(other).size() == 1; }));

  EXPECT_TRUE(platform::TerminateByExeName("LumiProbe.exe"));
  EXPECT_TRUE(WaitFor([&] { return platform::FindProcessesByExeName("lumiprobe.exe").isEmpty(); }));
  EXPECT_EQ(platform::FindProcessesByExePath(other).size(), 1);

  EXPECT_TRUE(platform::TerminateByExePath(other));
  EXPECT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(other).isEmpty(); }));
  EXPECT_FALSE(platform::TerminateByExeName("LumiProbe.exe"));
}

TEST(ShellOpen, GoesThroughTheReplaceableHandler) {
  QStringList seen;
  auto previous = platform::SetShellOpenHandler([&](const QString& p, const QStringList& a, const QString& wd) {
    seen << p << a << wd;
    return true;
  });
  EXPECT_TRUE(platform::ShellOpen("/tmp/folder"));
  EXPECT_TRUE(platform::ShellOpen("/opt/app/OVUpdater.exe", {"x"}, "/opt/app"));
  platform::SetShellOpenHandler(previous);
  EXPECT_EQ(seen, (QStringList{"/tmp/folder", "", "/opt/app/OVUpdater.exe", "x", "/opt/app"}));
}
