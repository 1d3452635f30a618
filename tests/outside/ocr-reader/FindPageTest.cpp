// The reader's first stage: where the page lies and whether it holds one line alone.
#include "FindPage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StagePictures.h"

using namespace stagepictures;

namespace {

// A sheet of ASheetW x ASheetH on a dark desk of 1600 x 1200, turned by
// ADegrees about the middle; APrint(x, y) in the sheet's own pixels.
TPix OnDesk(int ASheetW, int ASheetH, double ADegrees, const std::function<bool(int, int)>& APrint) {
  const double a = ADegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  return Grey(1600, 1200, [&](int x, int y) {
    const double dx = x - 800, dy = y - 600;
    const int sx = int(std::lround(dx * c + dy * s + ASheetW / 2.0));
    const int sy = int(std::lround(-dx * s + dy * c + ASheetH / 2.0));
    const bool sheet = sx >= 0 && sx < ASheetW && sy >= 0 && sy < ASheetH;
    return (!sheet ? 40 : APrint(sx, sy) ? 30 : 225) + Grain(x, y);
  });
}

bool Lines(int x, int y) {
  for (int k = 0; k < 9; ++k)
    if (InLine(x, y, 80, 80 + k * 80, 740)) return true;
  return false;
}

}  // namespace

// The page found and the lone-line verdict made on it, once: a sheet holding
// one line is drawn out to its rectangle by its corners (its skew is told
// poorly by one line, and the desk in its box's corners would stand beside it
// as lines of their own) and turned to lie across where it runs down.
TEST(ReaderFindPage, ThePageAndWhetherItHoldsOneLineAreFoundOnce) {
  struct Case {
    const char* what;
    std::function<TPix()> picture;
    bool paper, slanted, line, sideways;
  };
  const Case cases[] = {
      {"one line across a sheet lying straight",
       [] { return OnDesk(900, 640, 0, [](int x, int y) { return InLine(x, y, 100, 300, 700); }); }, true, true, true,
       false},
      {"one line down a sheet lying a little skewed",
       [] { return OnDesk(640, 900, 2, [](int x, int y) { return InLine(y, x, 100, 300, 700); }); }, true, true, true,
       true},
      {"lines across a sheet lying straight", [] { return OnDesk(900, 900, 0, Lines); }, true, false, false, false},
      {"lines across a sheet skewed far", [] { return OnDesk(900, 900, 9, Lines); }, true, true, false, false},
      {"an area holding one line",
       [] { return Grey(1000, 160, [](int x, int y) { return (InLine(x, y, 60, 60, 880) ? 30 : 225) + Grain(x, y); }); },
       false, false, true, false},
      {"an area holding lines",
       [] { return Grey(900, 800, [](int x, int y) { return (Lines(x, y) ? 30 : 225) + Grain(x, y); }); }, false,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPix picture = c.picture();
    TPageRecord record;
    record.Picture = picture.P;
    ASSERT_TRUE(FindPage(record));
    ASSERT_TRUE(record.Cut);
    EXPECT_EQ(record.Geo.Paper, c.paper);
    EXPECT_EQ(record.Geo.Slanted, c.slanted);
    EXPECT_EQ(record.Line, c.line);
    EXPECT_EQ(record.Sideways, c.sideways);
    EXPECT_EQ(record.Geo.Quads, c.sideways ? 1 : 0);
    // Cut out of the desk, the page is about the sheet's size, not the picture's.
    if (c.paper) EXPECT_LT(pixGetWidth(record.Cut.P) * pixGetHeight(record.Cut.P), 1000 * 1000);
    // A page of lines keeps its flattened page for the turn to be sought on.
    if (!c.line) EXPECT_TRUE(record.CutFlat);
  }
}

// The line an area holds is where it lies on the page, for the light stage to keep it alone.
TEST(ReaderFindPage, AnAreasLoneLineIsWhereItLies) {
  TPix area = Grey(1000, 160, [](int x, int y) { return (InLine(x, y, 60, 60, 880) ? 30 : 225) + Grain(x, y); });
  TPageRecord record;
  record.Picture = area.P;
  ASSERT_TRUE(FindPage(record));
  ASSERT_TRUE(record.Line);
  EXPECT_NEAR(record.Lone.From, 60, 2);
  EXPECT_NEAR(record.Lone.To, 100, 2);
}
