#pragma once
// Replacing a file whole: a temporary file beside it, written, then renamed
// over it, so the name holds either the old file or the complete new one.
// One routine for every writer, each with its own policy.
#include "ReadFile.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct ReplacePolicy {
  enum class Mode {
    FromUmask,  // what the process's umask leaves of 0666
    Kept,           // the replaced file's permission bits; a new file as FromUmask
    KeptElseFixed,  // the replaced file's permission bits; a new file fixedMode
    Fixed,          // fixedMode, whatever the umask says (programs that must run)
  };
  Mode mode = Mode::Kept;
  mode_t fixedMode = 0644;
  // The replaced file's owner and group stay its own (a program run by root
  // writing into a user's folder); the replacement fails when they cannot.
  bool keepOwner = true;
  // On the disk before the rename: a crash leaves the old file or the new one.
  bool sync = true;
  // An exclusive flock on the temporary file until it has the target's name,
  // so a later run tells a file being written from a killed run's leftover.
  bool lock = false;
  // Written as an unnamed file (O_TMPFILE) where the file system has them,
  // named only at the commit: a writer killed on the way leaves nothing.
  bool unnamed = false;
};

// The process's umask, read without changing it (other threads may create files).
mode_t CurrentUmask();

// A replacement being written: the temporary file ".<name>.XXXXXX" (six
// letters or digits) in the folder dirFd (AT_FDCWD: name is a path), or an
// unnamed one given that name at the commit. Write to it (or to Fd()), then
// Commit; until then, and on any failure, the temporary file is removed when
// the object goes, and the old file is never touched.
class FileReplacement {
public:
  FileReplacement(int dirFd, const std::string& name, const ReplacePolicy& policy);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The first failure's errno (or code above); 0 while there is none.
  int Error() const { return FError; }
  int Fd() const { return FFd; }
  const std::string& TemporaryName() const { return FTemporary; }

  bool Write(const void* data, size_t size);
  // Mode, owner, sync, close, rename; false (and Error set) on failure.
  bool Commit();

private:
  bool Fail(int error);
  bool NameTheUnnamed();
  int FDir;
  std::string FName, FTemporary;
  ReplacePolicy FPolicy;
  int FFd = -1;
  int FError = 0;
  bool FHaveOld = false;
  bool FUnnamed = false;
  struct stat FOld {};
};

// The whole replacement in one call; 0 or the failure's code.
int ReplaceFile(const std::string& path, const void* data, size_t size, const ReplacePolicy& policy);
int ReplaceFileAt(int dirFd, const std::string& name, const void* data, size_t size, const ReplacePolicy& policy);

}  // namespace platform
