#pragma once

#include <string>
#include <vector>

#include "file/disk_file.hpp"
#include "file/read_file.hpp"
#include "file/write_file.hpp"

namespace wrenix::file {

// A file as the editor holds it: read once, then written as often as wanted, each write
// knowing the file as the one before left it.
class OpenFile {
 public:
  explicit OpenFile(std::string path);

  // Writes the pieces, as they are, in their order.
  WriteOutcome write(const std::vector<std::string>& pieces, bool overwrite_changes = false);

  const std::string& path() const { return path_; }
  ReadStatus status() const { return status_; }
  const std::string& loaded() const { return loaded_; }
  const DiskFile& disk() const { return disk_; }

 private:
  std::string path_;
  ReadStatus status_;
  std::string loaded_;
  DiskFile disk_;
};

}  // namespace wrenix::file
