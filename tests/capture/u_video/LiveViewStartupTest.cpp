// The program as started by the run script: the live view opens the
// configured synthetic camera, and at the end the camera's properties are
// recorded before video.ini is written.
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// What the run script seeds on a first run with the synthetic camera.
const QByteArray kSeededConfig =
    "[DEVICE]\r\nDevice=Synthetic Camera 1\r\n"
    "Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits\r\n";

struct ProgramFolder {
  TempDir dir;
  QString exe;
  ProgramFolder() {
    exe = dir.File("Lumidesk");
    QFile::copy(qEnvironmentVariable("LUMIDESK_TEST_BIN_DIR") + "/Lumidesk", exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

int RunWithSyntheticCamera(const ProgramFolder& pf) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LUMIDESK_SYNTHETIC_CAMERA", "1");
  p.setProcessEnvironment(env);
  p.setProgram(pf.exe);
  p.start();
  if (!p.waitForStarted(10000)) return -100;
  for (int i = 0; i < 500 && !QDir(pf.dir.File("save")).exists(); ++i) QThread::msleep(10);
  QThread::msleep(500);
  p.terminate();
  if (!p.waitForFinished(20000)) {
    p.kill();
    return -101;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -102;
}

}  // namespace

TEST(LiveViewStartup, SeededSyntheticCameraRunsAndItsPropertiesAreRecorded) {
  ProgramFolder pf;
  pf.dir.Write("config.ini", kSeededConfig);
  ASSERT_EQ(RunWithSyntheticCamera(pf), 0);
  const QByteArray video = pf.dir.Read("video.ini");
  ASSERT_FALSE(video.isEmpty());
  // The camera ran: its stop wrote every property before the file was saved.
  EXPECT_EQ(video.count("=-999"), 0) << video.constData();
  const QByteArray config = pf.dir.Read("config.ini");
  EXPECT_TRUE(config.contains("Device=Synthetic Camera 1"));
  EXPECT_TRUE(config.contains("Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits"));
}

TEST(LiveViewStartup, FirstRunWithoutStoredCameraOpensNothing) {
  ProgramFolder pf;
  ASSERT_EQ(RunWithSyntheticCamera(pf), 0);
  EXPECT_EQ(pf.dir.Read("video.ini").count("=-999"), 10);
}
