/*
 * Checks the float geometry helpers behind TexPoint, TexSize and TexRect: building rects from
 * corners and points, half-to-even rounding to Qt integers, emptiness and equality, point
 * containment, intersection and union, aspect fitting, and placing a sub rect beside an anchor.
 * RectIs compares exactly, so each expected number is what a helper must produce bit for bit.
 * Bounds are read and written through QWidget geometry, which rounds, and through a TvxRectangle
 * scene object, which keeps fractions. Placement uses a one-byte set of sides and alignments.
 * exChooseSubPlacement fills that set and exPlaceSubRect consumes it.
 */
#include "common/unitexDefine.h"
#include "platform/scene/vxShapes.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

::testing::AssertionResult RectIs(const TexRect& r, float x, float y, float cx, float cy) {
  // Exact float equality on all four fields. On a mismatch the failure message reports the actual
  // rect, so the output shows what the helper produced.
  if (r.X == x && r.Y == y && r.CX == cx && r.CY == cy) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << r.X << ", " << r.Y << ", " << r.CX << ", " << r.CY << ")";
}

TEST(exConstruction, RecordsAndCorners) {
  // exRect takes left, top, right and bottom and stores the far corner as an extent. Right 5 minus
  // left 10 gives -5, and bottom 5 minus top 20 gives -15, so reversed corners give negative
  // extents.
  EXPECT_TRUE(RectIs(exRect(10, 20, 5, 5), 10, 20, -5, -15));
  EXPECT_TRUE(RectIs(exRect(1, 2, 11, 32), 1, 2, 10, 30));
  EXPECT_TRUE(RectIs(RectToexRect(QRect(QPoint(3, 4), QSize(100, 50))), 3, 4, 100, 50));
  // The points are ordered first. x from 10 to 30 and y from 5 to 25 give origin (10, 5) and
  // extent 20 by 20, whichever point comes first.
  EXPECT_TRUE(RectIs(exRectOfPoints(exPoint(30, 5), exPoint(10, 25)), 10, 5, 20, 20));
  EXPECT_TRUE(RectIs(exRectOfvxPoints(vxPoint(-4, 8), vxPoint(6, -2)), -4, -2, 10, 10));
  const TexRect r{1, 2, 10, 20};
  // Each corner adds the extent to the origin, so bottom is Y plus CY (2 + 20 = 22) and right is X
  // plus CX (1 + 10 = 11).
  EXPECT_TRUE(exPointsEqual(exLeftBottom(r), exPoint(1, 22)));
  EXPECT_TRUE(exPointsEqual(exRightTop(r), exPoint(11, 2)));
  EXPECT_TRUE(exPointsEqual(exRightBottom(r), exPoint(11, 22)));
  EXPECT_TRUE(exPointsEqual(exAddPoint(exPoint(1, 2), exPoint(3, -5)), exPoint(4, -3)));
  EXPECT_TRUE(exPointsEqual(exSubPoint(exPoint(1, 2), exPoint(3, -5)), exPoint(-2, 7)));
  // s is a copy, so SetPoint and SetSize change only s. The last check confirms that r keeps its
  // size.
  TexRect s = r;
  s.SetPoint(exPoint(7, 8));
  s.SetSize(exSize(1, 2));
  EXPECT_TRUE(RectIs(s, 7, 8, 1, 2));
  EXPECT_TRUE(exSizesEqual(r.Size(), exSize(10, 20)));
}

TEST(exConstruction, RoundPointHalfToEven) {
  struct Case { float x, y; int ex, ey; };
  // Halves go to the even neighbour in both signs: 2.5 to 2, 3.5 to 4, -2.5 to -2, 0.5 and -0.5 to
  // 0, 1.5 to 2. Values just off the half round normally, 2.4999 to 2 and 2.5001 to 3.
  const Case cases[] = {{2.5f, 3.5f, 2, 4}, {-2.5f, -3.5f, -2, -4}, {0.5f, 1.5f, 0, 2},
                        {2.4999f, 2.5001f, 2, 3}, {-0.5f, 4.0f, 0, 4}};
  for (const Case& c : cases) {
    const QPoint p = exRoundPoint(c.x, c.y);
    EXPECT_EQ(p, QPoint(c.ex, c.ey)) << c.x << "," << c.y;
  }
}

TEST(exTests, EmptinessAndEquality) {
  EXPECT_TRUE(exIsZeroPoint(exPoint(0, 0)));
  EXPECT_FALSE(exIsZeroPoint(exPoint(0, 1)));
  // A size is empty when either extent is zero. A negative extent such as -1 does not make it
  // empty.
  EXPECT_TRUE(exIsEmptySize(exSize(0, 5)));
  EXPECT_TRUE(exIsEmptySize(exSize(5, 0)));
  EXPECT_FALSE(exIsEmptySize(exSize(-1, 5)));
  // These two pass with a zero origin and one zero extent. A zero origin with both extents set, as
  // in the last of these checks, is not empty.
  EXPECT_TRUE(exIsEmptyRect(TexRect{0, 0, 0, 7}));
  EXPECT_TRUE(exIsEmptyRect(TexRect{0, 0, 7, 0}));
  EXPECT_FALSE(exIsEmptyRect(TexRect{5, 0, 2, 0}));  // only the zero origin counts
  EXPECT_FALSE(exIsEmptyRect(TexRect{0, 0, 2, 2}));
  EXPECT_TRUE(exRectsEqual(TexRect{1, 2, 3, 4}, TexRect{1, 2, 3, 4}));
  EXPECT_FALSE(exRectsEqual(TexRect{1, 2, 3, 4}, TexRect{1, 2, 3, 5}));
  EXPECT_FALSE(exSizesEqual(exSize(1, 2), exSize(2, 1)));
}

// r spans x 10 to 40 and y 20 to 60, with every edge inside. So (40, 60) and (10, 60) are in,
// while 41 or 61 is out. Points just short of the near edges, such as 9.99 or 19.9, are out too.
TEST(exTests, PtInRectCountsAllEdges) {
  const TexRect r{10, 20, 30, 40};
  struct Case { float x, y; bool in; };
  const Case cases[] = {{10, 20, true},  {40, 60, true},  {41, 60, false}, {40, 61, false}, {9.99f, 30, false},
                        {25, 20, true},  {10, 60, true},  {40, 20, true},  {25, 19.9f, false}};
  for (const Case& c : cases) EXPECT_EQ(exPtInRect(exPoint(c.x, c.y), r), c.in) << c.x << "," << c.y;
  // exRect(10, 20, 5, 5) has extents -5 and -15, so it contains no point, not even its own origin
  // (10, 20) or its far corner (5, 5).
  const TexRect negative = exRect(10, 20, 5, 5);
  for (const TexPoint p : {exPoint(10, 20), exPoint(5, 5), exPoint(7, 10), exPoint(0, 0)})
    EXPECT_FALSE(exPtInRect(p, negative));
}

TEST(exBounds, WidgetsSceneObjectsAndOthers) {
  QWidget w;
  w.setGeometry(3, 4, 50, 60);
  EXPECT_TRUE(RectIs(GetexBounds(&w), 3, 4, 50, 60));
  SetexBounds(&w, TexRect{2.5f, 3.5f, 100.5f, 41.5f});  // half to even
  EXPECT_EQ(w.geometry(), QRect(2, 4, 100, 42));
  // Moving keeps the rounded size of 100 by 42 and rounds only the position: 10.5 to 10 and 11.5
  // to 12. The position then reads back as those integers.
  SetexPosition(&w, exPoint(10.5f, 11.5f));
  EXPECT_EQ(w.geometry(), QRect(10, 12, 100, 42));
  EXPECT_TRUE(exPointsEqual(GetexPosition(&w), exPoint(10, 12)));

  // A scene rectangle stores floats, so fractional bounds read back exactly, and a position change
  // keeps the 30.75 by 40 extent.
  TvxRectangle r;
  SetexBounds(&r, TexRect{1.25f, 2.5f, 30.75f, 40});
  EXPECT_TRUE(RectIs(GetexBounds(&r), 1.25f, 2.5f, 30.75f, 40));
  SetexPosition(&r, exPoint(-5, 6));
  EXPECT_TRUE(RectIs(GetexBounds(&r), -5, 6, 30.75f, 40));

  QObject plain;  // no window and no scene object: no bounds, nothing set
  EXPECT_TRUE(RectIs(GetexBounds(&plain), 0, 0, 0, 0));
  SetexBounds(&plain, TexRect{1, 2, 3, 4});
  EXPECT_TRUE(exPointsEqual(GetexPosition(&plain), exPoint(0, 0)));
  // A null object reads as the zero rect, the same as an object with neither geometry.
  EXPECT_TRUE(RectIs(GetexBounds(nullptr), 0, 0, 0, 0));
}

// symmetric says the same result is expected with the operands swapped. When it is false, only
// exIntersectRect(a, b) is checked.
struct IntersectCase {
  TexRect a, b, expected;
  bool symmetric;
};

class exIntersect : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(exIntersect, FollowsCornersThenCrossing) {
  const IntersectCase& c = GetParam();
  const TexRect e = c.expected;
  EXPECT_TRUE(RectIs(exIntersectRect(c.a, c.b), e.X, e.Y, e.CX, e.CY));
  if (c.symmetric) {
    EXPECT_TRUE(RectIs(exIntersectRect(c.b, c.a), e.X, e.Y, e.CX, e.CY));
  }
}

// Worked right-top case: b spans x -5 to 5 and y 2 to 5, so only its corner (5, 2) lies in a, and
// the overlap x 0 to 5, y 2 to 5 gives (0, 2, 5, 3). In the cross case neither rect holds a corner
// of the other; the overlap x 300 to 400, y 100 to 700 gives (300, 100, 100, 600).
INSTANTIATE_TEST_SUITE_P(
    Cases, exIntersect,
    ::testing::Values(
        IntersectCase{{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, true},              // contained
        IntersectCase{{0, 0, 10, 10}, {10, 10, 5, 5}, {10, 10, 0, 0}, true},          // touching corner
        IntersectCase{{300, 50, 100, 700}, {100, 100, 800, 600}, {300, 100, 100, 600}, true},  // cross
        IntersectCase{{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},            // origin corner inside
        IntersectCase{{0, 0, 10, 10}, {-5, 2, 10, 3}, {0, 2, 5, 3}, true},            // right-top corner inside
        IntersectCase{{0, 0, 10, 10}, {4, -5, 3, 10}, {4, 0, 3, 5}, true},            // left-bottom corner inside
        IntersectCase{{0, 0, 10, 10}, {-5, -5, 8, 8}, {0, 0, 3, 3}, true},            // right-bottom corner inside
        IntersectCase{{0, 0, 10, 10}, {10, 0, 5, 10}, {10, 0, 0, 10}, true},          // touching edge
        IntersectCase{{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}, false},           // apart
        IntersectCase{{0, 0, 10, 10}, {2, 2, 3, 20}, {2, 2, 3, 8}, true},             // origin and right-top inside
        IntersectCase{{0, 0, 10, 10}, {8, -5, 5, 10}, {8, 0, 2, 5}, true},            // only left-bottom inside
        // Apart, but the crossing step leaves an origin and one extent.
        IntersectCase{{0, 0, 10, 10}, {5, 20, 2, 5}, {5, 0, 2, 0}, true},
        // Origin + extent - other in wide precision: 2^24 + 1 - 2^24 is 1, not 0.
        IntersectCase{{16777216, 0, 1, 10}, {16777216, 0, 5, 5}, {16777216, 0, 1, 5}, true}));

TEST(exRectOps, UnionAndFit) {
  // Union spans the outermost edges: x from 0 to 15 and y from -5 to 10 give (0, -5, 15, 15).
  EXPECT_TRUE(RectIs(exUnionRect(TexRect{0, 0, 10, 10}, TexRect{5, -5, 10, 10}), 0, -5, 15, 15));
  EXPECT_TRUE(RectIs(exUnionRect(TexRect{5, 5, 1, 1}, TexRect{0, 0, 2, 2}), 0, 0, 6, 6));
  struct Case { float w, h, bw, bh, ex, ey; };
  // The cases expect width and height scaled by one factor, the smaller of bw/w and bh/h, with X
  // holding the width. For example, 4 by 3 in 100 by 100 scales by 25 to 100 by 75. Likewise, 400
  // by 100 in 100 by 10 scales by 0.1 to 40 by 10.
  const Case cases[] = {{4, 3, 100, 100, 100, 75}, {3, 4, 100, 100, 75, 100}, {1, 1, 50, 100, 50, 50},
                        {400, 100, 100, 10, 40, 10}, {10, 5, 1000, 1000, 1000, 500},  // scaled up
                        {3, 9, 10, 100, 10, 30}};
  for (const Case& c : cases) {
    const TexPoint p = exFitSize(c.w, c.h, c.bw, c.bh);
    EXPECT_FLOAT_EQ(p.X, c.ex) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.Y, c.ey) << c.w << "x" << c.h;
  }
}

TEST(exSubPlacement, SetIsOneBytePerBit) {
  // The set packs into a single byte, and Byte returns that byte raw. FromByte reads a raw byte
  // back, so Contains can test its members.
  EXPECT_EQ(TexSetSubPlacement({exLeft}).Byte(), 0x01);
  EXPECT_EQ(TexSetSubPlacement({exBottom, exAlignFar}).Byte(), 0x48);
  EXPECT_EQ(TexSetSubPlacement({exTop, exAlignCenter}).Byte(), 0x24);
  EXPECT_TRUE(TexSetSubPlacement::FromByte(0x12).Contains(exRight));
  EXPECT_TRUE(TexSetSubPlacement::FromByte(0x12).Contains(exAlignNear));
  EXPECT_EQ(sizeof(TexSetSubPlacement), 1u);
}

TEST(exSubPlacement, ChooseSide) {
  // The sub is 100 by 50 and the area 1024 by 768. An anchor ending at y 50 leaves 718 below,
  // enough for 50, so the sub goes below. An anchor ending at y 740 leaves only 28 below, so the
  // sub goes above.
  const TexRect sub{0, 0, 100, 50};
  const TexSize screen{1024, 768};
  struct Case { TexRect anchor; TexSetSubPlacement expected; };
  const Case cases[] = {
      {{10, 10, 200, 40}, {exBottom, exAlignFar}},
      {{10, 700, 200, 40}, {exTop, exAlignFar}},
      {{0, 0, 1024, 768}, {exBottom, exAlignFar}},          // fills the area: nothing fits
      {{10, 20, 200, 740}, {exRight, exAlignFar}},          // too tall for above or below
      {{950, 20, 60, 740}, {exLeft, exAlignFar}},
      {{950, 20, 60, 760}, {exLeft, exAlignNear}},          // bottom edge beyond the area
      {{1000, 10, 100, 40}, {exBottom, exAlignNear}},       // right edge beyond the area
      {{10, 718, 200, 0}, {exBottom, exAlignFar}},          // exactly fits below
  };
  // Whole bytes are compared, so both the side and the alignment must match.
  for (const Case& c : cases)
    EXPECT_EQ(exChooseSubPlacement(sub, c.anchor, screen).Byte(), c.expected.Byte())
        << c.anchor.X << "," << c.anchor.Y << "," << c.anchor.CX << "," << c.anchor.CY;
}

TEST(exSubPlacement, PlaceAndAlign) {
  // The anchor spans x 10 to 210 and y 10 to 50, and the final argument 1 shows up as a one-unit
  // gap. Below puts the top at 50 + 1 = 51, above at 10 - 50 - 1 = -41. Far lines up right edges
  // at 210 - 100 = 110, and centre gives 10 + (200 - 100) / 2 = 60. Right puts x at 211 and
  // centres y at 10 + (40 - 50) / 2 = 5.
  const TexRect sub{0, 0, 100, 50}, anchor{10, 10, 200, 40};
  struct Case { TexSetSubPlacement p; TexRect expected; };
  const Case cases[] = {
      {{exBottom, exAlignFar}, {110, 51, 100, 50}},
      {{exTop, exBottom, exAlignFar}, {110, -41, 100, 50}},  // the top wins
      {{exBottom, exAlignNear}, {10, 51, 100, 50}},
      {{exBottom, exAlignCenter, exAlignFar}, {60, 51, 100, 50}},  // centre before far
      {{exBottom}, {10, 51, 100, 50}},                              // no alignment: near
      {{exLeft, exAlignFar}, {-91, 0, 100, 50}},
      {{exRight, exAlignCenter}, {211, 5, 100, 50}},
      {{exAlignFar}, {211, 0, 100, 50}},                            // no side: right
  };
  for (const Case& c : cases) {
    const TexRect e = c.expected;
    EXPECT_TRUE(RectIs(exPlaceSubRect(sub, anchor, c.p, 1), e.X, e.Y, e.CX, e.CY)) << int(c.p.Byte());
  }
  // exAlignSubRect returns only a new origin. With true it moves X to line up right edges (210 -
  // 10 = 200) and keeps Y at 4. With false it moves Y to line up bottom edges (50 - 10 = 40) and
  // keeps X at 3.
  const TexPoint v = exAlignSubRect(TexRect{3, 4, 10, 10}, anchor, {exAlignFar}, true);
  EXPECT_TRUE(exPointsEqual(v, exPoint(200, 4)));
  const TexPoint h = exAlignSubRect(TexRect{3, 4, 10, 10}, anchor, {exAlignFar}, false);
  EXPECT_TRUE(exPointsEqual(h, exPoint(3, 40)));
}

}  // namespace
