#include "ReadFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string FileErrorText(int error) {
  switch (error) {
    case 0: return "no error";
    case kNotRegularFile: return "not a regular file";
    case kReadOnlyFile: return "the file is read-only";
    case kOtherOwner: return "the file belongs to another user";
    default: return std::strerror(error);
  }
}

int ReadRegularFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  // Looked at before the open: opening some devices already does something.
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  // Non-blocking: what stands there may have changed since, and a FIFO's
  // open would wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = kNotRegularFile;
  char buffer[65536];
  while (error == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (error != 0) bytes.clear();
  return error;
}

}  // namespace platform
