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
#include <sys/types.h>

namespace updater {

// The allowed folder of roots holding path; empty when none does.
QString RootOf(const QString& path, const QStringList& roots);

// Whether path could be written now: every folder below its root that is
// there is a real folder (no link), and the deepest one is writable by this
// user, so the missing ones can be made and the file renamed into place.
bool CanWriteTarget(const QString& path, const QString& root);

// Writes bytes to a temporary name beside path and renames it over path,
// within a folder descriptor reached from root without following links;
// missing folders are made. mode as for WriteFileReplacing.
bool WriteTarget(const QString& path, const QString& root, const QByteArray& bytes, mode_t mode, bool keepMode);

// Removes what killed runs of this user left: staging folders
// (StagingFolderPrefix) in each of folders, and the temporary files of
// writes beside each of targets, where no running updater holds them.
// Returns how many were removed.
int RemoveLeftovers(const QStringList& folders, const QStringList& targets, const QStringList& roots);

// A lock on a folder of ours for as long as the object lives.
class TFolderHold {
public:
  explicit TFolderHold(const QString& folder);
  ~TFolderHold();
  TFolderHold(const TFolderHold&) = delete;
  TFolderHold& operator=(const TFolderHold&) = delete;
  bool Held() const { return FFd >= 0; }

private:
  int FFd = -1;
};

}  // namespace updater
