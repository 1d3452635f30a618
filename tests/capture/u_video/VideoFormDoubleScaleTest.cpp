// The live view on a desktop at double scale: set before the test main makes
// its application, so every window counts two device pixels a pixel while the
// live picture counts in device pixels.
#include "capture/u_video.h"
#include "tests/capture/u_video/QuadrantFrame.h"
#include "tests/capture/u_video/VideoSuite.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <memory>

namespace {

const bool kDoubleScale = qputenv("QT_SCALE_FACTOR", "2");

class VideoFormAtDoubleScale : public VideoSuite {};

// A drag moves the picture as far as the pointer went on the screen, in
// every direction and also by a single window pixel.
TEST_F(VideoFormAtDoubleScale, ADragMovesThePictureWithThePointer) {
  ASSERT_TRUE(kDoubleScale);
  TVideoForm form;
  form.show();
  form.resize(800, 600);
  QCoreApplication::processEvents();
  ASSERT_EQ(form.devicePixelRatio(), 2);
  form.ImgFrame->SetSize(400, 200);
  TvxBitmap frame;
  frame.Assign(QuadrantFrame(400, 200));
  form.DSVideo()->FirstFrameFlag = true;
  form.DSVideoFrame(form.DSVideo(), &frame);

  QWidget* scene = form.vxScene;
  const auto send = [&](QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(t, p, scene->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(scene, &e);
  };
  // The picture's middle, in window pixels (scene units are device pixels).
  const TexRect r = form.ImageRect();
  QPointF at((r.X + r.CX / 2) / 2, (r.Y + r.CY / 2) / 2);
  const struct {
    QPointF By;
  } moves[] = {{{10, 5}}, {{-23, 0}}, {{0, -17}}, {{1, 1}}};
  for (const auto& m : moves) {
    const TvxPoint before = form.ImgFrame->Position();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + m.By / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + m.By, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + m.By, Qt::LeftButton, Qt::NoButton);
    at += m.By;
    EXPECT_EQ(form.ImgFrame->Position().X - before.X, m.By.x() * 2) << m.By.x() << "," << m.By.y();
    EXPECT_EQ(form.ImgFrame->Position().Y - before.Y, m.By.y() * 2) << m.By.x() << "," << m.By.y();
  }
}

}  // namespace
