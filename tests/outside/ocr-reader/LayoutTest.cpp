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

// The band read to tell which way up a page lies is one of lines of print:
// a photograph's grain alternates with paper along its rows more often than
// print does, and read as noise it can read as surely as print the wrong way
// round (before: a page with a photograph read on its side, "no text found").
TEST(ReaderLayout, TheBandOfLinesLeavesAPhotographOut) {
  std::vector<TRect> grain;
  // Rows 100-700: a photograph's grain, specks every few pixels in every row.
  for (int y = 100; y < 700; ++y)
    for (int x = 60 + (y * 7) % 5; x < 940; x += 3 + (x + y) % 4) grain.push_back({x, y, 1, 1});
  // A night sky instead: all ink but for stars in a few rows, whose rows of
  // ink alone alternate with paper nowhere.
  std::vector<TRect> night{{60, 100, 880, 600}};
  std::vector<TRect> stars;
  for (int y = 110; y < 690; y += 23)
    for (int x = 70 + (y * 13) % 40; x < 930; x += 45) stars.push_back({x, y, 3, 3});
  {
    std::vector<TRect> lines4;
    for (int l = 0; l < 4; ++l) AddLine(lines4, 60, 760 + l * 40, 880, 18);
    TPix sky(pixThresholdToBinary(PageWith(1000, 1300, night).P, 128));
    ASSERT_TRUE(sky);
    for (const TRect& r : stars) pixRasterop(sky.P, r.x, r.y, r.w, r.h, PIX_CLR, nullptr, 0, 0);
    for (const TRect& r : lines4) pixRasterop(sky.P, r.x, r.y, r.w, r.h, PIX_SET, nullptr, 0, 0);
    TRect band{};
    ASSERT_TRUE(BandOfLines(sky.P, band));
    EXPECT_GE(band.y, 700) << "a night sky";
    EXPECT_LE(band.y, 760) << "a night sky";
  }
  std::vector<TRect> marks = grain;
  // Four lines of print below it.
  for (int l = 0; l < 4; ++l) AddLine(marks, 60, 760 + l * 40, 880, 18);
  TPix page(pixThresholdToBinary(PageWith(1000, 1300, marks).P, 128));
  ASSERT_TRUE(page);
  const TRect busiest = BusiestBand(page.P);
  EXPECT_LT(busiest.y, 700) << "the grain is the busiest band";
  EXPECT_LT(LineShare(page.P, busiest), 0.5);
  TRect lines{};
  ASSERT_TRUE(BandOfLines(page.P, lines));
  EXPECT_GE(lines.y, 700);
  EXPECT_LE(lines.y, 760);
  EXPECT_GE(lines.y + lines.h, 778);
  EXPECT_GT(LineShare(page.P, lines), 0.9);
  // The lines alone: their busiest band is one of lines.
  TPix print(pixThresholdToBinary(PageWith(1000, 1300, {marks.begin() + grain.size(), marks.end()}).P, 128));
  ASSERT_TRUE(print);
  EXPECT_GT(LineShare(print.P, BusiestBand(print.P)), 0.9);
  // A photograph alone, or blank paper: no lines.
  for (const auto& only : {grain, std::vector<TRect>{}}) {
    TPix other(pixThresholdToBinary(PageWith(1000, 1300, only).P, 128));
    ASSERT_TRUE(other);
    EXPECT_FALSE(BandOfLines(other.P, lines)) << only.size() << " marks";
  }
}

// Which way up a lone Latin line stands, from its shape: ascenders and
// capitals rise above the middle of the letters far more often than
// descenders hang below it. Hangul fills the height and tells nothing, even
// where final consonants hang below (before: read as a line upside down).
TEST(ReaderLayout, ALatinLineSaysWhichWayUpItStands) {
  std::vector<TRect> latin, blocks, finals;
  for (int i = 0; i < 60; ++i) {
    const int x = 20 + i * 16;
    latin.push_back({x, 40, 8, 20});                           // the middle of the letter
    if (i % 3 == 0) latin.push_back({x, 24, 3, 16});          // b, d, h, k, l, t
    if (i % 11 == 0) latin.push_back({x + 5, 60, 3, 12});     // g, p, y
    blocks.push_back({x, 26, 12, 44});                         // a syllable
    finals.push_back({x, 26, 12, 34});                         // a syllable over...
    if (i % 2 == 0) finals.push_back({x, 62, 12, 8});          // ...its final consonant
  }
  struct Case {
    const char* what;
    const std::vector<TRect>& marks;
    int quads, stands;
  };
  const Case cases[] = {
      {"Latin upright", latin, 0, 1}, {"Latin upside down", latin, 2, -1}, {"Hangul", blocks, 0, 0},
      {"Hangul upside down", blocks, 2, 0}, {"Hangul with final consonants", finals, 0, 0}};
  for (const Case& c : cases) {
    TPix ink(pixThresholdToBinary(PageWith(1000, 100, c.marks).P, 128));
    ASSERT_TRUE(ink);
    TPix turned(pixRotateOrth(ink.P, c.quads));
    ASSERT_TRUE(turned);
    EXPECT_EQ(LineStands(turned.P), c.stands) << c.what;
  }
}

// A photograph read unflattened: its darks are solid ink, which the engine
// reads as junk and the rules' search as rules, shredding it into marks.
// It is whitened whole; print, however tightly set, and a table's rules and
// words are left as they are.
TEST(ReaderLayout, APhotographIsWhitenedAndPrintIsNot) {
  auto lines = [](int AFrom, int ATo, int APitch) {
    std::vector<TRect> marks;
    for (int y = AFrom; y + 20 <= ATo; y += APitch) AddLine(marks, 60, y, 880, 20);
    return marks;
  };
  // Dark shapes over two thirds of the picture, in patches of every size.
  std::vector<TRect> photo = lines(40, 400, 32);
  for (int y = 440; y < 900; y += 5)
    for (int x = 100; x < 800; x += 7)
      if ((x / 7 + y / 5) % 3 != 0) photo.push_back({x, y, 7, 5});
  for (const TRect& r : lines(940, 1300, 32)) photo.push_back(r);
  std::vector<TRect> table = lines(40, 400, 32);
  for (int y = 440; y <= 900; y += 46) table.push_back({60, y, 880, 3});
  for (int x = 60; x <= 940; x += 220) table.push_back({x, 440, 3, 463});
  for (int y = 452; y < 900; y += 46)
    for (int x = 80; x < 940; x += 220) AddLine(table, x, y, 150, 20);
  struct Case {
    const char* what;
    std::vector<TRect> marks;
    TRect photo;  // whitened; w 0: nothing
  };
  const Case cases[] = {
      {"a photograph between paragraphs", photo, {100, 440, 700, 460}},
      {"print set tight, lines 1.25 of their height apart", lines(40, 1300, 25), {}},
      {"a table of rules and words", table, {}},
  };
  for (const Case& c : cases) {
    TPix page = PageWith(1000, 1400, c.marks);
    TPix ink = InkOf(page.P);
    ASSERT_TRUE(ink) << c.what;
    TPix before(pixCopy(nullptr, ink.P));
    WhitenPhotographs(page.P, ink.P);
    // What the photograph held is gone from page and ink; all else is kept.
    TPix gone(pixXor(nullptr, before.P, ink.P));
    l_int32 inPhoto = 0, lost = 0, left = 0;
    pixCountPixels(gone.P, &lost, nullptr);
    TPix kept(Clip(ink.P, c.photo));
    if (kept) pixCountPixels(kept.P, &left, nullptr);
    TPix held(Clip(before.P, c.photo));
    if (held) pixCountPixels(held.P, &inPhoto, nullptr);
    EXPECT_EQ(lost, inPhoto) << c.what;
    EXPECT_EQ(left, 0) << c.what;
    TPix pageInk(pixThresholdToBinary(page.P, 128));
    TPix differs(pageInk ? pixXor(nullptr, pageInk.P, ink.P) : nullptr);
    l_int32 differ = -1;
    if (differs) pixCountPixels(differs.P, &differ, nullptr);
    EXPECT_EQ(differ, 0) << c.what << ": the page and its ink differ";
    if (c.photo.w > 0) EXPECT_GT(inPhoto, 100000) << c.what;
  }
}
