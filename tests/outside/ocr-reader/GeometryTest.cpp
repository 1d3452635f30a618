// The reader's straightening stage: the geometry that makes the page read.
#include "Geometry.h"
#include "PageRecord.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StagePictures.h"

using namespace stagepictures;

namespace {

// A sheet of 800 x 1000 on a dark desk of 1200 x 1400, turned by ADegrees
// about the middle, with lines of print; AFoldAt: x in the sheet of an open
// book's dark fold, or -1.
int SheetLight(int x, int y, double ADegrees, int AFoldAt = -1) {
  const double a = ADegrees * M_PI / 180, dx = x - 600, dy = y - 700;
  const int sx = int(std::lround(dx * std::cos(a) + dy * std::sin(a) + 400));
  const int sy = int(std::lround(-dx * std::sin(a) + dy * std::cos(a) + 500));
  if (sx < 0 || sx >= 800 || sy < 0 || sy >= 1000) return 40;
  if (AFoldAt >= 0 && std::abs(sx - AFoldAt) < 6) return 90;
  for (int k = 0; k < 10; ++k)
    if (InLine(sx, sy, 60, 80 + k * 85, 680)) return 30;
  return 225;
}

}  // namespace

// The PDF shows the page the engine read: the same geometry drawn out of the
// colour picture gives the grey page read, pixel for pixel in size and
// nearly so in light.
TEST(ReaderGeometry, AppliedToColourAndGreyItGivesTheSamePage) {
  TPix colour(pixCreate(1200, 1400, 32));
  for (int y = 0; y < 1400; ++y)
    for (int x = 0; x < 1200; ++x) {
      const int v = SheetLight(x, y, 8);
      // A brown desk; the paper a little warm.
      composeRGBPixel(v == 40 ? 90 : v, v == 40 ? 60 : v, v == 40 ? 30 : std::max(0, v - 10),
                      pixGetData(colour.P) + y * pixGetWpl(colour.P) + x);
    }
  TPix grey(pixConvertTo8(colour.P, 0));
  TPageGeometry geo;
  geo.Paper = true;
  geo.Slanted = true;
  const float x[4] = {150, 1040, 1060, 140}, y[4] = {120, 140, 1280, 1260};
  for (int k = 0; k < 4; ++k) geo.Slant.X[k] = x[k], geo.Slant.Y[k] = y[k];
  geo.Outer = {0, 0, 900, 1140};
  geo.Quads = 1;
  geo.Angle = 2.5f;
  geo.Inner = {20, 30, 1000, 800};
  geo.Scale = 2;
  TPix fromColour = ApplyGeometry(colour.P, geo), fromGrey = ApplyGeometry(grey.P, geo);
  ASSERT_TRUE(fromColour);
  ASSERT_TRUE(fromGrey);
  ASSERT_EQ(pixGetWidth(fromColour.P), 2000);
  ASSERT_EQ(pixGetHeight(fromColour.P), 1600);
  ASSERT_EQ(pixGetWidth(fromGrey.P), 2000);
  ASSERT_EQ(pixGetHeight(fromGrey.P), 1600);
  TPix colourAsGrey(pixConvertTo8(fromColour.P, 0));
  ASSERT_TRUE(colourAsGrey);
  // Hardly a pixel differs by more than the conversion's rounding.
  long differing = 0;
  for (int yy = 0; yy < 1600; yy += 4)
    for (int xx = 0; xx < 2000; xx += 4) {
      l_uint32 a = 0, b = 0;
      pixGetPixel(colourAsGrey.P, xx, yy, &a);
      pixGetPixel(fromGrey.P, xx, yy, &b);
      differing += std::abs(int(a) - int(b)) > 24;
    }
  EXPECT_LT(differing, 1600 * 2000 / 16 / 200);
}

// Straightened by the turn and skew found, paper is cut again inside its
// edge, with no desk left in its corners, and an open book's fold is found
// on the page as cut.
TEST(ReaderGeometry, StraightenedPaperIsCutInsideItsEdge) {
  struct Case {
    const char* what;
    double degrees;
    int foldAt;  // in the sheet, -1 for none
  };
  for (const Case c : {Case{"a sheet skewed 3 degrees", 3, -1}, Case{"a sheet skewed the other way", -4, -1},
                       Case{"an open book skewed 2 degrees", 2, 400}}) {
    SCOPED_TRACE(c.what);
    TPageRecord record;
    record.Cut = Grey(1200, 1400, [&](int x, int y) { return SheetLight(x, y, c.degrees, c.foldAt) + Grain(x, y); });
    record.Geo.Paper = true;
    record.Geo.Outer = {0, 0, 1200, 1400};
    record.Geo.Angle = float(-c.degrees);
    ASSERT_TRUE(StraightenPage(record));
    ASSERT_TRUE(record.Straight);
    Pix* page = record.Straight.P;
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    EXPECT_NEAR(w, 800, 40);
    EXPECT_NEAR(h, 1000, 40);
    // Round its edge no desk is left, nor the shade where paper meets desk; only the fold reaches it.
    int darkest = 255;
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < h; ++j) {
        const bool edge = i == 0 || j == 0 || i == w - 1 || j == h - 1;
        if (!edge || (record.Fold >= 0 && std::abs(i - record.Fold) < 20)) continue;
        l_uint32 v = 0;
        pixGetPixel(page, i, j, &v);
        darkest = std::min(darkest, int(v));
      }
    EXPECT_GE(darkest, 180);
    if (c.foldAt < 0) EXPECT_EQ(record.Fold, -1);
    else EXPECT_NEAR(record.Fold, c.foldAt - (800 - w) / 2, 15);
    // The page's resolution follows from the paper's size: A4 long.
    EXPECT_NEAR(record.Dpi, std::lround(std::max(w, h) / (297 / 25.4)), 1);
  }
}

// A picture's own resolution stands; without one, paper is taken for A4 long
// and anything else for at least 300 dpi, fitting A4 either way round.
TEST(ReaderGeometry, APageWithoutAResolutionIsGivenOneOfPaperSize) {
  struct Case {
    int own, w, h;
    bool paper;
    int dpi;
  };
  const Case cases[] = {{150, 2000, 1000, true, 150},  {0, 1000, 1403, true, 120},  {0, 1200, 300, false, 300},
                        {0, 4000, 3000, false, 363}, {600, 1200, 300, false, 600}};
  for (const Case& c : cases) {
    TPix page(pixCreate(c.w, c.h, 8));
    EXPECT_EQ(ResolutionOf(c.own, page.P, c.paper), c.dpi) << c.own << " " << c.w << "x" << c.h;
  }
  TPix declared(pixCreate(10, 10, 8)), none(pixCreate(10, 10, 8)), odd(pixCreate(10, 10, 8));
  pixSetResolution(declared.P, 300, 300);
  pixSetResolution(odd.P, 20, 20);
  EXPECT_EQ(OwnResolution(declared.P), 300);
  EXPECT_EQ(OwnResolution(none.P), 0);
  EXPECT_EQ(OwnResolution(odd.P), 0);
}
