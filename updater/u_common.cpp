#include "updater/u_common.h"

#include "platform/folders/Folders.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

QString AsciiUpper(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - 32));
  return out;
}

}  // namespace

bool TerminateByExeName(const QString& exeName) {
  const QString want = AsciiUpper(exeName);
  bool result = false;
  DIR* d = ::opendir("/proc");
  if (!d) return false;
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
    const QString exe = platform::ProcessExePath(static_cast<pid_t>(pid));
    if (exe.isEmpty()) continue;
    if (AsciiUpper(QFileInfo(exe).fileName()) == want || AsciiUpper(exe) == want)
      result = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
  }
  ::closedir(d);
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
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(exe).absolutePath() + u'/';
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, mode_t mode, bool keepMode) {
  const QByteArray target = QFile::encodeName(path);
  struct stat st {};
  if (keepMode && ::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  const QFileInfo fi(path);
  QByteArray tmpl = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno != EINTR) ok = false;
      continue;
    }
    p += n;
    left -= n;
  }
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.constData(), target.constData()) != 0) ok = false;
  if (!ok) ::unlink(tmpl.constData());
  return ok;
}

bool LooksExecutable(const QByteArray& bytes) { return bytes.startsWith("\x7f" "ELF") || bytes.startsWith("#!"); }

}  // namespace updater
