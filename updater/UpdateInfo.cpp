#include "updater/UpdateInfo.h"

#include "platform/http/HttpClient.h"
#include "platform/ini/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; }

// The quoted field starting at pos (on the opening quote); pos ends after
// the closing quote. An unclosed quote takes the rest of the text.
QString ExtractQuoted(const QString& s, qsizetype end, qsizetype& pos, QChar quote) {
  QString out;
  ++pos;
  while (pos < end) {
    const QChar c = s[pos];
    if (c == quote) {
      if (pos + 1 < end && s[pos + 1] == quote) {
        out += quote;
        pos += 2;
        continue;
      }
      ++pos;
      return out;
    }
    out += c;
    ++pos;
  }
  return out;
}

QString CleanRoot(const QString& root) {
  if (root.isEmpty() || !QDir::isAbsolutePath(root)) return QString();
  const QString c = QDir::cleanPath(root);
  return c == QLatin1String("/") ? QString() : c;
}

bool Inside(const QString& path, const QString& root) {
  return path.startsWith(root) && path.size() > root.size() && path[root.size()] == u'/';
}

bool InsideOrEqual(const QString& path, const QString& root) { return path == root || Inside(path, root); }

// A file is written under a temporary name beside it, "." + name + ".XXXXXX".
constexpr qsizetype TemporaryNameExtra = 8;

// Every name of path, and path itself, within the limits of the file system
// holding existing (the nearest folder that is there), in bytes.
bool FitsFileSystem(const QString& path, const QString& existing) {
  const QByteArray e = QFile::encodeName(existing);
  long nameMax = ::pathconf(e.constData(), _PC_NAME_MAX);
  long pathMax = ::pathconf(e.constData(), _PC_PATH_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (pathMax <= 0) pathMax = PATH_MAX;
  const QByteArray p = QFile::encodeName(path);
  if (p.size() + TemporaryNameExtra + 1 > pathMax) return false;
  const QList<QByteArray> names = p.split('/');
  for (const QByteArray& n : names)
    if (n.size() > nameMax) return false;
  return names.back().size() + TemporaryNameExtra <= nameMax;
}

}  // namespace

QStringList SplitDelimitedText(const QString& value, QChar delimiter, QChar quote) {
  QStringList fields;
  // The text ends at its first NUL character, as a C string would.
  qsizetype end = value.indexOf(QChar(u'\0'));
  if (end < 0) end = value.size();
  qsizetype p = 0;
  while (p < end && IsBlank(value[p])) ++p;
  while (p < end) {
    if (value[p] == quote) {
      fields << ExtractQuoted(value, end, p, quote);
    } else {
      const qsizetype start = p;
      while (p < end && value[p].unicode() > 0x20 && value[p] != delimiter) ++p;
      fields << value.mid(start, p - start);
    }
    while (p < end && IsBlank(value[p])) ++p;
    if (p < end && value[p] == delimiter) {
      if (p + 1 == end) fields << QString();
      do {
        ++p;
      } while (p < end && IsBlank(value[p]));
    }
  }
  return fields;
}

int CompareOrdinal(const QString& a, const QString& b) {
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IsNewerVersion(const QString& remote, const QString& installed) { return CompareOrdinal(remote, installed) > 0; }

QString ExpandPlaceholders(const QString& path, const TPathFolders& folders) {
  QString s = path;
  s.replace(QStringLiteral("<INSTDIR>"), folders.InstDir);
  s.replace(QStringLiteral("<PROGRAMFILE>"), folders.ProgramFiles);
  s.replace(QStringLiteral("<SYSDIR>"), folders.SysDir);
  s.replace(QStringLiteral("<WINDIR>"), folders.WinDir);
  s.replace(QStringLiteral("<MYDOCUMENT>"), folders.MyDocument);
  s.replace(QStringLiteral("<DESKTOP>"), folders.Desktop);
  s.replace(u'\\', u'/');
  return s;
}

QStringList AllowedRoots(const TPathFolders& folders) {
  QStringList roots;
  const QString home = QDir::cleanPath(QDir::homePath());
  const QString realHome = QFileInfo(home).canonicalFilePath();
  bool special = false;  // the install folder comes first, then the special folders
  for (const QString& f : {folders.InstDir, folders.ProgramFiles, folders.SysDir, folders.WinDir, folders.MyDocument,
                           folders.Desktop}) {
    const QString r = CleanRoot(f);
    // A special folder that falls back to the home folder (or lies above it)
    // would hand every file of the user, start-up scripts too, to the list;
    // also when a link or another spelling leads there.
    const QString real = r.isEmpty() ? QString() : QFileInfo(r).canonicalFilePath();
    const bool coversHome = special && (r == home || Inside(home, r) ||
                                        (!real.isEmpty() && !realHome.isEmpty() &&
                                         (real == realHome || Inside(realHome, real) || real == QLatin1String("/"))));
    // Nor one that is a hidden folder of the home folder or lies in one
    // (~/.config as the desktop would let a list write autostart entries).
    bool hidden = false;
    if (special && !r.isEmpty())
      for (const QString& spelling : {r, real, platform::FollowLinks(r)})
        for (const QString& h : {home, realHome})
          hidden = hidden || (!spelling.isEmpty() && !h.isEmpty() && Inside(spelling, h) &&
                              spelling.mid(h.size() + 1).startsWith(u'.'));
    special = true;
    if (!r.isEmpty() && !coversHome && !hidden && !roots.contains(r)) roots << r;
  }
  return roots;
}

bool IsSafeTarget(const QString& path, const QStringList& roots) {
  if (path.isEmpty() || !path.startsWith(u'/')) return false;
  if (path.contains(u'<') || path.contains(u'>')) return false;
  for (QChar c : path)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  const QStringList segments = path.split(u'/');
  for (qsizetype i = 1; i < segments.size(); ++i) {
    const QString& seg = segments[i];
    if (seg == QLatin1String("..") || seg == QLatin1String(".")) return false;
  }
  const QString name = segments.back();
  if (name.isEmpty()) return false;
  // The updater's own lock, channel, self-update copy and staging folders are not the list's to replace.
  for (const QString& seg : segments)
    if (seg == QLatin1String(".LumideskUPDATE2011-07-05.lock") || seg == QLatin1String(".LumideskUPDATE2011-07-05.sock") ||
        seg == QLatin1String("UpdaterTmp.exe") || seg.startsWith(StagingFolderPrefix))
      return false;

  const QString clean = QDir::cleanPath(path);
  QString root;
  for (const QString& r : roots) {
    const QString c = CleanRoot(r);
    if (!c.isEmpty() && Inside(clean, c)) {
      root = c;
      break;
    }
  }
  if (root.isEmpty()) return false;
  if (QFileInfo(clean).isDir()) return false;

  // The nearest folder that exists must not lead out of the root through a link.
  QString existing = QFileInfo(clean).path();
  while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) existing = QFileInfo(existing).path();
  // Refused here, a name too long is named with the others; at install time it
  // would stop the run and hold back the files after it.
  if (!FitsFileSystem(clean, existing)) return false;
  if (!InsideOrEqual(existing, root)) return true;  // the rest of the root is still to be made
  const QString realExisting = QFileInfo(existing).canonicalFilePath();
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  return !realExisting.isEmpty() && !realRoot.isEmpty() && InsideOrEqual(realExisting, realRoot);
}

bool IsProgramTarget(const QString& path, const QString& installFolder) {
  if (FileNamePart(path).endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return true;
  const QString install = CleanRoot(installFolder);
  if (install.isEmpty() || !Inside(QDir::cleanPath(path), install)) return false;
  // The file itself, never what a link there points at.
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool IsLaunchableFile(const QString& path) {
  static const char* const launchable[] = {
      "application/x-desktop",      "application/x-executable",     "application/x-sharedlib",
      "application/x-pie-executable", "application/x-shellscript",  "application/x-ms-dos-executable",
      "application/x-msdownload",   "application/x-msi",            "application/vnd.appimage",
      "text/x-python",              "application/x-java-archive",   "application/x-java-jnlp-file",
      "application/x-ms-shortcut",
  };
  const QMimeDatabase db;
  // Openers differ in how they weigh a name against the bytes (a script
  // named .txt is text to one and a script to another): either counts.
  for (const QMimeDatabase::MatchMode mode : {QMimeDatabase::MatchDefault, QMimeDatabase::MatchContent}) {
    const QMimeType type = db.mimeTypeForFile(path, mode);
    for (const char* name : launchable)
      if (type.inherits(QString::fromLatin1(name))) return true;
  }
  return false;
}

bool IsVersionListText(const QString& text) {
  bool known = false;
  for (const QStringView raw : QStringView(text).split(u'\n')) {
    for (const QChar c : raw) {
      const char16_t u = c.unicode();
      if ((u < 0x20 && u != u'\t' && u != u'\r') || u == 0x7F || u == 0xFFFD) return false;
    }
    QStringView line = raw;
    if (line.startsWith(QChar(0xFEFF))) line = line.mid(1);
    for (const QStringView part : line.split(u'\r')) {
      const QStringView l = part.trimmed();
      if (l.isEmpty() || l.startsWith(u';')) continue;
      if (l.startsWith(u'[')) {
        if (!l.endsWith(u']')) return false;
        const QStringView name = l.mid(1, l.size() - 2).trimmed();
        known = known || name == u"UPDATER" || name == u"FILES";
      } else if (!l.contains(u'=')) {
        return false;
      }
    }
  }
  return known;
}

bool IsAllowedUrl(const QString& url) { return platform::HttpClient::IsAllowedUrl(url); }

QString FileNamePart(const QString& path) {
  const qsizetype i = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(i + 1);
}

}  // namespace updater
