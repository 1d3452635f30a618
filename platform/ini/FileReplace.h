#pragma once
// Replacing a file whole, as the settings writers and the updater do.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace platform {

// Writes bytes to a temporary file of its own beside path and renames it over
// path, so path is either the old file or the complete new one, also when
// two programs write it at once (the last rename wins). The new file gets
// mode; with keepMode an existing file's permission bits are kept instead.
// False (old file untouched, no temporary file left) on any failure.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode);

}  // namespace platform
