#pragma once
// Time-stamped picture names: the clock (replaceable for tests), the
// date-time pattern of the language file, and names that stay inside
// their folder whatever the pattern holds.
#include <QDateTime>
#include <QString>
#include <functional>

// The current local time; tests fix it.
using TNowHandler = std::function<QDateTime()>;
QDateTime NowDateTime();
TNowHandler SetNowHandler(TNowHandler AHandler);  // returns the previous one; empty restores the real clock

// Formats ADateTime by a pattern of date and time letters, case-insensitive:
// y (yy, yyyy), m (mm, mmm, mmmm; minutes right after an hour), d (dd, ddd,
// dddd), h (hh), n (nn), s (ss), z (zzz), am/pm, a/p, ampm (12-hour clock);
// "/" and ":" are the date and time separators ("-" and ":"); text in
// single or double quotes and every other character stand as they are.
QString FormatDateTimeText(const QString& APattern, const QDateTime& ADateTime);

// One file-name component made from free text: path separators and NUL
// become "_", and "." or ".." alone become "_", so the name can never
// leave its folder.
QString SafeFileNamePart(const QString& AName);

// The language file's default pattern of generated file names.
extern const QString DefaultFileNamePattern;

// AFolder + "/" + the safe form of the current time in APattern + "." + AExt.
// A pattern that gives no name, or only a hidden one, gives way to
// DefaultFileNamePattern.
QString TimeStampedFileName(const QString& AFolder, const QString& APattern, const QString& AExt);
