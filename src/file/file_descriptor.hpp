#pragma once

#include <unistd.h>

#include <system_error>
#include <utility>

#include "file/last_error.hpp"

namespace wrenix::file {

// An open file, closed when the value goes; a negative descriptor (a failed open) is kept
// only to be tested.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    FileDescriptor old(std::exchange(fd_, std::exchange(other.fd_, -1)));
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

  // Closes it now, for the failure a file system may keep until then (NFS, a full quota).
  std::error_code close() {
    return ::close(std::exchange(fd_, -1)) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

// A file opened, or why it could not be.
struct Opened {
  FileDescriptor fd;
  std::error_code error;
};

// `fd` with the failure that left it negative.
inline Opened opened(int fd) {
  return {.fd = FileDescriptor(fd), .error = fd < 0 ? last_error() : std::error_code()};
}

}  // namespace wrenix::file
