// The image view on a desktop at double scale: set before the test main
// makes its application, so every window counts two device pixels a pixel.
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/Layers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <string>
#include <gtest/gtest.h>

namespace {

using namespace platform;

const bool kDoubleScale = qputenv("QT_SCALE_FACTOR", "2");

// A view over a 50x50 window-pixel viewport (100x100 device pixels), its
// 201x201 picture one colour a pixel, at an odd device place.
struct OddPlacedView {
  QWidget viewport;
  TImgView32* view;
  static QRgb At(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF); }
  OddPlacedView() {
    viewport.resize(50, 50);
    view = new TImgView32(&viewport);
    view->Bitmap().SetSize(201, 201);
    for (int y = 0; y < 201; ++y)
      for (int x = 0; x < 201; ++x) view->Bitmap().SetPixel(x, y, 0xFF000000u | At(x, y));
    view->SetViewSize(201, 201);
    view->SetLeft(-7);
    view->SetTop(-3);
  }
};

TEST(TImgView32AtDoubleScale, PlacesAndPaintsInDevicePixels) {
  ASSERT_TRUE(kDoubleScale);
  OddPlacedView f;
  ASSERT_EQ(f.view->Ratio(), 2);
  EXPECT_EQ(f.view->pos(), QPoint(-7, -3));
  EXPECT_EQ(f.view->size(), QSize(201, 201));
  EXPECT_EQ(f.viewport.width() * 2, f.view->ParentWidth());
  // The widget covers the device rectangle, rounded outwards.
  const QWidget& w = *f.view;
  EXPECT_EQ(w.geometry(), QRect(-4, -2, 101, 101));
  const QImage g = f.viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(g.size(), QSize(100, 100));
  int wrong = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) wrong += g.pixel(x, y) != OddPlacedView::At(x + 7, y + 3);
  EXPECT_EQ(wrong, 0) << "screen pixels not showing their picture pixel one to one";
}

TEST(TImgView32AtDoubleScale, AViewCentredOnAnOddPixelLeavesTheRestToItsParent) {
  QWidget viewport;
  viewport.resize(51, 51);  // 102 device pixels: a 41-pixel view starts at device pixel 31
  viewport.setAutoFillBackground(true);
  QPalette green = viewport.palette();
  green.setColor(QPalette::Window, Qt::green);
  viewport.setPalette(green);
  TImgView32 view(&viewport);
  view.SetColor(Qt::red);
  view.Bitmap().SetSize(41, 41);
  view.Bitmap().Clear(0xFF0000FFu);
  view.SetViewSize(41, 41);
  EXPECT_EQ(view.pos(), QPoint(31, 31));
  const QImage g = viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int d : {30, 72}) {
    EXPECT_EQ(g.pixel(d, 50), qRgb(0, 255, 0)) << "column " << d;
    EXPECT_EQ(g.pixel(50, d), qRgb(0, 255, 0)) << "row " << d;
  }
  for (int d : {31, 71}) EXPECT_EQ(g.pixel(d, d), qRgb(0, 0, 255)) << "pixel " << d;
}

// A view of odd size centred at an even device place ends inside a window
// pixel: its last column and row are still painted, the parent's just beyond.
TEST(TImgView32AtDoubleScale, AnOddViewAtAnEvenPlacePaintsItsLastColumn) {
  const struct {
    int Viewport, Size;
  } cases[] = {{52, 41}, {50, 41}, {52, 1}, {51, 41}, {52, 40}};
  for (const auto& c : cases) {
    QWidget viewport;
    viewport.resize(c.Viewport, c.Viewport);
    viewport.setAutoFillBackground(true);
    QPalette green = viewport.palette();
    green.setColor(QPalette::Window, Qt::green);
    viewport.setPalette(green);
    TImgView32 view(&viewport);
    view.Bitmap().SetSize(c.Size, c.Size);
    view.Bitmap().Clear(0xFF0000FFu);
    view.SetViewSize(c.Size, c.Size);
    const int first = view.pos().x(), last = first + c.Size - 1, mid = first + c.Size / 2;
    ASSERT_EQ(view.pos().y(), first);
    ASSERT_EQ(first, (c.Viewport * 2 - c.Size + 1) / 2) << "centred in " << c.Viewport;
    const QImage g = viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string what = std::to_string(c.Size) + " at " + std::to_string(first);
    EXPECT_EQ(g.pixel(last, mid), qRgb(0, 0, 255)) << "last column of " << what;
    EXPECT_EQ(g.pixel(mid, last), qRgb(0, 0, 255)) << "last row of " << what;
    EXPECT_EQ(g.pixel(first, mid), qRgb(0, 0, 255)) << "first column of " << what;
    EXPECT_EQ(g.pixel(last + 1, mid), qRgb(0, 255, 0)) << "beyond " << what;
    EXPECT_EQ(g.pixel(first - 1, mid), qRgb(0, 255, 0)) << "before " << what;
  }
}

TEST(TImgView32AtDoubleScale, PointerPositionsAreDevicePixels) {
  OddPlacedView f;
  QPoint down(-1, -1), up(-1, -1);
  f.view->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int x, int y, TCustomLayer*) { down = {x, y}; };
  f.view->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int x, int y, TCustomLayer*) { up = {x, y}; };
  // Window pixel (10.5, 20) of the widget at (-4, -2): device (13, 36) of the
  // viewport, so picture pixel (20, 39) of the view at (-7, -3).
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.5, 20), QPointF(10.5, 20), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0.5), QPointF(0, 0.5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(f.view, &release);
  EXPECT_EQ(down, QPoint(20, 39));
  EXPECT_EQ(up, QPoint(-1, 0));
}

TEST(TImgView32AtDoubleScale, FrameHandlesKeepTheirSizeOnTheScreen) {
  OddPlacedView f;
  auto* band = f.view->Layers().Add<TRubberbandLayer>();
  band->SetLocation({40, 40, 140, 140});
  // Six device pixels inside the left edge: on its handle, four window pixels wide.
  EXPECT_TRUE(band->HitTest(33, 90));
  band->MouseDown(46, 90);
  band->MouseMove(36, 90);
  band->MouseUp();
  EXPECT_EQ(band->Location().Left, 30.0f);
  EXPECT_EQ(band->Location().Right, 140.0f);
}

}  // namespace
