#pragma once
// Small helpers of the updater: ending processes, special folders, the
// install folder and update server from the registry, and file replacement.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace updater {

// Shell folder ids, with the values the version lists were written for.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;

inline const QString InstallKey = QStringLiteral("\\software\\Quorin\\Lumidesk");
inline const QString InstallValue = QStringLiteral("PATH");
inline const QString UpdateServerValue = QStringLiteral("UpdateServer");
inline const QString UpdatePath = QStringLiteral("/App/update/Lumidesk.php");

// Ends (SIGKILL) every other process whose executable file name or whole
// executable path equals exeName, upper-cased in the ASCII range only.
// True when the last termination succeeded, false when nothing matched.
bool TerminateByExeName(const QString& exeName);

// The folder without a trailing "/"; empty when it is not known here.
QString GetSpecialFolder(int CSIDL);

// The "PATH" value of the install key, without a trailing "/"; empty when
// the key or value is missing.
QString ReadInstallPath();

// Base URL of the update server: $LUMIDESK_UPDATE_SERVER, else the
// registry value "UpdateServer" of the install key, else a host that does
// not resolve. Never ends with "/".
QString UpdateServerBase();

// The folder of the running executable, ending with "/".
QString ExeFolder();

// Writes bytes to a temporary file beside path and renames it over path,
// so path is either the old file or the complete new one. The new file gets
// mode; with keepMode an existing file's permission bits are kept instead.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode);

// An ELF program or a script: a downloaded program that must be executable.
bool LooksExecutable(const QByteArray& bytes);

// Bytes free to this user on the file system holding folder; 0 when unknown
// (a run then installs nothing rather than fill a disk it cannot measure).
qint64 FreeSpaceOf(const QString& folder);

// The user's cache folder for the updater ($XDG_CACHE_HOME/lumidesk or ~/.cache/lumidesk), made when missing.
QString UpdaterCacheFolder();

}  // namespace updater
