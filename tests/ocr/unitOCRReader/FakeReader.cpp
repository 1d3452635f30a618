// Records its arguments, working folder and inherited descriptors into
// $FAKE_READER_LOG, then does what $FAKE_READER_MODE says:
// write (default), empty, none, hang, crash, or fail: exit with
// $FAKE_READER_EXIT after naming $FAKE_READER_SUBJECT as the real reader does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("FAKE_READER_LOG")) {
    if (FILE* f = std::fopen(log, "w")) {
      for (int i = 0; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) std::fprintf(f, "cwd=%s\n", cwd);
      // Descriptors beyond 0..2, not counting the log and the listing itself.
      int extra = 0;
      if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
          const int fd = std::atoi(e->d_name);
          if (e->d_name[0] != '.' && fd > 2 && fd != fileno(f) && fd != dirfd(d)) ++extra;
        }
        closedir(d);
      }
      std::fprintf(f, "fds=%d\n", extra);
      std::fclose(f);
    }
  }
  const char* mode = std::getenv("FAKE_READER_MODE");
  if (!mode) mode = "write";
  if (!std::strcmp(mode, "hang")) {
    sleep(60);
    return 0;
  }
  if (!std::strcmp(mode, "crash")) {
    if (argc == 5) {
      if (FILE* out = std::fopen(argv[4], "w")) { std::fputs("half", out); std::fclose(out); }
    }
    std::abort();
  }
  if (!std::strcmp(mode, "fail")) {
    const char* subject = std::getenv("FAKE_READER_SUBJECT");
    std::fprintf(stderr, "Reader.exe: failed\nReader.exe: subject: %s\n", subject ? subject : "");
    const char* code = std::getenv("FAKE_READER_EXIT");
    return code ? std::atoi(code) : 1;
  }
  if (argc != 5 || !std::strcmp(mode, "none")) return 1;
  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 2;
  if (std::strcmp(mode, "empty") != 0) std::fputs("recognised text\n", out);
  std::fclose(out);
  return 0;
}
