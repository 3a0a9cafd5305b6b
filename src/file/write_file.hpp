#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "file/byte_source.hpp"
#include "file/disk_file.hpp"

namespace wrenix::file {

enum class WriteStatus : std::uint8_t {
  Written,
  Changed,     // another program changed, replaced or created the file since it was last seen
  Elsewhere,   // the path now leads to another file than the one that was opened
  NotRegular,  // the path names a directory, a device, a FIFO, a socket
  Failed,      // the file is as it was
  Restored,    // writing in place failed part way; the old bytes were written back
  Damaged,     // writing in place failed part way, and so did writing the old bytes back
};

struct WriteOutcome {
  WriteStatus status = WriteStatus::Written;
  std::error_code error;  // why, for the failures
  // The file as it stands now, when a write or a write-back changed its modification time.
  std::optional<DiskFile> disk;
};

struct WriteRequest {
  // The file as it was last seen: a save writes only to that file, and only while nobody
  // else has changed it, unless `overwrite_changes`.
  const DiskFile& known;
  bool overwrite_changes = false;
  // What the file holds while known.holds_loaded_text, to write back if writing in place
  // fails part way.
  std::string_view loaded_text;
};

// Replaces the contents of the file at `path` by `bytes`, following symbolic links and
// creating a missing file where no link stands. The bytes go to a new file under a random
// name in the target's directory, which is given the target's owner, group, permission bits
// and extended attributes and then renamed over it, so a failure leaves the old contents
// whole. A file with other hard links, or one whose identity the new file cannot take, or
// whose directory takes no new file, or that is a mount point, is rewritten in place, and its
// old bytes are written back if that fails part way. Only the file that was known is ever
// written in place: a file gone since is made anew, and another file at the name replaced by
// a new one, each with the known file's owner, group and permission bits. No temporary file
// outlives the call, nor does a file written in place change, when it throws std::bad_alloc.
WriteOutcome write_file(const std::string& path, const WriteRequest& request, ByteSource& bytes);

}  // namespace wrenix::file
