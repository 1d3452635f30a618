// The reader's layout stage: where the print lies on a flattened page.
#include "Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A white 8 bpp page of AW x AH with the rectangles black.
TPix PageWith(int AW, int AH, const std::vector<TRect>& AMarks) {
  TPix pix(pixCreate(AW, AH, 8));
  pixSetAll(pix.P);
  for (const TRect& r : AMarks) pixRasterop(pix.P, r.x, r.y, r.w, r.h, PIX_CLR, nullptr, 0, 0);
  return pix;
}

// A line of "words" of 4-pixel strokes from AX to AX + AW, rows [AY, AY + AH).
void AddLine(std::vector<TRect>& AMarks, int AX, int AY, int AW, int AH) {
  for (int x = AX; x + 4 <= AX + AW; x += 10)
    if ((x - AX) % 80 < 60) AMarks.push_back({x, AY, 4, AH});
}

}  // namespace

TEST(ReaderLayout, ALineAloneIsFoundWithThePartsOfLinesTheEdgeCut) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> lines;  // x, y, w, h of each line of words
    bool found;
    TLoneLine line;
  };
  const Case cases[] = {
      {"one line", {{20, 80, 900, 30}}, true, {80, 110, 0, 200}},
      {"one line between parts of lines cut by the edge",
       {{20, 0, 900, 12}, {20, 80, 900, 30}, {20, 185, 900, 15}},
       true,
       {80, 110, 12, 185}},
      {"two whole lines", {{20, 40, 900, 30}, {20, 120, 900, 30}}, false, {}},
      {"a cut line as high as the line: a line of its own", {{20, 0, 900, 28}, {20, 80, 900, 30}}, false, {}},
      {"a mark no longer than twice its height", {{20, 80, 50, 30}}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<TRect> marks;
    for (const std::vector<int>& l : c.lines) AddLine(marks, l[0], l[1], l[2], l[3]);
    TPix page = PageWith(1000, 200, marks);
    TLoneLine line;
    ASSERT_EQ(FindLoneLine(page.P, line), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(line.From, c.line.From) << c.what;
    EXPECT_EQ(line.To, c.line.To) << c.what;
    EXPECT_EQ(line.Above, c.line.Above) << c.what;
    EXPECT_EQ(line.Below, c.line.Below) << c.what;
    // The parts of the cut lines are whitened; the line itself is its ink.
    TPix ink = LoneLineInk(page.P, line);
    ASSERT_TRUE(ink) << c.what;
    l_int32 x, y, w, h;
    Boxa* boxes = pixConnCompBB(ink.P, 8);
    Box* all = nullptr;
    ASSERT_EQ(boxaGetExtent(boxes, nullptr, nullptr, &all), 0) << c.what;
    boxGetGeometry(all, &x, &y, &w, &h);
    boxDestroy(&all);
    boxaDestroy(&boxes);
    EXPECT_EQ(y, c.line.From) << c.what;
    EXPECT_EQ(y + h, c.line.To) << c.what;
  }
}

TEST(ReaderLayout, ColumnsPartAtGuttersRunningDownThePage) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> blocks;  // x, w of each block of lines
    int columns;
  };
  const Case cases[] = {
      {"one column", {{40, 900}}, 1},
      {"two columns and a gutter", {{40, 420}, {540, 420}}, 2},
      {"three columns", {{20, 290}, {355, 290}, {690, 290}}, 3},
      {"a gap like those between words", {{40, 440}, {490, 440}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<TRect> marks;
    for (const std::vector<int>& b : c.blocks)
      for (int y = 40; y + 30 <= 1360; y += 60) AddLine(marks, b[0], y, b[1], 30);
    TPix page = PageWith(1000, 1400, marks);
    TPix ink(pixThresholdToBinary(page.P, 128));
    ASSERT_TRUE(ink);
    const std::vector<TColumn> got = FindColumns(ink.P);
    ASSERT_EQ(int(got.size()), c.columns) << c.what;
    // Side by side, covering the page, each holding its block.
    int x = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].X, x) << c.what << " column " << i;
      x = got[i].X + got[i].W;
      if (got.size() == c.blocks.size()) {
        EXPECT_LE(got[i].X, c.blocks[i][0]) << c.what << " column " << i;
        EXPECT_GE(x, c.blocks[i][0] + c.blocks[i][1]) << c.what << " column " << i;
      }
    }
    EXPECT_EQ(x, 1000) << c.what;
  }
}

TEST(ReaderLayout, OnlyMarksThatAreNeitherGrainNorAnEdgeAreHeldForPrint) {
  struct Case {
    const char* what;
    std::vector<TRect> marks;
    bool print;
  };
  const Case cases[] = {
      {"blank paper", {}, false},
      {"grain", {{100, 100, 2, 2}, {300, 50, 1, 2}, {500, 150, 2, 1}}, false},
      {"the desk along the bottom edge", {{0, 180, 640, 20}}, false},
      {"the paper's edge down the side", {{0, 0, 12, 200}}, false},
      {"a word", {{200, 80, 4, 20}, {210, 80, 4, 20}, {220, 80, 4, 20}}, true},
      {"a word beside the desk's edge", {{0, 180, 640, 20}, {300, 60, 4, 20}}, true},
  };
  for (const Case& c : cases) {
    TPix page = PageWith(640, 200, c.marks);
    EXPECT_EQ(HoldsPrint(page.P), c.print) << c.what;
  }
}
