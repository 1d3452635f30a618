#include "platform/process/NamedMutex.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// $XDG_RUNTIME_DIR, or a private folder of ours in the temporary folder.
QString RuntimeFolder() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  const QString dir = QDir::tempPath() + QStringLiteral("/lumidesk-") + QString::number(::getuid());
  const QByteArray d = QFile::encodeName(dir);
  ::mkdir(d.constData(), 0700);
  struct stat st {};
  // Someone else's folder (or a link planted there) is not ours to trust.
  if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return QString();
  return dir;
}

}  // namespace

QString NamedMutex::LockFile(const QString& name) {
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return QString();
  QString safe = name;
  safe.replace(u'/', u'_');
  safe.replace(u'\\', u'_');
  return folder + QStringLiteral("/") + safe + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name) {
  const QString file = LockFile(name);
  if (file.isEmpty()) return;
  const QByteArray path = QFile::encodeName(file);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    FAlreadyExists = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  FFd = fd;
}

NamedMutex::~NamedMutex() { Release(); }

void NamedMutex::Release() {
  if (FFd < 0) return;
  // The file stays: unlinking it would let a newcomer lock a fresh inode
  // while a third process still waits on the old one.
  ::close(FFd);
  FFd = -1;
}

}  // namespace platform
