/*
 * Gathers small system helpers the updater calls: ending processes by executable name, mapping
 * shell folder ids to desktop folders, reading the install folder and update server base, and
 * measuring and preparing folders on disk. Each helper stands alone and keeps no state. The
 * registry readers open the install key read-only and fall back to an empty or default value when
 * it is missing.
 */
#include "updater/u_common.h"

#include "platform/folders/Folders.h"
#include "platform/ini/FileReplace.h"
#include "platform/process/NamedMutex.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace updater {

bool TerminateByExeName(const QString& exeName) {
  bool result = false;
  const QList<pid_t> pids = platform::FindProcesses([&](const QString& exe) {
    // Matches either the bare file name or the whole path, so a caller may name the program either
    // way.
    return platform::EqualsAsciiNoCase(QFileInfo(exe).fileName(), exeName) || platform::EqualsAsciiNoCase(exe, exeName);
  });
  // Each match gets SIGKILL in turn, and result is overwritten on every kill, so only the last one
  // decides it; with no match it stays false.
  for (pid_t pid : pids) result = ::kill(pid, SIGKILL) == 0;
  return result;
}

QString GetSpecialFolder(int CSIDL) {
  switch (CSIDL) {
    case CSIDL_DESKTOP: return platform::DesktopFolder();
    case CSIDL_PERSONAL: return platform::DocumentsFolder();
    case CSIDL_PROGRAM_FILES: return platform::ProgramFilesFolder();
    // The updater has no business in the system's own folders: they are
    // unknown here, so targets placed there are refused.
    case CSIDL_WINDOWS:
    case CSIDL_SYSTEM:
    default: return QString();
  }
}

QString ReadInstallPath() {
  platform::Registry reg;
  if (!reg.OpenKeyReadOnly(InstallKey)) return QString();
  QString path = reg.ReadString(InstallValue);
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

QString UpdateServerBase() {
  // The environment variable wins over the registry value, so a run can be pointed at another
  // server without touching the install key.
  QString base = qEnvironmentVariable("LUMIDESK_UPDATE_SERVER");
  if (base.isEmpty()) {
    platform::Registry reg;
    if (reg.OpenKeyReadOnly(InstallKey)) base = reg.ReadString(UpdateServerValue);
  }
  if (base.isEmpty()) base = QStringLiteral("http://update.lumidesk.invalid");
  while (base.endsWith(u'/')) base.chop(1);
  return base;
}

QString ExeFolder() {
  // Resolves the /proc link to the real executable, so this is where the binary lives, not the
  // working directory.
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(exe).absolutePath() + u'/';
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode) {
  return platform::WriteFileReplacing(path, bytes, mode, keepMode);
}

qint64 FreeSpaceOf(const QString& folder) {
  struct statvfs st {};
  if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0) return 0;
  // Blocks available to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000.
  return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

QString UpdaterCacheFolder() {
  const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
  const QString folder = (QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache")) +
                         QStringLiteral("/lumidesk");
  // Private: the lock falls back to this folder, and takes only a private one.
  QDir().mkpath(QFileInfo(folder).path());
  platform::NamedMutex::MakePrivateFolder(folder);
  return folder;
}

// Looks only at the first bytes: the ELF magic or a "#!" script line.
bool LooksExecutable(const QByteArray& bytes) { return bytes.startsWith("\x7f" "ELF") || bytes.startsWith("#!"); }

}  // namespace updater
