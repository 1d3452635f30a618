/*
 * Reads INI text into a flat list of section, key and value entries, and writes that list back
 * out. Bytes are decoded first: UTF-16BE here, everything else by DecodeText. LoadFromText then
 * appends to FEntries, so a second load adds to what is already there. Lookups scan in order and
 * take the first match. Saving writes a header wherever neighbouring entries change section.
 */
#include "platform/supraini/SupraINI.h"

#include "platform/ini/IniFile.h"

#include <QFile>

namespace platform {

namespace {

// Blanks and control characters, as the line trimming counts them.
bool IsBlank(QChar c) { return c.unicode() <= 0x20; }

QString TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.mid(b, e - b).toString();
}

QString Decode(const QByteArray& bytes) {
  // UTF-16 big endian is recognised by its mark too; everything else goes
  // through the shared decoder (UTF-16LE and UTF-8 marks, UTF-8, CP949).
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0xFE && static_cast<uchar>(bytes[1]) == 0xFF) {
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    // A trailing odd byte is ignored.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
      text.append(QChar(static_cast<char16_t>((static_cast<uchar>(bytes[i]) << 8) | static_cast<uchar>(bytes[i + 1]))));
    return text;
  }
  return DecodeText(bytes);
}

}  // namespace

void TSupraINI::LoadFromBytes(const QByteArray& bytes) { LoadFromText(Decode(bytes)); }

QString TSupraINI::DecodeBytes(const QByteArray& bytes) { return Decode(bytes); }

void TSupraINI::LoadFromText(const QString& text) {
  QString section;
  qsizetype pos = 0;
  const qsizetype n = text.size();
  while (pos < n) {
    qsizetype end = pos;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    const QString line = TrimBlanks(QStringView(text).mid(pos, end - pos));
    // A line ends at CR, LF or CR LF.
    pos = end + 1;
    // CR LF counts as one break, so "a\r\nb" yields two lines with no blank one between them.
    if (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n') ++pos;

    if (line.isEmpty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      // The name is the line without its first and last character, whatever they are.
      section = TrimBlanks(QStringView(line).mid(1, qMax<qsizetype>(0, line.size() - 2)));
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Lines without '=' are dropped, and repeated keys are all kept.
    if (eq < 0) continue;
    // The key ends at the first '=', so "a=b=c" has key "a" and value "b=c".
    FEntries.push_back({section, TrimBlanks(QStringView(line).left(eq)), TrimBlanks(QStringView(line).mid(eq + 1))});
  }
}

bool TSupraINI::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  LoadFromBytes(f.readAll());
  return true;
}

QString TSupraINI::ReadString(const QString& section, const QString& key, const QString& def) const {
  for (const Entry& e : FEntries)
    if (e.Section == section && e.Key == key) return e.Value;
  return def;
}

void TSupraINI::WriteString(const QString& section, const QString& key, const QString& value) {
  for (Entry& e : FEntries)
    if (e.Section == section && e.Key == key) {
      e.Value = value;
      return;
    }
  FEntries.push_back({section, key, value});
}

QStringList TSupraINI::ReadSection(const QString& section) const {
  QStringList keys;
  bool inRun = false;
  for (const Entry& e : FEntries) {
    if (e.Section == section) {
      inRun = true;
      keys << e.Key;
    } else if (inRun) {
      break;
    }
  }
  return keys;
}

QByteArray TSupraINI::SaveToBytes() const {
  QString text;
  bool first = true;
  const QString* previous = nullptr;
  for (const Entry& e : FEntries) {
    // The first entry gets a header only when its section is not empty, so keys outside any
    // section stay above the first header. A section that recurs after another is written under a
    // second header.
    const bool newSection = previous ? *previous != e.Section : !e.Section.isEmpty();
    if (newSection) {
      // A blank line separates sections, with none before the first.
      if (!first) text += QStringLiteral("\r\n");
      text += u'[' + e.Section + QStringLiteral("]\r\n");
    }
    text += e.Key + u'=' + e.Value + QStringLiteral("\r\n");
    previous = &e.Section;
    first = false;
  }
  return text.toUtf8();
}

bool TSupraINI::SaveToFile(const QString& fileName) const { return WriteFileAtomically(fileName, SaveToBytes()); }

}  // namespace platform
