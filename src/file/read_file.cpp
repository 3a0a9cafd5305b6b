#include "file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "file/file_descriptor.hpp"

namespace wrenix::file {
namespace {

ReadOutcome unreadable() {
  return {.status = ReadStatus::Unreadable, .size = 0, .disk = {}};
}

}  // namespace

ReadOutcome read_file(const std::string& path, const Room& room) {
  // O_NONBLOCK so that a FIFO without a writer cannot hang the start-up at open; it is
  // refused below with every other file that is not a regular one.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    return errno == ENOENT ? ReadOutcome{.status = ReadStatus::Missing, .size = 0, .disk = {}}
                           : unreadable();
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return unreadable();
  }

  // One byte more than the size stated, so that an unchanged file is read without growing
  // the buffer; a file that grows meanwhile, or one that states no size (procfs), still
  // reads to its end.
  std::span<char> bytes = room(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      bytes = room(2 * used);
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
  // Taken after the read, so that a write that came during it shows as a change.
  DiskFile disk = disk_file_of_open(file.get(), path);
  if (!disk.identity) {
    return unreadable();
  }
  disk.holds_loaded_text = true;
  return {.status = ReadStatus::Read, .size = used, .disk = std::move(disk)};
}

}  // namespace wrenix::file
