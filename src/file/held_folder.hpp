#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "file/file_descriptor.hpp"

namespace wrenix::file {

// The folder a file lives in, kept open (O_PATH) for the run, so that every step of a save
// acts on a name in that one folder whatever its path comes to lead to.
class HeldFolder {
 public:
  HeldFolder(FileDescriptor folder, const struct stat& status)
      : folder_(std::move(folder)), device_(status.st_dev), inode_(status.st_ino) {}

  // The base for *at calls; valid while the HeldFolder lives.
  int descriptor() const { return folder_.get(); }
  bool is(const struct stat& status) const {
    return status.st_dev == device_ && status.st_ino == inode_;
  }

 private:
  FileDescriptor folder_;
  dev_t device_;
  ino_t inode_;
};

// Opens the folder `path` names (absolute, or from the working folder) as O_PATH, following
// no symbolic link in any of its components; negative, with errno set, when it cannot.
FileDescriptor open_folder_without_links(const std::string& path);

// A path cut at its last slash: the folder ("." when none is named) and the name in it.
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName split_path(const std::string& path);

// The path the kernel names for an open descriptor; none without /proc.
std::optional<std::string> path_of_descriptor(int fd);

}  // namespace wrenix::file
