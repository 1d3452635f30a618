#pragma once
// One entry of a version list and the text rules around it: the "|" field
// split, the ordinal version comparison, placeholder expansion and the
// checks that keep a remote entry from writing outside the allowed folders.
#include <QString>
#include <QStringList>

namespace updater {

// Folders a run stages its files in begin with this name.
inline const QString StagingFolderPrefix = QStringLiteral(".OVUpdater-staging-");

struct TUpdateInfo {
  QString Section;     // the entry's key; "UPDATER" for the updater itself
  QString Ver;
  QString DownPath;    // download URL
  QString outputPath;  // target path, placeholders expanded
};

class CUpdateInfo {
public:
  explicit CUpdateInfo(const TUpdateInfo& info) : UpdateInfo(info) {}
  TUpdateInfo UpdateInfo;
};

// Splits like the class library's delimited text with a non-strict
// delimiter: runs of blanks end a field too, a field may be quoted (a doubled
// quote is one quote), a trailing delimiter adds an empty field.
QStringList SplitDelimitedText(const QString& value, QChar delimiter = u'|', QChar quote = u'"');

// Ordinal comparison by UTF-16 code unit; a text is greater than its own beginning.
int CompareOrdinal(const QString& a, const QString& b);
// True when remote is greater than installed in that order.
bool IsNewerVersion(const QString& remote, const QString& installed);

// The folders that placeholders stand for, without a trailing "/".
struct TPathFolders {
  QString InstDir;
  QString ProgramFiles;
  QString SysDir;
  QString WinDir;
  QString MyDocument;
  QString Desktop;
};

// Replaces the placeholders (case-sensitive, in a fixed order), then turns
// every "\" into "/".
QString ExpandPlaceholders(const QString& path, const TPathFolders& folders);

// The folders a download may write into: the known ones of folders, never
// "/", and no special folder that is the home folder or lies above it.
QStringList AllowedRoots(const TPathFolders& folders);

// A target is written only when it is an absolute path with a file name,
// holds no placeholder left over, no "." or ".." segment and no control
// character, lies inside one of the roots, also after links are resolved,
// and its names and whole path fit the limits of its file system.
bool IsSafeTarget(const QString& path, const QStringList& roots);

// Whether a target may be made executable and started: a program by name
// (".exe", as the lists name the install's programs), or a file the install
// folder already holds as a program. Anything else is a document, opened
// with xdg-open whatever its bytes are. Asked before the file is replaced.
bool IsProgramTarget(const QString& path, const QString& installFolder);

// Whether a desktop's opener could run the file rather than show it: its
// type in the shared MIME database, by name and by its bytes alike, is a
// launcher, a script or a program, or a subclass of one.
bool IsLaunchableFile(const QString& path);

// A reply is a version list only when it is text (no control character but
// tab and line ends, nothing undecodable), has an "UPDATER" or "FILES"
// section, and every other line is a comment, a header or an entry.
bool IsVersionListText(const QString& text);

// Only http and https URLs are fetched.
bool IsAllowedUrl(const QString& url);

// The part of a URL or path after its last "\" or "/".
QString FileNamePart(const QString& path);

}  // namespace updater
