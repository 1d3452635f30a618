#pragma once
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A copy of sleep under another name, so /proc/<pid>/exe carries that name.
inline QString SleepCopy(const TempDir& dir, const QString& name) {
  const QString path = dir.File(name);
  QFile::copy("/bin/sleep", path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// A user id no one on a test machine has: "another user".
constexpr uid_t OtherUid = 47252;

// Starts program as user uid (its group the same number) and returns its id,
// or -1. Another uid needs root; the program and its folders up to the
// temporary folder are opened to every user for it. The caller reaps the child (waitpid).
inline pid_t StartAsUser(uid_t uid, const QString& program, const QStringList& args = {}) {
  const QFileDevice::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  QFile::setPermissions(program, all);
  const QString top = QDir(QDir::tempPath()).absolutePath();
  for (QDir d = QFileInfo(program).absoluteDir(); d.absolutePath().startsWith(top + "/"); d.cdUp())
    QFile::setPermissions(d.absolutePath(), QFile::permissions(d.absolutePath()) | QFile::ExeGroup | QFile::ExeOther);
  std::vector<QByteArray> bytes{QFile::encodeName(program)};
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (uid != ::getuid() &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Polls cond for up to five seconds.
inline bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    QThread::msleep(10);
  }
  return false;
}

// True when the child pid has ended by signal sig (reaping it), waiting up to five seconds.
inline bool EndedBySignal(pid_t pid, int sig) {
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

}  // namespace testsupport
