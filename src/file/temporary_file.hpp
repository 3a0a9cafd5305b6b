#pragma once

#include <string>
#include <system_error>

#include "file/file_descriptor.hpp"

namespace wrenix::file {

// A new file in `folder` to take a target's place. It has no name while it is written
// (O_TMPFILE) where the file system allows, so that a kill leaves nothing behind; elsewhere
// a random name nobody can take first (O_EXCL). A named one is removed again unless it has
// been renamed over the target.
class TemporaryFile {
 public:
  TemporaryFile(int folder, const std::string& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Negative when no file could be made.
  int fd() const { return fd_.get(); }

  // Gives a nameless file its random name, the last step before the rename.
  std::error_code give_name();
  std::error_code rename_over(const std::string& target);

 private:
  int folder_;
  std::string target_;
  std::string name_;  // empty while the file has none
  FileDescriptor fd_{-1};
  bool renamed_ = false;
};

}  // namespace wrenix::file
