/*
 * Wraps dlopen, dlsym and dlclose behind Windows-style names, keeping each failure's
 * dynamic-linker text in a per-thread string that LastLibraryError returns.
 */
#include "platform/process/Library.h"

#include <QFile>
#include <dlfcn.h>

namespace platform {

namespace {
// Per thread, so one thread's failure never overwrites another's message.
thread_local QString gLastError;

void KeepError() {
  const char* e = ::dlerror();
  gLastError = e ? QString::fromLocal8Bit(e) : QString();
}
}  // namespace

HMODULE LoadLibrary(const QString& AFileName) {
  if (AFileName.isEmpty()) return nullptr;
  ::dlerror();
  // The dlerror call just before clears any older message, so a failure here reports its own text.
  void* h = ::dlopen(QFile::encodeName(AFileName).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!h) KeepError();
  return h;
}

void* GetProcAddress(HMODULE AModule, const char* AName) {
  if (!AModule || !AName) return nullptr;
  ::dlerror();
  void* p = ::dlsym(AModule, AName);
  if (!p) KeepError();
  return p;
}

bool FreeLibrary(HMODULE AModule) {
  if (!AModule) return false;
  if (::dlclose(AModule) == 0) return true;
  KeepError();
  return false;
}

QString LastLibraryError() { return gLastError; }

}  // namespace platform
