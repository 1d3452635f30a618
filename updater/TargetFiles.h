#pragma once
// Writing a downloaded file under one of the allowed folders. The folders
// below the allowed one are walked by descriptor, one name at a time and
// never through a link, so a folder swapped for a link after the check
// cannot lead a write elsewhere. Files being written and staging folders are
// held by a lock while in use, so leftovers of a killed run can be told from
// the work of a running one.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>

namespace updater {

// The allowed folder of roots holding path; empty when none does.
QString RootOf(const QString& path, const QStringList& roots);

// Whether path could be written now: every folder below its root that is
// there is a real folder (no link), and the deepest one is writable by this
// user, so the missing ones can be made and the file renamed into place.
bool CanWriteTarget(const QString& path, const QString& root);

// The mode of a written file. A new one, or one replacing a file that is not
// this user's own (a group member's hard link), takes fresh less the umask; a
// file of our own keeps its permission bits, but never gives the group or
// others more than the umask allows. Only with mayExecute are execute bits
// kept; set-user-id and the like never are. own: our own file there, or null.
mode_t TargetMode(const struct stat* own, mode_t fresh, bool mayExecute, mode_t umask);

// Writes bytes to a temporary name beside path and renames it over path,
// within a folder descriptor reached from root without following links;
// missing folders are made. The mode as TargetMode gives it for the file there.
bool WriteTarget(const QString& path, const QString& root, const QByteArray& bytes, mode_t fresh, bool mayExecute);

// Removes what killed runs of this user left: staging folders
// (StagingFolderPrefix) in each of folders, and the temporary files of
// writes beside each of targets, where no running updater holds them.
// Returns how many were removed.
int RemoveLeftovers(const QStringList& folders, const QStringList& targets, const QStringList& roots);

// A folder of this user's own, mode 0700, that a run's downloads wait in.
// It is made in the first of bases that is this user's and that no one else
// may write, and used only through the descriptors opened when it was made:
// its files are made, read back and removed within it, so a folder or link
// put in its place by name is never written, read or emptied. A running
// updater holds a lock on it, which tells it from a killed run's leftover.
class TStagingFolder {
public:
  explicit TStagingFolder(const QStringList& bases);
  ~TStagingFolder();  // its files and itself go
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;

  bool Valid() const { return FDir >= 0; }
  // Where it was made (for the free-space figure only).
  const QString& Path() const { return FPath; }
  bool Write(const QByteArray& name, const QByteArray& bytes);
  bool Read(const QByteArray& name, QByteArray& bytes) const;

private:
  int FBase = -1;
  int FDir = -1;
  QByteArray FName;
  QString FPath;
  QList<QByteArray> FFiles;
};

// Whether folder (an open descriptor) is this user's and written by no one else.
bool IsOwnClosedFolder(int fd);

}  // namespace updater
