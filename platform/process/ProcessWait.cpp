#include "platform/process/ProcessWait.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

WaitResult WaitForProcessEnd(pid_t pid, int timeoutMs) {
  if (pid <= 0) return WaitResult::NotFound;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return WaitResult::NotFound;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  WaitResult result = WaitResult::TimedOut;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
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
