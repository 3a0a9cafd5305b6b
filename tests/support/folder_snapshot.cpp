/*
 * Walks a directory tree into an ordered map from relative path to contents or kind, so that two
 * states of a folder can be compared with ==.
 */
#include "support/folder_snapshot.hpp"

#include <filesystem>

#include "support/file_bytes.hpp"

namespace wrenix::support {

namespace fs = std::filesystem;

Snapshot snapshot(const std::string& directory) {
  Snapshot found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).string();
    // Tested first: is_directory() and is_fifo() follow a link and would describe its target.
    if (entry.is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "<dir>";
    } else if (entry.is_fifo()) {
      found[name] = "<fifo>";  // reading it would wait for a writer
    } else {
      found[name] = read_bytes(entry.path().string());
    }
  }
  return found;
}

}  // namespace wrenix::support
