/*
 * Parameterised checks of the texts built for capture formats: the long and short video format
 * texts, the audio format text and the proc amp property names.
 */
#include "platform/dshow/CaptureBackend.h"

#include <gtest/gtest.h>

using namespace platform::dshow;

struct TextCase {
  TVideoFormat Format;
  const char* Long;
  const char* Short;
};

class FormatText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatText, LongAndShortTexts) {
  EXPECT_EQ(FormatLongText(GetParam().Format), QString::fromLatin1(GetParam().Long));
  EXPECT_EQ(FormatShortText(GetParam().Format), QString::fromLatin1(GetParam().Short));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatText,
    ::testing::Values(
        TextCase{{FourCC_YUYV, 640, 480, 16, 1, 30},
                 "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 640X480, 16 bits", "640X480"},
        TextCase{{FourCC_YUYV, 1280, 720, 16, 1, 10},
                 "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits", "1280X720"},
        TextCase{{FourCC_MJPG, 1920, 1080, 24, 1, 30},
                 "Major Type: Video - Sub Type: MJPG Format: VideoInfo MJPG 1920X1080, 24 bits", "1920X1080"},
        TextCase{{FourCC_YUYV, 800, -600, 16, 0, 0},
                 "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 800X-600, 16 bits", "800X600"}));

TEST(FormatText, AudioLongText) {
  EXPECT_EQ(AudioFormatLongText({44100, 2, 16}),
            "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx 44100 Hz, 16 bits, 2 channels");
}

TEST(FormatText, PropertyNames) {
  EXPECT_EQ(VideoProcAmpPropertyName(0), "Brightness");
  // Index 9 is the last named property; 10 is past them and gives an empty name.
  EXPECT_EQ(VideoProcAmpPropertyName(9), "Gain");
  EXPECT_EQ(VideoProcAmpPropertyName(10), "");
}
