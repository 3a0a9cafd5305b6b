/*
 * Ties a path to the file behind it and judges later whether that file changed. The path is
 * resolved through its symbolic links, even when its last component does not exist, and the folder
 * it lies in is walked to and held; for an open file its identity, metadata and the recency of its
 * times are recorded too. check_for_change compares such a record with a fresh status, cheapest
 * test first. Records start without a content hash, and until one is set the check rests on
 * identity alone.
 */
#include "file/disk_file.hpp"
#include "file/last_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "file/symbolic_link.hpp"

namespace wrenix::file {
namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int most_links = 40;

// The coarsest step of a file system's clock: FAT's.
constexpr std::int64_t clock_step_seconds = 2;

// Given a null buffer, realpath allocates the result itself, so it is released with std::free.
ResolvedPath real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) {
    return {.path = {}, .error = last_error()};
  }
  return {.path = real.get(), .error = {}};
}

}  // namespace

DiskFile disk_file_of_open(int fd, const std::string& path) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    return {};
  }
  std::string named = path_of_descriptor(fd);
  DiskFile disk{.resolved_path = named.empty() ? resolve_path(path).path : std::move(named),
                .identity = identity_of(opened),
                .holds_loaded_text = false,
                .content_hash = std::nullopt,
                .times_recent = times_are_recent(opened),
                .changed_while_read = false,
                .folder = nullptr};
  disk.loaded_metadata = metadata_of(opened);
  const FolderAndName place = split_path(disk.resolved_path);
  FolderReached reached = HeldFolder::walk(place.folder);
  struct stat status {};
  // The folder is kept only if the name in it still leads to the inode that is open; after a
  // rename or replacement it stays null.
  if (reached.folder != nullptr && !reached.folder->status_of(place.name, status) &&
      status.st_dev == opened.st_dev && status.st_ino == opened.st_ino) {
    disk.folder = std::move(reached.folder);
  }
  return disk;
}

DiskFile disk_file_of_missing(const std::string& path) {
  const ResolvedPath resolved = resolve_path(path);
  if (resolved.error) {
    return {};
  }
  FolderReached reached = HeldFolder::walk(split_path(resolved.path).folder);
  if (reached.folder == nullptr) {
    return {};
  }
  return {.resolved_path = resolved.path,
          .identity = std::nullopt,
          .holds_loaded_text = false,
          .content_hash = std::nullopt,
          .times_recent = false,
          .changed_while_read = false,
          .folder = std::move(reached.folder)};
}

ChangeCheck check_for_change(const DiskFile& known, int fd, const struct stat& status) {
  if (known.changed_while_read || !known.identity) {
    return {.changed = true, .error = {}};
  }
  const FileIdentity now = identity_of(status);
  if (now.size != known.identity->size) {
    return {.changed = true, .error = {}};
  }
  // Equal times prove nothing if they were recent when recorded: a second write within the same
  // clock step could leave them as they were.
  if (now == *known.identity && !known.times_recent) {
    return {.changed = false, .error = {}};
  }
  if (!known.content_hash) {
    return {.changed = now != *known.identity, .error = {}};
  }
  const FileHash file = content_hash_of_file(fd);
  // When the read failed, `error` is set and `changed` means nothing.
  return {.changed = file.hash != *known.content_hash, .error = file.error};
}

FileIdentity identity_of(const struct stat& status) {
  return {.device = status.st_dev,
          .inode = status.st_ino,
          .size = status.st_size,
          .modified_seconds = status.st_mtim.tv_sec,
          .modified_nanoseconds = status.st_mtim.tv_nsec,
          .changed_seconds = status.st_ctim.tv_sec,
          .changed_nanoseconds = status.st_ctim.tv_nsec};
}

FileMetadata metadata_of(const struct stat& status) {
  // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission
  // bits, and drops the file type.
  return {
      .permission_bits = status.st_mode & 07777, .owner = status.st_uid, .group = status.st_gid};
}

bool times_are_recent(const struct stat& status) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // With the later time at 98, a clock at 100 still counts as recent (2 <= 2), one at 101 does
  // not.
  const std::int64_t latest = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
  // A time in the future is as good as none: no step has passed since.
  return now.tv_sec - latest <= clock_step_seconds;
}

ResolvedPath resolve_path(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= most_links; ++links) {
    ResolvedPath real = real_path(current);
    // Success ends the search here too, as does any failure other than a missing component.
    if (real.error != std::errc::no_such_file_or_directory) {
      return real;
    }
    // Something along the way is missing: only the last component may be.
    const auto [directory, name] = split_path(current);
    if (name.empty() || name == "." || name == "..") {
      return {.path = {}, .error = error_of(ENOENT)};
    }
    struct stat status {};
    // lstat looks at the link itself, so a link whose target is missing is still found and
    // followed by hand.
    if (::lstat(current.c_str(), &status) == 0) {
      const std::string target = S_ISLNK(status.st_mode) ? read_link(current) : "";
      if (target.empty()) {
        return {.path = {}, .error = error_of(ENOENT)};
      }
      // A relative target counts from the link's own directory, not from the working directory.
      current = target.starts_with('/') ? target : joined(directory, target);
      continue;
    }
    // Nothing bears the last name, so only its directory has to exist.
    ResolvedPath real_directory = real_path(directory);
    if (real_directory.error) {
      return real_directory;
    }
    return {.path = joined(real_directory.path, name), .error = {}};
  }
  return {.path = {}, .error = error_of(ELOOP)};
}

}  // namespace wrenix::file
