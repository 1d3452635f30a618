// Date-time patterns of the language file and the names made from them.
#include "common/u_FileNames.h"

#include <gtest/gtest.h>

namespace {

// Single-digit fields and 7 ms make the padding visible; the second time has hour 23 for the
// 12-hour cases.
const QDateTime kMorning(QDate(2011, 9, 9), QTime(10, 5, 3, 7));
const QDateTime kEvening(QDate(2024, 12, 31), QTime(23, 59, 58, 450));

// mm after h or hh means minutes and otherwise means month, as the mm hh mm case shows. / prints
// the date separator, '-' here, and am/pm or a/p give a lower-case 12-hour clock with midnight
// shown as 12. Quoted text is literal even without a closing quote, and other characters pass
// through.
TEST(FormatDateTimeText, LettersOfThePattern) {
  struct Case {
    const char* pattern;
    QDateTime at;
    const char* expected;
  } cases[] = {
      {"yyyy년mm월dd일hh시nn분ss초", kMorning, "2011년09월09일10시05분03초"},
      {"YYYYMMDD_HHNNSS", kMorning, "20110909_100503"},
      {"yy-m-d h:n:s", kMorning, "11-9-9 10:5:3"},
      {"yyy", kMorning, "2011"},
      {"hh:mm", kMorning, "10:05"},         // minutes right after an hour
      {"hhmm", kEvening, "2359"},
      {"mm/dd/yyyy", kEvening, "12-31-2024"}, // the date separator
      {"hh-mm", kMorning, "10-05"},
      {"mm hh mm", kEvening, "12 23 59"},
      {"zzz z", kMorning, "007 7"},
      {"h am/pm", kEvening, "11 pm"},
      {"hh a/p", kMorning, "10 a"},
      {"h AM/PM", QDateTime(QDate(2020, 1, 1), QTime(0, 30)), "12 am"},
      {"'yyyy' \"hh\" yyyy", kMorning, "yyyy hh 2011"},
      {"'open", kMorning, "open"},
      {"x#!", kMorning, "x#!"},
      {"", kMorning, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    EXPECT_EQ(FormatDateTimeText(QString::fromUtf8(k.pattern), k.at), QString::fromUtf8(k.expected));
  }
}

// Names depend on the locale, so only their presence is checked, and mmm must not print the month
// number.
TEST(FormatDateTimeText, NamesOfMonthsAndDaysComeFromTheLocale) {
  EXPECT_FALSE(FormatDateTimeText("mmmm", kMorning).isEmpty());
  EXPECT_FALSE(FormatDateTimeText("ddd", kMorning).isEmpty());
  EXPECT_NE(FormatDateTimeText("mmm", kMorning), "09");
}

// Separators and NUL become '_'. Only a name that is wholly '.' or '..' is replaced, so dots
// inside a longer name stay.
TEST(SafeFileNamePart, NothingLeavesTheFolder) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a/b", "a_b"}, {"..", "_"}, {".", "_"}, {"..\\x", ".._x"}, {"...jpg", "...jpg"}, {"a..b", "a..b"}};
  for (const Case& k : cases) EXPECT_EQ(SafeFileNamePart(k.in), QString(k.out)) << k.in;
  EXPECT_EQ(SafeFileNamePart(QString("a") + QChar(0) + "b"), "a_b");
}

TEST(TimeStampedFileName, UsesTheFixedClock) {
  // SetNowHandler returns the clock it replaced. Once that clock is put back, NowDateTime reads
  // the real clock again.
  const TNowHandler old = SetNowHandler([] { return kMorning; });
  EXPECT_EQ(TimeStampedFileName("/save", "yyyy/mm/dd hh:nn", "png"), "/save/2011-09-09 10:05.png");
  // Slashes inside a quoted literal become '_', which keeps the file in /save.
  EXPECT_EQ(TimeStampedFileName("/save", "'x/../../etc/y'", "jpg"), "/save/x_.._.._etc_y.jpg");
  SetNowHandler(old);
  EXPECT_GE(NowDateTime().date().year(), 2024);
}

// A pattern that names nothing, or only a hidden file, gives way to the
// default pattern: a picture never gets the name ".jpg".
TEST(TimeStampedFileName, UnusablePatternFallsBackToTheDefault) {
  const TNowHandler old = SetNowHandler([] { return kMorning; });
  // Names that come out empty, blank, '.' or starting with a dot all fall back, whether they are
  // spelled out or quoted.
  for (const char* pattern : {"", "''", "   ", ".", "'.'", "\"\" ", "'../../etc/x'"}) {
    EXPECT_EQ(TimeStampedFileName("/save", QString::fromUtf8(pattern), "jpg"),
              QString::fromUtf8("/save/2011년09월09일10시05분03초.jpg"))
        << pattern;
  }
  EXPECT_EQ(TimeStampedFileName("/save", "x", "jpg"), "/save/x.jpg");
  SetNowHandler(old);
}

}  // namespace
