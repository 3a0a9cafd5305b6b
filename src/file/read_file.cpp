#include "file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "file/file_descriptor.hpp"
#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

ReadOutcome unreadable(std::error_code error) {
  return {.status = ReadStatus::Unreadable, .error = error, .size = 0, .disk = {}};
}

}  // namespace

ReadOutcome read_file(const std::string& path, const Room& room) {
  // O_NONBLOCK so that a FIFO without a writer cannot hang the start-up at open; it is
  // refused below with every other file that is not a regular one.
  const Opened file = opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.error == std::errc::no_such_file_or_directory) {
    return {.status = ReadStatus::Missing, .error = file.error, .size = 0, .disk = {}};
  }
  if (file.error) {
    return unreadable(file.error);
  }
  const int fd = file.fd.get();
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return unreadable(last_error());
  }
  if (!S_ISREG(status.st_mode)) {
    return unreadable(error_of(S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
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
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return unreadable(last_error());
    }
    used += static_cast<std::size_t>(got);
  }
  // Taken again after the read: a write that came during it may have been read in part, so
  // the bytes read can be told from neither the old file nor the new.
  DiskFile disk = disk_file_of_open(fd, path);
  if (!disk.identity) {
    return unreadable(last_error());
  }
  disk.changed_while_read = *disk.identity != identity_of(status);
  disk.holds_loaded_text = !disk.changed_while_read;
  return {.status = ReadStatus::Read, .error = {}, .size = used, .disk = std::move(disk)};
}

}  // namespace wrenix::file
