#pragma once
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs fn in a child process of its own, so a call that never returns (an
// open that waits for ever, an endless read) is ended by the test: success
// when the child ends within the time and fn returned true.
inline ::testing::AssertionResult EndsInTime(const std::function<bool()>& fn, int seconds = 5) {
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) ::_exit(fn() ? 0 : 1);
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ::testing::AssertionSuccess()
                                                           : ::testing::AssertionFailure() << "it ended wrongly";
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return ::testing::AssertionFailure() << "it did not end within " << seconds << " s";
}

}  // namespace testsupport
