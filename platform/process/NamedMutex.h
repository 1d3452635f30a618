#pragma once
// A named mutex between processes of one user: an exclusive flock on a lock
// file in $XDG_RUNTIME_DIR. The descriptor is close-on-exec, so programs we
// start never inherit it, and the kernel drops the lock when we end, even
// after a crash.
#include <QString>

namespace platform {

class NamedMutex {
public:
  explicit NamedMutex(const QString& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // False when another process holds the name, or the lock file cannot be made.
  bool Acquired() const { return FFd >= 0; }
  // True when the name was held by another process.
  bool AlreadyExists() const { return FAlreadyExists; }
  void Release();

  // The lock file used for a name.
  static QString LockFile(const QString& name);

private:
  int FFd = -1;
  bool FAlreadyExists = false;
};

}  // namespace platform
