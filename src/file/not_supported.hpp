#pragma once

#include <cstdint>
#include <system_error>

namespace wrenix::file {

// The steps of a save that some file system cannot take (FAT, FUSE mounts, NFS, overlay, a
// bind-mounted file).
enum class FileOperation : std::uint8_t {
  NamelessFile,        // a new file without a name (O_TMPFILE)
  PermissionBits,      // fchmod
  ExtendedAttributes,  // listing, reading or setting them
  InodeFlags,          // FS_IOC_GETFLAGS, FS_IOC_SETFLAGS
  ClaimRoom,           // posix_fallocate
  RenameOver,          // a new file renamed over the one it replaces
  LinkNew,             // a nameless new file linked to a free name
  RenameNoReplace,     // a new file renamed to a free name, nothing replaced (RENAME_NOREPLACE)
};

// Whether `error`, the answer of `operation`, says that the file system cannot take that step
// at all, so that the save takes its next way (another kind of temporary file, a write in
// place, or nothing for a thing the file system does not keep) instead of failing.
bool says_not_supported(FileOperation operation, const std::error_code& error);

}  // namespace wrenix::file
