/*
 * Tests TDrawThread, a drawing pump that turns queued TDrawData records into pixel changes on a
 * draw bitmap, restores pixels from a base bitmap, reports touched areas through Callback_Drawing
 * and copies finished areas to a canvas. Some tests call the raster routines directly through the
 * Pump subclass. Others Push records and call ProcessOne, or Start a one-shot or looping pump and
 * then WaitFor it. Tests that draw set the draw bitmap first, and also the base bitmap where
 * restoring is checked. Draw_Move sets the pen state that later freehand records start from, and
 * it also drops queued records.
 */
#include "canvas/u_EDrawThread.h"
#include "tests/support/Threads.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::Bitmap32;

// Opens the raster routines and the pen state to the tests.
class Pump : public TDrawThread {
public:
  using TDrawThread::TDrawThread;
  using TDrawThread::DrawEllipse;
  using TDrawThread::EraseDisc;
  using TDrawThread::PaintPixel;
  using TDrawThread::ProcessOne;
  using TDrawThread::RestorePixel;
  using TDrawThread::StampBrush;
  using TDrawThread::StampMarker;
  using TDrawThread::StampPen;
  using TDrawThread::StrokeSegment;
  // PP returns FPP, which a position record sets to its SP and a freehand record advances. LP
  // returns FLP, the centre and r of the last stamp placed.
  TRealPoint PP() const { return FPP; }
  TRealPoint LP() const { return FLP; }
};

// Opaque white paper; the tests count painted pixels as those that differ from it.
constexpr uint32_t White = 0xFFFFFFFFu;
// Painted over White at 100 % this reads back as 0xFF000000, because the opaque mix keeps the old
// alpha.
constexpr TColor Black = 0x000000;

// Low byte of a pixel. With black ink on white paper it falls from 255 as coverage rises, so 63
// means about 75 % coverage.
uint32_t B(uint32_t p) { return p & 0xFF; }

// Heap-allocates a record for Push; the tests never free a pushed record themselves. Thickness
// defaults to 2 and colour to black.
TDrawData* Record(TPenTool tool, TRealPoint sp, TRealPoint ep, float thickness = 2.0f, TColor color = Black) {
  auto* d = new TDrawData;
  d->DrawInfo.Tool = tool;
  d->DrawInfo.Color = color;
  d->DrawInfo.Thickness = thickness;
  d->DrawInfo.SP = sp;
  d->DrawInfo.EP = ep;
  return d;
}

// The min fields start at 2^30 and the max fields at -2^30, so the first differing pixel sets
// both. With count 0 they keep those sentinels.
struct Painted {
  int count = 0, minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
};
// Scans every pixel row by row. The bounds mean something only when count is above zero.
Painted Changes(const Bitmap32& b, uint32_t background) {
  Painted p;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != background) {
        ++p.count;
        p.minX = std::min(p.minX, x);
        p.maxX = std::max(p.maxX, x);
        p.minY = std::min(p.minY, y);
        p.maxY = std::max(p.maxY, y);
      }
  return p;
}

// Runs the records through a one-shot pump on BMP, as the canvas does for an accent.
void RunOneShot(Bitmap32& bmp, const std::vector<TDrawData*>& records, bool transparent = false,
                std::vector<TRect>* dirty = nullptr, Bitmap32* base = nullptr) {
  // The canvas wraps the same bitmap that is drawn on, so copies of finished areas land on the
  // pixels the test reads.
  TBitmap32Canvas canvas(&bmp);
  // true makes the pump one-shot: it works through the queue and then ends.
  TDrawThread pump(&canvas, true, transparent);
  pump.SetDrawBitmap(&bmp);
  // Without a separate base, the bitmap restores from itself.
  pump.SetBaseBitmap(base ? base : &bmp);
  if (dirty) pump.Callback_Drawing = [dirty](TRect r) { dirty->push_back(r); };
  // All records are queued before Start, so the worker finds the whole batch waiting.
  for (TDrawData* d : records) pump.Push(d);
  pump.Start();
  pump.WaitFor();
  EXPECT_TRUE(pump.Completed());
}

// A pump built with a null canvas and no bitmaps can still report its settings, and an empty queue
// already counts as completed.
TEST(TDrawThread, CreateSetsDefaults) {
  TDrawThread pump(nullptr, false, false);
  EXPECT_EQ(pump.PenWidth(), 3.0f);
  EXPECT_EQ(pump.PenColor(), 0xFF0000u);
  EXPECT_EQ(pump.PenTool(), ptPen);
  EXPECT_EQ(pump.MouseSen(), 100);
  EXPECT_TRUE(pump.Completed());
}

struct MixCase {
  uint32_t old;
  TColor color;
  int percent;
  uint32_t expected;
};

TEST(TDrawThread, PaintPixelOpaqueMixesByPercent) {
  // old B=100 G=50 R=200 A=0x80; colour R=10 G=20 B=30.
  const uint32_t old = 0x80C83264u;
  // Each channel becomes old + (new - old) * percent / 100, truncated, and alpha stays 0x80. For
  // example, R at 50 % is 200 + (10 - 200) / 2 = 105.
  const MixCase cases[] = {
      {old, 0x1E140A, 100, 0x800A141Eu},  // exact colour, alpha kept
      {old, 0x1E140A, 50, 0x80692341u},   // R 105, G 35, B 65
      {old, 0x1E140A, 37, 0x8081264Au},   // R trunc 129.7, G trunc 38.9, B trunc 74.1
      {old, 0x1E140A, 0, old},            // below 1 %: skipped
  };
  for (const MixCase& c : cases) {
    Bitmap32 bmp(4, 4);
    bmp.Clear(c.old);
    // With a null canvas, PaintPixel writes only the draw bitmap.
    Pump pump(nullptr, true, false);
    pump.SetDrawBitmap(&bmp);
    // (2, 2) is clear of row 0 and column 0, which the pixel operations skip.
    pump.PaintPixel(c.color, 2, 2, c.percent);
    EXPECT_EQ(bmp.Pixel(2, 2), c.expected) << c.percent;
  }
}

TEST(TDrawThread, PaintPixelTransparentAddsAlphaAndReplacesColour) {
  // In transparent mode, alpha grows by 255 * percent / 100, truncated and capped at 255, while
  // the colour is replaced outright. TColor 0x0000FF lands as 0x..FF0000, so the colour's low byte
  // ends up in bits 16 to 23.
  const MixCase cases[] = {
      {0x00000000u, 0x0000FF, 50, 0x7FFF0000u},  // alpha trunc 127.5, red
      {0xC8123456u, 0xFF0000, 50, 0xFF0000FFu},  // alpha capped at 255, blue
      {0x10123456u, 0x00FF00, 1, 0x1200FF00u},   // 16 + 2.55
  };
  for (const MixCase& c : cases) {
    Bitmap32 bmp(4, 4);
    bmp.Clear(c.old);
    Pump pump(nullptr, true, true);
    pump.SetDrawBitmap(&bmp);
    pump.PaintPixel(c.color, 3, 3, c.percent);
    EXPECT_EQ(bmp.Pixel(3, 3), c.expected) << c.percent;
  }
}

TEST(TDrawThread, PixelOperationsSkipRowZeroColumnZeroAndOutside) {
  Bitmap32 bmp(5, 4), base(5, 4);
  bmp.Clear(White);
  base.Clear(0xFF000000u);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.SetBaseBitmap(&base);
  // Column 0, row 0, one past the last column and row, negatives and far values: none of these may
  // be written by paint or restore.
  const int spots[][2] = {{0, 2}, {2, 0}, {0, 0}, {5, 2}, {2, 4}, {-1, 2}, {2, -7}, {100, 100}};
  for (const auto& s : spots) {
    pump.PaintPixel(Black, s[0], s[1], 100);
    pump.RestorePixel(s[0], s[1], 100);
  }
  EXPECT_EQ(Changes(bmp, White).count, 0);
  pump.PaintPixel(Black, 4, 3, 100);  // the last column and row are inside
  // The opaque mix over White at 100 % keeps alpha 0xFF, giving opaque black.
  EXPECT_EQ(bmp.Pixel(4, 3), 0xFF000000u);
}

TEST(TDrawThread, RestorePixelBlendsTowardsTheBaseOrClears) {
  Bitmap32 bmp(4, 4), base(4, 4);
  bmp.Clear(0x40C8C8C8u);   // 200 grey
  base.Clear(0xFF000000u);  // black
  Pump opaque(nullptr, true, false);
  opaque.SetDrawBitmap(&bmp);
  opaque.SetBaseBitmap(&base);
  // Each channel moves the given percent of the way towards the base, while the drawing's alpha is
  // left alone.
  opaque.RestorePixel(1, 1, 100);
  opaque.RestorePixel(2, 1, 25);
  EXPECT_EQ(bmp.Pixel(1, 1), 0x40000000u);  // base colour, alpha of the drawing kept
  EXPECT_EQ(bmp.Pixel(2, 1), 0x40969696u);  // 200 * 75 / 100 = 150

  // In transparent mode RestorePixel zeroes the pixel even at 1 %, and this pump is given no base
  // at all.
  Pump transparent(nullptr, true, true);
  transparent.SetDrawBitmap(&bmp);
  transparent.RestorePixel(3, 3, 1);
  EXPECT_EQ(bmp.Pixel(3, 3), 0u);
}

TEST(TDrawThread, ErasingAStrokeGivesBackTheExactPaper) {
  // A soft-edged pen stroke on white paper, then the eraser along it: every
  // pixel the eraser went over is the paper again, not a level off.
  for (TColor ink : {TColor(0x000000), TColor(0xFF0000), TColor(0x0014FF)}) {
    Bitmap32 bmp(80, 40), base(80, 40);
    bmp.Clear(White);
    base.Clear(White);
    Pump pump(nullptr, true, false);
    pump.SetDrawBitmap(&bmp);
    pump.SetBaseBitmap(&base);
    // The pen starts at (10, 20) with full pressure. The freehand record leaves SP empty because
    // the stroke runs from the pen position.
    pump.Draw_Move(TRealPoint{10, 20, 100});
    pump.Push(Record(ptPen, TRealPoint{}, TRealPoint{70, 22, 100}, 4.0f, ink));
    pump.ProcessOne();
    // Guards that the pen really painted; otherwise a zero count after erasing would prove
    // nothing.
    ASSERT_GT(Changes(bmp, White).count, 100);
    pump.Draw_Move(TRealPoint{8, 20, 100});
    // A 16-wide eraser starting 2 pixels before the stroke and ending 2 past it covers the
    // stroke's soft edge. The base is the same white paper.
    pump.Push(Record(ptEraser, TRealPoint{}, TRealPoint{72, 22, 100}, 16.0f));
    pump.ProcessOne();
    EXPECT_EQ(Changes(bmp, White).count, 0) << std::hex << ink;
  }
}

TEST(TDrawThread, PenStampIsASoftDiscOfRadiusW) {
  Bitmap32 bmp(21, 21);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  std::vector<TRect> dirty;
  pump.Callback_Drawing = [&](TRect r) { dirty.push_back(r); };
  pump.Draw_Move(TRealPoint{10, 10, 100});  // the smoothing midpoint is then the pixel itself
  // Strength at distance d is (1 - d / w) of full. With w = 4 that gives 75 % at distance 1, 25 %
  // at 3, and nothing from 4 on.
  pump.StampPen(Black, 4.0f, 10, 10, 100);
  EXPECT_EQ(bmp.Pixel(10, 10), 0xFF000000u);  // full colour at the centre
  // distance 1 of 4: 75 %; distance 3: 25 %
  EXPECT_EQ(B(bmp.Pixel(11, 10)), 63u);  // trunc(255 * 25 / 100)
  // Distance 3 gives 25 % coverage: 255 - 63.75 = 191.25, which truncates to 191.
  EXPECT_EQ(B(bmp.Pixel(10, 13)), 191u);
  for (const auto& p : {std::pair{14, 10}, {6, 10}, {10, 14}, {10, 6}, {13, 13}})
    EXPECT_EQ(bmp.Pixel(p.first, p.second), White) << p.first << "," << p.second;
  ASSERT_EQ(dirty.size(), 1u);
  // The reported area is the centre ± w on both axes: 10 - 4 = 6 to 10 + 4 = 14.
  EXPECT_EQ(dirty[0], (TRect{6, 6, 14, 14}));
  EXPECT_EQ(pump.LP().x, 10.0f);
  EXPECT_EQ(pump.LP().r, 100.0f);
}

TEST(TDrawThread, PenStrengthIsCappedByR) {
  // r sets the centre strength in percent. 50 gives 255 * 50 / 100, truncated to 127; values over
  // 100 act as full; a negative value paints nothing.
  const std::pair<float, uint32_t> cases[] = {{50.0f, 127u}, {250.0f, 0u}, {-3.0f, 255u}};
  for (const auto& [r, centre] : cases) {
    Bitmap32 bmp(9, 9);
    bmp.Clear(White);
    Pump pump(nullptr, true, false);
    pump.SetDrawBitmap(&bmp);
    // Moving to the stamp point itself keeps the smoothing midpoint on (4, 4).
    pump.Draw_Move(TRealPoint{4, 4, 0});
    pump.StampPen(Black, 3.0f, 4, 4, r);
    EXPECT_EQ(B(bmp.Pixel(4, 4)), centre) << r;
  }
}

TEST(TDrawThread, PenStampOfWidthZeroPaintsNothing) {
  Bitmap32 bmp(9, 9);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.Draw_Move(TRealPoint{4, 4, 0});
  // Width 0 yields no pixel for either the pen stamp or the eraser disc.
  pump.StampPen(Black, 0.0f, 4, 4, 100);
  pump.EraseDisc(0.0f, 4, 4);
  EXPECT_EQ(Changes(bmp, White).count, 0);
}

TEST(TDrawThread, StampIsPlacedMidwayTowardsThePreviousStamp) {
  Bitmap32 bmp(30, 30);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.Draw_Move(TRealPoint{4, 4, 100});
  // With the previous stamp at (4, 4), a request for (12, 8) lands at the midpoint (8, 6). Width 1
  // then covers only that pixel.
  pump.StampPen(Black, 1.0f, 12, 8, 100);
  EXPECT_EQ(pump.LP().x, 8.0f);
  EXPECT_EQ(pump.LP().y, 6.0f);
  EXPECT_EQ(bmp.Pixel(8, 6), 0xFF000000u);
  EXPECT_EQ(Changes(bmp, White).count, 1);
}

TEST(TDrawThread, BrushRadiusComesFromR) {
  Bitmap32 bmp(21, 21);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  std::vector<TRect> dirty;
  pump.Callback_Drawing = [&](TRect r) { dirty.push_back(r); };
  pump.Draw_Move(TRealPoint{10, 10, 0});
  // For the brush the last argument is the radius and the width is unused. r 4 gives the same
  // falloff a pen of width 4 would.
  pump.StampBrush(Black, 99.0f, 10, 10, 4.0f);
  EXPECT_EQ(B(bmp.Pixel(10, 10)), 0u);
  EXPECT_EQ(B(bmp.Pixel(12, 10)), 127u);  // d 2 of 4: 50 %
  EXPECT_EQ(B(bmp.Pixel(14, 10)), 255u);  // d = Q: 0 %
  EXPECT_EQ(B(bmp.Pixel(15, 10)), 255u);
  // The reported area is again the centre ± radius.
  EXPECT_EQ(dirty.back(), (TRect{6, 6, 14, 14}));
  EXPECT_EQ(pump.LP().r, 4.0f);

  // Below one pixel the radius stays 1 and R scales the strength.
  bmp.Clear(White);
  // Here r 0.5 halves the centre's coverage: 255 - 127.5 truncates to 127, and no neighbour is
  // touched.
  pump.StampBrush(Black, 99.0f, 10, 10, 0.5f);
  EXPECT_EQ(B(bmp.Pixel(10, 10)), 127u);
  EXPECT_EQ(Changes(bmp, White).count, 1);
}

TEST(TDrawThread, MarkerPaintsAtMostTwoPercentPerInnerStamp) {
  Bitmap32 bmp(9, 9);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.Draw_Move(TRealPoint{4, 4, 0});
  // Only the centre is checked, where the pen's strength equals r percent.
  pump.StampPen(Black, 2.0f, 4, 4, 2.0f);  // the marker's inner stamp
  EXPECT_EQ(B(bmp.Pixel(4, 4)), 249u);     // trunc(255 * 98 / 100)
}

TEST(TDrawThread, MarkerNibLeavesAFaintSlantedStreak) {
  Bitmap32 bmp(40, 40);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.Draw_Move(TRealPoint{20, 20, 0});
  pump.StampMarker(Black, 6.0f, 20, 20);
  const Painted p = Changes(bmp, White);
  ASSERT_GT(p.count, 0);
  // Darkest blue channel in the whole bitmap. The faint check needs even the most covered pixel to
  // stay at 200 or above.
  uint32_t darkest = 255;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) darkest = std::min(darkest, B(bmp.Pixel(x, y)));
  EXPECT_GE(darkest, 200u);  // faint
  // Slanted from upper left to lower right.
  EXPECT_NE(bmp.Pixel(17, 16), White);
  EXPECT_NE(bmp.Pixel(24, 26), White);
  EXPECT_EQ(bmp.Pixel(25, 13), White);
  EXPECT_EQ(bmp.Pixel(14, 28), White);
  EXPECT_EQ(pump.LP().x, 20.0f);
  EXPECT_EQ(pump.LP().r, 2.0f);
}

TEST(TDrawThread, EraserAtFullStrengthRestoresTheBaseAtTheCentre) {
  Bitmap32 bmp(20, 20), base(20, 20);
  bmp.Clear(0xFF102030u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) base.SetPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 3));
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.SetBaseBitmap(&base);
  pump.Draw_Move(TRealPoint{1, 1, 0});
  // Radius 3: full restore at the centre, falling to none at distance 3.
  pump.EraseDisc(3.0f, 10, 10);
  EXPECT_EQ(bmp.Pixel(10, 10), base.Pixel(10, 10));
  EXPECT_NE(bmp.Pixel(11, 10), base.Pixel(11, 10));  // partly restored
  EXPECT_EQ(bmp.Pixel(13, 10), 0xFF102030u);         // at the rim: untouched
  EXPECT_EQ(pump.LP().x, 1.0f);                      // the disc does not move the stamp position
}

TEST(TDrawThread, FreeHandRecordDrawsHalfAStepBehind) {
  Bitmap32 bmp(30, 10);
  bmp.Clear(White);
  std::vector<TRect> dirty;
  TBitmap32Canvas canvas(&bmp);
  Pump pump(&canvas, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.Callback_Drawing = [&](TRect r) { dirty.push_back(r); };
  pump.Push(Record(ptPen, TRealPoint{}, TRealPoint{10, 0, 0}));
  // Pen from the fresh pump's origin towards (10, 0). It stamps at one-pixel steps x = 0..4 and
  // stops, and PP advances to 5, halfway to EP.
  pump.ProcessOne();
  // Stamps requested at x = 0..4, each midway towards the previous: 0, 0.5, 1.25, 2.125, 3.0625.
  const std::vector<TRect> expected{{-2, -2, 2, 2}, {-2, -2, 2, 2}, {-1, -2, 3, 2}, {0, -2, 4, 2}, {1, -2, 5, 2}};
  EXPECT_EQ(dirty, expected);
  EXPECT_EQ(pump.LP().x, 3.0625f);
  EXPECT_EQ(pump.PP().x, 5.0f);
  EXPECT_EQ(pump.PP().y, 0.0f);
  EXPECT_TRUE(pump.Completed());
}

TEST(TDrawThread, FreeHandToolsUseTheirStamp) {
  // Pen, accent and adjusted figures all use the pen stamp; the eraser restores.
  for (TPenTool tool : {ptPen, ptAccent, ptAdjustFigure, ptEraser}) {
    Bitmap32 bmp(30, 30), base(30, 30);
    bmp.Clear(White);
    base.Clear(0xFF00FF00u);
    Pump pump(nullptr, true, false);
    pump.SetDrawBitmap(&bmp);
    pump.SetBaseBitmap(&base);
    pump.Draw_Move(TRealPoint{10, 10, 100});
    // TColor 0x0000FF reads back as 0xFFFF0000, while the eraser yields the base's green instead.
    pump.Push(Record(tool, TRealPoint{}, TRealPoint{20, 10, 100}, 3.0f, 0x0000FF));
    pump.ProcessOne();
    EXPECT_EQ(bmp.Pixel(12, 10), tool == ptEraser ? 0xFF00FF00u : 0xFFFF0000u) << int(tool);
  }
}

TEST(TDrawThread, SegmentStepsRadiusAndLeavesTheEndPointUnstamped) {
  Bitmap32 bmp(20, 10);
  bmp.Clear(White);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  std::vector<TRect> dirty;
  pump.Callback_Drawing = [&](TRect r) { dirty.push_back(r); };
  pump.Draw_Move(TRealPoint{2, 5, 0});
  // Step 1 from x 2 to x 6 stamps at 2, 3, 4 and 5, never at 6. r is interpolated linearly from
  // SP's 100 towards EP's 0.
  pump.StrokeSegment(1, Black, 1.0f, TRealPoint{2, 5, 100}, TRealPoint{6, 5, 0});
  EXPECT_EQ(dirty.size(), 4u);       // steps 0..3
  EXPECT_EQ(pump.LP().r, 25.0f);     // 100, 75, 50, 25
}

TEST(TDrawThread, NonDrawingRecordsPaintNothing) {
  // For these tools the pump accepts the record but paints nothing and reports no area.
  for (TPenTool tool : {ptNone, ptPosition, ptArea, ptMove, ptStamp, ptCopy}) {
    Bitmap32 bmp(30, 30);
    bmp.Clear(White);
    std::vector<TRect> dirty;
    RunOneShot(bmp, {Record(tool, TRealPoint{5, 5, 100}, TRealPoint{25, 25, 100}, 4.0f)}, false, &dirty);
    EXPECT_EQ(Changes(bmp, White).count, 0) << int(tool);
    EXPECT_TRUE(dirty.empty()) << int(tool);
  }
}

TEST(TDrawThread, PositionRecordMovesThePen) {
  Bitmap32 bmp(30, 30);
  Pump pump(nullptr, true, false);
  pump.SetDrawBitmap(&bmp);
  // A position record moves both the pen and the last stamp to SP, taking SP's r, and EP is not
  // used.
  pump.Push(Record(ptPosition, TRealPoint{7, 8, 100}, TRealPoint{20, 20, 0}));
  pump.ProcessOne();
  EXPECT_EQ(pump.PP().x, 7.0f);
  EXPECT_EQ(pump.PP().y, 8.0f);
  EXPECT_EQ(pump.LP().x, 7.0f);
  EXPECT_EQ(pump.LP().r, 100.0f);
}

TEST(TDrawThread, DrawMoveDropsPendingRecords) {
  Bitmap32 bmp(30, 30);
  bmp.Clear(White);
  TBitmap32Canvas canvas(&bmp);
  TDrawThread pump(&canvas, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.SetBaseBitmap(&bmp);
  pump.Push(Record(ptLine, TRealPoint{5, 5, 100}, TRealPoint{25, 25, 100}));
  pump.Push(Record(ptPen, TRealPoint{}, TRealPoint{20, 20, 100}));
  pump.Push(nullptr);  // ignored
  EXPECT_FALSE(pump.Completed());
  // Draw_Move empties the queue, so Completed turns true and the later Start finds nothing to
  // draw.
  pump.Draw_Move(TRealPoint{3, 3, 100});
  EXPECT_TRUE(pump.Completed());
  pump.Start();
  pump.WaitFor();
  EXPECT_EQ(Changes(bmp, White).count, 0);
}

TEST(TDrawThread, PixelsOfRowZeroAndColumnZeroStayUnchanged) {
  Bitmap32 bmp(12, 10);
  bmp.Clear(White);
  // The fill, line and circle all reach row 0 and column 0, yet those stay white; the fill still
  // reaches the far corner (11, 9).
  RunOneShot(bmp, {Record(ptFillrect, TRealPoint{-5, -5, 0}, TRealPoint{20, 20, 0}),
                   Record(ptLine, TRealPoint{0, 0, 100}, TRealPoint{11, 0, 100}, 3.0f, 0x0000FF),
                   Record(ptCircle, TRealPoint{-3, -3, 0}, TRealPoint{3, 3, 0}, 3.0f, 0x0000FF)});
  for (int x = 0; x < 12; ++x) EXPECT_EQ(bmp.Pixel(x, 0), White) << x;
  for (int y = 0; y < 10; ++y) EXPECT_EQ(bmp.Pixel(0, y), White) << y;
  EXPECT_EQ(bmp.Pixel(11, 9), 0xFF000000u);
}

TEST(TDrawThread, FillRectangleStepsFromTheSmallerCorner) {
  // x runs 2.5, 3.5, 4.5: rounded half to even that is 2, 4, 4: column 3 stays empty.
  for (bool inverted : {false, true}) {
    Bitmap32 bmp(10, 10);
    bmp.Clear(White);
    std::vector<TRect> dirty;
    const TRealPoint a{2.5f, 3, 0}, b{5, 4, 0};
    // Thickness 0, and filling reports no area. Swapping the corners gives the same four pixels.
    RunOneShot(bmp, {Record(ptFillrect, inverted ? b : a, inverted ? a : b, 0.0f)}, false, &dirty);
    EXPECT_TRUE(dirty.empty());
    const Painted p = Changes(bmp, White);
    EXPECT_EQ(p.count, 4);
    for (int x : {2, 4})
      for (int y : {3, 4}) EXPECT_EQ(bmp.Pixel(x, y), 0xFF000000u);
    EXPECT_EQ(bmp.Pixel(3, 3), White);
  }
}

TEST(TDrawThread, LineAndRectangleOutline) {
  Bitmap32 bmp(40, 40);
  bmp.Clear(White);
  // Width 1 through corners (10, 10) and (30, 25). The bound checks allow one pixel of spread
  // beyond each edge.
  RunOneShot(bmp, {Record(ptRectangle, TRealPoint{10, 10, 0}, TRealPoint{30, 25, 0}, 1.0f)});
  // The outline runs along the four edges; inside and outside stay white.
  EXPECT_NE(bmp.Pixel(20, 10), White);
  EXPECT_NE(bmp.Pixel(30, 17), White);
  EXPECT_NE(bmp.Pixel(20, 25), White);
  EXPECT_NE(bmp.Pixel(10, 17), White);
  EXPECT_EQ(bmp.Pixel(20, 17), White);
  const Painted p = Changes(bmp, White);
  EXPECT_GE(p.minX, 9);
  EXPECT_LE(p.maxX, 31);
  EXPECT_GE(p.minY, 9);
  EXPECT_LE(p.maxY, 26);

  bmp.Clear(White);
  RunOneShot(bmp, {Record(ptLine, TRealPoint{5, 5, 0}, TRealPoint{35, 20, 0}, 1.0f)});
  EXPECT_NE(bmp.Pixel(5, 5), White);
  EXPECT_NE(bmp.Pixel(21, 13), White);  // y = 5 + 16 / 2
  EXPECT_EQ(bmp.Pixel(35, 20), White);  // the end point is not stamped
}

TEST(TDrawThread, EllipseOfASinglePointIsOneStamp) {
  Bitmap32 bmp(20, 20);
  bmp.Clear(White);
  std::vector<TRect> dirty;
  // SP equal to EP collapses the ellipse to its centre: a single width-2 stamp, reported as (8 ±
  // 2, 9 ± 2).
  RunOneShot(bmp, {Record(ptCircle, TRealPoint{8, 9, 0}, TRealPoint{8, 9, 0}, 2.0f)}, false, &dirty);
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0], (TRect{6, 7, 10, 11}));
  EXPECT_EQ(bmp.Pixel(8, 9), 0xFF000000u);
}

TEST(TDrawThread, EllipseFollowsTheInscribedOutline) {
  Bitmap32 bmp(80, 60);
  bmp.Clear(White);
  // SP and EP are opposite corners of the bounding box, and the outline is inscribed in it.
  RunOneShot(bmp, {Record(ptCircle, TRealPoint{20, 10, 0}, TRealPoint{60, 50, 0}, 1.0f)});
  // Centre (40, 30), radius 20: points on the circle are painted, the middle is not.
  for (const auto& p : {std::pair{60, 30}, {40, 50}, {20, 30}, {40, 10}}) EXPECT_NE(bmp.Pixel(p.first, p.second), White);
  EXPECT_EQ(bmp.Pixel(40, 30), White);
  // Every painted pixel must lie within 2 of the radius, so no stray stamps appear inside or
  // outside the outline.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x)
      if (bmp.Pixel(x, y) != White) {
        const float d = std::hypot(float(x) - 40.0f, float(y) - 30.0f);
        EXPECT_NEAR(d, 20.0f, 2.0f) << x << "," << y;
      }
}

TEST(TDrawThread, WaveStartsAtTheLeftEndOnTheStartHeight) {
  Bitmap32 bmp(70, 100);
  bmp.Clear(White);
  // SP lies right of EP, so the wave must start at the smaller x, 10. Its y stays within 4 of SP's
  // height 20, although EP lies at 80.
  RunOneShot(bmp, {Record(ptUnderline, TRealPoint{50, 20, 0}, TRealPoint{10, 80, 0}, 1.0f)});
  const Painted p = Changes(bmp, White);
  ASSERT_GT(p.count, 0);
  EXPECT_GE(p.minY, 20 - 2 - 2);
  EXPECT_LE(p.maxY, 20 + 2 + 2);
  EXPECT_LE(p.minX, 16);
  EXPECT_GE(p.minX, 10 - 2);
  EXPECT_LE(p.maxX, 50 + 2);
}

TEST(TDrawThread, WaveWiderThanItsPointListIsCut) {
  Bitmap32 bmp(1300, 20);
  bmp.Clear(White);
  // The expected right edge, 2 + 2 * 511 give or take 2, falls far short of EP's 1290, so the wave
  // stops well before the end point.
  RunOneShot(bmp, {Record(ptUnderline, TRealPoint{2, 10, 0}, TRealPoint{1290, 10, 0}, 1.0f)});
  const Painted p = Changes(bmp, White);
  ASSERT_GT(p.count, 0);
  EXPECT_LE(p.maxX, 2 + 2 * 511 + 2);
  EXPECT_GE(p.maxX, 2 + 2 * 510 - 2);
}

TEST(TDrawThread, EraseRectangleOpaqueCopiesTheBase) {
  Bitmap32 bmp(10, 10), base(10, 10);
  bmp.Clear(White);
  base.Clear(0xFF112233u);
  for (bool inverted : {false, true}) {
    bmp.Clear(White);
    const TRealPoint a{2, 3, 0}, b{5, 6, 0};
    // Corners (2, 3) and (5, 6) copy the base into columns 2..4 and rows 3..5; the far edges are
    // excluded. Swapped corners give the same 3 x 3 block.
    RunOneShot(bmp, {Record(ptEraserRect, inverted ? b : a, inverted ? a : b)}, false, nullptr, &base);
    const Painted p = Changes(bmp, White);
    EXPECT_EQ(p.count, 9);
    EXPECT_EQ(p.minX, 2);
    EXPECT_EQ(p.maxX, 4);
    EXPECT_EQ(p.minY, 3);
    EXPECT_EQ(p.maxY, 5);
    EXPECT_EQ(bmp.Pixel(2, 3), 0xFF112233u);
  }
}

TEST(TDrawThread, EraseRectangleWhollyOutsideTheBitmapChangesNothing) {
  // Each lies beside the bitmap on one side; the first came from the stroke-stream fuzzer.
  const std::pair<TRealPoint, TRealPoint> outside[] = {
      {{-1.5f, -0.54f, 0}, {-192.7f, 3.0f, 0}}, {{12, 2, 0}, {30, 5, 0}},  {{2, -9, 0}, {5, -2, 0}},
      {{2, 14, 0}, {5, 40, 0}},                 {{-8, -8, 0}, {-3, 20, 0}}, {{3, 12, 0}, {8, 11, 0}}};
  Bitmap32 bmp(10, 10), base(10, 10);
  base.Clear(0xFF112233u);
  // Both opaque and transparent modes must leave the bitmap white for every one of these
  // rectangles.
  for (bool transparent : {false, true})
    for (const auto& [sp, ep] : outside) {
      bmp.Clear(White);
      RunOneShot(bmp, {Record(ptEraserRect, sp, ep)}, transparent, nullptr, &base);
      EXPECT_EQ(Changes(bmp, White).count, 0) << transparent << " " << sp.x << "," << sp.y;
    }
}

TEST(TDrawThread, EraseRectangleTransparentClearsAndReportsTheRectangle) {
  Bitmap32 bmp(10, 10);
  bmp.Clear(White);
  std::vector<TRect> dirty;
  // Transparent erasing zeroes columns 2..4 and rows 3..5. It reports the rectangle as given, with
  // exclusive far corners.
  RunOneShot(bmp, {Record(ptEraserRect, TRealPoint{2, 3, 0}, TRealPoint{5, 6, 0})}, true, &dirty);
  EXPECT_EQ(Changes(bmp, White).count, 9);
  EXPECT_EQ(bmp.Pixel(4, 5), 0u);
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0], (TRect{2, 3, 5, 6}));

  bmp.Clear(White);
  RunOneShot(bmp, {Record(ptEraserRect, TRealPoint{5, 6, 0}, TRealPoint{2, 3, 0})}, true);
  EXPECT_EQ(Changes(bmp, White).count, 0);  // inverted: nothing

  bmp.Clear(White);
  // A rectangle far past every edge is clipped, and every pixel becomes 0.
  RunOneShot(bmp, {Record(ptEraserRect, TRealPoint{-50, -50, 0}, TRealPoint{500, 500, 0})}, true);
  EXPECT_EQ(Changes(bmp, 0).count, 0);  // clipped to the bitmap, all of it cleared
}

TEST(TDrawThread, FinishedAreasAreCopiedToTheCanvasWithAMargin) {
  // Drawing and screen are separate bitmaps here, so the screen shows exactly what was copied.
  Bitmap32 bmp(80, 40), screen(80, 40);
  bmp.Clear(White);
  screen.Clear(0xFF777777u);
  TBitmap32Canvas canvas(&screen);
  TDrawThread pump(&canvas, true, false);
  pump.SetDrawBitmap(&bmp);
  pump.SetBaseBitmap(&bmp);
  // The copied area, 20..50 by 10..30, reaches 10 pixels beyond the line's end points on every
  // side.
  pump.Push(Record(ptLine, TRealPoint{30, 20, 0}, TRealPoint{40, 20, 0}, 1.0f));
  pump.Start();
  pump.WaitFor();
  // Rectangle 20..50 x 10..30 is copied: the drawing there, white around it.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 20 && x < 50 && y >= 10 && y < 30;
      EXPECT_EQ(screen.Pixel(x, y), inside ? bmp.Pixel(x, y) : 0xFF777777u) << x << "," << y;
    }
  EXPECT_EQ(screen.Pixel(30, 20), 0xFF000000u);
}

TEST(TDrawThread, HostileRecordsAreDroppedWithoutHarm) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  Bitmap32 bmp(20, 20);
  bmp.Clear(White);
  // A NaN coordinate, infinite and huge rectangles, a brush r of 1e30, a pen width of 1e20 and a
  // tool cast from 200: each record is dropped, and nothing is painted.
  RunOneShot(bmp, {Record(ptLine, TRealPoint{nan, 5, 100}, TRealPoint{10, 10, 100}),
                   Record(ptFillrect, TRealPoint{-inf, -inf, 0}, TRealPoint{inf, inf, 0}),
                   Record(ptFillrect, TRealPoint{-1e9f, -1e9f, 0}, TRealPoint{1e9f, 1e9f, 0}),
                   Record(ptBrush, TRealPoint{}, TRealPoint{10, 10, 1e30f}),
                   Record(ptPen, TRealPoint{}, TRealPoint{10, 10, 100}, 1e20f),
                   Record(static_cast<TPenTool>(200), TRealPoint{1, 1, 1}, TRealPoint{9, 9, 9})});
  EXPECT_EQ(Changes(bmp, White).count, 0);
}

TEST(TDrawThread, CoordinateReachFollowsTheBitmapSize) {
  // A 2000-pixel bitmap reaches 4000 pixels past each edge; a 20-pixel one 1024.
  struct Case {
    int size;
    float far;
    bool drawn;
  };
  // 1000 is within a 20-pixel bitmap's reach of 1024, and 1100 is past it. -3900 is within 4000 of
  // a 2000-pixel bitmap, while 6100 lies 4100 past its right edge, so that whole line is dropped.
  for (const Case& c : {Case{20, 1000, true}, Case{20, 1100, false}, Case{2000, -3900, true}, Case{2000, 6100, false}}) {
    Bitmap32 bmp(c.size, 20);
    bmp.Clear(White);
    RunOneShot(bmp, {Record(ptLine, TRealPoint{5, 10, 100}, TRealPoint{c.far, 10, 100})});
    EXPECT_EQ(Changes(bmp, White).count > 0, c.drawn) << c.size << " " << c.far;
  }
}

TEST(TDrawThread, IdlePumpWakesForAPush) {
  Bitmap32 bmp(40, 40);
  bmp.Clear(White);
  TBitmap32Canvas canvas(&bmp);
  // false makes this pump loop, waiting for work instead of ending.
  TDrawThread pump(&canvas, false, false);
  pump.SetDrawBitmap(&bmp);
  pump.SetBaseBitmap(&bmp);
  // Taking the thread ids before Start lets NewThreads single out the pump's worker.
  const std::set<pid_t> before = testsupport::ThreadIds();
  pump.Start();
  // Nothing queued and no idle handler: its only wait is the wake-up condition.
  const std::set<pid_t> started = testsupport::NewThreads(before);
  ASSERT_EQ(started.size(), 1u);
  // Waits until the worker is sleeping before any push, so the push itself must wake it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ThreadState(*started.begin()) == 'S'; }));
  pump.Draw_Move(TRealPoint{5, 5, 100});
  pump.Push(Record(ptLine, TRealPoint{5, 20, 100}, TRealPoint{30, 20, 100}));
  QElapsedTimer t;
  t.start();
  while (!pump.Completed() && t.elapsed() < 2000) QCoreApplication::processEvents();
  EXPECT_TRUE(pump.Completed());
  EXPECT_LT(t.elapsed(), 500);  // woken, not left to the idle wait's 1 s fallback
  EXPECT_LT(B(bmp.Pixel(20, 20)), 128u);
}

TEST(TDrawThread, OneShotPumpWithAnEmptyQueueEndsAtOnce) {
  TDrawThread pump(nullptr, true, false);
  int idle = 0;
  // A one-shot pump with nothing queued ends without a single idle call.
  pump.SetCallback_OnIdle([&] { ++idle; });
  pump.Start();
  pump.WaitFor();
  EXPECT_EQ(idle, 0);
}

TEST(TDrawThread, LoopingPumpCallsOnIdleWhileTheQueueIsEmpty) {
  TDrawThread pump(nullptr, false, false);
  int idle = 0;
  // The handler ends the loop itself on the third call, so WaitFor returns and the count is
  // exactly 3.
  pump.SetCallback_OnIdle([&] {
    if (++idle == 3) pump.Terminate();
  });
  pump.Start();
  pump.WaitFor();
  EXPECT_EQ(idle, 3);
}

TEST(TDrawThread, LoopingPumpDrawsThroughTheEventLoop) {
  Bitmap32 bmp(40, 40);
  bmp.Clear(White);
  TBitmap32Canvas canvas(&bmp);
  // The idle callback quits this loop once the queue is drained and some area has been reported.
  QEventLoop loop;
  {
    TDrawThread pump(&canvas, false, false);
    pump.SetDrawBitmap(&bmp);
    pump.SetBaseBitmap(&bmp);
    int lines = 0;
    pump.Callback_Drawing = [&](TRect) { lines = 1; };
    pump.Draw_Move(TRealPoint{5, 5, 100});
    // Twenty pen records step diagonally from (5, 5) to (25, 25).
    for (int i = 1; i <= 20; ++i) pump.Push(Record(ptPen, TRealPoint{}, TRealPoint{5.0f + i, 5.0f + i, 100}));
    pump.SetCallback_OnIdle([&] {
      if (pump.Completed() && lines) loop.quit();
    });
    pump.Start();
    loop.exec();
    EXPECT_TRUE(pump.Completed());
    // The destructor ends the pump while it keeps asking for idle calls.
  }
  EXPECT_LT(B(bmp.Pixel(10, 10)), 128u);
  EXPECT_LT(B(bmp.Pixel(20, 20)), 128u);
  EXPECT_EQ(bmp.Pixel(30, 30), White);  // the last half step waits for a further point
}

TEST(TDrawThread, DestroyingARunningPumpDoesNotWaitForTheGuiThread) {
  Bitmap32 bmp(20, 20);
  bmp.Clear(White);
  for (int round = 0; round < 20; ++round) {
    auto pump = std::make_unique<TDrawThread>(nullptr, false, false);
    pump->SetDrawBitmap(&bmp);
    // With an idle handler set and no event loop running, reset must still return on its own.
    // Twenty rounds repeat the timing.
    pump->SetCallback_OnIdle([] {});
    for (int i = 0; i < 5; ++i) pump->Push(Record(ptPen, TRealPoint{}, TRealPoint{10, 10, 100}));
    pump->Start();
    pump.reset();  // no event loop runs: the pending call is cancelled, not waited for
  }
  QCoreApplication::processEvents();  // queued calls of destroyed pumps do nothing
  // Neither the destroyed pumps nor their leftover queued calls have painted anything.
  EXPECT_EQ(Changes(bmp, White).count, 0);
}

}  // namespace
