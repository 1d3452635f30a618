#pragma once
// Waiting for another process (not necessarily our child) to end, through a
// pidfd: no polling loop and no race with pid reuse once the pidfd is open.
#include <sys/types.h>

namespace platform {

enum class WaitResult { Ended, NotFound, TimedOut };

// timeoutMs < 0 waits without limit. A process that cannot be opened
// (already gone, or never existed) returns NotFound at once.
WaitResult WaitForProcessEnd(pid_t pid, int timeoutMs = -1);

// A pidfd of the process (readable once it has ended), or -1 when it cannot
// be opened. The caller closes it.
int OpenProcessFd(pid_t pid);

// How a child ended, once reaped.
struct ChildExit {
  bool Exited = false;  // ended by itself; ExitCode holds its status
  int ExitCode = -1;
  int Signal = 0;       // the signal that ended it, when not Exited
};
// Waits for a child of this process without a time limit and reaps it.
ChildExit ReapChild(pid_t pid);

}  // namespace platform
