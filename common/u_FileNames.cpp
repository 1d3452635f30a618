/*
 * Builds time-stamped file names. NowDateTime reads the clock through a replaceable handler.
 * FormatDateTimeText expands a pattern one run of letters at a time. TimeStampedFileName joins a
 * folder with the formatted stamp and an extension, after SafeFileNamePart has replaced
 * separators. A pattern that yields no usable name falls back to DefaultFileNamePattern.
 */
#include "common/u_FileNames.h"

#include <QLocale>
#include <utility>

namespace {

// A function-local static created on first use; while empty, the real clock is used.
TNowHandler& NowHandler() {
  static TNowHandler handler;
  return handler;
}

// rightJustified does not truncate, so a value wider than AWidth keeps all its digits.
QString Pad(int AValue, int AWidth) { return QString::number(AValue).rightJustified(AWidth, QLatin1Char('0')); }

// Length of the run of letter ALower starting at APos, without regard to case.
int RunLength(const QString& AText, int APos, QChar ALower) {
  int n = 0;
  while (APos + n < AText.size() && AText[APos + n].toLower() == ALower) ++n;
  return n;
}

bool StartsWithNoCase(const QString& AText, int APos, const char* AWord) {
  return AText.mid(APos, int(qstrlen(AWord))).compare(QLatin1String(AWord), Qt::CaseInsensitive) == 0;
}

// Whether the pattern asks for a 12-hour clock anywhere.
bool HasHalfDay(const QString& APattern) {
  // Every position is scanned, quoted text included, so one am/pm marker anywhere switches every
  // hour field to the 12-hour clock.
  for (int i = 0; i < APattern.size(); ++i)
    if (StartsWithNoCase(APattern, i, "am/pm") || StartsWithNoCase(APattern, i, "a/p") ||
        StartsWithNoCase(APattern, i, "ampm"))
      return true;
  return false;
}

}  // namespace

QDateTime NowDateTime() {
  const TNowHandler& h = NowHandler();
  return h ? h() : QDateTime::currentDateTime();
}

TNowHandler SetNowHandler(TNowHandler AHandler) { return std::exchange(NowHandler(), std::move(AHandler)); }

QString FormatDateTimeText(const QString& APattern, const QDateTime& ADateTime) {
  const QDate date = ADateTime.date();
  const QTime time = ADateTime.time();
  const QLocale locale;
  const bool halfDay = HasHalfDay(APattern);
  // Example: on the 12-hour clock, hour 13 gives 1 and hour 0 gives 12.
  const int hour = halfDay ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
  const bool pm = time.hour() >= 12;
  QString out;
  bool afterHour = false;  // "m" right after an hour means minutes
  int i = 0;
  while (i < APattern.size()) {
    const QChar c = APattern[i];
    const QChar l = c.toLower();
    // A quote with no closing partner takes the rest of the pattern as literal text.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const int end = APattern.indexOf(c, i + 1);
      const int stop = end < 0 ? int(APattern.size()) : end;
      out += APattern.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    if (l == QLatin1Char('a')) {
      if (StartsWithNoCase(APattern, i, "am/pm")) {
        out += pm ? QStringLiteral("pm") : QStringLiteral("am");
        i += 5;
      } else if (StartsWithNoCase(APattern, i, "a/p")) {
        out += pm ? QStringLiteral("p") : QStringLiteral("a");
        i += 3;
      } else if (StartsWithNoCase(APattern, i, "ampm")) {
        out += pm ? locale.pmText() : locale.amText();
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    // A run of one letter forms a single token, so "yyyy" is one field and not four.
    const int n = RunLength(APattern, i, l);
    bool token = true;
    bool hourToken = false;
    if (l == QLatin1Char('y')) {
      // One or two y give two digits; three or more give four.
      out += n <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
    } else if (l == QLatin1Char('m')) {
      if (afterHour && n <= 2)
        out += n == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
      else if (n == 1)
        out += QString::number(date.month());
      else if (n == 2)
        out += Pad(date.month(), 2);
      else
        out += locale.monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    } else if (l == QLatin1Char('d')) {
      // Five or more d give the full date through the "yyyy/mm/dd" pattern, whose slashes come out
      // as '-'.
      if (n == 1) out += QString::number(date.day());
      else if (n == 2) out += Pad(date.day(), 2);
      else if (n == 3) out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
      else if (n == 4) out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
      else out += FormatDateTimeText(QStringLiteral("yyyy/mm/dd"), ADateTime);
    } else if (l == QLatin1Char('h')) {
      out += n == 1 ? QString::number(hour) : Pad(hour, 2);
      hourToken = true;
    } else if (l == QLatin1Char('n')) {
      out += n == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
    } else if (l == QLatin1Char('s')) {
      out += n == 1 ? QString::number(time.second()) : Pad(time.second(), 2);
    } else if (l == QLatin1Char('z')) {
      out += n < 3 ? QString::number(time.msec()) : Pad(time.msec(), 3);
    } else if (l == QLatin1Char('t')) {
      // t and c expand through recursive calls with fixed patterns.
      out += FormatDateTimeText(n == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), ADateTime);
    } else if (l == QLatin1Char('c')) {
      out += FormatDateTimeText(QStringLiteral("yyyy/mm/dd hh:nn:ss"), ADateTime);
    } else {
      token = false;
      // Every '/' becomes '-', so a date separator never adds a path separator to a name.
      out += c == QLatin1Char('/') ? QLatin1Char('-') : c;
    }
    // Only letter tokens reset afterHour and separators keep it. In "hh:mm" the ':' leaves it set
    // and "mm" is minutes; in "hh yyyy mm" the year run clears it and "mm" is the month.
    if (token) afterHour = hourToken;
    // A letter run advances by its length; any other character advances by one.
    i += token ? n : 1;
  }
  return out;
}

QString SafeFileNamePart(const QString& AName) {
  QString s = AName;
  for (QChar& c : s)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) c = QLatin1Char('_');
  // Only an exact "." or ".." is replaced; after the separators are gone, a name like "..x" cannot
  // climb out of its folder.
  if (s == QLatin1String(".") || s == QLatin1String("..")) s = QStringLiteral("_");
  return s;
}

const QString DefaultFileNamePattern = QStringLiteral("yyyy년mm월dd일hh시nn분ss초");

QString TimeStampedFileName(const QString& AFolder, const QString& APattern, const QString& AExt) {
  const QDateTime now = NowDateTime();
  QString stamp = FormatDateTimeText(APattern, now);
  const QString bare = stamp.trimmed();
  // Example: a pattern that gives only spaces, or a name starting with '.', falls back. The same
  // now is reused, so both attempts stamp the same moment.
  if (bare.isEmpty() || bare.startsWith(QLatin1Char('.'))) stamp = FormatDateTimeText(DefaultFileNamePattern, now);
  // The extension is sanitized together with the stamp.
  const QString name = SafeFileNamePart(stamp + QLatin1Char('.') + AExt);
  return AFolder + QLatin1Char('/') + name;
}
