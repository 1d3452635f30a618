#include "updater/TargetFiles.h"

#include "updater/UpdateInfo.h"
#include "platform/ini/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

// "." + name + "." + this many letters: the temporary name of a write.
constexpr int TemporarySuffix = 6;

class Fd {
public:
  explicit Fd(int fd = -1) : FFd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

private:
  int FFd;
};

// The folders between root and path's file, and the file's name.
bool Split(const QString& path, const QString& root, QList<QByteArray>& folders, QByteArray& name) {
  const QString clean = QDir::cleanPath(path);
  if (root.isEmpty() || !clean.startsWith(root + u'/')) return false;
  const QList<QByteArray> parts = QFile::encodeName(clean.mid(root.size() + 1)).split('/');
  for (const QByteArray& p : parts)
    if (p.isEmpty() || p == "." || p == "..") return false;
  folders = parts.mid(0, parts.size() - 1);
  name = parts.back();
  return true;
}

// The folder of path, reached from root one name at a time and never
// through a link; missing ones are made when create is set. -1 on failure.
int OpenFolder(const QString& root, const QList<QByteArray>& folders, bool create) {
  // The root itself is the user's or the install's own choice and may be a link.
  Fd fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return -1;
  for (const QByteArray& f : folders) {
    int next = ::openat(fd.Get(), f.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(fd.Get(), f.constData(), 0755) != 0 && errno != EEXIST) return -1;
      next = ::openat(fd.Get(), f.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) return -1;
    fd.Reset(next);
  }
  return fd.Release();
}

QByteArray TemporaryName(const QByteArray& name) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray tmp = '.' + name + '.';
  for (int i = 0; i < TemporarySuffix; ++i) tmp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
  return tmp;
}

// No running updater holds it (the lock goes with the descriptor).
bool Unheld(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

QString RootOf(const QString& path, const QStringList& roots) {
  const QString clean = QDir::cleanPath(path);
  for (const QString& r : roots) {
    const QString c = QDir::cleanPath(r);
    if (c != QLatin1String("/") && clean.startsWith(c + u'/')) return c;
  }
  return QString();
}

bool CanWriteTarget(const QString& path, const QString& root) {
  QList<QByteArray> folders;
  QByteArray name;
  if (!Split(path, root, folders, name)) return false;
  Fd fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) {
    // A root still to be made: the nearest folder above it that is there decides.
    QString existing = root;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) existing = QFileInfo(existing).path();
    return ::access(QFile::encodeName(existing).constData(), W_OK | X_OK) == 0 && QFileInfo(existing).isDir();
  }
  for (const QByteArray& f : folders) {
    struct stat st {};
    if (::fstatat(fd.Get(), f.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) break;  // made from here on
      return false;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    const int next = ::openat(fd.Get(), f.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    fd.Reset(next);
  }
  return ::faccessat(fd.Get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool WriteTarget(const QString& path, const QString& root, const QByteArray& bytes, mode_t mode, bool keepMode) {
  QList<QByteArray> folders;
  QByteArray name;
  if (!Split(path, root, folders, name)) return false;
  Fd dir(OpenFolder(root, folders, true));
  if (dir.Get() < 0) return false;
  struct stat st {};
  if (keepMode && ::fstatat(dir.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    mode = st.st_mode & 07777;
  QByteArray tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tmp = TemporaryName(name);
    fd = ::openat(dir.Get(), tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Held while it is written: a later run tells it from a killed run's leftover.
  ::flock(fd, LOCK_EX);
  bool ok = platform::FillReplacement(fd, bytes, mode);
  if (ok && ::renameat(dir.Get(), tmp.constData(), dir.Get(), name.constData()) != 0) ok = false;
  if (!ok) ::unlinkat(dir.Get(), tmp.constData(), 0);
  if (::close(fd) != 0) ok = false;
  return ok;
}

int RemoveLeftovers(const QStringList& folders, const QStringList& targets, const QStringList& roots) {
  int removed = 0;
  const uid_t me = ::getuid();
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QStringList names = QDir(folder).entryList({StagingFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
      const QString path = folder + u'/' + n;
      struct stat st {};
      if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
      Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (fd.Get() < 0 || !Unheld(fd.Get())) continue;
      if (QDir(path).removeRecursively()) ++removed;
    }
  }
  QSet<QString> seen;
  for (const QString& target : targets) {
    const QString clean = QDir::cleanPath(target);
    if (seen.contains(clean)) continue;
    seen.insert(clean);
    QList<QByteArray> chain;
    QByteArray name;
    const QString root = RootOf(clean, roots);
    if (!Split(clean, root, chain, name)) continue;
    Fd dir(OpenFolder(root, chain, false));
    if (dir.Get() < 0) continue;
    const int listFd = ::dup(dir.Get());
    if (listFd < 0) continue;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
      ::close(listFd);
      continue;
    }
    const QByteArray prefix = '.' + name + '.';
    QList<QByteArray> leftovers;
    while (dirent* e = ::readdir(d)) {
      const QByteArray n(e->d_name);
      if (n.size() == prefix.size() + TemporarySuffix && n.startsWith(prefix)) leftovers << n;
    }
    ::closedir(d);
    for (const QByteArray& n : leftovers) {
      struct stat st {};
      if (::fstatat(dir.Get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
        continue;
      Fd fd(::openat(dir.Get(), n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (fd.Get() < 0 || !Unheld(fd.Get())) continue;
      if (::unlinkat(dir.Get(), n.constData(), 0) == 0) ++removed;
    }
  }
  return removed;
}

TFolderHold::TFolderHold(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  FFd = fd;
}

TFolderHold::~TFolderHold() {
  if (FFd >= 0) ::close(FFd);
}

}  // namespace updater
