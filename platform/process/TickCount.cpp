/*
 * Gives milliseconds from CLOCK_BOOTTIME unless a replacement source is installed. The source is
 * swapped under a mutex and copied out before being called, so the call itself runs unlocked.
 */
#include "platform/process/TickCount.h"

#include <ctime>
#include <mutex>

namespace platform {

namespace {
std::mutex gTickMutex;
TickSource gTickSource;

uint64_t SystemTicks() {
  // CLOCK_BOOTTIME keeps counting through suspend, like the Windows tick count.
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  // For example, 5 s and 250000000 ns give 5250.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

uint64_t GetTickCount64() {
  TickSource source;
  {
    std::lock_guard<std::mutex> lock(gTickMutex);
    source = gTickSource;
  }
  return source ? source() : SystemTicks();
}

TickSource SetTickSource(TickSource ASource) {
  std::lock_guard<std::mutex> lock(gTickMutex);
  std::swap(ASource, gTickSource);
  return ASource;
}

}  // namespace platform
