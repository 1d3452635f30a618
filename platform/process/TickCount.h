#pragma once
// The system tick count: milliseconds since the system started. Tests fix
// it through a replaceable source instead of sleeping.
#include <cstdint>
#include <functional>

namespace platform {

uint64_t GetTickCount64();
// The low 32 bits, wrapping after 49.7 days as the Windows counter does.
inline uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

using TickSource = std::function<uint64_t()>;
// Replaces the clock; returns the previous source. An empty source restores the system clock.
TickSource SetTickSource(TickSource ASource);

}  // namespace platform
