#pragma once
// Replacing a file whole, as the settings writers and the updater do.
#include <QByteArray>
#include <QString>
#include "ReadFile.h"
#include "ReplaceFile.h"

#include <sys/types.h>

namespace platform {

// The one replacement routine (ReplaceFile.h) for a Qt name and bytes: 0 or
// the failure's code.
int ReplaceFile(const QString& path, const QByteArray& bytes, const ReplacePolicy& policy);

// Writes bytes to a temporary file of its own beside path and renames it over
// path, so path is either the old file or the complete new one, also when
// two programs write it at once (the last rename wins). The new file gets
// mode; with keepMode an existing file's permission bits are kept instead.
// False (old file untouched, no temporary file left) on any failure.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode);

// Sets fd's mode, writes all of bytes and syncs them to the disk: the part of
// a replacement before its rename. False on the first failure.
bool FillReplacement(int fd, const QByteArray& bytes, mode_t mode);

// The file a name stands for: links followed, each relative to its own
// folder, up to a file or a name that does not exist yet.
QString FollowLinks(const QString& path);

// Whether WriteFileAtomically would replace path now: its folder takes a new
// name, and the file is a plain one that is not read-only (no write bit for
// its owner, or none for us) and whose owner it can keep. The start-up check asks this, so the files it
// names are the ones the end of the program leaves alone.
bool CanReplaceFile(const QString& path);
// Why not: 0 when it can, else kNotRegularFile, kReadOnlyFile, kOtherOwner
// (another user's file we could not give back to them) or an errno value
// (EACCES: the folder or the file is not ours to write).
int ReplaceableError(const QString& path);

}  // namespace platform
