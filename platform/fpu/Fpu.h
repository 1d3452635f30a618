#pragma once
// The floating-point environment of the process: saved at start, every
// exception masked and rounding to nearest (half to even) while the program
// runs, restored at the end.
namespace platform {
void SaveFpuAndMaskAll();
void RestoreFpu();
}  // namespace platform
