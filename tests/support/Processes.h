#pragma once
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <functional>
#include <grp.h>
#include <sys/syscall.h>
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

// True when process holder (0: this process) waits for process target to end
// without a time limit: it holds a pidfd of target, and one of its threads sits
// in poll() on one descriptor with no time-out. Where the threads' system calls
// may not be read (another user's process without root), the pidfd alone counts.
inline bool WaitsForProcessEnd(pid_t holder, pid_t target) {
  const QString proc = holder ? QStringLiteral("/proc/%1").arg(holder) : QStringLiteral("/proc/self");
  const QByteArray pidLine = "Pid:\t" + QByteArray::number(target) + "\n";
  bool held = false;
  for (const QString& fd : QDir(proc + "/fdinfo").entryList(QDir::Files)) {
    QFile info(proc + "/fdinfo/" + fd);
    held = held || (info.open(QIODevice::ReadOnly) && info.readAll().contains(pidLine));
  }
  if (!held) return false;
  for (const QString& task : QDir(proc + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile call(proc + "/task/" + task + "/syscall");
    if (!call.open(QIODevice::ReadOnly)) return true;
    // "number fds nfds timeout ...": poll(fds, 1, -1) or ppoll(fds, 1, NULL, ...).
    const QList<QByteArray> f = call.readAll().simplified().split(' ');
    if (f.size() < 4 || f[2] != "0x1") continue;
#ifdef SYS_poll
    if (f[0].toLong() == SYS_poll && f[3] == "0xffffffff") return true;
#endif
    if (f[0].toLong() == SYS_ppoll && f[3] == "0x0") return true;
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
