#include "file/write_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "file/extended_attributes.hpp"
#include "file/file_copy.hpp"
#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"
#include "file/inode_flags.hpp"
#include "file/last_error.hpp"
#include "file/temporary_file.hpp"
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

// Pieces of this size go into the page cache fastest (measured on ext4: 4 MiB ones took
// several times as long).
constexpr std::size_t write_piece = std::size_t{1} << 20;
constexpr std::uint64_t page = 4096;
// How far the writing runs ahead of the disk.
constexpr std::uint64_t write_behind = std::uint64_t{16} << 20;

// Room for one piece at any place in a page, in a mapping of its own, so that a lack of
// memory shows as std::bad_alloc whatever the allocator.
class Staging {
 public:
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    if (pages_ != nullptr) {
      ::munmap(pages_, size);
    }
  }

  // A copy of `piece` that lies at the same place in its page as `offset`.
  std::string_view placed_at(std::uint64_t offset, std::string_view piece) {
    if (pages_ == nullptr) {
      void* pages =
          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) {
        throw std::bad_alloc();
      }
      pages_ = static_cast<char*>(pages);
    }
    char* at = pages_ + offset % page;
    std::memcpy(at, piece.data(), piece.size());
    return {at, piece.size()};
  }

 private:
  static constexpr std::size_t size = write_piece + page;
  char* pages_ = nullptr;
};

// Starts writing the stretch of write_behind bytes that ends at `end` to the disk, waits
// until the one before it is written, and takes that one out of the page cache: the editor
// holds the text, and the pages freed are the ones the next stretches reuse, instead of as
// many new pages as the file has (which a virtual machine's host may have to fault in
// first). A failure of the write shows here, not again at the fsync.
std::error_code hand_over(int fd, std::uint64_t end) {
  const auto length = static_cast<off_t>(write_behind);
  const auto start = static_cast<off_t>(end - write_behind);
  if (::sync_file_range(fd, start, length, SYNC_FILE_RANGE_WRITE) != 0) {
    return last_error();
  }
  if (start == 0) {
    return {};
  }
  if (::sync_file_range(
          fd, start - length, length,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    return last_error();
  }
  ::posix_fadvise(fd, start - length, length, POSIX_FADV_DONTNEED);
  return {};
}

// Making the pieces can need memory; without it the write fails like any other, so that a
// file rewritten in place still gets its old bytes back. `fd` stands at its start.
//
// The kernel copies bytes into the page cache two to three times as slowly when they do not
// lie at the same place in their page as in the file, as every line after an edit that
// changed a line's length: those go through a copy placed to match.
std::error_code write_chunks(int fd, ByteSource& bytes) {
  try {
    Staging staging;
    std::uint64_t offset = 0;
    for (std::string_view chunk = bytes.next(); !chunk.empty(); chunk = bytes.next()) {
      while (!chunk.empty()) {
        // Pieces end where the file's write_piece-sized blocks do, and so do the stretches.
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), write_piece - offset % write_piece));
        std::string_view piece = chunk.substr(0, length);
        if ((reinterpret_cast<std::uintptr_t>(piece.data()) - offset) % page != 0) {
          piece = staging.placed_at(offset, piece);
        }
        if (const std::error_code error = written_whole(fd, piece)) {
          return error;
        }
        chunk.remove_prefix(length);
        offset += length;
        if (offset % write_behind == 0) {
          if (const std::error_code error = hand_over(fd, offset)) {
            return error;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return {ENOMEM, std::generic_category()};
  }
  return {};
}

// Where a save writes: one name in one folder, held for it.
struct Place {
  std::shared_ptr<const HeldFolder> folder;
  std::string name;
  std::string resolved_path;

  int at() const { return folder->descriptor(); }
};

// A place, or why the save may not write anywhere.
struct Found {
  std::optional<Place> place;
  WriteOutcome outcome;
};

Found not_found(WriteOutcome outcome) {
  return {.place = std::nullopt, .outcome = std::move(outcome)};
}

// The folder held since load, as long as the resolved path still reaches it without a link:
// a folder moved, replaced or swapped for a link since is another place.
Found held_place(const std::string& path, const DiskFile& known) {
  const ResolvedPath resolved = resolve_path(path);
  if (resolved.error) {
    return not_found(failed(resolved.error));
  }
  if (resolved.path != known.resolved_path) {
    return not_found(refused(WriteStatus::Elsewhere));
  }
  FolderAndName parts = split_path(known.resolved_path);
  const FileDescriptor walked = open_folder_without_links(parts.folder);
  struct stat status {};
  if (walked.get() < 0) {
    const bool gone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EXDEV;
    return not_found(gone ? refused(WriteStatus::Elsewhere) : failed(last_error()));
  }
  if (::fstat(walked.get(), &status) != 0) {
    return not_found(failed(last_error()));
  }
  if (!known.folder->is(status)) {
    return not_found(refused(WriteStatus::Elsewhere));
  }
  return {.place = Place{.folder = known.folder,
                         .name = std::move(parts.name),
                         .resolved_path = known.resolved_path},
          .outcome = {}};
}

std::string joined(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

// Where no folder was found at load, the path as given, with no link anywhere along it; the
// folder reached is held from then on.
Found given_place(const std::string& path) {
  FolderAndName parts = split_path(path);
  if (parts.name.empty() || parts.name == "." || parts.name == "..") {
    return not_found(failed({ENOENT, std::generic_category()}));
  }
  FileDescriptor walked = open_folder_without_links(parts.folder);
  struct stat status {};
  if (walked.get() < 0 || ::fstat(walked.get(), &status) != 0) {
    return not_found(failed(last_error()));
  }
  auto folder = std::make_shared<const HeldFolder>(std::move(walked), status);
  const std::optional<std::string> folder_path = path_of_descriptor(folder->descriptor());
  std::string resolved = folder_path ? joined(*folder_path, parts.name) : resolve_path(path).path;
  return {.place = Place{.folder = std::move(folder),
                         .name = std::move(parts.name),
                         .resolved_path = std::move(resolved)},
          .outcome = {}};
}

// The rename only lasts a crash once the folder is on disk too. The file already holds the
// new contents, so a failure here does not make the save a failed one.
void sync_folder(const Place& place) {
  const FileDescriptor fd(::openat(place.at(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) {
    ::fsync(fd.get());
  }
}

std::optional<DiskFile> as_it_stands(int fd, const Place& place, bool holds_loaded_text) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return DiskFile{.resolved_path = place.resolved_path,
                  .identity = identity_of(status),
                  .holds_loaded_text = holds_loaded_text,
                  .folder = place.folder};
}

WriteOutcome written(int fd, const Place& place) {
  return {.status = WriteStatus::Written, .error = {}, .disk = as_it_stands(fd, place, false)};
}

// Gives the new, still empty file the owner, group, extended attributes and inode flags of
// the one it replaces; false when the system does not allow one of them.
bool take_identity(int fd, int original, const struct stat& existing) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) {
    return false;
  }
  if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  return copy_extended_attributes(original, fd) && copy_inode_flags(original, fd);
}

// The identity is given before the data, so that a file that cannot have it goes in place
// without its data written twice; the permission bits last, so that nothing done before
// clears set-user-ID or set-group-ID. Empty when the target has to be written in place.
std::optional<WriteOutcome> replace_atomically(const Place& place, int original,
                                               const struct stat& existing, ByteSource& bytes) {
  TemporaryFile temporary(place.at(), place.name);
  if (temporary.fd() < 0 || !take_identity(temporary.fd(), original, existing)) {
    return std::nullopt;
  }
  if (const std::error_code error = write_chunks(temporary.fd(), bytes)) {
    return failed(error);
  }
  // The kernel drops a file's capabilities (security.capability) when it is written to.
  if (!copy_extended_attributes(original, temporary.fd())) {
    return failed(last_error());
  }
  if (::fsync(temporary.fd()) != 0 || ::fchmod(temporary.fd(), existing.st_mode & 07777) != 0) {
    return failed(last_error());
  }
  if (temporary.give_name()) {
    return std::nullopt;
  }
  if (const std::error_code error = temporary.rename_over(place.name)) {
    return failed(error);
  }
  sync_folder(place);
  return written(temporary.fd(), place);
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

// Without a copy of the old bytes a failure part way could not be mended: the loaded text
// while the file still holds it, otherwise the file's bytes read now, before anything is
// written.
WriteOutcome write_in_place(const Place& place, int original, const struct stat& existing,
                            const WriteRequest& request, ByteSource& bytes) {
  const bool holds_loaded_text =
      request.known.holds_loaded_text && request.known.identity == identity_of(existing) &&
      request.loaded_text.size() == static_cast<std::uint64_t>(existing.st_size);
  const std::optional<FileCopy> copy =
      holds_loaded_text
          ? std::nullopt
          : std::make_optional<FileCopy>(original, static_cast<std::size_t>(existing.st_size));
  if (copy && copy->error()) {
    return failed(copy->error());
  }
  const std::string_view old_bytes = copy ? copy->bytes() : request.loaded_text;
  const FileDescriptor fd(::openat(place.at(), place.name.c_str(),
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
            .disk = as_it_stands(fd.get(), place, holds_loaded_text)};
  }
  if (const std::error_code error = overwrite(fd.get(), bytes)) {
    if (put_back(fd.get(), old_bytes)) {
      return {.status = WriteStatus::Damaged, .error = error, .disk = {}};
    }
    return {.status = WriteStatus::Restored,
            .error = error,
            .disk = as_it_stands(fd.get(), place, holds_loaded_text)};
  }
  return written(fd.get(), place);
}

WriteOutcome replace_existing(const Place& place, int original, const struct stat& existing,
                              const WriteRequest& request, ByteSource& bytes) {
  if (existing.st_nlink == 1) {
    // Renaming over a write-protected file would get round its protection; writing it could not.
    if (::faccessat(place.at(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
      return failed(last_error());
    }
    if (std::optional<WriteOutcome> replaced =
            replace_atomically(place, original, existing, bytes)) {
      return *replaced;
    }
    bytes.rewind();
  }
  return write_in_place(place, original, existing, request, bytes);
}

// O_EXCL: a link or a file put there meanwhile is never written through or over. A failed
// creation takes the new file away again.
WriteOutcome create(const Place& place, ByteSource& bytes) {
  const FileDescriptor fd(::openat(place.at(), place.name.c_str(),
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
        ::fstatat(place.at(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
      ::unlinkat(place.at(), place.name.c_str(), 0);
    }
    return failed(error);
  }
  sync_folder(place);
  return written(fd.get(), place);
}

WriteOutcome write_at(const Place& place, const WriteRequest& request, ByteSource& bytes) {
  struct stat found {};
  if (::fstatat(place.at(), place.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? create(place, bytes) : failed(last_error());
  }
  if (S_ISLNK(found.st_mode)) {
    return refused(WriteStatus::Elsewhere);  // put there since the path was resolved
  }
  if (!S_ISREG(found.st_mode)) {
    return refused(WriteStatus::NotRegular);
  }
  // Opened for its extended attributes and flags and, should writing in place fail, its old
  // bytes.
  const FileDescriptor original(::openat(
      place.at(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
  return replace_existing(place, original.get(), existing, request, bytes);
}

}  // namespace

WriteOutcome write_file(const std::string& path, const WriteRequest& request, ByteSource& bytes) {
  // The file read at load could not be found again by a walk without links.
  if (request.known.identity && request.known.folder == nullptr) {
    return refused(WriteStatus::Elsewhere);
  }
  const Found found =
      request.known.folder != nullptr ? held_place(path, request.known) : given_place(path);
  if (!found.place) {
    return found.outcome;
  }
  return write_at(*found.place, request, bytes);
}

}  // namespace wrenix::file
