#include "shell/DlgWaitFor.h"
#include "shell/FlashMsgBox.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QTest>

namespace {

// Pixels that differ between two grabs of the same size.
int DifferentPixels(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) n += x.pixel(c, r) != y.pixel(c, r);
  return n;
}

int WhitePixels(const QImage& img) {
  const QImage x = img.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) n += (x.pixel(c, r) & 0xFFFFFFFF) == 0xFFFFFFFF;
  return n;
}

TEST(FlashMsgBox, LayoutAndWindowFlags) {
  TFlashMsgBox box;
  EXPECT_EQ(box.size(), QSize(566, 61));
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(box.txtText->Text(), "Text");
  EXPECT_FALSE(box.aniHide->Enabled());
  EXPECT_FALSE(box.isVisible());
  // The message rectangle fills the root inside its 5-pixel margins.
  EXPECT_EQ(box.rectMsg->Position(), vxPoint(5, 5));
  EXPECT_EQ(box.rectMsg->Width(), 556);
  EXPECT_EQ(box.rectMsg->Height(), 51);
}

TEST(FlashMsgBox, ShownForOneAndAHalfSecondsThenHidesItself) {
  TFlashMsgBox box;
  QElapsedTimer clock;
  clock.start();
  box.ShowMsg("\"a.jpg\" 캡처", 1.5f);
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.aniHide->Interval(), 1500);
  EXPECT_TRUE(box.aniHide->Enabled());
  QTRY_VERIFY_WITH_TIMEOUT(!box.isVisible(), 4000);
  EXPECT_GE(clock.elapsed(), 1490);
  EXPECT_FALSE(box.aniHide->Enabled());
}

TEST(FlashMsgBox, SecondToastWithTheSameTimeKeepsTheFirstCount) {
  TFlashMsgBox box;
  box.ShowMsg("one", 1.5f);
  QTest::qWait(300);
  box.ShowMsg("two", 1.5f);
  EXPECT_EQ(box.txtText->Text(), "two");
  // Still counting from the first call: about 1200 ms are left, not 1500.
  EXPECT_LE(box.aniHide->RemainingTime(), 1300);
  // A different time restarts the count with it.
  box.ShowMsg("three", 2.0f);
  EXPECT_GT(box.aniHide->RemainingTime(), 1900);
  box.aniHideTimer(box.aniHide);
  EXPECT_FALSE(box.isVisible());
  // After a close the next toast counts afresh, even with the same time.
  box.ShowMsg("four", 2.0f);
  EXPECT_GT(box.aniHide->RemainingTime(), 1900);
}

TEST(FlashMsgBox, HideMsgOnAHiddenBoxDoesNothing) {
  TFlashMsgBox box;
  box.HideMsg(3);
  EXPECT_FALSE(box.aniHide->Enabled());
  EXPECT_EQ(box.aniHide->Interval(), 1000);
  box.NoHideMsg("stays");
  EXPECT_TRUE(box.isVisible());
  EXPECT_FALSE(box.aniHide->Enabled());
  box.HideMsg(0.25f);
  EXPECT_EQ(box.aniHide->Interval(), 250);
  EXPECT_TRUE(box.aniHide->Enabled());
}

TEST(FlashMsgBox, GrabShowsTheKoreanText) {
  TFlashMsgBox box;
  box.NoHideMsg("");
  const QImage empty = box.grab().toImage();
  box.NoHideMsg("저장되었습니다");
  const QImage saved = box.grab().toImage();
  box.NoHideMsg("캡처했습니다요");  // same length, other syllables
  const QImage captured = box.grab().toImage();
  ASSERT_EQ(saved.size(), QSize(566, 61));
  // White glyph pixels appear only with the text; the frame stays grey and teal.
  EXPECT_EQ(WhitePixels(empty), 0);
  EXPECT_GT(WhitePixels(saved), 100);
  // Real glyphs, not the same placeholder box for every syllable.
  EXPECT_GT(DifferentPixels(saved, captured), 100);
  // The message is drawn inside the rectangle, away from the frame.
  const QImage s = saved.convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(s.pixel(20, 30), 0xFFADAAAAu);
  EXPECT_EQ(s.pixel(6, 30), 0xFF2A5D69u);
}

// Without a compositor a translucent window shows black wherever it paints
// nothing: the toast is clipped to its rounded face once shown.
TEST(FlashMsgBox, ClipsItselfToItsRoundedFace) {
  TFlashMsgBox box;
  box.NoHideMsg("저장되었습니다");
  const QRegion face = box.mask();
  const int w = box.width(), h = box.height();
  // The 5-pixel margin and the rounded corners stay out; the face is in.
  for (const QPoint outside : {QPoint(0, 0), QPoint(2, h / 2), QPoint(w - 3, h / 2), QPoint(w / 2, h - 2),
                               QPoint(4, 4), QPoint(w - 5, h - 5)})
    EXPECT_FALSE(face.contains(outside)) << outside.x() << "," << outside.y();
  for (const QPoint inside : {QPoint(w / 2, h / 2), QPoint(8, 8), QPoint(w - 9, h - 9), QPoint(5, h / 2)})
    EXPECT_TRUE(face.contains(inside)) << inside.x() << "," << inside.y();
}

// The capture message names the whole saved path: a long one grows the box
// so every line of it is seen, a short one keeps the box's own size, and the
// box never grows past the screen's work area.
TEST(FlashMsgBox, ALongMessageGrowsTheBoxUntilItAllFits) {
  const QString tail = QStringLiteral(" 저장되었습니다.");
  const QString folder = QStringLiteral("/home/someone/Pictures/Lumidesk/lessons/2026 autumn/chemistry/");
  struct Case {
    QString Text;
    bool Grows;
  };
  const Case cases[] = {
      {QStringLiteral("\"a.jpg\"") + tail, false},
      {u'"' + folder + QStringLiteral("20261213_161655.jpg\"") + tail, true},
      {u'"' + folder.repeated(6) + QStringLiteral("x.jpg\"") + tail, true},
  };
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    TFlashMsgBox box;
    box.ShowMsg(c.Text, 1.5f);
    const QRectF inner(0, 0, box.txtText->Width(), box.txtText->Height());
    const QRect needed = QFontMetrics(box.txtText->Font().ToQFont())
                             .boundingRect(inner.toAlignedRect(), Qt::TextWordWrap | Qt::AlignCenter, c.Text);
    EXPECT_LE(needed.height(), inner.height()) << c.Text.toStdString();
    EXPECT_EQ(box.size() != QSize(566, 61), c.Grows) << c.Text.toStdString();
    EXPECT_LE(box.width(), work.width());
    EXPECT_LE(box.height(), work.height());
    EXPECT_TRUE(work.contains(box.geometry())) << c.Text.toStdString();
  }
}

TEST(DlgWaitFor, OpenMsgPaintsTheMessageAndTurnsTheIndicator) {
  TDlgWaitFor dlg;
  EXPECT_EQ(dlg.size(), QSize(632, 85));
  EXPECT_EQ(dlg.windowTitle(), "Waiting for a finish");
  EXPECT_FALSE(dlg.aniIndicator->Enabled());
  EXPECT_EQ(dlg.txtMsg->Font().Size, 12);
  EXPECT_EQ(dlg.txtMsg->Fill().Color, 0xFFFFFFFFu);
  const QImage before = dlg.grab().toImage();
  dlg.OpenMsg("PDF 변환 중입니다");
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.aniIndicator->Enabled());
  EXPECT_EQ(dlg.txtMsg->Text(), "PDF 변환 중입니다");
  // The indicator sits at the right edge inside its padding.
  EXPECT_EQ(dlg.aniIndicator->Position(), vxPoint(632 - 10 - 66, 10));
  EXPECT_GT(DifferentPixels(before, dlg.grab().toImage()), 100);
  const int step = dlg.aniIndicator->Step();
  QTRY_VERIFY_WITH_TIMEOUT(dlg.aniIndicator->Step() != step, 2000);
  dlg.close();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(dlg.aniIndicator->Enabled());
  dlg.OpenMsg("again");
  EXPECT_TRUE(dlg.aniIndicator->Enabled());
  dlg.close();
}

}  // namespace
