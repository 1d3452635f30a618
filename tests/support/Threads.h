#pragma once
// This process's threads as the kernel sees them, so a test can wait for a
// thread to block or to end instead of sleeping and hoping it has.
#include <QDir>
#include <QFile>
#include <chrono>
#include <set>
#include <thread>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

inline std::set<pid_t> ThreadIds() {
  // ThreadSanitizer starts a thread of its own at the program's first thread
  // creation; one throwaway thread first keeps it out of every count.
  static const bool settled = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)settled;
  std::set<pid_t> ids;
  for (const QString& name : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    ids.insert(static_cast<pid_t>(name.toInt()));
  return ids;
}

// The threads in Now that were not in Before.
inline std::set<pid_t> NewThreads(const std::set<pid_t>& Before, const std::set<pid_t>& Now = ThreadIds()) {
  std::set<pid_t> added;
  for (pid_t t : Now)
    if (!Before.count(t)) added.insert(t);
  return added;
}

// The state letter of /proc/self/task/<tid>/stat ('R' running, 'S' asleep on
// a wait, ...), or 0 once the thread has ended.
inline char ThreadState(pid_t ATid) {
  QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(ATid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The name in brackets may hold spaces: the state follows the last ") ".
  const qsizetype at = stat.lastIndexOf(") ");
  return at < 0 || at + 2 >= stat.size() ? 0 : stat[at + 2];
}

inline bool ThreadEnded(pid_t ATid) {
  const char state = ThreadState(ATid);
  return state == 0 || state == 'Z' || state == 'X';
}

// Waits up to AMs for the thread to end without running the event loop, so
// what it posted meanwhile stays queued and no handler lets it go on.
inline bool WaitForThreadEnd(pid_t ATid, int AMs = 5000) {
  for (int waited = 0; !ThreadEnded(ATid) && waited < AMs; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ThreadEnded(ATid);
}

inline pid_t CurrentThreadId() { return gettid(); }

}  // namespace testsupport
