#pragma once

#include <string>

#include "document/disk_file.hpp"
#include "document/editor_state.hpp"
#include "document/page_array.hpp"

namespace wrenix::document {

struct FileBytes {
  LoadOutcome outcome = LoadOutcome::Loaded;
  PageArray<char> bytes;  // the whole file when Loaded, empty otherwise
  FileIdentity identity;  // the file's once read, when Loaded
};

// Reads the regular file at `path` whole, into one buffer. Missing only when the path names
// nothing (ENOENT); anything else that stops the read, a directory, a FIFO or a device
// included, is Unreadable.
FileBytes read_file(const std::string& path);

}  // namespace wrenix::document
