#pragma once
// Reading a file that must be a plain one.
#include <string>

namespace platform {

// Failures that are no errno value of their own.
constexpr int kNotRegularFile = -1;  // a FIFO, device, socket or folder stands at the name
constexpr int kReadOnlyFile = -2;    // its owner took the write bits away
constexpr int kOtherOwner = -3;      // another user's file we could not give back to them

// An errno value or one of the codes above, in English, for logs and stderr.
std::string FileErrorText(int error);

// Reads path whole only when it is a regular file (links followed); the open
// never blocks, whatever stands at the name. Returns 0, ENOENT when nothing is
// there, kNotRegularFile, or the errno of the failed open or read.
int ReadRegularFile(const std::string& path, std::string& bytes);

}  // namespace platform
