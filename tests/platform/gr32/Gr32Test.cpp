/*
 * Tests the gr32 pieces one at a time: clipped pixel copies between Bitmap32 objects, the layer
 * collection's order, hit testing and removal, rubber-band move and resize, the image view's
 * placement inside its parent widget, its painting of picture, layers and marks, its whole-view
 * drag, and the cursor table. The view tests give TImgView32 a plain QWidget parent, which serves
 * as the viewport that bounds its position.
 */
#include "platform/gr32/Cursors.h"
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/Layers.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(Bitmap32, CopyFromClipsToBothBitmaps) {
  Bitmap32 src(4, 3), dst(5, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, uint32_t(10 * y + x));
  struct Case {
    int sx, sy, w, h, dx, dy;
    int count;        // pixels written
    int atX, atY;     // one of them
    uint32_t value;
  };
  // Second case: the source rectangle spans -2..1 by -1..1, so only source (0..1, 0..1) exists and
  // lands at (2..3, 1..2), four pixels. Third: only destination columns 3 and 4 on row 4 fit,
  // holding source (0,0) and (1,0). Fourth: only source (3,2), value 23, reaches (0,0). Last: huge
  // sizes placed far to the left must write nothing at all.
  const Case cases[] = {
      {0, 0, 4, 3, 0, 0, 12, 3, 2, 23},
      {-2, -1, 4, 3, 0, 0, 4, 3, 2, 11},  // source corner outside: source (1, 1) lands at (3, 2)
      {0, 0, 4, 3, 3, 4, 2, 4, 4, 1},     // runs past the destination
      {0, 0, 4, 3, -3, -2, 1, 0, 0, 23},
      {1, 1, 100000, 100000, -100000, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Source values run 0..23, so any pixel still at all ones was not written.
    dst.Clear(0xFFFFFFFFu);
    dst.CopyFrom(src, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    int n = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) n += dst.Pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_EQ(n, c.count) << c.sx << "," << c.dx;
    if (c.count) {
      EXPECT_EQ(dst.Pixel(c.atX, c.atY), c.value) << c.sx << "," << c.dx;
    }
  }
}

TEST(TLayerCollection, OrderHitTestAndRemoval) {
  TLayerCollection layers;
  std::vector<TFloatRect> changed;
  layers.OnChange = [&](const TFloatRect& r) { changed.push_back(r); };
  auto* image = layers.Add<TBitmapLayer>();
  image->SetLocation({10, 10, 50, 40});
  auto* band = layers.Add<TRubberbandLayer>();
  band->MouseEvents = true;
  band->ChildLayer = image;
  band->SetLocation({20, 20, 60, 50});
  // Moving the band moves its ChildLayer to the same rectangle.
  EXPECT_EQ(image->Location().Left, 20.0f);  // the child follows its frame
  EXPECT_EQ(layers.LayerAt(30, 30), band);
  EXPECT_EQ(layers.LayerAt(5, 5), nullptr);
  image->MouseEvents = true;
  // Both layers now take mouse events at (30,30); the one added later wins.
  EXPECT_EQ(layers.LayerAt(30, 30), band);  // topmost first
  EXPECT_FALSE(changed.empty());
  layers.Delete(image);
  EXPECT_EQ(layers.Count(), 1);
  // Deleting a layer that a band points at clears the band's ChildLayer.
  EXPECT_EQ(band->ChildLayer, nullptr);  // no dangling child
  // With its child gone, moving the band must touch nothing but itself.
  band->SetLocation({0, 0, 10, 10});
  layers.RemoveIf([](TCustomLayer* l) { return dynamic_cast<TRubberbandLayer*>(l) != nullptr; });
  EXPECT_EQ(layers.Count(), 0);
}

TEST(TRubberbandLayer, DragMovesAndHandlesResize) {
  TLayerCollection layers;
  auto* image = layers.Add<TBitmapLayer>();
  auto* band = layers.Add<TRubberbandLayer>();
  band->ChildLayer = image;
  band->SetLocation({100, 100, 200, 150});
  // The press is inside the frame, so the drag by (+20,-10) moves frame and child: left 100 to
  // 120, bottom 150 to 140.
  band->MouseDown(150, 125);  // inside: move
  band->MouseMove(170, 115);
  band->MouseUp();
  EXPECT_EQ(image->Location().Left, 120.0f);
  EXPECT_EQ(image->Location().Bottom, 140.0f);
  // After the move the frame is (120,90,220,140); the press on its bottom-right corner resizes, so
  // right and bottom follow the pointer to 240 and 160 while left stays.
  band->MouseDown(220, 140);  // the bottom-right corner: resize
  band->MouseMove(240, 160);
  band->MouseUp();
  EXPECT_EQ(band->Location().Right, 240.0f);
  EXPECT_EQ(band->Location().Bottom, 160.0f);
  EXPECT_EQ(band->Location().Left, 120.0f);
  // Pulling the top-left corner past the bottom-right leaves the width at MinWidth, not negative.
  band->MouseDown(120, 120);  // the top-left corner, dragged past the other side
  band->MouseMove(400, 400);
  EXPECT_EQ(band->Location().Width(), band->MinWidth);
}

TEST(TImgView32, MovesAndResizesThroughTheViewportClamp) {
  QWidget viewport;
  viewport.resize(800, 600);
  TImgView32 view(&viewport);
  // A view smaller than the viewport is centred: (800-400)/2 = 200, (600-300)/2 = 150.
  view.SetViewSize(400, 300);
  EXPECT_EQ(view.pos(), QPoint(200, 150));
  view.SetViewSize(1600, 1200);
  // A 1600x1200 view may sit from 800-1600 = -800 to 0 across and -600 to 0 down, so a top of 100
  // is clamped to 0.
  view.SetLeft(-300);
  view.SetTop(100);
  EXPECT_EQ(view.pos(), QPoint(-300, 0));
  view.SetLeft(-5000);
  EXPECT_EQ(view.x(), -800);
  // Shrinking leaves no gap at the right or bottom edge.
  view.SetViewSize(1000, 700);
  EXPECT_EQ(view.pos(), QPoint(-200, 0));
}

TEST(TImgView32, PaintsPictureLayersAndMarks) {
  QWidget viewport;
  viewport.resize(100, 100);
  TImgView32 view(&viewport);
  view.Bitmap().SetSize(100, 100);
  view.Bitmap().Clear(0xFF0000FFu);
  view.SetViewSize(100, 100);
  auto* layer = view.Layers().Add<TBitmapLayer>();
  layer->Bitmap.SetSize(10, 10);
  layer->Bitmap.Clear(0xFFFF0000u);
  layer->SetLocation({20, 20, 30, 30});
  auto* half = view.Layers().Add<TBitmapLayer>();
  half->Bitmap.SetSize(10, 10);
  half->Bitmap.Clear(0xFFFF0000u);
  // Half alpha over blue gives about 128 red and 127 blue.
  half->MasterAlpha = 128;
  half->SetLocation({50, 50, 60, 60});
  // The rectangle's corners are given in reverse order; its outline is still drawn on x = 70.
  view.SetRubberBand({TMarkKind::mkRectangle, QRect(QPoint(80, 80), QPoint(70, 70))});
  const QImage g = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(g.pixel(5, 5), qRgb(0, 0, 255));
  EXPECT_EQ(g.pixel(25, 25), qRgb(255, 0, 0));
  const QRgb mixed = g.pixel(55, 55);
  EXPECT_NEAR(qRed(mixed), 128, 2);
  EXPECT_NEAR(qBlue(mixed), 127, 2);
  EXPECT_EQ(g.pixel(70, 75), qRgb(0, 0, 0));  // on the dotted outline
  view.SetRubberBand({});
  // With the mark cleared, the same pixel shows the blue picture again.
  EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(70, 75), qRgb(0, 0, 255));
}

TEST(TImgView32, DragOfTheWholeViewTakesTheRelease) {
  QWidget viewport;
  viewport.resize(100, 100);
  TImgView32 view(&viewport);
  view.SetViewSize(300, 300);
  int downs = 0, ups = 0;
  view.OnMouseDown = [&](QObject*, TMouseButton, TShiftState s, int, int, TCustomLayer*) {
    ++downs;
    // A shift-left press starts dragging the whole view from inside the handler.
    if (s == (ssShift | ssLeft)) view.BeginViewDrag();
  };
  view.OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int, TCustomLayer*) { ++ups; };
  auto send = [&](QEvent::Type t, Qt::MouseButton b, Qt::MouseButtons bs) {
    // Every event carries Shift; the press also holds the left button, so the handler sees ssShift
    // | ssLeft.
    QMouseEvent e(t, QPointF(10, 10), QPointF(10, 10), b, bs, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(view.ViewDragging());
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(view.ViewDragging());
  EXPECT_EQ(downs, 1);
  // The release ends the view drag and is not passed to OnMouseUp.
  EXPECT_EQ(ups, 0);
}

TEST(TScreenCursors, UnknownIndexesGiveTheArrow) {
  TScreenCursors::Set(42, QCursor(Qt::CrossCursor));
  EXPECT_EQ(TScreenCursors::Get(42).shape(), Qt::CrossCursor);
  // An index never set gives the arrow; a known constant maps to its own shape.
  EXPECT_EQ(TScreenCursors::Get(43).shape(), Qt::ArrowCursor);
  EXPECT_EQ(TScreenCursors::Get(crHandPoint).shape(), Qt::PointingHandCursor);
}

}  // namespace
