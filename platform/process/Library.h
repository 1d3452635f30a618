#pragma once
// Loading a shared library and looking up its exports (dlopen/dlsym).
// Handles are pointers and stay pointers: never squeeze them into an integer.
#include <QString>

namespace platform {

using HMODULE = void*;  // null when loading failed

// A name with a "/" is loaded from exactly that file; a bare name goes
// through the dynamic linker's own search (LD_LIBRARY_PATH, the cache, the
// system folders). Every symbol is bound at once, none made global.
HMODULE LoadLibrary(const QString& AFileName);
// Null when the module is null or has no such export.
void* GetProcAddress(HMODULE AModule, const char* AName);
// True when the module was released; a null module is ignored.
bool FreeLibrary(HMODULE AModule);
// The dynamic linker's text for the last failure of this thread; empty when none.
QString LastLibraryError();

}  // namespace platform
