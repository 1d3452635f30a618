#include "updater/TargetFiles.h"

#include "updater/UpdateInfo.h"
#include "updater/u_common.h"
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
  if (fd.Get() < 0 && errno == ENOENT && create) {
    // A special folder not made yet (no ~/Documents): made as the desktop's
    // own tools make it, with the umask's mode, and its missing parents too.
    QString made;
    for (const QString& part : root.split(u'/', Qt::SkipEmptyParts)) {
      made += u'/' + part;
      if (::mkdir(QFile::encodeName(made).constData(), 0777) != 0 && errno != EEXIST) return -1;
    }
    fd.Reset(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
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

QByteArray RandomLetters(int count) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray out;
  for (int i = 0; i < count; ++i) out += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
  return out;
}


// No running updater holds it (the lock goes with the descriptor).
bool Unheld(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Removes the plain files in dir (a staging folder: it holds nothing else),
// then the folder name in base, which goes only when it is an empty folder.
bool EmptyAndRemove(int base, const QByteArray& name, int dir) {
  const int listFd = ::dup(dir);
  if (listFd < 0) return false;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return false;
  }
  QList<QByteArray> names;
  while (dirent* e = ::readdir(d)) {
    const QByteArray n(e->d_name);
    if (n != "." && n != "..") names << n;
  }
  ::closedir(d);
  for (const QByteArray& n : names) ::unlinkat(dir, n.constData(), 0);
  return ::unlinkat(base, name.constData(), AT_REMOVEDIR) == 0;
}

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
  bool allThere = false;  // the file's own folder is there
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
    if (&f == &folders.back()) allThere = true;
  }
  if (folders.isEmpty()) allThere = true;
  if (::faccessat(fd.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  // In a shared sticky folder another user's file cannot be replaced by us.
  struct stat dir {}, file {};
  return !(allThere && ::fstat(fd.Get(), &dir) == 0 && (dir.st_mode & S_ISVTX) && dir.st_uid != ::geteuid() &&
           ::fstatat(fd.Get(), name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0 && file.st_uid != ::geteuid());
}

mode_t TargetMode(const struct stat* own, mode_t fresh, bool mayExecute, mode_t umask) {
  mode_t mode = own ? (own->st_mode & 0777) & ~(umask & 077) : fresh & 0777 & ~umask;
  return mayExecute ? mode : mode & ~0111;
}

bool WriteTarget(const QString& path, const QString& root, const QByteArray& bytes, mode_t fresh, bool mayExecute) {
  QList<QByteArray> folders;
  QByteArray name;
  if (!Split(path, root, folders, name)) return false;
  Fd dir(OpenFolder(root, folders, true));
  if (dir.Get() < 0) return false;
  struct stat st {};
  const bool own = ::fstatat(dir.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                   st.st_uid == ::geteuid();
  const mode_t mode = TargetMode(own ? &st : nullptr, fresh, mayExecute, platform::CurrentUmask());
  // Written unnamed where the file system allows it, and named (locked and
  // whole) only to be renamed into place: another run's clean-up never meets
  // it half written, and a killed run leaves nothing behind.
  platform::ReplacePolicy policy;
  policy.mode = platform::ReplacePolicy::Mode::Fixed;
  policy.fixedMode = mode;
  policy.keepOwner = false;
  policy.lock = true;
  policy.unnamed = true;
  return platform::ReplaceFileAt(dir.Get(), name.toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()),
                                 policy) == 0;
}

int RemoveLeftovers(const QStringList& folders, const QStringList& targets, const QStringList& roots) {
  int removed = 0;
  const uid_t me = ::geteuid();
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    // Only in a folder no one else may write: there a name is what was listed.
    Fd base(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.Get() < 0 || !IsOwnClosedFolder(base.Get())) continue;
    const QStringList names = QDir(folder).entryList({StagingFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
      const QByteArray name = QFile::encodeName(n);
      Fd fd(::openat(base.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || st.st_uid != me || !Unheld(fd.Get())) continue;
      if (EmptyAndRemove(base.Get(), name, fd.Get())) ++removed;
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

bool IsOwnClosedFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

TStagingFolder::TStagingFolder(const QStringList& bases) {
  for (const QString& b : bases) {
    if (b.isEmpty()) continue;
    Fd base(::open(QFile::encodeName(b).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.Get() < 0 || !IsOwnClosedFolder(base.Get())) continue;
    for (int attempt = 0; attempt < 100 && FDir < 0; ++attempt) {
      const QByteArray name = QFile::encodeName(StagingFolderPrefix) + RandomLetters(6);
      if (::mkdirat(base.Get(), name.constData(), 0700) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      Fd dir(::openat(base.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      // Made just now in a folder closed to others: anything else is a fault, not an attack to work around.
      if (dir.Get() < 0 || ::fstat(dir.Get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700 ||
          ::flock(dir.Get(), LOCK_EX | LOCK_NB) != 0) {
        ::unlinkat(base.Get(), name.constData(), AT_REMOVEDIR);
        break;
      }
      FDir = dir.Release();
      FBase = base.Release();
      FName = name;
      FPath = b + u'/' + QFile::decodeName(name);
    }
    if (FDir >= 0) return;
  }
}

TStagingFolder::~TStagingFolder() {
  if (FDir < 0) return;
  for (const QByteArray& f : FFiles) ::unlinkat(FDir, f.constData(), 0);
  ::unlinkat(FBase, FName.constData(), AT_REMOVEDIR);
  ::close(FDir);
  ::close(FBase);
}

bool TStagingFolder::Write(const QByteArray& name, const QByteArray& bytes) {
  if (FDir < 0) return false;
  Fd fd(::openat(FDir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) return false;
  FFiles << name;
  return platform::FillReplacement(fd.Get(), bytes, 0600) && ::close(fd.Release()) == 0;
}

bool TStagingFolder::Read(const QByteArray& name, QByteArray& bytes) const {
  bytes.clear();
  if (FDir < 0) return false;
  Fd fd(::openat(FDir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, n);
  }
}

}  // namespace updater
