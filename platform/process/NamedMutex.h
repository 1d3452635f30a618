#pragma once
// A named mutex between processes: an exclusive flock on a lock file. The
// descriptor is close-on-exec, so programs we start never inherit it, and
// the kernel drops the lock when we end, even after a crash.
#include <QString>

namespace platform {

class NamedMutex {
public:
  // One per user: the lock file lives in a folder only this user can use,
  // $XDG_RUNTIME_DIR, else lumidesk-<uid> in the temporary folder, else, when
  // that one is someone else's, lumidesk in the user's cache folder (said on
  // standard error).
  explicit NamedMutex(const QString& name);
  // One per folder: a hidden lock file in folder itself, open to its maker
  // only (another user who could open it could hold it).
  NamedMutex(const QString& name, const QString& folder);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // False when another process holds the name, or the lock file cannot be made.
  bool Acquired() const { return FFd >= 0; }
  // True when the name was held by another process.
  bool AlreadyExists() const { return FAlreadyExists; }
  void Release();

  // The user whose lock file lies at the name, when it is not ours: his
  // updater may hold it, and we could not even open it. -1 otherwise.
  long long OtherOwner() const { return FOtherOwner; }

  // Why the lock could not be made (not why it is held elsewhere); empty when made.
  const QString& Problem() const { return FProblem; }

  // Makes dir with mode 0700, or closes one of this user's that was left open
  // to others; true when it is private to this user now.
  static bool MakePrivateFolder(const QString& dir);

  // The per-user lock file used for a name; empty when no folder is fit for it.
  static QString LockFile(const QString& name);

private:
  void Lock(const QString& file);

  int FFd = -1;
  bool FAlreadyExists = false;
  long long FOtherOwner = -1;
  QString FProblem;
};

}  // namespace platform
