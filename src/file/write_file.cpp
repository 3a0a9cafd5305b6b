#include "file/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "file/content_hash.hpp"
#include "file/extended_attributes.hpp"
#include "file/file_copy.hpp"
#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"
#include "file/inode_flags.hpp"
#include "file/last_error.hpp"
#include "file/not_supported.hpp"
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

// Where a save writes: one name in one folder, held for it.
struct Place {
  std::shared_ptr<const HeldFolder> folder;
  std::string name;
  std::string resolved_path;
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
  const FolderReached walked = HeldFolder::walk(parts.folder);
  if (walked.error) {
    const int error = walked.error.value();
    const bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV;
    return not_found(gone ? refused(WriteStatus::Elsewhere) : failed(walked.error));
  }
  if (!known.folder->is(*walked.folder)) {
    return not_found(refused(WriteStatus::Elsewhere));
  }
  return {.place = Place{.folder = known.folder,
                         .name = std::move(parts.name),
                         .resolved_path = known.resolved_path},
          .outcome = {}};
}

// Where no folder was found at load, the path as given, with no link anywhere along it; the
// folder reached is held from then on.
Found given_place(const std::string& path) {
  FolderAndName parts = split_path(path);
  if (parts.name.empty() || parts.name == "." || parts.name == "..") {
    return not_found(failed(error_of(ENOENT)));
  }
  FolderReached walked = HeldFolder::walk(parts.folder);
  if (walked.error) {
    return not_found(failed(walked.error));
  }
  const std::string folder_path = walked.folder->path();
  std::string resolved =
      folder_path.empty() ? resolve_path(path).path : joined(folder_path, parts.name);
  return {.place = Place{.folder = std::move(walked.folder),
                         .name = std::move(parts.name),
                         .resolved_path = std::move(resolved)},
          .outcome = {}};
}

// The file open as `fd`, holding bytes of `hash`. Taken from the descriptor, before the file
// is renamed into place or its folder flushed: a later look would take another program's
// write that came in the meantime for ours.
std::optional<DiskFile> as_it_stands(int fd, const Place& place, bool holds_loaded_text,
                                     ContentHash hash) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return DiskFile{.resolved_path = place.resolved_path,
                  .identity = identity_of(status),
                  .holds_loaded_text = holds_loaded_text,
                  .content_hash = hash,
                  .times_recent = times_are_recent(status),
                  .changed_while_read = false,
                  .folder = place.folder,
                  .loaded_metadata = metadata_of(status)};
}

WriteOutcome written(std::optional<DiskFile> disk) {
  return {.status = WriteStatus::Written, .error = {}, .disk = std::move(disk)};
}

// Sets the permission bits unless the file has them already: a file system that keeps no
// bits of its own (FAT) gives every file the same, and refuses to change them.
std::error_code give_permission_bits(int fd, mode_t bits) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return last_error();
  }
  if ((status.st_mode & 07777) == bits || ::fchmod(fd, bits) == 0) {
    return {};
  }
  return last_error();
}

// Gives the new, still empty file the owner, group, permission bits (set-user-ID and
// set-group-ID aside, which a write could clear), extended attributes and inode flags of the
// one it replaces; fails when the system does not allow one of them. The bits go before the
// attributes, whose access ACL sets them again as it was.
std::error_code take_identity(int fd, int original, const struct stat& existing) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) {
    return last_error();
  }
  if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return last_error();
  }
  if (const std::error_code error = give_permission_bits(fd, existing.st_mode & 0777)) {
    return error;
  }
  if (const std::error_code error = copy_extended_attributes(original, fd)) {
    return error;
  }
  return copy_inode_flags(original, fd);
}

// The identity is given before the data, so that a file that cannot have it goes in place
// without its data written twice; the permission bits last, so that nothing done before
// clears set-user-ID or set-group-ID. Empty when the target has to be written in place.
std::optional<WriteOutcome> replace_atomically(const Place& place, int original,
                                               const struct stat& existing, ByteSource& bytes) {
  TemporaryFile temporary(*place.folder, place.name);
  if (temporary.error() || take_identity(temporary.fd(), original, existing)) {
    return std::nullopt;
  }
  // The old file's pages in the cache go first: the new file's reuse them, instead of as many
  // again that the system may have to find first (or a virtual machine's host to fault in).
  ::posix_fadvise(original, 0, 0, POSIX_FADV_DONTNEED);
  ContentHash hash;
  if (const std::error_code error = write_pieces(temporary.fd(), bytes.next, &hash)) {
    return failed(error);
  }
  // The kernel drops a file's capabilities (security.capability) when it is written to; the
  // other attributes stay as they were copied.
  if (const std::error_code error =
          give_back_file_capabilities(temporary.fd(), file_capabilities(original))) {
    return failed(error);
  }
  if (::fsync(temporary.fd()) != 0) {
    return failed(last_error());
  }
  if (const std::error_code error =
          give_permission_bits(temporary.fd(), existing.st_mode & 07777)) {
    return failed(error);
  }
  std::optional<DiskFile> disk = as_it_stands(temporary.fd(), place, false, hash);
  if (temporary.give_name()) {
    return std::nullopt;
  }
  if (const std::error_code error = temporary.rename_over(place.name)) {
    if (says_not_supported(FileOperation::RenameOver, error)) {
      return std::nullopt;
    }
    return failed(error);
  }
  return written(std::move(disk));
}

// Rewriting a file in place destroys its old contents as it goes, so the room for the new
// ones is claimed first: a full file system or a file-size limit then fails the save while the
// old contents are still whole. Where the file system cannot claim room, the write goes ahead.
std::error_code claim_room(int fd, const struct stat& status, std::uint64_t size) {
  if (size <= static_cast<std::uint64_t>(status.st_size)) {
    return {};
  }
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0 || says_not_supported(FileOperation::ClaimRoom, error_of(error))) {
    return {};
  }
  // Whatever the attempt added went beyond the old end.
  [[maybe_unused]] const int cut = ::ftruncate(fd, status.st_size);
  return error_of(error);
}

// Cuts off what lies after the `size` bytes just written, and puts the file on the disk.
std::error_code end_at(int fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
    return last_error();
  }
  return {};
}

// The new contents over the old ones, the rest of the old ones cut off after them.
std::error_code overwrite(int fd, ByteSource& bytes, ContentHash& hash) {
  if (const std::error_code error = write_pieces(fd, bytes.next, &hash)) {
    return error;
  }
  return end_at(fd, bytes.size);
}

std::error_code put_back(int fd, std::string_view original) {
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return last_error();
  }
  if (const std::error_code error = write_all(fd, original)) {
    return error;
  }
  return end_at(fd, original.size());
}

// A write by anyone without CAP_FSETID clears set-user-ID and set-group-ID, and any write
// takes the file capabilities: they are given back where the user may set them.
void give_back_privileges(int fd, const struct stat& existing, const std::string& capabilities) {
  [[maybe_unused]] const std::error_code given = give_back_file_capabilities(fd, capabilities);
  if ((existing.st_mode & (S_ISUID | S_ISGID)) != 0) {
    [[maybe_unused]] const std::error_code kept =
        give_permission_bits(fd, existing.st_mode & 07777);
  }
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
          : std::make_optional(copy_of_file(original, static_cast<std::size_t>(existing.st_size)));
  if (copy && copy->error) {
    return failed(copy->error);
  }
  const std::string_view old_bytes = copy ? copy->view() : request.loaded_text;
  // Worked out only where the old bytes stay, on a failure.
  const auto old_hash = [&] {
    return holds_loaded_text && request.known.content_hash ? *request.known.content_hash
                                                           : content_hash_of(old_bytes);
  };
  const Opened file = place.folder->open_file(place.name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (file.error) {
    return failed(file.error);
  }
  const FileDescriptor& fd = file.fd;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return failed(last_error());
  }
  if (status.st_dev != existing.st_dev || status.st_ino != existing.st_ino) {
    return refused(WriteStatus::Changed);  // replaced while the save was under way
  }
  const std::string capabilities = file_capabilities(fd.get());
  // Either failure leaves the old bytes, but a new modification time, which must not read as
  // another program's change at the next save.
  if (const std::error_code error = claim_room(fd.get(), status, bytes.size)) {
    return {.status = WriteStatus::Failed,
            .error = error,
            .disk = as_it_stands(fd.get(), place, holds_loaded_text, old_hash())};
  }
  ContentHash hash;
  if (const std::error_code error = overwrite(fd.get(), bytes, hash)) {
    if (put_back(fd.get(), old_bytes)) {
      return {.status = WriteStatus::Damaged, .error = error, .disk = {}};
    }
    give_back_privileges(fd.get(), existing, capabilities);
    return {.status = WriteStatus::Restored,
            .error = error,
            .disk = as_it_stands(fd.get(), place, holds_loaded_text, old_hash())};
  }
  give_back_privileges(fd.get(), existing, capabilities);
  return written(as_it_stands(fd.get(), place, false, hash));
}

WriteOutcome replace_existing(const Place& place, int original, const struct stat& existing,
                              const WriteRequest& request, ByteSource& bytes) {
  if (existing.st_nlink == 1) {
    // Renaming over a write-protected file would get round its protection; writing it could not.
    if (::faccessat(place.folder->descriptor(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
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

// A file made anew for one that was loaded is private to its maker until it has that file's
// metadata; where no file was loaded, it is as open as the umask lets it be.
mode_t mode_of_new_file(const DiskFile& known) {
  constexpr mode_t everyone_reads_and_writes = 0666;
  return known.loaded_metadata ? S_IRUSR | S_IWUSR : everyone_reads_and_writes;
}

// The owner and group where they can be given: root gives both, a user only a group of theirs.
void give_owner(int fd, const FileMetadata& metadata) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 ||
      (status.st_uid == metadata.owner && status.st_gid == metadata.group)) {
    return;
  }
  if (::fchown(fd, metadata.owner, metadata.group) != 0) {
    [[maybe_unused]] const int group_only = ::fchown(fd, static_cast<uid_t>(-1), metadata.group);
  }
}

// Fills a new file and gives it the loaded file's metadata: the owner before the data, the
// permission bits after it, so that the write clears no set-user-ID. A file system that keeps
// no owner or bits of its own gives none.
std::error_code fill_new_file(int fd, const DiskFile& known, ByteSource& bytes, ContentHash& hash) {
  if (known.loaded_metadata) {
    give_owner(fd, *known.loaded_metadata);
  }
  if (const std::error_code error = write_pieces(fd, bytes.next, &hash)) {
    return error;
  }
  if (::fsync(fd) != 0) {
    return last_error();
  }
  if (!known.loaded_metadata) {
    return {};
  }
  const std::error_code error = give_permission_bits(fd, known.loaded_metadata->permission_bits);
  return says_not_supported(FileOperation::PermissionBits, error) ? std::error_code() : error;
}

// A link or a file put there meanwhile is never written through or over. A failed creation
// takes the new file away again; a kill part way leaves a partial file under the name.
WriteOutcome create_in_place(const Place& place, const DiskFile& known, ByteSource& bytes) {
  TemporaryFile created(
      *place.folder, [&place](int) { return place.name; }, 1, mode_of_new_file(known));
  if (created.error()) {
    return created.error() == std::errc::file_exists ? refused(WriteStatus::Changed)
                                                     : failed(created.error());
  }
  ContentHash hash;
  if (const std::error_code error = fill_new_file(created.fd(), known, bytes, hash)) {
    return failed(error);
  }
  std::optional<DiskFile> disk = as_it_stands(created.fd(), place, false, hash);
  created.keep();
  return written(std::move(disk));
}

bool cannot_take_free_name(const TemporaryFile& file, const std::error_code& error) {
  return says_not_supported(
      file.name().empty() ? FileOperation::LinkNew : FileOperation::RenameNoReplace, error);
}

// The file is filled aside and only then put at the name, where nothing may have come
// meanwhile: a kill part way leaves no partial file. Empty where the file system cannot put
// a file at a name without replacing what is there.
std::optional<WriteOutcome> create_atomically(const Place& place, const DiskFile& known,
                                              ByteSource& bytes) {
  TemporaryFile created(*place.folder, place.name, mode_of_new_file(known));
  if (created.error()) {
    return failed(created.error());
  }
  ContentHash hash;
  if (const std::error_code error = fill_new_file(created.fd(), known, bytes, hash)) {
    return failed(error);
  }
  std::optional<DiskFile> disk = as_it_stands(created.fd(), place, false, hash);
  if (const std::error_code error = created.move_to_free_name(place.name)) {
    if (cannot_take_free_name(created, error)) {
      return std::nullopt;
    }
    return error == std::errc::file_exists ? refused(WriteStatus::Changed) : failed(error);
  }
  return written(std::move(disk));
}

WriteOutcome create(const Place& place, const DiskFile& known, ByteSource& bytes) {
  if (std::optional<WriteOutcome> outcome = create_atomically(place, known, bytes)) {
    return std::move(*outcome);
  }
  bytes.rewind();
  return create_in_place(place, known, bytes);
}

// Another file at the name (a rename put it there, or a hard link to someone else's file) is
// never written through, nor does it lend its metadata: a new file takes the name.
WriteOutcome replace_other_file(const Place& place, const DiskFile& known, ByteSource& bytes) {
  TemporaryFile temporary(*place.folder, place.name, mode_of_new_file(known));
  if (temporary.error()) {
    return failed(temporary.error());
  }
  ContentHash hash;
  if (const std::error_code error = fill_new_file(temporary.fd(), known, bytes, hash)) {
    return failed(error);
  }
  std::optional<DiskFile> disk = as_it_stands(temporary.fd(), place, false, hash);
  if (const std::error_code error = temporary.give_name()) {
    return failed(error);
  }
  if (const std::error_code error = temporary.rename_over(place.name)) {
    return failed(error);
  }
  return written(std::move(disk));
}

bool is_the_loaded_file(const DiskFile& known, const struct stat& status) {
  return known.identity && known.identity->device == status.st_dev &&
         known.identity->inode == status.st_ino;
}

WriteOutcome write_at(const Place& place, const WriteRequest& request, ByteSource& bytes) {
  struct stat found {};
  if (const std::error_code error = place.folder->status_of(place.name, found)) {
    return error == std::errc::no_such_file_or_directory ? create(place, request.known, bytes)
                                                         : failed(error);
  }
  if (S_ISLNK(found.st_mode)) {
    return refused(WriteStatus::Elsewhere);  // put there since the path was resolved
  }
  if (!S_ISREG(found.st_mode)) {
    return refused(WriteStatus::NotRegular);
  }
  // Opened for its extended attributes and flags and, should writing in place fail, its old
  // bytes.
  const Opened original = place.folder->open_file(place.name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (original.error) {
    return failed(original.error);
  }
  struct stat existing {};
  if (::fstat(original.fd.get(), &existing) != 0) {
    return failed(last_error());
  }
  if (!S_ISREG(existing.st_mode)) {
    return refused(WriteStatus::NotRegular);
  }
  if (!request.overwrite_changes) {
    const ChangeCheck check = check_for_change(request.known, original.fd.get(), existing);
    if (check.error) {
      return failed(check.error);
    }
    if (check.changed) {
      return refused(WriteStatus::Changed);
    }
  }
  if (!is_the_loaded_file(request.known, existing)) {
    return replace_other_file(place, request.known, bytes);
  }
  return replace_existing(place, original.fd.get(), existing, request, bytes);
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
