#pragma once
#include "common/u_Language.h"
#include "common/u_common.h"

#include <gtest/gtest.h>

#include <QByteArray>

// Live-view window tests: the synthetic camera and the common and language
// units for the whole suite, each test's own set-up on top.
class VideoSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qputenv("LUMIDESK_SYNTHETIC_CAMERA", "1");
    u_common_Init();
    u_Language_Init();
  }
  static void TearDownTestSuite() {
    u_Language_Fini();
    u_common_Fini();
  }
};
