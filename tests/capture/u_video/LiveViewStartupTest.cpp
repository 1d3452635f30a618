// The program as started by the run script: the live view opens the
// configured synthetic camera, and at the end the camera's properties are
// recorded before video.ini is written.
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using testsupport::ProgramFolder;
using testsupport::RunAndEnd;
using testsupport::TempDir;

namespace {

// What the run script seeds on a first run with the synthetic camera.
const QByteArray kSeededConfig =
    "[DEVICE]\r\nDevice=Synthetic Camera 1\r\n"
    "Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits\r\n";

}  // namespace

TEST(LiveViewStartup, SeededSyntheticCameraRunsAndItsPropertiesAreRecorded) {
  ProgramFolder pf;
  pf.dir.Write("config.ini", kSeededConfig);
  ASSERT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", "1"}}, 500), 0);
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
  ASSERT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", "1"}}, 500), 0);
  EXPECT_EQ(pf.dir.Read("video.ini").count("=-999"), 10);
}
