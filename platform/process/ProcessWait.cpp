/*
 * Waits on processes through Linux pidfds and reaps children through waitpid. WaitForProcessEnd
 * opens a pidfd with OpenProcessFd, polls it for readability until a deadline, then closes it.
 * ReapChild blocks in waitpid and decodes the status into ChildExit.
 */
#include "platform/process/ProcessWait.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

// pid 0 or below would name no single process, so it is refused before the syscall, which returns
// -1 on failure.
int OpenProcessFd(pid_t pid) {
  if (pid <= 0) return -1;
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ChildExit ReapChild(pid_t pid) {
  ChildExit r;
  int status = 0;
  pid_t rc;
  // Only EINTR is retried; any other failure, such as a pid that is not our child, returns the
  // default ChildExit with Exited false and Signal 0.
  while ((rc = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
  if (rc != pid) return r;
  if (WIFEXITED(status)) {
    r.Exited = true;
    r.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.Signal = WTERMSIG(status);
  }
  return r;
}

WaitResult WaitForProcessEnd(pid_t pid, int timeoutMs) {
  const int fd = OpenProcessFd(pid);
  if (fd < 0) return WaitResult::NotFound;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  WaitResult result = WaitResult::TimedOut;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      // The remaining time is recomputed on each pass, so an interruption does not lengthen the
      // wait: a 500 ms limit interrupted after 200 ms polls for 300.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, wait);
    if (rc > 0) {
      result = WaitResult::Ended;
      break;
    }
    if (rc == 0) break;
    if (errno != EINTR) {
      result = WaitResult::Ended;  // the descriptor is unusable: nothing left to wait for
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace platform
