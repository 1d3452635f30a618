#include "IniFile.h"

#include "FileReplace.h"
#include "ReadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

namespace platform {

IniWriteError::IniWriteError(const QString& fileName, int error)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString()),
      FileName(fileName), Error(error) {}

namespace {

bool ValidUtf8(const QByteArray& b) {
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec.decode(b);
  return !dec.hasError();
}

// CP949 is one byte below 0x80, else a lead byte and a trail byte. Each
// character goes to iconv on its own with a small output buffer, and the
// position is stepped by our own count: glibc's converter can report an
// invalid sequence after it has consumed the whole input, so its in/out
// pointers are never trusted to move us. Whatever cannot be decoded becomes
// U+FFFD and decoding goes on with the next byte.
QString FromCp949(const QByteArray& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  QString text;
  text.reserve(n);
  qsizetype i = 0;
  while (i < n) {
    const uchar b = data[i];
    if (b < 0x80) {
      text.append(QChar(b));
      ++i;
      continue;
    }
    if (b >= 0x81 && b <= 0xFE && i + 1 < n) {
      char unit[2] = {static_cast<char>(b), static_cast<char>(data[i + 1])};
      char16_t wide[4] = {};
      char* in = unit;
      size_t inLeft = sizeof unit;
      char* out = reinterpret_cast<char*>(wide);
      size_t outLeft = sizeof wide;
      const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
      const size_t produced = sizeof wide - outLeft;
      if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 2 && wide[0] != 0) {
        text.append(QChar(wide[0]));
        i += 2;
        continue;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    text.append(QChar::ReplacementCharacter);
    ++i;
  }
  iconv_close(cd);
  return text;
}

// A CP949 file's new line in CP949, so the file reads back as one text;
// a character CP949 lacks makes the line UTF-8.
QByteArray ToCp949(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open("CP949", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  QByteArray out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.constData());
  size_t inLeft = static_cast<size_t>(utf8.size());
  char* o = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return utf8;
  out.truncate(out.size() - static_cast<qsizetype>(outLeft));
  return out;
}

QByteArray EncodeLine(const QString& line, TextEncoding encoding) {
  return encoding == TextEncoding::Cp949 ? ToCp949(line) : line.toUtf8();
}

bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

QString StripQuotes(QString v) {
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.mid(1, v.size() - 2);
  return v;
}

// The reader trims blanks and strips one pair of quotes; a value that either
// would change is written inside quotes, so it reads back as it was.
QString QuotedForReading(const QString& v) {
  if (v.isEmpty()) return v;
  const bool changes = v.front().isSpace() || v.back().isSpace() || IsQuote(v.front()) || IsQuote(v.back());
  return changes ? u'"' + v + u'"' : v;
}

}  // namespace

QString DecodeText(const QByteArray& bytes, TextEncoding* detected) {
  TextEncoding enc;
  QString text;
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xFE) {
    enc = TextEncoding::Utf16LE;
    QByteArray body = bytes.mid(2);
    text = QString(reinterpret_cast<const QChar*>(body.constData()), body.size() / 2);
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    enc = TextEncoding::Utf8Bom;
    // Only the first mark is the file's; a second one is text.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = dec.decode(bytes.mid(3));
  } else if (ValidUtf8(bytes)) {
    enc = TextEncoding::Utf8;
    text = QString::fromUtf8(bytes);
  } else {
    enc = TextEncoding::Cp949;
    text = FromCp949(bytes);
  }
  if (detected) *detected = enc;
  return text;
}

QByteArray EncodeText(const QString& text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16LE: {
      QByteArray out("\xFF\xFE", 2);
      out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      return out;
    }
    case TextEncoding::Utf8Bom:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf8:
    case TextEncoding::Cp949:  // 8-bit files are written back as UTF-8
      break;
  }
  return text.toUtf8();
}

bool FillReplacement(int fd, const QByteArray& bytes, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return false;
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno != EINTR) return false;
      continue;
    }
    p += n;
    left -= n;
  }
  return ::fsync(fd) == 0;
}

int ReplaceFile(const QString& path, const QByteArray& bytes, const ReplacePolicy& policy) {
  return ReplaceFile(std::string(QFile::encodeName(path).constData()), bytes.constData(),
                     static_cast<size_t>(bytes.size()), policy);
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode) {
  ReplacePolicy policy;
  policy.mode = keepMode ? ReplacePolicy::Mode::KeptElseFixed : ReplacePolicy::Mode::Fixed;
  policy.fixedMode = mode;
  policy.keepOwner = false;
  return ReplaceFile(path, bytes, policy) == 0;
}

QString FollowLinks(const QString& path) {
  QString at = QFileInfo(path).absoluteFilePath();
  for (int hop = 0; hop < 40; ++hop) {
    const QFileInfo fi(at);
    if (!fi.isSymLink()) return at;
    const QByteArray name = QFile::encodeName(at);
    QByteArray to(4096, '\0');
    const ssize_t n = ::readlink(name.constData(), to.data(), static_cast<size_t>(to.size()));
    if (n <= 0 || n >= to.size()) return at;
    to.truncate(n);
    const QString next = QFile::decodeName(to);
    at = QDir::cleanPath(next.startsWith(u'/') ? next : fi.absolutePath() + u'/' + next);
  }
  return at;
}

namespace {
bool InOurGroups(gid_t gid) {
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == gid) return true;
  return false;
}
}  // namespace

int ReplaceableError(const QString& path) {
  const QString target = FollowLinks(path);
  const QByteArray name = QFile::encodeName(target);
  const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
  struct stat st {};
  if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return kNotRegularFile;
  if (::access(folder.constData(), W_OK | X_OK) != 0) return errno;
  if (::lstat(name.constData(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (!(st.st_mode & S_IWUSR)) return kReadOnlyFile;
  if (::access(name.constData(), W_OK) != 0) return errno;
  // A replacement is ours until it is given to the file's owner, which
  // only root can do for another user's file.
  if (::geteuid() != 0 && (st.st_uid != ::geteuid() || (st.st_gid != ::getegid() && !InOurGroups(st.st_gid))))
    return kOtherOwner;
  return 0;
}

bool CanReplaceFile(const QString& path) { return ReplaceableError(path) == 0; }

// Through links to the file they stand for; a new file gets what the umask
// leaves of 0666, an existing one keeps its permissions and its owner; a
// file that cannot be replaced is left as it is.
bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, int* error) {
  const QString target = FollowLinks(fileName);
  int why = ReplaceableError(target);
  if (why == 0) why = ReplaceFile(target, bytes, ReplacePolicy{});
  if (error) *error = why;
  return why == 0;
}

int ReadRegularFile(const QString& fileName, QByteArray& bytes) {
  std::string read;
  const int error = ReadRegularFile(std::string(QFile::encodeName(fileName).constData()), read);
  bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
  return error;
}

IniFile::IniFile(const QString& fileName) : FFileName(fileName) {
  QByteArray bytes;
  if (const int error = ReadRegularFile(fileName, bytes); error != 0) {
    // Something that is there but cannot be read (or is no file) must not
    // be replaced by a write.
    FUnreadable = error != ENOENT;
    FReadError = error;
    return;
  }
  FExists = true;
  Parse(bytes);
}

IniFile::IniFile(const QString& fileName, const QByteArray& content) : FFileName(fileName) {
  FExists = true;
  Parse(content);
}

void IniFile::Parse(const QByteArray& bytes) {
  const QString text = DecodeText(bytes, &FEncoding);
  if (!text.contains(QStringLiteral("\r\n")) && text.contains(u'\n')) FLineEnd = QStringLiteral("\n");
  QStringList rows = text.split(u'\n');
  const bool lastEnded = rows.back().isEmpty();
  if (lastEnded) rows.removeLast();  // the last line end
  // An 8-bit file keeps each line's bytes: a line the program leaves as it
  // is goes back to the file as it came, whatever its bytes decoded to. A
  // line feed byte is a line feed in UTF-8 and in CP949 alike.
  QList<QByteArray> byteRows;
  if (FEncoding != TextEncoding::Utf16LE) {
    byteRows = (FEncoding == TextEncoding::Utf8Bom ? bytes.mid(3) : bytes).split('\n');
    if (lastEnded) byteRows.removeLast();
    if (byteRows.size() != rows.size()) byteRows.clear();
  }
  FLines.reserve(static_cast<size_t>(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QString row = rows[i];
    Line line;
    line.fromFile = true;
    line.ended = lastEnded || i + 1 < rows.size();
    line.crlf = row.endsWith(u'\r');
    if (line.crlf) row.chop(1);
    if (!byteRows.isEmpty()) {
      line.bytes = byteRows[i];
      if (line.crlf) line.bytes.chop(1);
      line.hasBytes = true;
    }
    line.raw = row;
    const QString t = row.trimmed();
    if (t.startsWith(u'[')) {
      int close = t.indexOf(u']');
      line.kind = 1;
      line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    } else if (!t.startsWith(u';')) {
      int eq = t.indexOf(u'=');
      if (eq > 0) {
        line.kind = 2;
        line.name = t.left(eq).trimmed();
        line.value = StripQuotes(t.mid(eq + 1).trimmed());
      }
    }
    FLines.push_back(std::move(line));
  }
}

int IniFile::FindSection(const QString& section) const {
  const QString s = section.trimmed();
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].kind == 1 && FLines[i].name.compare(s, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

int IniFile::SectionEnd(int sectionLine) const {
  size_t i = static_cast<size_t>(sectionLine) + 1;
  while (i < FLines.size() && FLines[i].kind != 1) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(int sectionLine, const QString& key) const {
  if (sectionLine < 0) return -1;
  const QString k = key.trimmed();
  const int end = SectionEnd(sectionLine);
  for (int i = sectionLine + 1; i < end; ++i)
    if (FLines[static_cast<size_t>(i)].kind == 2 &&
        FLines[static_cast<size_t>(i)].name.compare(k, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int k = FindKey(FindSection(section), key);
  const QString v = k < 0 ? def : FLines[static_cast<size_t>(k)].value;
  return v.size() > MaxValueLength ? v.left(MaxValueLength) : v;
}

namespace {
bool ParseInt(const QString& s, int& out) {
  QString t = s.trimmed();
  bool ok = false;
  qlonglong v;
  if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
    const QString digits = t.mid(2);
    for (QChar c : digits)
      if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return false;
    v = digits.toLongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFLL) return false;
    out = static_cast<int>(static_cast<quint32>(v));
    return true;
  }
  if (t.isEmpty()) return false;
  int start = (t[0] == u'-' || t[0] == u'+') ? 1 : 0;
  if (start == t.size()) return false;
  for (int i = start; i < t.size(); ++i)
    if (t[i] < u'0' || t[i] > u'9') return false;
  v = t.toLongLong(&ok, 10);
  if (!ok || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const int k = FindKey(FindSection(section), key);
  if (k < 0) return def;
  int v;
  return ParseInt(ReadString(section, key, QString()), v) ? v : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  bool ok = false;
  const double v = ReadString(section, key, QString()).trimmed().toDouble(&ok);
  return ok ? v : def;
}

bool IniFile::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  return FindKey(FindSection(section), key) >= 0;
}

QStringList IniFile::ReadSection(const QString& section) const {
  QStringList keys;
  const int s = FindSection(section);
  if (s < 0) return keys;
  const int end = SectionEnd(s);
  for (int i = s + 1; i < end; ++i)
    if (FLines[static_cast<size_t>(i)].kind == 2) keys << FLines[static_cast<size_t>(i)].name;
  return keys;
}

QStringList IniFile::ReadSections() const {
  QStringList names;
  for (const Line& l : FLines)
    if (l.kind == 1) names << l.name;
  return names;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A line break would end the line early and inject what follows.
  if (value.contains(u'\n') || value.contains(u'\r')) {
    qWarning("Refused to write %s/%s: the value holds a line break", qPrintable(section), qPrintable(key));
    return false;
  }
  FModified = true;
  int s = FindSection(section);
  if (s < 0) {
    // A new section goes at the end, after a blank line when the file has text.
    if (!FLines.empty() && !FLines.back().raw.trimmed().isEmpty()) FLines.push_back(Line{});
    Line header;
    header.kind = 1;
    header.name = section.trimmed();
    header.raw = QStringLiteral("[%1]").arg(header.name);
    FLines.push_back(header);
    s = static_cast<int>(FLines.size()) - 1;
  }
  int k = FindKey(s, key);
  if (k >= 0) {
    Line& l = FLines[static_cast<size_t>(k)];
    // The value as it was read (also when cut at the reader's length) is
    // not a change: the line keeps its own bytes.
    if (l.value == value || (l.value.size() > MaxValueLength && l.value.left(MaxValueLength) == value)) return true;
    l.value = value;
    l.raw = l.name + u'=' + QuotedForReading(value);
    l.hasBytes = false;
    return true;
  }
  // A new key follows the section's last non-blank line.
  int at = SectionEnd(s);
  while (at > s + 1 && FLines[static_cast<size_t>(at - 1)].raw.trimmed().isEmpty()) --at;
  Line l;
  l.kind = 2;
  l.name = key.trimmed();
  l.value = value;
  l.raw = l.name + u'=' + QuotedForReading(value);
  FLines.insert(FLines.begin() + at, l);
  return true;
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, QString::number(value, 'g', 15));
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  const int k = FindKey(FindSection(section), key);
  if (k < 0) return;
  FLines.erase(FLines.begin() + k);
  FModified = true;
}

void IniFile::EraseSection(const QString& section) {
  const int s = FindSection(section);
  if (s < 0) return;
  FLines.erase(FLines.begin() + s, FLines.begin() + SectionEnd(s));
  FModified = true;
}

QString IniFile::LineEnd(size_t i) const {
  const Line& l = FLines[i];
  // A line of the file keeps its own end; one that had none gets one when
  // a line now follows it.
  if (!l.fromFile) return FLineEnd;
  if (!l.ended) {
    // A CR at the very end of the file stays; a line feed completes it.
    if (i + 1 < FLines.size()) return l.crlf ? QStringLiteral("\r\n") : FLineEnd;
    return l.crlf ? QStringLiteral("\r") : QString();
  }
  return l.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString IniFile::Text() const {
  QString out;
  for (size_t i = 0; i < FLines.size(); ++i) out += FLines[i].raw + LineEnd(i);
  return out;
}

QByteArray IniFile::Bytes() const {
  if (FEncoding == TextEncoding::Utf16LE) return EncodeText(Text(), FEncoding);
  QByteArray out = FEncoding == TextEncoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (size_t i = 0; i < FLines.size(); ++i) {
    const Line& l = FLines[i];
    out += l.hasBytes ? l.bytes : EncodeLine(l.raw, FEncoding);
    out += LineEnd(i).toLatin1();
  }
  return out;
}

void IniFile::UpdateFile() {
  if (!FModified) return;
  if (FUnreadable) throw IniWriteError(FFileName, FReadError);
  int error = 0;
  if (!WriteFileAtomically(FFileName, Bytes(), &error)) throw IniWriteError(FFileName, error);
  FModified = false;
  FExists = true;
}

}  // namespace platform
