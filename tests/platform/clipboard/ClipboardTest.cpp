/*
 * Tests for platform::Clipboard(), which returns the system clipboard unless a TFakeClipboard is
 * alive, in which case the most recently made fake wins until it leaves scope. Pictures set on it
 * read back pixel for pixel, empty ones throw EClipboardError and leave the held picture as it
 * was, and CopyToClipboard puts a Bitmap32 on opaque.
 */
#include "platform/clipboard/Clipboard.h"
#include "platform/gr32/Bitmap32.h"

#include "tests/support/FakeClipboard.h"

#include <gtest/gtest.h>

TEST(Clipboard, SystemClipboardTakesAndGivesThePicture) {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  // One odd corner pixel catches flipped rows or columns in the round trip.
  image.setPixel(4, 2, qRgb(200, 100, 50));
  platform::Clipboard().SetPicture(image);
  const QImage back = platform::Clipboard().Picture().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(back.size(), QSize(5, 3));
  EXPECT_EQ(back.pixel(4, 2), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
}

TEST(Clipboard, EmptyPictureIsRefusedAndTheOldOneStays) {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(qRgb(9, 9, 9));
  platform::Clipboard().SetPicture(image);
  EXPECT_THROW(platform::Clipboard().SetPicture(QImage()), platform::EClipboardError);
  EXPECT_THROW(platform::CopyToClipboard(platform::Bitmap32()), platform::EClipboardError);
  EXPECT_EQ(platform::Clipboard().Picture().size(), QSize(2, 2));
}

TEST(Clipboard, Bitmap32GoesOnOpaqueThroughTheInstalledClipboard) {
  testsupport::TFakeClipboard fake;
  EXPECT_EQ(&platform::Clipboard(), &fake);
  platform::Bitmap32 b(3, 2);
  // Alpha 0 goes in, and the fake must receive alpha 0xFF with the colour kept.
  b.Clear(0x00102030u);
  platform::CopyToClipboard(b);
  EXPECT_EQ(fake.SetCount, 1);
  EXPECT_EQ(fake.Picture().pixel(2, 1), 0xFF102030u);
  // Refuse makes the fake fail the set, which CopyToClipboard must report by throwing.
  fake.Refuse = true;
  EXPECT_THROW(platform::CopyToClipboard(b), platform::EClipboardError);
}

TEST(Clipboard, FakeGoesAwayWithItsScope) {
  platform::IClipboard* system = &platform::Clipboard();
  {
    testsupport::TFakeClipboard outer;
    {
      testsupport::TFakeClipboard inner;
      EXPECT_EQ(&platform::Clipboard(), &inner);
    }
    EXPECT_EQ(&platform::Clipboard(), &outer);
  }
  EXPECT_EQ(&platform::Clipboard(), system);
}
