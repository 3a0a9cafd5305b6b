#include "input/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace wrenix::input {

namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Pieces of this size go into the page cache as fast as copy_file_range does (measured on
// ext4: 1 GiB in 0.3 s), while one enormous write of the same bytes takes several times as long.
constexpr std::size_t write_piece = std::size_t{1} << 20;

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), write_piece));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code write_chunks(int fd, const ChunkSource& next_chunk) {
  for (std::string_view chunk = next_chunk(); !chunk.empty(); chunk = next_chunk()) {
    if (const std::error_code error = write_all(fd, chunk)) {
      return error;
    }
  }
  return {};
}

// The path up to and including its last "/"; empty for a bare file name.
std::string directory_prefix(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

// A new file beside the target, removed again unless it has been renamed over the target.
class TemporaryFile {
 public:
  // O_EXCL makes the name ours alone; a name already taken just means another try.
  TemporaryFile(const std::string& target, mode_t mode) {
    static std::uint64_t counter = 0;
    const std::string prefix = directory_prefix(target);
    const std::string stem =
        prefix + "." + target.substr(prefix.size()) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = stem + std::to_string(counter++);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) {
        break;
      }
    }
    on_disk_ = fd_ >= 0;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (on_disk_) {
      ::unlink(path_.c_str());
    }
  }

  int fd() const { return fd_; }

  std::error_code rename_over(const std::string& target) {
    if (::close(std::exchange(fd_, -1)) != 0 || ::rename(path_.c_str(), target.c_str()) != 0) {
      return last_error();
    }
    on_disk_ = false;
    return {};
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool on_disk_ = false;
};

// Gives the new file the owner, group and permission bits of the one it replaces; false
// when the system does not allow it.
bool take_identity(int fd, const struct stat& existing) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) {
    return false;
  }
  if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

// The rename only lasts a crash once the directory is on disk too. The file already holds the
// new contents, so a failure here does not make the save a failed one.
void sync_directory(const std::string& target) {
  const std::string prefix = directory_prefix(target);
  const int fd = ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Empty when the target cannot be replaced this way, so that it has to be written in place.
std::optional<std::error_code> replace_atomically(const std::string& target,
                                                  const struct stat* existing,
                                                  const ChunkSource& next_chunk) {
  // A new file gets 0666 less the umask (and the directory's default ACL) from open itself;
  // a replacement stays private until it has the old file's bits.
  TemporaryFile temporary(target, existing != nullptr ? 0600 : 0666);
  if (temporary.fd() < 0 || (existing != nullptr && !take_identity(temporary.fd(), *existing))) {
    return std::nullopt;
  }
  if (const std::error_code error = write_chunks(temporary.fd(), next_chunk)) {
    return error;
  }
  if (::fsync(temporary.fd()) != 0) {
    return last_error();
  }
  if (const std::error_code error = temporary.rename_over(target)) {
    return error;
  }
  sync_directory(target);
  return std::error_code{};
}

// Rewriting a file in place destroys its old contents as it goes, so the room for the new
// ones is claimed first: a full file system or a file-size limit then fails the save while the
// old contents are still whole. Where the file system cannot claim room, the write goes ahead.
std::error_code claim_room(int fd, const struct stat& status, std::uint64_t size) {
  if (!S_ISREG(status.st_mode) || size <= static_cast<std::uint64_t>(status.st_size)) {
    return {};
  }
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0 || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
    return {};
  }
  // Whatever the attempt added went beyond the old end.
  [[maybe_unused]] const int cut = ::ftruncate(fd, status.st_size);
  return {error, std::generic_category()};
}

// The new contents over the old ones, the rest of the old ones cut off after them.
std::error_code overwrite(int fd, const struct stat& status, const ChunkSource& next_chunk) {
  if (const std::error_code error = write_chunks(fd, next_chunk)) {
    return error;
  }
  if (S_ISREG(status.st_mode) && ::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR)) != 0) {
    return last_error();
  }
  // Devices and pipes have nothing to flush and say so with EINVAL.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    return last_error();
  }
  return {};
}

std::error_code write_in_place(const std::string& path, std::uint64_t size,
                               const ChunkSource& next_chunk) {
  // O_NONBLOCK so that a FIFO nobody reads fails (ENXIO) instead of hanging the editor; the
  // writes themselves block as usual.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    return last_error();
  }
  struct stat status {};
  std::error_code error;
  if (::fstat(fd, &status) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = last_error();
  }
  if (!error) {
    error = claim_room(fd, status, size);
  }
  if (!error) {
    error = overwrite(fd, status, next_chunk);
  }
  if (::close(fd) != 0 && !error) {
    error = last_error();
  }
  return error;
}

std::error_code replace_or_write_in_place(const std::string& target, const struct stat* existing,
                                          std::uint64_t size, const ChunkSource& next_chunk) {
  if (const std::optional<std::error_code> replaced =
          replace_atomically(target, existing, next_chunk)) {
    return *replaced;
  }
  return write_in_place(target, size, next_chunk);
}

bool is_symlink(const std::string& path) {
  struct stat link {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

}  // namespace

std::error_code write_file(const std::string& path, std::uint64_t size,
                           const ChunkSource& next_chunk) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) {
    if (errno != ENOENT) {
      return last_error();
    }
    // Writing through a dangling link creates its target and leaves the link a link.
    return is_symlink(path) ? write_in_place(path, size, next_chunk)
                            : replace_or_write_in_place(path, nullptr, size, next_chunk);
  }
  if (!S_ISREG(existing.st_mode) || existing.st_nlink > 1) {
    return write_in_place(path, size, next_chunk);
  }
  // Renaming over a write-protected file would get round its protection; writing it could not.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return last_error();
  }
  const std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr),
                                                           &std::free);
  if (target == nullptr) {
    return last_error();
  }
  return replace_or_write_in_place(target.get(), &existing, size, next_chunk);
}

}  // namespace wrenix::input
