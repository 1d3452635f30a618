/*
 * A FileReplacement's constructor looks at what stands at the target name, then opens either an
 * unnamed O_TMPFILE file in the target's folder or an exclusively created ".name.XXXXXX" file
 * beside it. Write appends to that file, and Commit sets owner and mode, optionally syncs, gives
 * an unnamed file a name and renames it over the target. Fail keeps the first error in FError, and
 * after it every Write and Commit returns false at once. The destructor closes the descriptor and
 * unlinks any temporary name still held, so a replacement that is never committed leaves the
 * target as it was.
 */
#include "ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

// Parses the octal value on the "Umask:" line of /proc/self/status, so "Umask:\t0027" gives 027;
// the result stays 022 when the file cannot be opened, the line is missing or no digits follow it.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(line + 6, &end, 8);
        if (end != line + 6) mask = static_cast<mode_t>(v & 0777);
        break;
      }
    std::fclose(f);
  }
  return mask;
}

namespace {
std::string RandomSuffix() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Six random bytes, each mapped to one of the 62 letters and digits by remainder, so byte 200
  // gives 200 % 62 = 14, the letter 'O'; rand() fills them when getrandom does not return all six.
  unsigned char raw[6] = {};
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw))
    for (unsigned char& r : raw) r = static_cast<unsigned char>(std::rand());
  std::string s;
  for (unsigned char r : raw) s += letters[r % (sizeof letters - 1)];
  return s;
}

// Keeps the trailing slash, so "a/b.txt" gives "a/" and FilePart gives "b.txt", making the
// temporary base "a/.b.txt."; a name without a slash gives an empty folder.
std::string FolderPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string FilePart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
}  // namespace

FileReplacement::FileReplacement(int dirFd, const std::string& name, const ReplacePolicy& policy)
    : FDir(dirFd), FName(name), FPolicy(policy) {
  // A link at the name is replaced as a name; a FIFO, device or folder is
  // never replaced by a file.
  if (::fstatat(FDir, FName.c_str(), &FOld, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(FOld.st_mode)) {
    if (!S_ISREG(FOld.st_mode)) {
      Fail(kNotRegularFile);
      return;
    }
    // Only a regular file counts as an old file; a missing name or a link leaves FHaveOld false,
    // so Commit neither keeps an owner nor keeps mode bits.
    FHaveOld = true;
  }
  if (FPolicy.unnamed) {
    const std::string folder = FolderPart(FName);
    // An empty folder part means the name sits directly in dirFd, which "." opens.
    FFd = ::openat(FDir, folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    FUnnamed = FFd >= 0;
    if (FUnnamed) {
      if (FPolicy.lock) ::flock(FFd, LOCK_EX);
      return;
    }  // else a named one, as on file systems without them
  }
  const std::string base = FolderPart(FName) + '.' + FilePart(FName) + '.';
  // Up to 100 names are tried while the chosen one already exists; any other error ends the loop
  // at once.
  for (int attempt = 0; FFd < 0 && attempt < 100; ++attempt) {
    FTemporary = base + RandomSuffix();
    FFd = ::openat(FDir, FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FFd < 0 && errno != EEXIST) break;
  }
  if (FFd < 0) {
    const int error = errno;
    // Cleared so the destructor never unlinks a name this object did not create.
    FTemporary.clear();
    Fail(error);
    return;
  }
  if (FPolicy.lock) ::flock(FFd, LOCK_EX);
}

FileReplacement::~FileReplacement() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemporary.empty()) ::unlinkat(FDir, FTemporary.c_str(), 0);
}

bool FileReplacement::Fail(int error) {
  // Only the first error is kept, and the false return lets callers write "return Fail(...)".
  if (FError == 0) FError = error;
  return false;
}

bool FileReplacement::Write(const void* data, size_t size) {
  if (FError != 0 || FFd < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped, and it
    // retries after an interruption.
    const ssize_t n = ::write(FFd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// linkat cannot replace a name: the unnamed file gets a temporary name of
// its own first, then the rename replaces the target as for a named one.
bool FileReplacement::NameTheUnnamed() {
  // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives a name to the open file itself rather
  // than to the link.
  const std::string proc = "/proc/self/fd/" + std::to_string(FFd);
  const std::string base = FolderPart(FName) + '.' + FilePart(FName) + '.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + RandomSuffix();
    if (::linkat(AT_FDCWD, proc.c_str(), FDir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      FTemporary = name;
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool FileReplacement::Commit() {
  if (FError != 0 || FFd < 0) return false;
  // The owner is changed only when it differs from the process's; a failed fchown is reported as
  // kOtherOwner, not as its errno.
  if (FPolicy.keepOwner && FHaveOld && (FOld.st_uid != ::geteuid() || FOld.st_gid != ::getegid()) &&
      ::fchown(FFd, FOld.st_uid, FOld.st_gid) != 0)
    return Fail(kOtherOwner);
  // Covers FromUmask and Kept without an old file: with umask 022 this is 0644.
  mode_t mode = 0666 & ~CurrentUmask();
  if (FPolicy.mode == ReplacePolicy::Mode::Fixed) mode = FPolicy.fixedMode;
  else if (FPolicy.mode == ReplacePolicy::Mode::KeptElseFixed) mode = FHaveOld ? FOld.st_mode & 07777 : FPolicy.fixedMode;
  else if (FPolicy.mode == ReplacePolicy::Mode::Kept && FHaveOld) mode = FOld.st_mode & 07777;
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(FFd, mode) != 0) return Fail(errno);
  if (FPolicy.sync && ::fsync(FFd) != 0) return Fail(errno);
  if (FUnnamed && !NameTheUnnamed()) return false;
  // A locked file stays locked (open) until it has its name: until then a
  // clean-up of leftovers must not take it.
  if (!FPolicy.lock) {
    // FFd is set to -1 before the close, so the destructor never closes it a second time, even
    // when close fails.
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) return Fail(errno);
  }
  // On failure FTemporary still holds the name, and the destructor removes that file.
  if (::renameat(FDir, FTemporary.c_str(), FDir, FName.c_str()) != 0) return Fail(errno);
  FTemporary.clear();
  if (FFd >= 0) {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) return Fail(errno);
  }
  return true;
}

int ReplaceFileAt(int dirFd, const std::string& name, const void* data, size_t size, const ReplacePolicy& policy) {
  // The results of Write and Commit need no check: each one returns at once after an earlier
  // failure, and Error() reports the first one.
  FileReplacement r(dirFd, name, policy);
  r.Write(data, size);
  r.Commit();
  return r.Error();
}

int ReplaceFile(const std::string& path, const void* data, size_t size, const ReplacePolicy& policy) {
  return ReplaceFileAt(AT_FDCWD, path, data, size, policy);
}

}  // namespace platform
