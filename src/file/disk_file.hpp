#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace wrenix::file {

// Which file stands at a path and in what state: another program that writes the file
// changes its size or modification time, one that replaces it changes the inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& status);

// The file the editor reads and writes, as it last saw it.
struct DiskFile {
  // Where the path led, symbolic links followed; empty when it could not be resolved.
  std::string resolved_path;
  // None when no file stood there.
  std::optional<FileIdentity> identity;
  // Whether the file still holds the bytes of the loaded text.
  bool holds_loaded_text = false;
};

// The absolute path, without symbolic links or "." and "..", of the file `path` names, or
// of the file it would create: a missing last component, or a link to a missing file, is
// resolved as far as its directory.
struct ResolvedPath {
  std::string path;
  std::error_code error;
};
ResolvedPath resolve_path(const std::string& path);

}  // namespace wrenix::file
