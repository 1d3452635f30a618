#pragma once
#include "common/u_Config.h"
#include "common/u_common.h"
#include "tests/support/TempDir.h"

// The video settings object in a program folder of the test's own.
class VideoSettings {
public:
  VideoSettings() {
    FOldPath = AppPath;
    AppPath = FDir.Path() + "/";
    VideoPropertyConfig = new TVideoPropertyConfig;
  }
  ~VideoSettings() {
    delete VideoPropertyConfig;
    VideoPropertyConfig = nullptr;
    AppPath = FOldPath;
  }
  // Writes video.ini as the program's end does, and reads it back as its start does.
  void Restart() {
    delete VideoPropertyConfig;
    VideoPropertyConfig = new TVideoPropertyConfig;
  }
  QByteArray File() const { return FDir.Read("video.ini"); }
  QString Text() const { return QString::fromUtf8(File()); }

private:
  testsupport::TempDir FDir;
  QString FOldPath;
};
