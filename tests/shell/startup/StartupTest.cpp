#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/process/Process.h"
#include "shell/Lumidesk.h"
#include "shell/MainForm.h"
#include "shell/u_ApplicationEvents.h"
#include "shell/u_FormDummy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

using testsupport::ProgramFolder;
using testsupport::RunAndEnd;
using testsupport::TempDir;
using testsupport::SleepCopy;
using testsupport::WaitFor;


namespace {
// The program of pf on the offscreen platform, its registry in pf's folder.
void Prepare(QProcess& p, const ProgramFolder& pf) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("XDG_CONFIG_HOME", pf.dir.File(".config"));
  e.remove("LUMIDESK_SYNTHETIC_CAMERA");
  p.setProcessEnvironment(e);
  p.setProgram(pf.exe);
}

// Whether p ended within ms; one that did not is killed.
bool EndsWithin(QProcess& p, int ms) {
  if (p.waitForFinished(ms)) return true;
  p.kill();
  p.waitForFinished(5000);
  return false;
}
}  // namespace

TEST(Startup, FreshFolderGetsEverySettingsFile) {
  ProgramFolder pf;
  ASSERT_TRUE(QFile::exists(pf.exe));
  EXPECT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", QString()}}), 0);
  EXPECT_TRUE(QDir(pf.dir.File("save")).exists());
  const QByteArray config = pf.dir.Read("config.ini");
  for (const char* key : {"[DEVICE]", "Device=", "Format=", "[SAVE]", "Resolution=0", "RecordResolution=2",
                          "Path=", "ImageFormat=0", "BoardSavePath=", "DefaultRotation=1", "[LINK]",
                          "ImageEditor=", "TTSEnglishPath=", "[OTHER]", "MenuSize=0", "OCROption=0",
                          "SearchSiteIndex=0"})
    EXPECT_TRUE(config.contains(key)) << key;
  EXPECT_EQ(pf.dir.Read("video.ini").count("=-999"), 10);
  EXPECT_EQ(pf.dir.Read("ocrconfig.ini").count('='), 7);
  EXPECT_EQ(pf.dir.Read("SearchSite.lst").count("\r\n"), 12);
}

TEST(Startup, PreparedConfigKeepsForeignLinesByteForByte) {
  ProgramFolder pf;
  const QByteArray prepared =
      "; my notes\r\n[device]\r\nDevice=Old Camera\r\nPlugin=yes\r\n\r\n[save]\r\n;keep\r\nImageFormat=2\r\n";
  pf.dir.Write("config.ini", prepared);
  EXPECT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", QString()}}), 0);
  const QByteArray after = pf.dir.Read("config.ini");
  EXPECT_TRUE(after.startsWith("; my notes\r\n[device]\r\nDevice=Old Camera\r\nPlugin=yes\r\nFormat=\r\n\r\n"
                               "[save]\r\n;keep\r\nImageFormat=2\r\n"))
      << after.constData();
}

TEST(Startup, UnwritableConfigStillWritesTheOthersAndExitsNormally) {
  ProgramFolder pf;
  ASSERT_TRUE(QDir().mkpath(pf.dir.File("config.ini")));
  EXPECT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", QString()}}), 0);
  EXPECT_EQ(pf.dir.Read("video.ini").count("=-999"), 10);
  EXPECT_TRUE(pf.dir.Read("ocrconfig.ini").contains("[OCR]"));
}

// SIGTERM at points all through the start, from the first moment the
// program holds the signal until its loop runs: each run ends normally and
// writes its settings.
TEST(Startup, EndingSignalAtAnyPointOfTheStartEndsInOrder) {
  for (int delayMs : {0, 1, 2, 5, 10, 20, 40, 80, 160, 320, 640, 1280}) {
    SCOPED_TRACE(delayMs);
    ProgramFolder pf;
    QProcess p;
    Prepare(p, pf);
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return testsupport::HoldsSignal(p.processId(), SIGTERM); }));
    QThread::usleep(static_cast<unsigned long>(delayMs) * 1000);
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(EndsWithin(p, 20000)) << "still running 20 s after SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(pf.dir.Read("config.ini").contains("[DEVICE]"));
    EXPECT_EQ(pf.dir.Read("video.ini").count("=-999"), 10);
  }
}

// An ending signal while the settings cannot be written (the file-size
// limit stands in for a full disk): the program ends at once without a box
// waiting for a click, says on stderr which files and why, and the old files
// stay as they were.
TEST(Startup, EndingSignalWhileSettingsCannotBeWrittenWaitsOnNoBox) {
  ProgramFolder pf;
  const QByteArray config = "[DEVICE]\r\nDevice=Old Camera\r\n; mine, longer than the limit lets a new file be\r\n";
  const QByteArray video = "[VideoProperty]\r\nBRIGHTNESS=5\r\n";
  pf.dir.Write("config.ini", config);
  pf.dir.Write("video.ini", video);
  QProcess p;
  Prepare(p, pf);
  p.setChildProcessModifier([] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  p.start();
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return QDir(pf.dir.File("save")).exists() && testsupport::CatchesSignal(p.processId(), SIGTERM); }));
  ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
  ASSERT_TRUE(EndsWithin(p, 15000)) << "still running 15 s after SIGTERM";
  EXPECT_EQ(p.exitCode(), 0);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  for (const char* name : {"config.ini", "video.ini"})
    EXPECT_TRUE(err.contains(pf.dir.File(name) + ": File too large")) << name << "\n" << err.toStdString();
  EXPECT_EQ(pf.dir.Read("config.ini"), config);
  EXPECT_EQ(pf.dir.Read("video.ini"), video);
  for (const QString& name : QDir(pf.dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
    EXPECT_FALSE(name.startsWith(".config.ini.") || name.startsWith(".video.ini.")) << name.toStdString();
}

// Root ends Lumidesk while his own updater and another user's run, each from
// its own folder: his goes with the program, the other user's runs on.
TEST(Startup, EndingEndsOnlyThisUsersUpdaters) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as another user";
  ProgramFolder pf;
  TempDir bin;
  ASSERT_TRUE(QDir(bin.Path()).mkpath("mine") && QDir(bin.Path()).mkpath("theirs"));
  const QString mine = SleepCopy(bin, "mine/OVUpdater.exe");
  const QString theirs = SleepCopy(bin, "theirs/OVUpdater.exe");
  const pid_t own = testsupport::StartAsUser(::getuid(), mine, {"60"});
  const pid_t other = testsupport::StartAsUser(testsupport::OtherUid, theirs, {"60"});
  ASSERT_GT(own, 0);
  ASSERT_GT(other, 0);
  auto reap = qScopeGuard([&] {
    for (pid_t pid : {own, other}) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;  // reaped: the id may be another's now
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessExePath(own) == mine; }));
  ASSERT_TRUE(WaitFor([&] { return platform::ProcessExePath(other) == theirs; }));
  EXPECT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", QString()}}), 0);
  EXPECT_TRUE(testsupport::EndedBySignal(own, SIGKILL));
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "another user's updater was ended";
}

TEST(FormDummy, CaptionIsTitleAndVersion) {
  TFormDummy form;
  bool panelShown = false;
  form.OnShowMainForm = [&] { panelShown = true; };
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("루미데스크 v1.09"));
  EXPECT_TRUE(panelShown);
}

TEST(ApplicationEvents, AltF4InAnyWindowEndsTheLoop) {
  TApplicationEvents hook;
  QWidget some;
  some.show();
  QTimer::singleShot(0, [&] { QTest::keyClick(&some, Qt::Key_F4, Qt::AltModifier); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
  watchdog.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

// What a window manager sends for Alt+F4 (or its close button): a close
// request from outside. It ends the program from the program's own windows,
// not from a dialog, and a close the program makes itself ends nothing.
TEST(ApplicationEvents, CloseRequestFromTheWindowManagerEndsTheLoopExceptOnDialogs) {
  TApplicationEvents hook;
  // As in the program: closing the last window does not end the loop by itself.
  const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const auto restore = qScopeGuard([&] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLast); });
  struct {
    const char* What;
    std::function<QWidget*()> Make;
    bool Outside;
    bool Ends;
  } cases[] = {
      {"window", [] { return new QWidget; }, true, true},
      {"dialog", [] { return new QDialog; }, true, false},
      {"window closed by the program", [] { return new QWidget; }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<QWidget> w(c.Make());
    w->show();
    QTimer::singleShot(0, [&] {
      if (c.Outside) {
        // The window system's close request, as the platform delivers it.
        QCloseEvent request;
        QSpontaneKeyEvent::setSpontaneous(&request);
        qApp->notify(w.get(), &request);  // sendEvent would clear the mark
        if (request.isAccepted()) w->hide();
      } else {
        w->close();
      }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
    watchdog.start(300);
    EXPECT_EQ(QCoreApplication::exec(), c.Ends ? 0 : 99);
    EXPECT_FALSE(w->isVisible());
  }
}

TEST(ApplicationEvents, OneLeftDoubleClickIsSeenOnce) {
  TApplicationEvents hook;
  int seen = 0;
  hook.OnLeftDoubleClick = [&] { ++seen; };
  QWidget window;
  window.resize(100, 100);
  auto* inner = new QWidget(&window);
  inner->setGeometry(10, 10, 50, 50);
  window.show();
  // The inner widget ignores the click, so it travels on to its parent.
  QTest::mouseDClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(seen, 1);
  QTest::mouseDClick(inner, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(seen, 1);
  QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
  EXPECT_EQ(seen, 2);
}

TEST(FormDummy, ClosingItEndsTheLoop) {
  TFormDummy form;
  form.show();
  QTimer::singleShot(0, [&] { form.close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(MainBlock, PanelExitEndsTheLoopAndTheFormsGoBeforeTheUnits) {
  TempDir dir;
  unitDefine_Init();
  AppPath = dir.Path() + "/";
  u_Config_Init();
  CreateForms();
  ASSERT_NE(MainForm, nullptr);
  FormDummy->show();
  EXPECT_TRUE(MainForm->isVisible());
  EXPECT_TRUE(MainForm->VideoForm()->isVisible());
  // The live view no longer stands for the program: closing it leaves the loop running.
  MainForm->VideoForm()->close();
  QTimer::singleShot(0, [] { MainForm->MenuCommand(MainForm->vxBtnTerminate); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(MainForm->isVisible());
  // Every copy of the updater goes with the panel, whatever the letter case
  // of its name; a differently named program stays.
  TempDir bin;
  const QString updater = SleepCopy(bin, "ovupdater.EXE");
  const QString tmp = SleepCopy(bin, "UpdaterTmp.exe");
  ASSERT_TRUE(platform::StartDetached(updater, {"30"}));
  ASSERT_TRUE(platform::StartDetached(tmp, {"30"}));
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(updater).size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(tmp).size() == 1; }));
  DestroyForms();
  EXPECT_EQ(FormDummy, nullptr);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_TRUE(WaitFor([&] { return platform::FindProcessesByExePath(updater).isEmpty(); }));
  EXPECT_EQ(platform::FindProcessesByExePath(tmp).size(), 1);
  platform::TerminateByExePath(tmp);
  u_Config_Fini();
  EXPECT_EQ(dir.Read("video.ini").count("=-999"), 10);  // no camera was configured
  AppPath.clear();
}
