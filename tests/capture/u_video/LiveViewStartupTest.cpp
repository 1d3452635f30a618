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
  ASSERT_EQ(RunAndEnd(pf, {{"LUMIDESK_SYNTHETIC_CAMERA", "1"}}), 0);
  const QByteArray video = pf.dir.Read("video.ini");
  ASSERT_FALSE(video.isEmpty());
  // The camera ran: its stop wrote every property before the file was saved.
  EXPECT_EQ(video.count("=-999"), 0) << video.constData();
  const QByteArray config = pf.dir.Read("config.ini");
  EXPECT_TRUE(config.contains("Device=Synthetic Camera 1"));
  EXPECT_TRUE(config.contains("Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits"));
}

// Never chosen: the first listed camera runs and is stored. A stored camera
// that is not listed stays stored and nothing runs.
TEST(LiveViewStartup, FirstRunOpensTheFirstCameraAndAnUnlistedOneNothing) {
  ProgramFolder first;
  ASSERT_EQ(RunAndEnd(first, {{"LUMIDESK_SYNTHETIC_CAMERA", "1"}}), 0);
  EXPECT_EQ(first.dir.Read("video.ini").count("=-999"), 0);
  EXPECT_TRUE(first.dir.Read("config.ini").contains("Device=Synthetic Camera 1\r\nFormat=Major Type: Video"));

  ProgramFolder gone;
  gone.dir.Write("config.ini", "[DEVICE]\r\nDevice=Unplugged Camera\r\n");
  ASSERT_EQ(RunAndEnd(gone, {{"LUMIDESK_SYNTHETIC_CAMERA", "1"}}), 0);
  EXPECT_EQ(gone.dir.Read("video.ini").count("=-999"), 10);
  EXPECT_TRUE(gone.dir.Read("config.ini").contains("Device=Unplugged Camera\r\n"));
}
