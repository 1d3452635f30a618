#include "platform/vcl/WindowHints.h"

#include <QRect>
#include <QWidget>
#include <gtest/gtest.h>

// A screen that shrinks under a window (a projector plugged in) leaves it
// where it was when it still fits, and moves it back inside by the least
// distance otherwise; a window larger than the area keeps its top left inside.
TEST(KeepInside, MovesAWindowBackInsideAShrunkenArea) {
  struct Case {
    QPoint At;
    QSize Size;
    QPoint Expected;
  };
  const QRect work(0, 0, 1024, 768);
  const Case cases[] = {
      {{16, 80}, {170, 326}, {16, 80}},       // inside: stays
      {{1600, 600}, {170, 326}, {854, 442}},  // right and below: into the corner
      {{1600, 10}, {170, 326}, {854, 10}},    // right only
      {{-40, -5}, {170, 326}, {0, 0}},        // left and above
      {{900, 500}, {1200, 900}, {0, 0}},      // larger than the area
      {{854, 442}, {170, 326}, {854, 442}},   // flush with the corner
  };
  for (const Case& c : cases) {
    QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w.setGeometry(QRect(c.At, c.Size));
    platform::KeepInside(&w, work);
    EXPECT_EQ(w.pos(), c.Expected) << c.At.x() << "," << c.At.y() << " " << c.Size.width() << "x" << c.Size.height();
  }
  // A work area beside a panel at the top: its top edge counts too.
  QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
  w.setGeometry(100, 0, 170, 326);
  platform::KeepInside(&w, QRect(0, 30, 1024, 738));
  EXPECT_EQ(w.pos(), QPoint(100, 30));
}
