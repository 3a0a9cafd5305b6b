#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "file/content_hash.hpp"
#include "file/held_folder.hpp"

namespace wrenix::file {

// Which file stands at a path and in what state: another program that writes the file
// changes its size, modification time or change time, one that replaces it changes the
// inode. The change time is the one that cannot be set back (`touch -r`, `cp -p`).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& status);

// What a file made anew in a file's place takes from it, so that a private file stays private.
struct FileMetadata {
  mode_t permission_bits = 0;  // set-user-ID, set-group-ID and sticky included
  uid_t owner = 0;
  gid_t group = 0;
};

FileMetadata metadata_of(const struct stat& status);

// Whether the times of `status` are less than a clock step of any file system old.
bool times_are_recent(const struct stat& status);

// The file the editor reads and writes, as it last saw it. Copies share the held folder.
struct DiskFile {
  // Where the path led, symbolic links followed; empty when it could not be resolved.
  std::string resolved_path;
  // None when no file stood there.
  std::optional<FileIdentity> identity;
  // Whether the file still holds the bytes of the loaded text.
  bool holds_loaded_text = false;
  // What the file's bytes hashed to when identity was taken; none where that is not known.
  std::optional<ContentHash> content_hash;
  // Identity's times were then less than a clock step old (a file system may count whole
  // seconds, FAT two): another program's write of the same size in that step leaves every
  // field as it was, so only the bytes can tell.
  bool times_recent = false;
  // The file changed while it was read: what was read may be neither the old bytes nor the new.
  bool changed_while_read = false;
  // The folder resolved_path ends in, reached without following a link; held for the run.
  // None where it could not be found so: a file that was read is then never written, and a
  // missing one is created only where the path as given reaches a folder without any link.
  std::shared_ptr<const HeldFolder> folder;
  // The file's metadata when last seen; none when no file stood there. Kept apart from the
  // identity: a change of it alone is no change of the file.
  std::optional<FileMetadata> loaded_metadata;
};

// The file open as `fd` (opened through `path`): its identity and where it stands, both from
// that one descriptor, so that a link re-pointed meanwhile cannot pair one file's identity
// with another's place. Without a folder when the place found holds another file.
DiskFile disk_file_of_open(int fd, const std::string& path);

// Whether the file open as `fd`, with `status`, holds other bytes than `known` said. The cheap
// fields decide where they can: another size, or nothing known, is a change; the same fields
// with times old enough are none. Otherwise (only the times differ, another inode stands at
// the name, or the times were too recent to tell) the file is read and its hash compared.
struct ChangeCheck {
  bool changed = false;
  std::error_code error;  // the file could not be read to tell
};
ChangeCheck check_for_change(const DiskFile& known, int fd, const struct stat& status);

// The file `path` would create: its resolved place and the folder that would hold it.
DiskFile disk_file_of_missing(const std::string& path);

// The absolute path, without symbolic links or "." and "..", of the file `path` names, or
// of the file it would create: a missing last component, or a link to a missing file, is
// resolved as far as its directory.
struct ResolvedPath {
  std::string path;
  std::error_code error;
};
ResolvedPath resolve_path(const std::string& path);

}  // namespace wrenix::file
