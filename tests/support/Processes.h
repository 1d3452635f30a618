#pragma once
#include "tests/support/TempDir.h"

#include <QFile>
#include <QThread>
#include <functional>

namespace testsupport {

// A copy of sleep under another name, so /proc/<pid>/exe carries that name.
inline QString SleepCopy(const TempDir& dir, const QString& name) {
  const QString path = dir.File(name);
  QFile::copy("/bin/sleep", path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// Polls cond for up to five seconds.
inline bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    QThread::msleep(10);
  }
  return false;
}

}  // namespace testsupport
