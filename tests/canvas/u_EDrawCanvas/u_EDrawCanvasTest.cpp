/*
 * Drives TDrawCanvas through its real Qt mouse-event path and its public methods, then checks
 * pixels, callbacks, the undo stack, zoom, layers and stroke streams. Board calls
 * u_ECanvasDefine_Init and builds a canvas inside a viewport. Its Drag sends a press, the moves
 * and a release, then waits for the drawing pump so the checks see finished strokes. Canvas
 * re-exports protected members such as RecognizeFigure, AngleAt and WMTimer so they can be called
 * directly. Checks read ARGB pixels from Bitmap(), the drawn picture, from BaseBitmap(), the
 * background, and from grab(), the screen, comparing against constants such as Red32 and White32.
 */
#include "canvas/u_EDrawCanvas.h"

#include "platform/codecs/Codecs.h"
#include "platform/codecs/Metafile.h"
#include "platform/gr32/Cursors.h"
#include "platform/process/TickCount.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Bitmap32;
using platform::TMarkKind;
using testsupport::TempDir;

// TColor keeps red in the low byte, while Bitmap32 pixels are ARGB with red in bits 16..23, so the
// same red has two different values.
constexpr TColor Red = 0x0000FF;
constexpr uint32_t Red32 = 0xFFFF0000u;
constexpr uint32_t White32 = 0xFFFFFFFFu;

// Opens the protected helpers to the tests.
class Canvas : public TDrawCanvas {
public:
  using TDrawCanvas::AngleAt;
  using TDrawCanvas::FDrawPointList;
  using TDrawCanvas::FInteligentPen;
  using TDrawCanvas::FInteligentPos;
  using TDrawCanvas::RecognizeFigure;
  using TDrawCanvas::TDrawCanvas;
  using TDrawCanvas::WMTimer;
  // Replaces the sampled stroke points that RecognizeFigure reads.
  void SetAdjustPoints(const std::vector<QPoint>& pts) {
    FAdjustPointList.clear();
    for (QPoint p : pts) FAdjustPointList.push_back({p});
  }
};

// A viewport with a canvas in it, as the board hosts one.
struct Board {
  QWidget viewport;
  std::unique_ptr<Canvas> canvas;
  // The canvas is w x h inside a vw x vh viewport. Init runs first so the shared resampler exists
  // for every board.
  explicit Board(int w = 400, int h = 300, int vw = 800, int vh = 600) {
    u_ECanvasDefine_Init();
    viewport.resize(vw, vh);
    canvas = std::make_unique<Canvas>(&viewport, w, h, true, QImage::Format_ARGB32, false);
  }
  Canvas& c() { return *canvas; }

  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers synchronously, so the canvas handlers have run before Send returns.
    QMouseEvent e(type, QPointF(p), canvas->mapToGlobal(QPointF(p)), button, buttons, mods);
    QApplication::sendEvent(canvas.get(), &e);
  }
  // A left-button drag through the widget's own event path.
  void Drag(const std::vector<QPoint>& path, Qt::MouseButton b = Qt::LeftButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, path.front(), b, b, mods);
    for (size_t i = 1; i < path.size(); ++i) Send(QEvent::MouseMove, path[i], Qt::NoButton, b, mods);
    Send(QEvent::MouseButtonRelease, path.back(), b, Qt::NoButton, mods);
    // Strokes are drawn on a pump thread. Waiting here lets pixel checks that follow a Drag see
    // the finished stroke.
    canvas->WaitForPump();
  }
};

Bitmap32 Picture(const QImage& img) {
  Bitmap32 b;
  b.FromImage(img);
  return b;
}

QImage Filled(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Soft stamp edges leave a trace of the background where strokes overlap little.
bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) == 0xFF && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64; }

int CountPixels(const Bitmap32& b, uint32_t c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == c;
  return n;
}

// Compares Width*Height pixel words, so a difference in any channel, alpha included, fails.
bool SamePixels(const Bitmap32& a, const Bitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * a.Height(), b.Bits());
}

TEST(TDrawCanvas, CreateSizesTheControlAndLoadsTheCursors) {
  Board b(400, 300);
  EXPECT_EQ(b.c().size(), QSize(400, 300));
  EXPECT_EQ(b.c().Bitmap().Width(), 400);
  EXPECT_EQ(b.c().PenTool(), ptPen);
  EXPECT_EQ(b.c().PenColor(), 0xFF0000u);
  EXPECT_EQ(b.c().PenWidth(), 3.0f);
  EXPECT_EQ(b.c().MouseSen(), 4);
  EXPECT_EQ(b.c().DrawThread().MouseSen(), 4);
  EXPECT_EQ(CountPixels(b.c().Bitmap(), White32), 400 * 300);
  // Cursors 1 to 7 must all be registered.
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(platform::TScreenCursors::Has(i)) << i;
  // A smaller canvas sits centred in the viewport.
  EXPECT_EQ(b.c().pos(), QPoint(200, 150));
}

TEST(TDrawCanvas, PenStrokeLeavesTheExactColourInThePictureAndOnScreen) {
  Board b(400, 300);
  b.c().SetPenColor(Red);
  b.c().SetPenWidth(3);
  b.Drag({{50, 100}, {100, 100}, {150, 100}, {200, 100}, {250, 100}});
  // The drawn line runs half a step behind the pointer: up to x = 225.
  for (int x = 52; x <= 220; x += 4) EXPECT_EQ(b.c().Bitmap().Pixel(x, 100), Red32) << x;
  EXPECT_EQ(b.c().Bitmap().Pixel(50, 110), White32);
  const QImage grab = b.c().grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int x = 52; x <= 220; x += 4) EXPECT_EQ(grab.pixel(x, 100), QColor(255, 0, 0).rgb()) << x;
  EXPECT_EQ(grab.pixel(50, 110), QColor(255, 255, 255).rgb());
  // A whole drag makes one undo entry.
  EXPECT_EQ(b.c().UndoCount(), 1);
}

// No release is sent before the loop, so the stroke stays open. The event loop spins for up to 5 s
// until the pump reports Completed, and the middle of the stroke must already be drawn with
// Callback_Drawing having reported dirty rectangles.
TEST(TDrawCanvas, ThePumpThreadDrawsAndTheFlushReachesTheScreen) {
  Board b(200, 100);
  b.c().SetPenColor(Red);
  std::vector<TRect> dirty;
  b.c().Callback_Drawing = [&](TRect r) { dirty.push_back(r); };
  b.Send(QEvent::MouseButtonPress, {20, 50}, Qt::LeftButton, Qt::LeftButton);
  b.Send(QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::LeftButton);
  b.Send(QEvent::MouseMove, {180, 50}, Qt::NoButton, Qt::LeftButton);
  QElapsedTimer t;
  t.start();
  while (!b.c().DrawThread().Completed() && t.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_TRUE(b.c().DrawThread().Completed());
  EXPECT_FALSE(dirty.empty());
  EXPECT_EQ(b.c().Bitmap().Pixel(100, 50), Red32);
  // The release closes the open stroke before the board is destroyed.
  b.Send(QEvent::MouseButtonRelease, {180, 50}, Qt::LeftButton, Qt::NoButton);
}

struct ToolCase {
  TPenTool tool;
  std::vector<QPoint> path;
  std::vector<QPoint> painted;    // red afterwards
  std::vector<QPoint> untouched;  // still white
};

// Each case uses a fresh Board so strokes never overlap. Painted points are checked with Reddish
// because soft edges blend. The rectangle path runs backwards to show the corners are normalised,
// the circle's box corner (22,22) stays white, and ptArea and ptMove paint nothing.
TEST(TDrawCanvas, EachToolDrawsItsShape) {
  const ToolCase cases[] = {
      {ptLine, {{20, 20}, {60, 60}, {120, 80}}, {{21, 20}, {70, 50}, {118, 79}}, {{70, 20}}},
      {ptRectangle, {{120, 80}, {60, 60}, {20, 20}}, {{20, 50}, {120, 50}, {70, 20}, {70, 80}}, {{70, 50}}},
      {ptCircle, {{20, 20}, {120, 80}}, {{20, 50}, {120, 50}, {70, 20}, {70, 80}}, {{70, 50}, {22, 22}}},
      {ptFillrect, {{20, 20}, {120, 80}}, {{20, 20}, {70, 50}, {120, 80}}, {{121, 50}, {70, 81}}},
      {ptPen, {{20, 50}, {60, 50}, {100, 50}, {140, 50}}, {{30, 50}, {110, 50}}, {{30, 60}}},
      {ptArea, {{20, 20}, {120, 80}}, {}, {{20, 20}, {70, 50}}},
      {ptMove, {{20, 20}, {120, 80}}, {}, {{20, 20}, {70, 50}}},
  };
  for (const ToolCase& c : cases) {
    Board b(200, 120);
    b.c().SetPenColor(Red);
    b.c().SetPenTool(c.tool);
    b.Drag(c.path);
    for (QPoint p : c.painted)
      EXPECT_TRUE(Reddish(b.c().Bitmap().Pixel(p.x(), p.y()))) << int(c.tool) << " " << p.x() << "," << p.y();
    for (QPoint p : c.untouched)
      EXPECT_EQ(b.c().Bitmap().Pixel(p.x(), p.y()), White32) << int(c.tool) << " " << p.x() << "," << p.y();
  }
}

TEST(TDrawCanvas, ErasersRestoreTheBackground) {
  Board b(200, 120);
  // The green picture becomes the background that both erasers restore.
  b.c().SetBackGround(Picture(Filled(200, 120, qRgb(0, 128, 0))), true);
  const uint32_t green = 0xFF008000u;
  b.c().SetPenColor(Red);
  b.c().SetPenTool(ptFillrect);
  b.Drag({{10, 10}, {190, 110}});
  ASSERT_EQ(b.c().Bitmap().Pixel(100, 60), Red32);
  b.c().SetPenTool(ptEraserRect);
  // Dragged up and left from (80,40) to (20,20), the rect eraser still covers (50,30) while
  // (100,60) outside it stays red.
  b.Drag({{80, 40}, {20, 20}});
  EXPECT_EQ(b.c().Bitmap().Pixel(50, 30), green);
  EXPECT_EQ(b.c().Bitmap().Pixel(100, 60), Red32);
  b.c().SetPenTool(ptEraser);
  // A width of 15 makes the round eraser wide enough to clear y = 80 along its path.
  b.c().SetPenWidth(15);
  b.Drag({{100, 80}, {140, 80}, {180, 80}});
  EXPECT_EQ(b.c().Bitmap().Pixel(120, 80), green);
}

TEST(TDrawCanvas, ARectangleEraserDraggedOutOfTheWindowErasesWhatLiesInside) {
  // The press is always inside, so the clipped rectangle keeps a width.
  struct Case {
    QPoint from, to, erased, kept;
  };
  // Each case drags far off the 200x120 canvas in a different direction. The erased point lies
  // inside the clipped rectangle, and the kept point lies on the far side of the press.
  for (const Case& c : {Case{{30, 20}, {-400, -300}, {20, 15}, {40, 30}}, Case{{170, 100}, {900, 700}, {180, 110}, {160, 90}},
                        Case{{30, 100}, {-50, 900}, {20, 110}, {40, 110}}}) {
    Board b(200, 120);
    b.c().SetBackGround(Picture(Filled(200, 120, qRgb(0, 128, 0))), true);
    b.c().SetPenColor(Red);
    b.c().SetPenTool(ptFillrect);
    b.Drag({{1, 1}, {199, 119}});
    b.c().SetPenTool(ptEraserRect);
    b.Drag({c.from, c.to});
    EXPECT_EQ(b.c().Bitmap().Pixel(c.erased.x(), c.erased.y()), 0xFF008000u) << c.to.x();
    EXPECT_EQ(b.c().Bitmap().Pixel(c.kept.x(), c.kept.y()), Red32) << c.to.x();
  }
}

TEST(TDrawCanvas, RubberBandLivesOnlyDuringTheDrag) {
  Board b(200, 120);
  // The same board is reused. For each band tool the band exists after the move and is gone after
  // the release.
  for (TPenTool t : {ptRectangle, ptCircle, ptLine, ptArea}) {
    b.c().SetPenTool(t);
    b.Send(QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton);
    b.Send(QEvent::MouseMove, {40, 30}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NE(b.c().RubberBand().Kind, TMarkKind::mkNone) << t;
    // The corners keep their order, so a line keeps its direction.
    EXPECT_EQ(b.c().RubberBand().Corners.topLeft(), QPoint(100, 80)) << t;
    EXPECT_EQ(b.c().RubberBand().Corners.bottomRight(), QPoint(40, 30)) << t;
    b.Send(QEvent::MouseButtonRelease, {40, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b.c().RubberBand().Kind, TMarkKind::mkNone) << t;
  }
  // Lets the last ptArea drag finish before its mark is checked.
  b.c().WaitForPump();
  // Nothing of the bands reached the picture of the area tool's drag.
  EXPECT_EQ(b.c().AreaMark().Kind, TMarkKind::mkRectangle);
}

// An up-left drag is reported as the normalised {30,20,150,100}. A click is still reported, as a
// zero-size rect at the point. Selecting an area pushes no undo entry.
TEST(TDrawCanvas, AreaReportsANormalisedRectangleAndClearAreaRemovesTheMark) {
  Board b(200, 120);
  b.c().SetPenTool(ptArea);
  std::vector<TRect> got;
  b.c().Callback_SelectRect = [&](TRect r) { got.push_back(r); };
  b.Drag({{150, 100}, {30, 20}});
  b.Drag({{60, 70}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (TRect{30, 20, 150, 100}));
  EXPECT_EQ(got[1], (TRect{60, 70, 60, 70}));
  EXPECT_EQ(b.c().UndoCount(), 0);
  b.c().FlagArea = true;
  b.c().ClearArea();
  EXPECT_EQ(b.c().AreaMark().Kind, TMarkKind::mkNone);
  EXPECT_FALSE(b.c().FlagArea);
}

TEST(TDrawCanvas, RightButtonAndShiftDragDrawNothing) {
  // Neither the right-button drag nor the shift drag may paint, add undo or leave IsDraw set.
  Board b(200, 120, 100, 100);  // larger than the viewport, so it can be dragged
  b.c().SetPenColor(Red);
  b.Drag({{20, 50}, {100, 50}, {150, 50}}, Qt::RightButton);
  b.Drag({{20, 50}, {100, 50}, {150, 50}}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(CountPixels(b.c().Bitmap(), White32), 200 * 120);
  EXPECT_EQ(b.c().UndoCount(), 0);
  EXPECT_FALSE(b.c().IsDraw());
}

// A canvas smaller than the viewport is centred wherever it is asked to go. A larger one is held
// covering the viewport: x in [800-1000, 0] = [-200, 0] and y in [600-900, 0] = [-300, 0]. So -50
// stays, 10 becomes 0, and -900 becomes -200 or -300.
TEST(TDrawCanvas, ViewportClampCentresSmallAndCoversWithLarge) {
  using platform::ClampToViewport;
  EXPECT_EQ(ClampToViewport({-50, 700}, {400, 300}, {800, 600}), QPoint(200, 150));
  EXPECT_EQ(ClampToViewport({-50, 10}, {1000, 900}, {800, 600}), QPoint(-50, 0));
  EXPECT_EQ(ClampToViewport({-900, -900}, {1000, 900}, {800, 600}), QPoint(-200, -300));
  Board b(1000, 900, 800, 600);
  b.c().SetCanvasPosition({-500, 40});
  // SetCanvasPosition goes through the same clamp, so -500 becomes -200 and 40 becomes 0.
  EXPECT_EQ(b.c().CanvasPosition(), QPoint(-200, 0));
}

// Each zoom request reports the resample (ResampleZoom) and then the request
// itself (SetZoom), which alone goes out when nothing is resampled. Neither
// the board nor the panel listens; a listener that replays what it hears
// (SetDrawMsg) must land on the same size and place, the second message
// being a reposition to where the first one already put it.
TEST(TDrawCanvas, ZoomStepsReturnExactSizesAndReplayToTheSamePlace) {
  // The mirror board replays every dmZoom it hears, so matching size and position show that
  // replaying both messages is harmless.
  Board b(401, 301), mirror(401, 301);
  b.c().SetPenColor(Red);
  b.Drag({{20, 50}, {60, 50}, {100, 50}});
  std::vector<int> zooms;
  b.c().Callback_DrawMsg = [&](const TMsgData& m) {
    if (m.Msg != dmZoom) return;
    zooms.push_back(+m.Data);  // a copy: the record is packed
    mirror.c().SetDrawMsg(m.Msg, m.Data, m.Rect, m.SP);
  };
  struct Case {
    int percent;
    std::vector<int> sent;
    QSize size;  // 401 x 301 times the clamped step, rounded
    float scale;
  };
  const Case cases[] = {
      {300, {300, 300}, {1203, 903}, 3.0f},
      {300, {300}, {1203, 903}, 3.0f},  // the current step: only repositioned
      {100, {100, 100}, {401, 301}, 1.0f},
      {50, {100}, {401, 301}, 1.0f},  // below 100 %: the current step
      {1000, {300, 300}, {1203, 903}, 3.0f},
  };
  // The cases run in order on one board, so each starts from the previous zoom. The second 300
  // finds 300 already current, and 1000 is clamped to 300 while 100 is current.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    zooms.clear();
    b.c().SetZoom(c.percent);
    EXPECT_EQ(zooms, c.sent);
    EXPECT_EQ(b.c().size(), c.size);
    // Both the background and the drawn picture are resampled to the new size.
    EXPECT_EQ(b.c().BaseBitmap().Width(), c.size.width());
    EXPECT_EQ(b.c().Bitmap().Height(), c.size.height());
    EXPECT_FLOAT_EQ(b.c().Scale(), c.scale);
    EXPECT_EQ(mirror.c().size(), c.size);
    EXPECT_EQ(mirror.c().CanvasPosition(), b.c().CanvasPosition());
  }
  // Back at 100 % the stroke is where it was drawn.
  b.c().SetZoom(100);
  // Zooming back to 100 % resamples down without losing the stroke at (60,50).
  EXPECT_EQ(b.c().Bitmap().Pixel(60, 50), Red32);
}

TEST(TDrawCanvas, ResampleZoomIsClampedAndRefusedBeyondTheBudget) {
  Board b(400, 300);
  // ResampleZoom clamps its percent: -5 gives 0.1 (40x30) and 100000 gives 3.0.
  b.c().ResampleZoom(-5);
  EXPECT_FLOAT_EQ(b.c().Scale(), 0.1f);
  EXPECT_EQ(b.c().size(), QSize(40, 30));
  b.c().ResampleZoom(100000);
  EXPECT_FLOAT_EQ(b.c().Scale(), 3.0f);

  // 6000 x 4000 at 300 % would need 216 million pixels per bitmap.
  Board big(6000, 4000);
  big.c().SetZoom(300);
  // The refused zoom leaves scale 1 and the 6000-wide bitmap as they were.
  EXPECT_FLOAT_EQ(big.c().Scale(), 1.0f);
  EXPECT_EQ(big.c().size(), QSize(6000, 4000));
  EXPECT_EQ(big.c().Bitmap().Width(), 6000);
  // SetZoomRect hits the same budget and returns -1 without changing the scale.
  EXPECT_EQ(big.c().SetZoomRect(TRect{0, 0, 100, 100}), -1);
  EXPECT_FLOAT_EQ(big.c().Scale(), 1.0f);
}

// 3840x2160 at 300 % is 11520x6480, about 74.6 million pixels, which fits the budget that refused
// 216 million.
TEST(TDrawCanvas, ThreeHundredPercentFitsTheLargestScreen) {
  Board b(3840, 2160, 3840, 2160);
  b.c().SetZoom(300);
  EXPECT_FLOAT_EQ(b.c().Scale(), 3.0f);
  EXPECT_EQ(b.c().Bitmap().Width(), 11520);
  EXPECT_EQ(b.c().BaseBitmap().Height(), 6480);
}

TEST(TDrawCanvas, SetZoomRectZoomsOntoTheArea) {
  Board b(400, 300);
  // A rect with zero width (Left = Right = 10) is refused with -1.
  EXPECT_EQ(b.c().SetZoomRect(TRect{10, 10, 10, 50}), -1);
  EXPECT_EQ(b.c().SetZoomRect(TRect{100, 100, 300, 200}), 300);  // max(400/200, 300/100) = 3
  // 400x300 times 3 is 1200x900.
  EXPECT_EQ(b.c().size(), QSize(1200, 900));
  Board c(400, 300);
  EXPECT_EQ(c.c().SetZoomRect(TRect{0, 0, 800, 600}), 50);  // larger than the canvas: below 100 %
}

// The left half is green and the right half blue, zoomed to 300 %. EraserAll must restore that
// zoomed background exactly, keep the 600x300 size and the scale, and clear both the undo stack
// and the recorded draw events.
TEST(TDrawCanvas, EraserAllAtZoomKeepsTheBackgroundAndSize) {
  Board b(200, 100);
  QImage pic = Filled(200, 100, qRgb(0, 0, 255));
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y) pic.setPixel(x, y, qRgb(0, 255, 0));
  b.c().SetBackGround(pic, true);
  b.c().SetZoom(300);
  const Bitmap32 zoomedBackground = [&] {
    Bitmap32 z;
    z.Assign(b.c().BaseBitmap());
    return z;
  }();
  b.c().SetPenColor(Red);
  b.Drag({{30, 150}, {200, 150}, {500, 150}});
  ASSERT_GT(CountPixels(b.c().Bitmap(), Red32), 100);
  b.c().EraserAll();
  EXPECT_EQ(b.c().size(), QSize(600, 300));
  EXPECT_FLOAT_EQ(b.c().Scale(), 3.0f);
  EXPECT_TRUE(SamePixels(b.c().Bitmap(), zoomedBackground));
  EXPECT_EQ(b.c().UndoCount(), 0);
  EXPECT_TRUE(b.c().DrawEvents().empty());
}

TEST(TDrawCanvas, BackgroundsCentreAndGrowTheCanvas) {
  Board b(1000, 600, 1200, 800);
  std::vector<QSize> sent;
  b.c().Callback_DrawBmpBG = [&](const QImage& img) { sent.push_back(img.size()); };
  b.c().SetBackGround(Filled(101, 51, qRgb(0, 0, 0)), true);
  // A 101x51 picture on a 1000x600 canvas sits at (1000-101)/2 = 449 and (600-51)/2 = 274, so
  // black spans x 449..549 and y 274..324.
  EXPECT_EQ(b.c().Bitmap().Pixel(449, 274), 0xFF000000u);
  EXPECT_EQ(b.c().Bitmap().Pixel(448, 274), White32);
  EXPECT_EQ(b.c().Bitmap().Pixel(549, 324), 0xFF000000u);
  EXPECT_EQ(b.c().Bitmap().Pixel(550, 324), White32);

  // An odd picture as large as the canvas keeps its first and last column.
  QImage odd = Filled(1201, 801, qRgb(0, 0, 0));
  for (int y = 0; y < 801; ++y) odd.setPixel(1200, y, qRgb(255, 0, 0));
  b.c().SetBackGround(odd, true);
  // A picture larger than the canvas grows the canvas to its own size, placed at 0,0 without
  // cropping.
  EXPECT_EQ(b.c().size(), QSize(1201, 801));
  EXPECT_EQ(b.c().Bitmap().Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(b.c().Bitmap().Pixel(1200, 400), Red32);
  // Callback_DrawBmpBG reports one canvas-sized image per picture.
  EXPECT_EQ(sent, (std::vector<QSize>{{1000, 600}, {1201, 801}}));

  std::vector<TColor> colours;
  b.c().Callback_DrawColorBg = [&](TColor c) { colours.push_back(c); };
  b.c().SetBackGround(TColor(0x666666));
  // A colour background returns the canvas to the 1000x600 it was made with.
  EXPECT_EQ(b.c().size(), QSize(1000, 600));
  EXPECT_EQ(b.c().Bitmap().Pixel(5, 5), 0xFF666666u);
  EXPECT_EQ(colours, (std::vector<TColor>{0x666666}));
}

TEST(TDrawCanvas, APictureWithAlphaIsFlattenedOntoWhite) {
  Board b(40, 30);
  QImage img(20, 10, QImage::Format_ARGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) img.setPixel(x, y, x < 10 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 128));
  b.c().SetBackGround(img, true);
  // Centred at 10, 10: clear pixels are the board's white, half-clear ones half way to it.
  for (const Bitmap32* bmp : std::initializer_list<const Bitmap32*>{&b.c().Bitmap(), &b.c().BaseBitmap()}) {
    EXPECT_EQ(bmp->Pixel(12, 12), White32);
    // Blending onto white gives 0*128/255 + 255*127/255 = 127 for red and green, while blue stays
    // 255.
    const uint32_t half = bmp->Pixel(25, 15);
    EXPECT_EQ(half >> 24, 0xFFu);
    EXPECT_EQ(half & 0xFF, 0xFFu);  // blue
    EXPECT_NEAR(int((half >> 16) & 0xFF), 127, 1);
    EXPECT_NEAR(int((half >> 8) & 0xFF), 127, 1);
  }
  // A stroke across shows its own colour, opaque, over both halves (the
  // soft pen may leave a trace of what lay beneath).
  b.c().SetPenColor(Red);
  b.Drag({{5, 15}, {15, 15}, {25, 15}, {35, 15}});
  for (int x : {12, 25}) {
    const uint32_t p = b.c().Bitmap().Pixel(x, 15);
    EXPECT_EQ(p >> 24, 0xFFu) << x;
    EXPECT_GE((p >> 16) & 0xFF, 0xF0u) << x;
    EXPECT_LE((p >> 8) & 0xFF, 8u) << x;
    EXPECT_LE(p & 0xFF, 8u) << x;
  }
}

TEST(TDrawCanvas, PictureFilesByExtensionOnly) {
  TempDir dir;
  const QString jpg = dir.Path() + "/a.JpG", png = dir.Path() + "/a.png";
  ASSERT_TRUE(Filled(300, 200, qRgb(0, 0, 0)).save(jpg, "JPEG"));
  ASSERT_TRUE(Filled(300, 200, qRgb(0, 0, 0)).save(png, "PNG"));
  Board b(100, 100);
  // Only the extension decides: the .png background is ignored and the size is unchanged.
  b.c().SetBackGround(png, true);
  EXPECT_EQ(b.c().size(), QSize(100, 100));
  b.c().SetBackGround(dir.Path() + "/missing.jpg", true);
  EXPECT_EQ(b.c().size(), QSize(100, 100));
  // ".JpG" matches whatever its case and resizes the canvas to the picture's 300x200.
  b.c().SetBackGround(jpg, true);
  EXPECT_EQ(b.c().size(), QSize(300, 200));
  b.c().LoadImage(png, false, 0);
  // LoadImage of a .png adds no layer.
  EXPECT_EQ(b.c().Layers().Count(), 0);
  // An unreadable picture reaches the caller; the canvas stays as it was.
  TempDir more;
  more.Write("broken.jpg", QByteArray("not a picture"));
  EXPECT_THROW(b.c().SetBackGround(more.File("broken.jpg"), true), std::runtime_error);  // EPictureError
  EXPECT_EQ(b.c().size(), QSize(300, 200));
}

TEST(TDrawCanvas, OutputIsThePictureAt100PercentWhateverTheZoom) {
  TempDir dir;
  Board b(200, 100);
  b.c().SetPenColor(Red);
  b.c().SetPenTool(ptFillrect);
  b.Drag({{10, 10}, {50, 30}});
  QImage at100;
  b.c().SendToBitmap(&at100);
  b.c().SetZoom(300);
  QImage at300;
  b.c().SendToBitmap(&at300);
  // SendToBitmap gives the picture at 100 % whatever the zoom, so both grabs are equal.
  EXPECT_EQ(at300.size(), QSize(200, 100));
  EXPECT_EQ(at300, at100);
  EXPECT_EQ(at300.pixel(30, 20), QColor(255, 0, 0).rgb());
  // An area chosen on the zoomed screen is what was chosen there: its own
  // size, each picture pixel three times over.
  QImage area;
  b.c().SendAreaToBitmap(TRect{90, 90, 30, 30}, &area);  // 10..30 at 100 %
  EXPECT_EQ(area.size(), QSize(60, 60));
  // 20x20 at 100 % copied at three times is 60x60.
  EXPECT_EQ(area, at100.copy(10, 10, 20, 20).scaled(60, 60));

  // Only .bmp and .jpg names are written. A .png returns false and writes no file, and a missing
  // folder returns false.
  EXPECT_TRUE(b.c().SendToFile(dir.Path() + "/out.bmp"));
  EXPECT_EQ(QImage(dir.Path() + "/out.bmp").size(), QSize(200, 100));
  EXPECT_TRUE(b.c().SendToFile(dir.Path() + "/out.JPG"));
  EXPECT_FALSE(b.c().SendToFile(dir.Path() + "/out.png"));  // nothing written is no success
  EXPECT_FALSE(QFile::exists(dir.Path() + "/out.png"));
  EXPECT_FALSE(b.c().SendToFile(dir.Path() + "/no/such/folder/out.bmp"));
}

TEST(TDrawCanvas, AnEmptyAreaGivesNoPicture) {
  Board b(200, 120);
  // A click, and drags with no width or no height, in either direction.
  for (const TRect& a : {TRect{50, 40, 50, 40}, TRect{50, 40, 90, 40}, TRect{50, 40, 50, 80}, TRect{90, 40, 50, 40},
                         TRect{50, 80, 50, 40}}) {
    // out starts non-null, so isNull shows the method cleared it.
    QImage out(1, 1, QImage::Format_RGB32);
    b.c().SendAreaToBitmap(a, &out);
    EXPECT_TRUE(out.isNull()) << a.Left << "," << a.Top << "," << a.Right << "," << a.Bottom;
  }
  QImage some;
  b.c().SendAreaToBitmap(TRect{90, 80, 50, 40}, &some);  // dragged up and left
  EXPECT_EQ(some.size(), QSize(40, 40));
}

// A gradient makes almost every pixel distinct, so an exact restore is checked pixel for pixel.
// The circle near the edges checks that clipped undo areas restore too.
TEST(TDrawCanvas, UndoRestoresThePixelsExactly) {
  Board b(200, 120);
  QImage pic(200, 120, QImage::Format_RGB32);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) pic.setPixel(x, y, qRgb(x, y, (x * y) & 255));
  b.c().SetBackGround(pic, true);
  Bitmap32 before;
  before.Assign(b.c().Bitmap());
  b.c().SetPenColor(Red);
  b.Drag({{10, 10}, {15, 20}, {20, 30}});
  b.c().SetPenTool(ptCircle);
  b.Drag({{2, 2}, {198, 118}});  // reaches past the edges once inflated
  ASSERT_FALSE(SamePixels(b.c().Bitmap(), before));
  EXPECT_EQ(b.c().UndoCount(), 2);
  b.c().Undo();
  b.c().Undo();
  EXPECT_TRUE(SamePixels(b.c().Bitmap(), before));
  EXPECT_EQ(b.c().UndoCount(), 0);
  b.c().Undo();  // empty: nothing happens
  EXPECT_TRUE(SamePixels(b.c().Bitmap(), before));
}

TEST(TDrawCanvas, UndoSnapshotCoversThreePenWidthsAroundTheStroke) {
  Board b(200, 120);
  b.Drag({{10, 10}, {15, 20}, {20, 30}});
  // (10, 10)..(20, 30) inflated by 9, corners included.
  b.c().SetZoom(200);
  std::unique_ptr<TUndoData> d;
  // const_cast reaches the stack behind the const accessor so its newest entry can be popped
  // directly.
  TUndoClass& stack = const_cast<TUndoClass&>(b.c().UndoStack());
  d = stack.Pop();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Area, (TRect{1, 1, 29, 39}));
  EXPECT_EQ(d->BackBuf.Width(), 29);
  EXPECT_EQ(d->BackBuf.Height(), 39);
  // Scale is the zoom when the snapshot was taken, 1.0, not the later 200 %.
  EXPECT_EQ(d->Scale, 1.0f);
}

// 31 pushes of 2x2 buffers: the cap of 30 drops the first (Left 0), and the bytes are 30 * 2*2*4 =
// 480. Pops return newest first, Left 30 down to 1, then nullptr.
TEST(TUndoClass, KeepsThirtyAndForgetsTheOldest) {
  TUndoClass u;
  for (int i = 0; i < 31; ++i) {
    auto d = std::make_unique<TUndoData>();
    d->Area = TRect{i, 0, 0, 0};
    d->BackBuf.SetSize(2, 2);
    u.Push(std::move(d));
  }
  EXPECT_EQ(u.Count(), 30);
  EXPECT_EQ(u.Bytes(), 30u * 16u);
  for (int i = 30; i >= 1; --i) {
    auto d = u.Pop();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Area.Left, i);
  }
  EXPECT_EQ(u.Pop(), nullptr);
  EXPECT_EQ(u.Bytes(), 0u);
}

TEST(TUndoClass, ForgetsTheOldestBeyondTheByteBudget) {
  TUndoClass u;
  // 4096*4096*4 bytes is 64 MiB. The fifth push evicts entry 0, so the newest pop gives Left 4.
  const int side = 4096;  // 64 MiB each: four fit
  for (int i = 0; i < 5; ++i) {
    auto d = std::make_unique<TUndoData>();
    d->Area = TRect{i, 0, 0, 0};
    d->BackBuf.SetSize(side, side);
    u.Push(std::move(d));
  }
  EXPECT_EQ(u.Count(), 4);
  EXPECT_LE(u.Bytes(), TUndoClass::MaxBytes);
  EXPECT_EQ(u.Pop()->Area.Left, 4);
  auto huge = std::make_unique<TUndoData>();
  // 9000*9000*4 is 324 million bytes. After the push the count is still 3.
  huge->BackBuf.SetSize(9000, 9000);  // over the budget on its own
  u.Push(std::move(huge));
  EXPECT_EQ(u.Count(), 3);
}

// A stroke drawn at 100 % along y = 40 lies at y = 80 after zooming to 200 %. Undo, taken at scale
// 1, must be scaled to the current zoom to remove every red pixel.
TEST(TDrawCanvas, UndoAtAnotherZoomScalesTheArea) {
  Board b(200, 120);
  b.c().SetPenColor(Red);
  b.Drag({{40, 40}, {60, 40}, {80, 40}});
  b.c().SetZoom(200);
  ASSERT_EQ(b.c().Bitmap().Pixel(120, 80), Red32);
  b.c().Undo();
  EXPECT_EQ(b.c().Bitmap().Pixel(120, 80), White32);
  EXPECT_EQ(CountPixels(b.c().Bitmap(), Red32), 0);
}

// The second press follows the release without any wait. It must finish the queued pump work
// first, so the first stroke is in both Bitmap and BackBuffer at (130,30).
TEST(TDrawCanvas, APressDrainsThePumpBeforeTakingTheBackBuffer) {
  Board b(200, 120);
  b.c().SetPenColor(Red);
  // A stroke whose pieces are still queued when the next press comes.
  b.Send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
  b.Send(QEvent::MouseMove, {100, 30}, Qt::NoButton, Qt::LeftButton);
  b.Send(QEvent::MouseMove, {180, 30}, Qt::NoButton, Qt::LeftButton);
  b.Send(QEvent::MouseButtonRelease, {180, 30}, Qt::LeftButton, Qt::NoButton);
  b.Send(QEvent::MouseButtonPress, {20, 90}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(b.c().DrawThread().Completed());
  EXPECT_EQ(b.c().Bitmap().Pixel(130, 30), Red32);
  EXPECT_EQ(b.c().BackBuffer().Pixel(130, 30), Red32);
  b.Send(QEvent::MouseButtonRelease, {20, 90}, Qt::LeftButton, Qt::NoButton);
}

TEST(TDrawCanvas, BrushRadiusFollowsSpeed) {
  Board b(300, 200);
  b.c().SetPenTool(ptBrush);
  b.c().SetPenWidth(11);
  std::vector<float> radii;
  b.c().Callback_DrawEvent = [&](const TDrawData& d) {
    if (d.DrawInfo.Tool == ptBrush) radii.push_back(+d.DrawInfo.EP.r);
  };
  // From (10, 50): half of 80 is 40, 11 - 40 / 4 = 1 ... then a slow move.
  b.Send(QEvent::MouseButtonPress, {10, 50}, Qt::LeftButton, Qt::LeftButton);
  b.Send(QEvent::MouseMove, {90, 50}, Qt::NoButton, Qt::LeftButton);  // d = 40: 11 - 10 = 1
  b.Send(QEvent::MouseMove, {58, 50}, Qt::NoButton, Qt::LeftButton);  // from 50: d = 4: 10
  b.Send(QEvent::MouseMove, {54, 50}, Qt::NoButton, Qt::LeftButton);  // from 54: d = 0: 11
  b.Send(QEvent::MouseButtonRelease, {54, 50}, Qt::LeftButton, Qt::NoButton);
  // Three moves plus the release give four radii.
  EXPECT_EQ(radii, (std::vector<float>{1.0f, 10.0f, 11.0f, 1.0f}));
  // SetMouseSen clamps to 1..13.
  for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {20, 13}, {7, 7}}) {
    b.c().SetMouseSen(in);
    EXPECT_EQ(b.c().MouseSen(), out);
  }
  // SetAdjustAngle clamps to 100..150.
  for (auto [in, out] : {std::pair{90, 100}, {200, 150}, {120, 120}}) {
    b.c().SetAdjustAngle(in);
    EXPECT_EQ(b.c().AdjustAngle(), out);
  }
}

// RecognizeFigure returns 0 for a straight run, 1 for a polyline with vertices in FDrawPointList,
// and 2 for an ellipse with its box corners there.
TEST(TDrawCanvas, FigureRecognition) {
  Board b(300, 200);
  b.c().SetAdjustPoints({{10, 10}, {20, 10}, {30, 10}});
  EXPECT_EQ(b.c().RecognizeFigure(), 0);
  b.c().FDrawPointList.clear();
  // An L: along x, then down; the corner vertex is the sample after the turn.
  b.c().SetAdjustPoints({{10, 10}, {30, 10}, {50, 10}, {50, 30}, {50, 50}});
  EXPECT_EQ(b.c().RecognizeFigure(), 1);
  std::vector<QPoint> v;
  for (auto& a : b.c().FDrawPointList) v.push_back(a.Point);
  EXPECT_EQ(v, (std::vector<QPoint>{{10, 10}, {50, 30}, {50, 50}}));
  b.c().FDrawPointList.clear();
  // A closed round stroke: an ellipse in its bounding box.
  std::vector<QPoint> round;
  for (int i = 0; i <= 24; ++i)
    round.push_back(QPoint(100 + int(std::lrint(50 * std::cos(i * M_PI / 12))), 100 + int(std::lrint(30 * std::sin(i * M_PI / 12)))));
  b.c().SetAdjustPoints(round);
  EXPECT_EQ(b.c().RecognizeFigure(), 2);
  ASSERT_EQ(b.c().FDrawPointList.size(), 2u);
  // The box is the centre plus or minus the radii: 100-50, 100-30 and 100+50, 100+30.
  EXPECT_EQ(b.c().FDrawPointList[0].Point, QPoint(50, 70));
  EXPECT_EQ(b.c().FDrawPointList[1].Point, QPoint(150, 130));
}

TEST(TDrawCanvas, AngleAtStaysInRange) {
  // A right angle comes back as 90 scaled by 57.3/(180/π), so AngleAt uses 57.3 degrees per
  // radian. A zero-length arm gives 0.
  EXPECT_NEAR(Canvas::AngleAt({0, 0}, {10, 0}, {10, 10}), 90.0 * 57.3 / (180 / M_PI), 1e-6);
  EXPECT_EQ(Canvas::AngleAt({0, 0}, {0, 0}, {10, 10}), 0.0);
  // Collinear samples whose cosine rounds past -1 still give a number.
  const double a = Canvas::AngleAt({0, 0}, {1000003, 1000001}, {2000006, 2000002});
  EXPECT_TRUE(std::isfinite(a));
  EXPECT_GE(a, 179.0);
  EXPECT_LE(a, 180.1);
}

TEST(TDrawCanvas, AdjustFigureReplacesTheStrokeWithLines) {
  Board b(300, 200);
  b.c().SetPenColor(Red);
  b.c().SetPenTool(ptAdjustFigure);
  // The corner vertex is the sample after the turn, (100, 22).
  b.Drag({{20, 20}, {60, 20}, {100, 20}, {100, 22}, {100, 60}, {100, 100}});
  EXPECT_TRUE(Reddish(b.c().Bitmap().Pixel(60, 21)));
  EXPECT_TRUE(Reddish(b.c().Bitmap().Pixel(100, 80)));
  EXPECT_EQ(b.c().Bitmap().Pixel(80, 40), White32);
  // The whole adjusted figure is one undo entry.
  EXPECT_EQ(b.c().UndoCount(), 1);
  b.c().Undo();
  EXPECT_EQ(CountPixels(b.c().Bitmap(), White32), 300 * 200);
  // Three samples: the stroke vanishes.
  b.Drag({{20, 20}, {60, 20}});
  EXPECT_EQ(CountPixels(b.c().Bitmap(), White32), 300 * 200);
}

TEST(TDrawCanvas, AccentBlinksAndTheNextPressRemovesIt) {
  Board b(300, 200);
  b.c().SetPenColor(Red);
  b.c().SetPenTool(ptAccent);
  b.Drag({{20, 50}, {80, 50}, {140, 50}, {200, 50}});
  // The accent is never part of the picture: it is a layer above it.
  EXPECT_EQ(CountPixels(b.c().Bitmap(), White32), 300 * 200);
  ASSERT_EQ(b.c().Layers().Count(), 1);
  auto* layer = dynamic_cast<TBlinkBitmaplayer*>(b.c().Layers().Items(0));
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->BlinkThread().Running());
  EXPECT_GT(CountPixels(layer->Bitmap, Red32), 50);
  EXPECT_EQ(layer->MasterAlpha, 255);
  std::vector<int> alphas;
  // Each BlinkStep moves alpha by 25: 255, 230 … 5, then clamped to 0; up 25 … 250, then clamped
  // to 255; then down again, a 22-step cycle.
  for (int i = 0; i < 23; ++i) {
    layer->BlinkThread().BlinkStep();
    alphas.push_back(layer->MasterAlpha);
  }
  EXPECT_EQ(alphas[0], 230);
  EXPECT_EQ(alphas[9], 5);
  EXPECT_EQ(alphas[10], 0);  // 11 steps
  EXPECT_EQ(alphas[11], 25);
  EXPECT_EQ(alphas[20], 250);
  EXPECT_EQ(alphas[21], 255);  // 22 steps
  EXPECT_EQ(alphas[22], 230);
  b.c().SetPenTool(ptPen);
  // A later drag with another tool removes the accent layer.
  b.Drag({{10, 150}, {50, 150}});
  EXPECT_EQ(b.c().Layers().Count(), 0);
}

// Without any canvas, the layer's own timer must step alpha once, from 255 to 230, within 3 s
// while the GUI event loop runs.
TEST(TDrawCanvas, BlinkTimerStepsOnTheGuiThread) {
  platform::TLayerCollection layers;
  auto* layer = layers.Add<TBlinkBitmaplayer>();
  layer->Bitmap.SetSize(4, 4);
  QElapsedTimer t;
  t.start();
  while (layer->MasterAlpha == 255 && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(layer->MasterAlpha, 230);
  layers.Clear();  // the timer goes with the layer
  // Pumping events after Clear checks that no timer fires on the freed layer.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 150);
}

TEST(TDrawCanvas, StrokeStreamRoundTrip) {
  // The tick source returns 2^32 + 777, so only the low 32 bits reach Time. The old source is put
  // back once the stroke is recorded.
  const platform::TickSource old = platform::SetTickSource([] { return uint64_t(0x100000000) + 777; });
  Board b(300, 200);
  b.c().SetPenColor(Red);
  b.Drag({{20, 50}, {80, 50}, {140, 50}, {200, 50}});  // position, 3 moves, release
  ASSERT_EQ(b.c().DrawEvents().size(), 5u);
  EXPECT_EQ(+b.c().DrawEvents()[0]->DrawInfo.Time, 777u);  // the tick count's low 32 bits
  EXPECT_EQ(b.c().DrawEvents()[0]->DrawInfo.Tool, ptPosition);
  platform::SetTickSource(old);
  TMemoryStream s;
  EXPECT_EQ(b.c().SendPBFToStream(&s), 5);
  // 5 records of 37 bytes is 185. A null stream returns -1.
  EXPECT_EQ(s.Size(), 185);
  EXPECT_EQ(b.c().SendPBFToStream(nullptr), -1);

  Board other(300, 200);
  EXPECT_EQ(other.c().LoadPBFFromStream(&s), 0);
  other.c().WaitForPump();
  ASSERT_EQ(other.c().DrawEvents().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    RDrawData x = b.c().DrawEvents()[i]->DrawInfo, y = other.c().DrawEvents()[i]->DrawInfo;
    x.Time = y.Time = 0;
    // Time is zeroed on both copies because the replayed records are stamped again. The other
    // bytes must match exactly.
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << i;
  }
  EXPECT_TRUE(SamePixels(other.c().Bitmap(), b.c().Bitmap()));

  s.Data.append(5, '\0');  // 190 bytes: five records, then a broken one
  Board third(300, 200);
  EXPECT_THROW(third.c().LoadPBFFromStream(&s), EReadError);
  // The five whole records are kept before the incomplete sixth throws.
  EXPECT_EQ(third.c().DrawEvents().size(), 5u);
}

TEST(TDrawCanvas, ImageLayersFloatAndMergeOnDoubleClick) {
  Board b(200, 120, 200, 120);
  QImage img = Filled(40, 20, qRgb(0, 0, 255));
  img.setPixel(0, 0, qRgb(255, 255, 255));
  // White is the key colour. The image and its frame are added as two layers.
  b.c().LoadImage(img, true, 0xFFFFFF);
  ASSERT_EQ(b.c().Layers().Count(), 2);  // the image and its frame
  // Centred in the viewport; the key colour is transparent.
  b.c().DropLayers(true);
  EXPECT_EQ(b.c().Layers().Count(), 0);
  // Centred in the 200x120 viewport at (200-40)/2 = 80 and (120-20)/2 = 50. The keyed white pixel
  // shows the background.
  EXPECT_EQ(b.c().Bitmap().Pixel(80, 50), White32);  // the key pixel
  EXPECT_EQ(b.c().Bitmap().Pixel(81, 51), 0xFF0000FFu);
  EXPECT_EQ(b.c().Bitmap().Pixel(119, 69), 0xFF0000FFu);
  EXPECT_EQ(b.c().Bitmap().Pixel(120, 69), White32);
  EXPECT_EQ(b.c().BaseBitmap().Pixel(100, 60), 0xFF0000FFu);  // part of the background now
  EXPECT_EQ(b.c().UndoCount(), 1);
  // A press on the canvas outside the layers merges them too.
  b.c().LoadImage(img, false, 0);
  b.Send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  b.Send(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(b.c().Layers().Count(), 0);
  EXPECT_EQ(b.c().Bitmap().Pixel(80, 50), White32);  // the key pixel, opaque now
  EXPECT_EQ(b.c().UndoCount(), 2);
}

TEST(TDrawCanvas, AnImageMergedAtAZoomLandsWhereItWasShown) {
  // Made at 200 % or at 100 %, dragged to a place on the picture at 200 %.
  struct Case {
    bool madeZoomed;
    int x, y;
    QPoint elsewhere;  // half or twice the place
  };
  for (const Case& c : {Case{true, 300, 150, {150, 75}}, Case{false, 60, 50, {120, 100}}}) {
    Board b(200, 120, 200, 120);
    if (c.madeZoomed) b.c().SetZoom(200);
    b.c().LoadImage(Filled(40, 20, qRgb(0, 0, 255)), false, 0);
    b.c().SetZoom(200);
    // With the canvas at 0,0, the band location is given in zoomed picture pixels.
    b.c().SetCanvasPosition({0, 0});
    auto* band = dynamic_cast<platform::TRubberbandLayer*>(b.c().Layers().Items(1));
    ASSERT_NE(band, nullptr);
    // Items(1) is the frame. The image is merged where the frame was moved to.
    band->SetLocation({float(c.x), float(c.y), float(c.x + 40), float(c.y + 20)});
    b.c().DropLayers(true);
    EXPECT_EQ(b.c().Bitmap().Pixel(c.x, c.y), 0xFF0000FFu) << c.madeZoomed;
    EXPECT_EQ(b.c().Bitmap().Pixel(c.x + 39, c.y + 19), 0xFF0000FFu) << c.madeZoomed;
    EXPECT_EQ(b.c().Bitmap().Pixel(c.elsewhere.x(), c.elsewhere.y()), White32) << c.madeZoomed;
  }
}

TEST(TDrawCanvas, CopyFloatsTheAreaAndEmptiesTheStrokes) {
  Board b(200, 120, 200, 120);
  b.c().SetPenColor(Red);
  b.c().SetPenTool(ptFillrect);
  b.Drag({{10, 10}, {30, 30}});
  b.c().SetPenTool(ptCopy);
  // The 40x20 area from (5,5) is lifted into a floating layer with its frame. The tool returns to
  // ptPen, no undo entry is added, and the red square at (10,10)..(30,30) appears at (10,10)
  // inside the layer.
  b.Drag({{5, 5}, {45, 25}});
  EXPECT_EQ(b.c().PenTool(), ptPen);
  EXPECT_EQ(b.c().UndoCount(), 0);
  ASSERT_EQ(b.c().Layers().Count(), 2);
  auto* layer = dynamic_cast<TUserBitmapLayer*>(b.c().Layers().Items(0));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Bitmap.Width(), 40);
  EXPECT_EQ(layer->Bitmap.Pixel(10, 10), Red32);
  EXPECT_EQ(CountPixels(b.c().Bitmap(), Red32), 0);
}

TEST(TDrawCanvas, StampFollowsThePointerAndLeavesWithItsTool) {
  Board b(200, 120);
  QImage img = Filled(10, 10, qRgb(255, 255, 255));
  img.setPixel(5, 5, qRgb(0, 0, 0));
  // SetStamp selects ptStamp and adds one layer.
  b.c().SetStamp(img);
  EXPECT_EQ(b.c().PenTool(), ptStamp);
  ASSERT_EQ(b.c().Layers().Count(), 1);
  b.Send(QEvent::MouseMove, {50, 60}, Qt::NoButton, Qt::NoButton);
  auto* stamp = dynamic_cast<TUserBitmapLayer*>(b.c().Layers().Items(0));
  // A move to (50,60) places the 10x10 stamp centred there, so its left edge is 45.
  EXPECT_EQ(stamp->Location().Left, 45.0f);
  EXPECT_EQ(stamp->Bitmap.Pixel(0, 0) >> 24, 0u);  // the top-left colour is transparent
  b.c().SetPenTool(ptLine);
  EXPECT_EQ(b.c().Layers().Count(), 0);
}

// The codecs' metafile fixture: 200 x 100 on white, a red line along y = 10
// from x = 10 to 190, a blue triangle (20,30) (80,30) (50,90), black text.
QString MetafileFixture() { return QStringLiteral(WMF_CORPUS_DIR "/lines_polygon_text.wmf"); }

TEST(TDrawCanvas, MetafileFilesFloatAsImagesAndStamps) {
  TempDir dir;
  ASSERT_TRUE(QFile::copy(MetafileFixture(), dir.File("drawing.WmF")));
  dir.Write("broken.wmf", QByteArray("\xD7\xCD\xC6\x9A\0\0 cut short", 16));
  dir.Write("any.emf", QByteArray("\x01\0\0\0 whatever follows", 21));
  Board b(400, 300);
  b.c().LoadImage(dir.File("drawing.WmF"), false, 0);
  ASSERT_EQ(b.c().Layers().Count(), 2);  // the image and its frame
  auto* layer = dynamic_cast<TUserBitmapLayer*>(b.c().Layers().Items(0));
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Bitmap.Width(), 200);
  ASSERT_EQ(layer->Bitmap.Height(), 100);
  // The checks sample the fixture at (100,10) on the red line, (50,45) inside the triangle and
  // (150,90) on white.
  EXPECT_EQ(layer->Bitmap.Pixel(100, 10), Red32);
  EXPECT_EQ(layer->Bitmap.Pixel(50, 45), 0xFF0000FFu);
  EXPECT_EQ(layer->Bitmap.Pixel(150, 90), White32);

  // A broken one raises and changes nothing.
  EXPECT_THROW(b.c().LoadImage(dir.File("broken.wmf"), false, 0), platform::EPictureError);
  EXPECT_THROW(b.c().SetStamp(dir.File("broken.wmf")), platform::EPictureError);
  EXPECT_EQ(b.c().PenTool(), ptPen);
  ASSERT_EQ(b.c().Layers().Count(), 2);
  EXPECT_EQ(b.c().Layers().Items(0), layer);
  // No library here draws enhanced metafiles: those calls do nothing.
  b.c().LoadImage(dir.File("any.emf"), false, 0);
  b.c().SetStamp(dir.File("any.EMF"));
  EXPECT_EQ(b.c().PenTool(), ptPen);
  EXPECT_EQ(b.c().Layers().Count(), 2);
  // By name the background takes only ".BMP" and ".JPG".
  b.c().SetBackGround(dir.File("drawing.WmF"), true);
  EXPECT_EQ(b.c().Layers().Count(), 2);

  b.c().SetStamp(dir.File("drawing.WmF"));
  EXPECT_EQ(b.c().PenTool(), ptStamp);
  ASSERT_EQ(b.c().Layers().Count(), 1);
  auto* stamp = dynamic_cast<TUserBitmapLayer*>(b.c().Layers().Items(0));
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->Tag, 999);
  ASSERT_EQ(stamp->Bitmap.Width(), 200);
  EXPECT_EQ(stamp->Bitmap.Pixel(0, 0) >> 24, 0u);  // white, the top-left colour, is transparent
  EXPECT_EQ(stamp->Bitmap.Pixel(100, 10), Red32);
}

TEST(TDrawCanvas, MetafileBackgroundIsCentredLikeABitmap) {
  platform::TMetafile metafile;
  metafile.LoadFromFile(MetafileFixture());
  Board b(400, 300);
  b.c().SetBackGround(TColor(0x666666));
  std::vector<QSize> sent;
  b.c().Callback_DrawBmpBG = [&](const QImage& img) { sent.push_back(img.size()); };
  // The 200x100 metafile is centred on the 400x300 canvas at (100,100). BGColor becomes white, and
  // one canvas-sized image is reported.
  b.c().SetBackGround(metafile, true);
  EXPECT_EQ(b.c().size(), QSize(400, 300));
  EXPECT_EQ(b.c().BGColor(), TColor(0xFFFFFF));
  EXPECT_EQ(sent, (std::vector<QSize>{{400, 300}}));
  // At (100, 100): the line's middle, the triangle's inside, the metafile's
  // own white; the earlier background stays around it.
  EXPECT_EQ(b.c().Bitmap().Pixel(200, 110), Red32);
  EXPECT_EQ(b.c().Bitmap().Pixel(150, 145), 0xFF0000FFu);
  EXPECT_EQ(b.c().BaseBitmap().Pixel(250, 190), White32);
  EXPECT_EQ(b.c().Bitmap().Pixel(50, 50), 0xFF666666u);
}

// Each setter and EraserAll reports one message: the pen colour in Data, the thickness in SP.r,
// then dmEraserAll. SetDrawMsg applies incoming messages the same way.
TEST(TDrawCanvas, DrawMessagesReplay) {
  Board b(400, 300, 400, 300);
  std::vector<TMsgData> msgs;
  b.c().Callback_DrawMsg = [&](const TMsgData& m) { msgs.push_back(m); };
  b.c().SetPenColor(0x123456);
  b.c().SetPenWidth(7);
  b.c().EraserAll();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].Msg, dmPenColor);
  EXPECT_EQ(+msgs[0].Data, 0x123456);
  EXPECT_EQ(msgs[1].Msg, dmPenThickness);
  EXPECT_EQ(+msgs[1].SP.r, 7.0f);
  EXPECT_EQ(msgs[2].Msg, dmEraserAll);
  b.c().SetDrawMsg(dmPenColor, 0x00FF00, {}, {});
  EXPECT_EQ(b.c().PenColor(), 0x00FF00u);
  b.c().SetDrawMsg(dmZoom, 200, {}, {});
  EXPECT_FLOAT_EQ(b.c().Scale(), 2.0f);
  b.c().SetDrawMsg(dmMove, 0, {}, TRealPoint{-100.4f, -50.6f, 0});
  // dmMove rounds (-100.4,-50.6) to (-100,-51). At scale 2 the canvas is 800x600, so this stays
  // within the clamp for a 400x300 viewport.
  EXPECT_EQ(b.c().CanvasPosition(), QPoint(-100, -51));
  b.c().SetDrawMsg(dmColorBoard, 0x666666, {}, {});
  EXPECT_EQ(b.c().Bitmap().Pixel(3, 3), 0xFF666666u);
}

// FInteligentPen is ptLine and FInteligentPos is the cursor's place. Each WMTimer tick switches
// between ptMove and the stored tool and reports it through Callback_ChangeTool.
TEST(TDrawCanvas, TimerPenTogglesTheMoveTool) {
  Board b(200, 120);
  std::vector<TPenTool> changed;
  b.c().Callback_ChangeTool = [&](TPenTool t) { changed.push_back(t); };
  b.c().FInteligentPen = ptLine;
  b.c().FInteligentPos = b.c().mapFromGlobal(QCursor::pos());
  b.c().WMTimer();
  b.c().WMTimer();
  EXPECT_EQ(changed, (std::vector<TPenTool>{ptMove, ptLine}));
}

}  // namespace
