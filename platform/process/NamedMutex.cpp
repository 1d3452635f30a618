#include "platform/process/NamedMutex.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Ours, a folder and not a link to one, and closed to everyone else: nobody
// else can take our lock's name or put anything in its place.
bool IsPrivateFolder(const QString& dir) {
  struct stat st {};
  return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 07777) == 0700;
}

QString MadePrivate(const QString& dir) { return NamedMutex::MakePrivateFolder(dir) ? dir : QString(); }

QString CacheFolder() {
  const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
  return QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache");
}

struct LockFolder {
  QString folder;      // empty: none is fit
  QString passedOver;  // the usual folder, when it was not fit
};

LockFolder FindLockFolder() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString usual = QDir::isAbsolutePath(xdg) ? xdg
                                                  : QDir::tempPath() + QStringLiteral("/lumidesk-") + QString::number(::getuid());
  // The runtime folder is the session's own: it is checked, never made.
  if (usual == xdg ? IsPrivateFolder(usual) : !MadePrivate(usual).isEmpty()) return {usual, QString()};
  // Someone else has the usual name (another user can make it first in the
  // temporary folder): a folder under our own cache cannot be taken from us.
  QDir().mkpath(CacheFolder());
  return {MadePrivate(CacheFolder() + QStringLiteral("/lumidesk")), usual};
}

QString FileFor(const QString& folder, const QString& name) {
  QString safe = name;
  safe.replace(u'/', u'_');
  safe.replace(u'\\', u'_');
  return folder + u'/' + safe + QStringLiteral(".lock");
}

}  // namespace

bool NamedMutex::MakePrivateFolder(const QString& dir) {
  const QByteArray d = QFile::encodeName(dir);
  if (::mkdir(d.constData(), 0700) != 0) {
    // Ours but left open (made by an older version): closed again; never through a link.
    const int fd = ::open(d.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 07777) != 0700)
      ::fchmod(fd, 0700);
    if (fd >= 0) ::close(fd);
  }
  return IsPrivateFolder(dir);
}

QString NamedMutex::LockFile(const QString& name) {
  const QString folder = FindLockFolder().folder;
  return folder.isEmpty() ? QString() : FileFor(folder, name);
}

NamedMutex::NamedMutex(const QString& name) {
  const LockFolder place = FindLockFolder();
  if (!place.passedOver.isEmpty())
    std::fprintf(stderr, "lock folder %s is not private to this user; %s\n", qPrintable(place.passedOver),
                 place.folder.isEmpty() ? "no other folder is fit either"
                                        : qPrintable(QStringLiteral("using %1 instead").arg(place.folder)));
  if (place.folder.isEmpty()) {
    FProblem = QStringLiteral("no folder for the lock is private to this user (%1 is not)").arg(place.passedOver);
    return;
  }
  Lock(FileFor(place.folder, name));
}

NamedMutex::NamedMutex(const QString& name, const QString& folder) {
  // Hidden, and readable by no one else: another user who could open it
  // could also hold it.
  Lock(FileFor(folder, u'.' + name));
}

void NamedMutex::Lock(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  // Whatever else lies at the name (a FIFO, a device, a link) is never opened as the lock.
  struct stat st {};
  const bool there = ::lstat(path.constData(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) {
    FProblem = QStringLiteral("%1 is no lock file").arg(file);
    return;
  }
  // Another user's (his updater made it in a shared folder): his may hold it.
  if (there && st.st_uid != ::geteuid()) {
    FOtherOwner = st.st_uid;
    FProblem = QStringLiteral("%1 is no lock file of this user").arg(file);
    return;
  }
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    FProblem = QStringLiteral("%1 cannot be opened").arg(file);
    return;
  }
  // Another user's file there could be held by him for good.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    FProblem = QStringLiteral("%1 is no lock file of this user").arg(file);
    ::close(fd);
    return;
  }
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
