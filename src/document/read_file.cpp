#include "document/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace wrenix::document {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

FileBytes unreadable() {
  return {.outcome = LoadOutcome::Unreadable, .bytes = {}, .identity = {}};
}

}  // namespace

FileBytes read_file(const std::string& path) {
  // O_NONBLOCK so that a FIFO without a writer cannot hang the start-up at open; it is
  // refused below with every other file that is not a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno == ENOENT ? FileBytes{.outcome = LoadOutcome::Missing, .bytes = {}, .identity = {}}
                           : unreadable();
  }
  const FileDescriptor file(fd);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return unreadable();
  }

  // One byte more than the size stated, so that an unchanged file is read without growing
  // the buffer; a file that grows meanwhile, or one that states no size (procfs), still
  // reads to its end.
  PageArray<char> bytes(static_cast<std::size_t>(status.st_size) + 1);
  bytes.prefault(0, bytes.size());
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      bytes.resize(std::max(bytes.capacity(), 2 * used));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return unreadable();
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  // Taken after the read, so that a write that came during it shows as a change.
  if (::fstat(file.get(), &status) != 0) {
    return unreadable();
  }
  return {
      .outcome = LoadOutcome::Loaded, .bytes = std::move(bytes), .identity = identity_of(status)};
}

}  // namespace wrenix::document
