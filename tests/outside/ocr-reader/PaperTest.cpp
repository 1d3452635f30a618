// The reader's first stage: where the paper is and how its light is made even.
#include "Paper.h"

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "StagePictures.h"

using namespace stagepictures;

namespace {

// Lines of "words" down a page, each of strokes 3 pixels wide, as print stands.
bool IsPrint(int x, int y) {
  return x >= 100 && x < 1100 && y >= 150 && y < 1450 && (y - 150) % 48 < 18 && (x - 100) % 42 < 30 &&
         (x - 100) % 42 % 9 < 3;
}

}  // namespace

TEST(ReaderPaper, PartsOfPaperBesideEachOtherAreJoined) {
  struct Case {
    const char* what;
    std::vector<TRect> parts;
    TRect paper;
    int fold;
  };
  const Case cases[] = {
      {"an open book's pages", {{104, 2, 98, 138}, {0, 0, 100, 140}}, {0, 0, 202, 140}, 102},
      {"a page crossed by a shadow", {{0, 60, 100, 80}, {0, 0, 100, 40}}, {0, 0, 100, 140}, -1},
      {"a second sheet far off", {{0, 0, 100, 140}, {200, 0, 100, 140}}, {0, 0, 100, 140}, -1},
      {"a speck beside the sheet", {{0, 0, 100, 140}, {101, 0, 10, 10}}, {0, 0, 100, 140}, -1},
      {"sheets at different heights", {{0, 0, 100, 140}, {104, 70, 100, 140}}, {0, 0, 100, 140}, -1},
      {"an open book parted by a wide shaded gutter", {{256, 2, 200, 280}, {0, 0, 200, 280}}, {0, 0, 456, 282}, 228},
      {"a sheet crossed by an upright shadow", {{0, 0, 60, 280}, {100, 0, 60, 280}}, {0, 0, 60, 280}, -1},
  };
  for (const Case& c : cases) {
    int fold = 0;
    const TRect r = JoinPaperParts(c.parts, fold);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.paper.x, c.paper.y, c.paper.w, c.paper.h}))
        << c.what;
    EXPECT_EQ(fold, c.fold) << c.what;
  }
}

TEST(ReaderPaper, OnlyASheetSeenAtASlantIsKeystoned) {
  auto turned = [](double AW, double AH, double ADegrees, double ANarrower) {
    const double a = ADegrees * M_PI / 180, inset = AW * ANarrower / 2;
    const double x[4] = {inset, AW - inset, AW, 0}, y[4] = {0, 0, AH, AH};
    TCorners c;
    for (int k = 0; k < 4; ++k) {
      c.X[k] = float(x[k] * std::cos(a) - y[k] * std::sin(a));
      c.Y[k] = float(x[k] * std::sin(a) + y[k] * std::cos(a));
    }
    return c;
  };
  EXPECT_FALSE(IsKeystoned(turned(1000, 1400, 0, 0)));
  EXPECT_FALSE(IsKeystoned(turned(1000, 1400, 3, 0)));
  EXPECT_FALSE(IsKeystoned(turned(1000, 1400, -2, 0.02)));
  EXPECT_TRUE(IsKeystoned(turned(1000, 1400, 0, 0.08)));
  EXPECT_TRUE(IsKeystoned(turned(1000, 1400, 2, 0.12)));
}

// A sheet 10 % narrower at its top on a dark desk: its four corners are found.
TEST(ReaderPaper, TheCornersOfASheetSeenAtASlantAreFound) {
  const double top = 100, bottom = 500, left = 150, right = 650, inset = 25;
  TPix frame = Grey(800, 600, [&](int x, int y) {
    const double t = (y - top) / (bottom - top), l = left + inset * (1 - t), r = right - inset * (1 - t);
    return (y >= top && y < bottom && x >= l && x < r ? 220 : 40) + Grain(x, y);
  });
  TRect paper;
  TCorners c;
  bool oneSheet = false;
  ASSERT_TRUE(FindPaper(frame.P, paper, false, nullptr, &c, &oneSheet));
  EXPECT_TRUE(oneSheet);
  const double x[4] = {left + inset, right - inset, right, left}, y[4] = {top, top, bottom, bottom};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(c.X[k], x[k], 8) << "corner " << k;
    EXPECT_NEAR(c.Y[k], y[k], 8) << "corner " << k;
  }
  EXPECT_TRUE(IsKeystoned(c));
}

// A band of shadow with hard edges across a page of print: once flattened,
// its paper is as light as the rest, up to its edges and out to the page's
// sides, and its print dark. However deep the shadow: on paper cut out of
// the desk, a band as dark as a desk is still paper in shadow. Before: at
// 0.30 and 0.20 of the paper's light the band was taken for desk and left
// dark, and where lifted its paper stayed grey.
TEST(ReaderPaper, FlatteningLiftsAHardEdgedShadowBandOfAnyDepth) {
  struct Case {
    int percent;  // the shadow's light, in hundredths of the paper's
    bool paper;   // the page is paper cut out of the desk
  };
  auto inBand = [](int, int y) { return y >= 700 && y < 950; };
  for (const Case c : {Case{45, false}, Case{30, true}, Case{20, true}}) {
    // Sides that are not a multiple of the reduced search's 4 too: its mask
    // then covers less than the page.
    for (const QSize size : {QSize(1200, 1600), QSize(1203, 1602)}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at " << c.percent << " %");
      // The sensor's grain is as large in the shadow as out of it.
      TPix page = Grey(size.width(), size.height(), [&](int x, int y) {
        const int v = IsPrint(x, y) ? 30 : 230;
        return (inBand(x, y) ? v * c.percent / 100 : v) + Grain(x, y);
      });
      TPix flat = Flatten(page.P, c.paper);
      ASSERT_TRUE(flat);
      const double paperOutside = MeanWhere(flat.P, [&](int x, int y) { return !inBand(x, y) && !IsPrint(x, y); });
      const double paperInBand = MeanWhere(flat.P, [&](int x, int y) { return inBand(x, y) && !IsPrint(x, y); });
      const double paperAtEdges = MeanWhere(flat.P, [&](int x, int y) {
        return ((y >= 700 && y < 716) || (y >= 934 && y < 950)) && x > 60 && x < 1140 && !IsPrint(x, y);
      });
      const double paperAtSides = MeanWhere(flat.P, [&](int x, int y) {
        return inBand(x, y) && ((x >= 50 && x < 100) || (x >= 1100 && x < 1150));
      });
      const double printInBand = MeanWhere(flat.P, [&](int x, int y) { return inBand(x, y) && IsPrint(x, y); });
      const double printOutside = MeanWhere(flat.P, [&](int x, int y) { return !inBand(x, y) && IsPrint(x, y); });
      EXPECT_GE(paperInBand, 225);
      EXPECT_NEAR(paperInBand, paperOutside, 15);
      EXPECT_GE(paperAtEdges, 215);
      EXPECT_GE(paperAtSides, 215);
      EXPECT_LE(printInBand, 100);
      EXPECT_LE(printOutside, 100);
    }
  }
}

// An open book on the desk whose gutter is shaded so deep and wide that its
// pages stand apart as two regions of light: both pages are the paper, and
// the fold lies between them. Before: the larger page alone, its lines'
// first letters cut off with the shade.
TEST(ReaderPaper, AnOpenBookWithAShadedGutterIsFoundWhole) {
  constexpr int kLeft = 60, kTop = 80, kPageW = 450, kPageH = 620, kFold = kLeft + kPageW;
  for (const double depth : {0.2, 0.3}) {
    TPix frame = Grey(1024, 768, [&](int x, int y) {
      if (x < kLeft || x >= kLeft + 2 * kPageW || y < kTop || y >= kTop + kPageH) return 40 + Grain(x, y);
      const double d = std::abs(x - kFold) / (0.45 * kPageW), shade = d < 1 ? 1 - (1 - depth) * (1 - d) * (1 - d) : 1;
      return int((IsPrint((x - kLeft) % kPageW * 2, (y - kTop) * 2) ? 30 : 225) * shade) + Grain(x, y);
    });
    TRect paper;
    int fold = -1;
    ASSERT_TRUE(FindPaper(frame.P, paper, false, &fold)) << depth;
    EXPECT_NEAR(paper.x, kLeft, 8) << depth;
    EXPECT_NEAR(paper.x + paper.w, kLeft + 2 * kPageW, 8) << depth;
    EXPECT_NEAR(fold, kFold, 12) << depth;
  }
}

// An open book's fold found down the middle of a spread, where the desk did
// not part its pages; nothing else is taken for one.
TEST(ReaderPaper, AFoldIsFoundOnlyDownTheMiddleOfASpread) {
  struct Case {
    const char* what;
    int w, h;
    std::function<int(int, int)> light;
    int fold;  // -1: none
  };
  auto fold = [](double AAt, double ADepth, double AReach) {
    return [=](int x, int y) {
      const double d = std::abs(x - AAt) / AReach, shade = d < 1 ? 1 - (1 - ADepth) * (1 - d) * (1 - d) : 1;
      return int((IsPrint(x % 1200, y % 1600) ? 30 : 225) * shade) + Grain(x, y);
    };
  };
  const Case cases[] = {
      {"a spread with a fold at 55 %", 2000, 1400, fold(1010, 0.55, 100), 1010},
      {"a spread with a fold at 35 %", 2000, 1400, fold(980, 0.35, 100), 980},
      {"a spread, no fold", 2000, 1400, fold(1000, 1.0, 100), -1},
      {"a page upright", 1400, 2000, fold(700, 0.45, 70), -1},
      {"a spread with a wide dark picture", 2000, 1400, fold(1000, 0.3, 600), -1},
      // A photograph's dark stripe (a horizon, a trunk) down the middle of a
      // page on its side, stopping short of the page's edges.
      {"a dark stripe of a photograph", 2000, 1400,
       [](int x, int y) { return (std::abs(x - 1000) < 40 && y > 250 && y < 1150 ? 50 : 225) + Grain(x, y); }, -1},
  };
  for (const Case& c : cases) {
    TPix page = Grey(c.w, c.h, c.light);
    const int found = FindFold(page.P);
    if (c.fold < 0) EXPECT_EQ(found, -1) << c.what;
    else EXPECT_NEAR(found, c.fold, 6) << c.what;
  }
}

// A band of shadow over one end of a sheet lying a little askew on the
// desk, its edge slanting across the sheet: deeper than a third of the
// paper's light it is darker than the lit desk, yet it is paper, lighter
// than the desk beside it in the same rows. The sheet is found whole, its
// corners where they lie, and so again when its box is cut out of the
// picture. Before: the shadowed end was cut off as desk.
TEST(ReaderPaper, ASheetIsFoundWholeUnderAShadowOverItsEdge) {
  constexpr double kW = 420, kH = 600, kCx = 510, kCy = 360, kTurn = 2 * M_PI / 180;
  // Where a point of the frame lies on the sheet, from its top left corner.
  auto onSheet = [&](int x, int y, double& u, double& v) {
    const double dx = x - kCx, dy = y - kCy;
    u = dx * std::cos(kTurn) + dy * std::sin(kTurn) + kW / 2;
    v = -dx * std::sin(kTurn) + dy * std::cos(kTurn) + kH / 2;
    return u >= 0 && u < kW && v >= 0 && v < kH;
  };
  struct Case {
    const char* what;
    double light;  // the shadow's, a share of the light elsewhere
    bool desk;     // the shadow falls on the desk beyond the sheet too
    bool top;      // over the sheet's top edge, else its bottom one
  };
  const Case cases[] = {
      {"over the top edge and the desk, at 0.30", 0.30, true, true},
      {"over the top edge and the desk, at 0.20", 0.20, true, true},
      {"over the bottom edge and the desk, at 0.25", 0.25, true, false},
      {"over the top edge of the paper alone, at 0.30", 0.30, false, true},
  };
  for (const Case& c : cases) {
    TPix frame = Grey(1024, 768, [&](int x, int y) {
      double u = 0, v = 0;
      const bool paper = onSheet(x, y, u, v);
      // The shadow's edge runs 170 pixels in from the sheet's end, slanting.
      const double edge = 170 + (x - (kCx - kW / 2)) * 0.08;
      const bool shaded = c.top ? y < kCy - kH / 2 + edge : y > kCy + kH / 2 - edge;
      const int light = paper ? (IsPrint(int(u * 3), int(v * 2)) ? 30 : 225) : 45;
      return int(shaded && (paper || c.desk) ? light * c.light : light) + Grain(x, y);
    });
    TRect found;
    TCorners corners;
    bool oneSheet = false, shaded = false;
    ASSERT_TRUE(FindPaper(frame.P, found, false, nullptr, &corners, &oneSheet, &shaded)) << c.what;
    EXPECT_TRUE(oneSheet) << c.what;
    EXPECT_TRUE(shaded) << c.what;
    const double u[4] = {0, kW, kW, 0}, v[4] = {0, 0, kH, kH};
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (int k = 0; k < 4; ++k) {
      const double du = u[k] - kW / 2, dv = v[k] - kH / 2;
      const double x = kCx + du * std::cos(kTurn) - dv * std::sin(kTurn), y = kCy + du * std::sin(kTurn) + dv * std::cos(kTurn);
      // Within a few cells of the search, which runs at a quarter of the size.
      EXPECT_NEAR(corners.X[k], x, 14) << c.what << ", corner " << k;
      EXPECT_NEAR(corners.Y[k], y, 14) << c.what << ", corner " << k;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    EXPECT_NEAR(found.x, left, 8) << c.what;
    EXPECT_NEAR(found.y, top, 8) << c.what;
    EXPECT_NEAR(found.x + found.w, right, 8) << c.what;
    EXPECT_NEAR(found.y + found.h, bottom, 8) << c.what;
    // Cut out of the picture and turned straight, as the reader does, the
    // sheet is found whole again.
    TPix cut = Clip(frame.P, found);
    TPix sheet(cut ? pixRotate(cut.P, -kTurn, L_ROTATE_AREA_MAP, L_BRING_IN_BLACK, 0, 0) : nullptr);
    ASSERT_TRUE(sheet) << c.what;
    int fold = 0;
    const TRect again = FindPaperAgain(sheet.P, -2, fold, shaded);
    EXPECT_NEAR(again.h, kH, 16) << c.what;
    EXPECT_EQ(fold, -1) << c.what;
  }
}
