#include "file/write_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "file/extended_attributes.hpp"
#include "file/file_descriptor.hpp"
#include "file/last_error.hpp"
#include "file/write_all.hpp"

namespace wrenix::file {

namespace {

WriteOutcome failed(std::error_code error) {
  return {.status = WriteStatus::Failed, .error = error, .disk = {}};
}

WriteOutcome refused(WriteStatus status) {
  return {.status = status, .error = {}, .disk = {}};
}

std::error_code written_whole(int fd, std::string_view bytes) {
  return {write_all(fd, bytes), std::generic_category()};
}

// Pieces of this size go into the page cache as fast as copy_file_range does (measured on
// ext4: 1 GiB in 0.3 s), while one enormous write of the same bytes takes several times as long.
constexpr std::size_t write_piece = std::size_t{1} << 20;

std::error_code write_chunks(int fd, ByteSource& bytes) {
  for (std::string_view chunk = bytes.next(); !chunk.empty(); chunk = bytes.next()) {
    for (; !chunk.empty(); chunk.remove_prefix(std::min(chunk.size(), write_piece))) {
      if (const std::error_code error = written_whole(fd, chunk.substr(0, write_piece))) {
        return error;
      }
    }
  }
  return {};
}

bool is_symlink(const std::string& path) {
  struct stat link {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

// A resolved path, its directory and the file's name in it.
struct Place {
  std::string path;
  std::string directory;
  std::string name;
};

Place place_of(const std::string& resolved) {
  const std::size_t slash = resolved.rfind('/');
  return {.path = resolved,
          .directory = slash == 0 ? "/" : resolved.substr(0, slash),
          .name = resolved.substr(slash + 1)};
}

// The rename only lasts a crash once the directory is on disk too. The file already holds the
// new contents, so a failure here does not make the save a failed one.
void sync_directory(int directory) {
  const FileDescriptor fd(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) {
    ::fsync(fd.get());
  }
}

std::optional<DiskFile> as_it_stands(int fd, const std::string& resolved, bool holds_loaded_text) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return DiskFile{.resolved_path = resolved,
                  .identity = identity_of(status),
                  .holds_loaded_text = holds_loaded_text};
}

WriteOutcome written(int fd, const std::string& resolved) {
  return {.status = WriteStatus::Written, .error = {}, .disk = as_it_stands(fd, resolved, false)};
}

// A name in the directory that nobody can guess ahead and so take first.
std::optional<std::string> random_name(const std::string& name) {
  std::uint64_t value = 0;
  ssize_t got = 0;
  while ((got = ::getrandom(&value, sizeof value, 0)) < 0 && errno == EINTR) {
  }
  if (got != sizeof value) {
    return std::nullopt;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  // Short enough to be a valid name whatever the file's own name is.
  std::string temporary = ".";
  temporary.append(name, 0, 200);
  temporary += '.';
  temporary += digits;
  return temporary;
}

// A new file beside the target, removed again unless it has been renamed over the target.
class TemporaryFile {
 public:
  // O_EXCL makes the name ours alone; a name already taken just means another try.
  TemporaryFile(int directory, const std::string& target) : directory_(directory) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::optional<std::string> name = random_name(target);
      if (!name) {
        return;
      }
      name_ = *name;
      fd_ = ::openat(directory, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
      if (fd_ < 0 && errno != EEXIST) {
        return;
      }
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      if (!renamed_) {
        ::unlinkat(directory_, name_.c_str(), 0);
      }
    }
  }

  int fd() const { return fd_; }

  std::error_code rename_over(const std::string& target) {
    if (::renameat(directory_, name_.c_str(), directory_, target.c_str()) != 0) {
      return last_error();
    }
    renamed_ = true;
    return {};
  }

 private:
  int directory_;
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

// Gives the new file the owner, group, extended attributes and permission bits of the one it
// replaces, the bits last, so that nothing done before clears set-user-ID or set-group-ID;
// false when the system does not allow one of them.
bool take_identity(int fd, int original, const struct stat& existing) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) {
    return false;
  }
  if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  return copy_extended_attributes(original, fd) && ::fchmod(fd, existing.st_mode & 07777) == 0;
}

// Empty when the target cannot be replaced this way, so that it has to be written in place.
std::optional<WriteOutcome> replace_atomically(int directory, const Place& place, int original,
                                               const struct stat& existing, ByteSource& bytes) {
  TemporaryFile temporary(directory, place.name);
  if (temporary.fd() < 0) {
    return std::nullopt;
  }
  if (const std::error_code error = write_chunks(temporary.fd(), bytes)) {
    return failed(error);
  }
  if (!take_identity(temporary.fd(), original, existing)) {
    return std::nullopt;
  }
  if (::fsync(temporary.fd()) != 0) {
    return failed(last_error());
  }
  if (const std::error_code error = temporary.rename_over(place.name)) {
    return failed(error);
  }
  sync_directory(directory);
  return written(temporary.fd(), place.path);
}

// Rewriting a file in place destroys its old contents as it goes, so the room for the new
// ones is claimed first: a full file system or a file-size limit then fails the save while the
// old contents are still whole. Where the file system cannot claim room, the write goes ahead.
std::error_code claim_room(int fd, const struct stat& status, std::uint64_t size) {
  if (size <= static_cast<std::uint64_t>(status.st_size)) {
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
std::error_code overwrite(int fd, ByteSource& bytes) {
  if (const std::error_code error = write_chunks(fd, bytes)) {
    return error;
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size)) != 0 || ::fsync(fd) != 0) {
    return last_error();
  }
  return {};
}

std::error_code put_back(int fd, std::string_view original) {
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return last_error();
  }
  if (const std::error_code error = written_whole(fd, original)) {
    return error;
  }
  if (::ftruncate(fd, static_cast<off_t>(original.size())) != 0 || ::fsync(fd) != 0) {
    return last_error();
  }
  return {};
}

// None, with errno set, when the file cannot be read or its copy does not fit in memory: a
// save must fail then rather than end the editor with its edits.
std::optional<std::string> read_whole(int fd, std::size_t expected_size) {
  std::string bytes;
  try {
    bytes.reserve(expected_size);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return std::nullopt;
  }
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got == 0) {
      return bytes;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    try {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return std::nullopt;
    }
    at += got;
  }
}

// Without a copy of the old bytes a failure part way could not be mended: the loaded text
// while the file still holds it, otherwise the file's bytes read now.
WriteOutcome write_in_place(int directory, const Place& place, int original,
                            const struct stat& existing, const WriteRequest& request,
                            ByteSource& bytes) {
  std::string copy;
  std::string_view old_bytes = request.loaded_text;
  const bool holds_loaded_text =
      request.known.holds_loaded_text && request.known.identity == identity_of(existing) &&
      request.loaded_text.size() == static_cast<std::uint64_t>(existing.st_size);
  if (!holds_loaded_text) {
    std::optional<std::string> read =
        read_whole(original, static_cast<std::size_t>(existing.st_size));
    if (!read) {
      return failed(last_error());
    }
    copy = std::move(*read);
    old_bytes = copy;
  }
  const FileDescriptor fd(::openat(directory, place.name.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
    return failed(last_error());
  }
  if (status.st_dev != existing.st_dev || status.st_ino != existing.st_ino) {
    return refused(WriteStatus::Changed);  // replaced while the save was under way
  }
  // Either failure leaves the old bytes, but a new modification time, which must not read as
  // another program's change at the next save.
  if (const std::error_code error = claim_room(fd.get(), status, bytes.size)) {
    return {.status = WriteStatus::Failed,
            .error = error,
            .disk = as_it_stands(fd.get(), place.path, holds_loaded_text)};
  }
  if (const std::error_code error = overwrite(fd.get(), bytes)) {
    if (put_back(fd.get(), old_bytes)) {
      return {.status = WriteStatus::Damaged, .error = error, .disk = {}};
    }
    return {.status = WriteStatus::Restored,
            .error = error,
            .disk = as_it_stands(fd.get(), place.path, holds_loaded_text)};
  }
  return written(fd.get(), place.path);
}

WriteOutcome replace_existing(int directory, const Place& place, int original,
                              const struct stat& existing, const WriteRequest& request,
                              ByteSource& bytes) {
  if (existing.st_nlink == 1) {
    // Renaming over a write-protected file would get round its protection; writing it could not.
    if (::faccessat(directory, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
      return failed(last_error());
    }
    if (std::optional<WriteOutcome> replaced =
            replace_atomically(directory, place, original, existing, bytes)) {
      return *replaced;
    }
    bytes.rewind();
  }
  return write_in_place(directory, place, original, existing, request, bytes);
}

// O_EXCL: a link or a file put there meanwhile is never written through or over. A failed
// creation takes the new file away again.
WriteOutcome create(int directory, const Place& place, ByteSource& bytes) {
  const FileDescriptor fd(::openat(directory, place.name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    return errno == EEXIST ? refused(WriteStatus::Changed) : failed(last_error());
  }
  std::error_code error = write_chunks(fd.get(), bytes);
  if (!error && ::fsync(fd.get()) != 0) {
    error = last_error();
  }
  if (error) {
    // Only while the name is still this file's: someone may have put theirs there since.
    struct stat ours {};
    struct stat named {};
    if (::fstat(fd.get(), &ours) == 0 &&
        ::fstatat(directory, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
      ::unlinkat(directory, place.name.c_str(), 0);
    }
    return failed(error);
  }
  sync_directory(directory);
  return written(fd.get(), place.path);
}

}  // namespace

WriteOutcome write_file(const std::string& path, const WriteRequest& request, ByteSource& bytes) {
  const ResolvedPath resolved = resolve_path(path);
  if (resolved.error) {
    return failed(resolved.error);
  }
  // Where the path led nowhere at start-up, a file may still be created, but not through a
  // link put there since.
  if (request.known.resolved_path.empty() ? is_symlink(path)
                                          : resolved.path != request.known.resolved_path) {
    return refused(WriteStatus::Elsewhere);
  }
  const Place place = place_of(resolved.path);
  // Every later step acts on names in this one directory.
  const FileDescriptor directory(
      ::open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0) {
    return failed(last_error());
  }
  struct stat found {};
  if (::fstatat(directory.get(), place.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? create(directory.get(), place, bytes) : failed(last_error());
  }
  if (S_ISLNK(found.st_mode)) {
    return refused(WriteStatus::Elsewhere);  // put there since the path was resolved
  }
  if (!S_ISREG(found.st_mode)) {
    return refused(WriteStatus::NotRegular);
  }
  // Opened for its extended attributes and, should writing in place fail, its old bytes.
  const FileDescriptor original(
      ::openat(directory.get(), place.name.c_str(),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat existing {};
  if (original.get() < 0 || ::fstat(original.get(), &existing) != 0) {
    return failed(last_error());
  }
  if (!S_ISREG(existing.st_mode)) {
    return refused(WriteStatus::NotRegular);
  }
  if (!request.overwrite_changes && request.known.identity != identity_of(existing)) {
    return refused(WriteStatus::Changed);
  }
  return replace_existing(directory.get(), place, original.get(), existing, request, bytes);
}

}  // namespace wrenix::file
