/*
 * SaveFpuAndMaskAll keeps the current environment in one file-scope slot; RestoreFpu puts it back
 * once and does nothing without an earlier save.
 */
#include "Fpu.h"

#include <cfenv>

namespace platform {
namespace {
fenv_t gSaved;
bool gHaveSaved = false;
}  // namespace

void SaveFpuAndMaskAll() {
  fegetenv(&gSaved);
  gHaveSaved = true;
  fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif
}

void RestoreFpu() {
  if (gHaveSaved) fesetenv(&gSaved);
  gHaveSaved = false;
}

}  // namespace platform
