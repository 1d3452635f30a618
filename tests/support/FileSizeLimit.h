#pragma once
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

// A write past bytes fails (EFBIG) while this lives, as on a full disk,
// without a disk of its own; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : FOldHandler(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    rlimit small = FSaved;
    small.rlim_cur = bytes;
    FSet = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    ::signal(SIGXFSZ, FOldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return FSet; }

private:
  void (*FOldHandler)(int);
  rlimit FSaved {};
  bool FSet = false;
};

}  // namespace testsupport
