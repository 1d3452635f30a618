#pragma once
// Waiting for another process (not necessarily our child) to end, through a
// pidfd: no polling loop and no race with pid reuse once the pidfd is open.
#include <sys/types.h>

namespace platform {

enum class WaitResult { Ended, NotFound, TimedOut };

// timeoutMs < 0 waits without limit. A process that cannot be opened
// (already gone, or never existed) returns NotFound at once.
WaitResult WaitForProcessEnd(pid_t pid, int timeoutMs = -1);

}  // namespace platform
