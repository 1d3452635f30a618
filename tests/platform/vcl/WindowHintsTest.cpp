#include "platform/vcl/WindowHints.h"

#include <QByteArray>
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

// A window that does not fit the work area at the desktop's whole scale is
// laid out at the largest scale that fits; one that fits keeps its size.
TEST(ScaleToFit, LargestScaleAtWhichTheWindowFits) {
  struct Case {
    QSize Size;
    QRect Work;
    float Expected;
  };
  const Case cases[] = {
      {{453, 593}, {0, 0, 960, 540}, 540.0f / 593},   // scale 2 on 1920x1080: too high
      {{453, 593}, {0, 0, 683, 384}, 384.0f / 593},   // scale 2 on 1366x768
      {{900, 470}, {0, 0, 683, 540}, 683.0f / 900},   // too wide
      {{453, 593}, {0, 0, 1920, 1080}, 1.0f},         // fits: never larger
      {{453, 593}, {0, 16, 453, 593}, 1.0f},          // exactly
      {{0, 0}, {0, 0, 1920, 1080}, 1.0f},             // nothing to fit
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(platform::ScaleToFit(c.Size, c.Work), c.Expected)
        << c.Size.width() << "x" << c.Size.height() << " in " << c.Work.width() << "x" << c.Work.height();
}

// Text follows the whole scale the windows take from Xft.dpi (rounded down,
// never below 1); the dpi is read from the desktop's resource string.
TEST(FontDpi, WholeScaleOfTheDesktopsXftDpi) {
  struct Case {
    QByteArray Resources;
    double Dpi;
    int FontDpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t96\n", 96, 96},
      {"Xft.dpi:\t144\n", 144, 96},  // 1.5: scale 1, text at 1
      {"Xcursor.size: 24\nXft.dpi:  192\nXft.antialias: 1\n", 192, 192},
      {"Xft.dpi:\t288", 288, 288},
      {"Xft.dpi:\t120.5\n", 120.5, 96},
      {"Xft.dpi:\t72\n", 72, 96},  // never below scale 1
      {"*.dpi: 144\nXft.dpi:\n", 0, 96},
      {"", 0, 96},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(platform::XftDpiOf(c.Resources), c.Dpi) << c.Resources.constData();
    EXPECT_EQ(platform::WholeScaleFontDpi(platform::XftDpiOf(c.Resources)), c.FontDpi) << c.Resources.constData();
  }
}
