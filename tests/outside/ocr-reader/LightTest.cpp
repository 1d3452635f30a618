// The reader's light stage: the page read as it is where evenly lit, else flattened.
#include "Light.h"

#include <gtest/gtest.h>

#include "StagePictures.h"

using namespace stagepictures;

namespace {

bool Lines(int x, int y) {
  for (int k = 0; k < 12; ++k)
    if (InLine(x, y, 100, 120 + k * 110, 1000)) return true;
  return false;
}

bool InBand(int, int y) { return y >= 600 && y < 900; }

}  // namespace

// Even light on light paper is read as it comes; a shadow, grey paper or
// light falling off across the page are not even.
TEST(ReaderLight, OnlyLightPaperEvenlyLitIsEven) {
  struct Case {
    const char* what;
    std::function<int(int, int)> paper;
    bool even;
  };
  const Case cases[] = {
      {"white paper evenly lit", [](int, int) { return 232; }, true},
      {"a band of shadow at half light", [](int x, int y) { return InBand(x, y) ? 116 : 232; }, false},
      {"a faint band of shadow", [](int x, int y) { return InBand(x, y) ? 205 : 232; }, false},
      {"grey paper evenly lit", [](int, int) { return 170; }, false},
      {"light falling off to one side", [](int x, int) { return 240 - 50 * x / 1200; }, false},
  };
  for (const Case& c : cases) {
    TPix page = Grey(1200, 1500, [&](int x, int y) { return (Lines(x, y) ? 30 : c.paper(x, y)) + Grain(x, y); });
    EXPECT_EQ(EvenlyLit(page.P), c.even) << c.what;
  }
}

// The page read: an evenly lit one left as it is, a shadowed one flattened
// so that its paper is light and its print dark throughout.
TEST(ReaderLight, AShadowedPageIsFlattenedAnEvenOneLeftAsItIs) {
  for (const bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "shadowed" : "evenly lit");
    TPageRecord record;
    record.Straight = Grey(1200, 1500, [&](int x, int y) {
      const int v = Lines(x, y) ? 30 : 232;
      return (shadow && InBand(x, y) ? v * 45 / 100 : v) + Grain(x, y);
    });
    ASSERT_TRUE(EvenTheLight(record));
    EXPECT_EQ(record.EvenlyLit, !shadow);
    ASSERT_TRUE(record.Page);
    ASSERT_TRUE(record.Ink);
    EXPECT_FALSE(record.Blank);
    EXPECT_FALSE(record.Plain);
    if (!shadow) {
      l_int32 same = 0;
      pixEqual(record.Page.P, record.Straight.P, &same);
      EXPECT_TRUE(same);
    }
    EXPECT_GE(MeanWhere(record.Page.P, [](int x, int y) { return InBand(x, y) && !Lines(x, y); }), 200);
    EXPECT_LE(MeanWhere(record.Page.P, [](int x, int y) { return InBand(x, y) && Lines(x, y); }), 100);
    // The ink is the print, in the shadow too.
    l_int32 inked = 0;
    TPix band(Clip(record.Ink.P, TRect{0, 600, 1200, 300}));
    ASSERT_TRUE(band);
    pixCountPixels(band.P, &inked, nullptr);
    EXPECT_GT(inked, 1000);
  }
}

// A lone line is read alone: the parts of lines the area's edge cut through
// are whitened on the page read and left out of its ink, and the page not
// flattened is kept beside it, cut the same way.
TEST(ReaderLight, ALoneLineKeepsOnlyItsOwnInk) {
  TPageRecord record;
  record.Line = true;
  // A line cut through by the top edge (rows 0 to 14) above the line.
  record.Straight = Grey(1000, 170, [](int x, int y) {
    return (InLine(x, y + 26, 60, 0, 880) || InLine(x, y, 60, 70, 880) ? 30 : 225) + Grain(x, y);
  });
  ASSERT_TRUE(EvenTheLight(record));
  ASSERT_TRUE(record.Ink);
  ASSERT_TRUE(record.Plain);
  EXPECT_FALSE(record.Blank);
  TPix top(Clip(record.Ink.P, TRect{0, 0, 1000, 30})), line(Clip(record.Ink.P, TRect{0, 70, 1000, 40}));
  ASSERT_TRUE(top && line);
  l_int32 aboveInk = -1, lineInk = 0;
  pixCountPixels(top.P, &aboveInk, nullptr);
  pixCountPixels(line.P, &lineInk, nullptr);
  EXPECT_EQ(aboveInk, 0);
  EXPECT_GT(lineInk, 5000);
  for (Pix* page : {record.Page.P, record.Plain.P})
    EXPECT_GE(MeanWhere(page, [](int, int y) { return y < 14; }), 200);
}
