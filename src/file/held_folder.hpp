#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <system_error>

#include "file/file_descriptor.hpp"

namespace wrenix::file {

class HeldFolder;

// A folder reached, or why it could not be.
struct FolderReached {
  std::shared_ptr<const HeldFolder> folder;
  std::error_code error;
};

// A folder kept open (O_PATH) for as long as it is needed, so that every step of a save acts
// on a name in that one folder whatever its path comes to lead to. Each name operation acts
// on the name itself, never on where a symbolic link of that name leads.
class HeldFolder {
 public:
  // The folder `path` names (absolute, or from the working folder), reached without following
  // a symbolic link in any of its components.
  static FolderReached walk(const std::string& path);
  // The folder `path` leads to, links followed: for a folder in which only new files are made.
  static FolderReached open(const std::string& path);

  HeldFolder(FileDescriptor folder, const struct stat& status)
      : folder_(std::move(folder)), device_(status.st_dev), inode_(status.st_ino) {}

  // The base for *at calls; valid while the HeldFolder lives.
  int descriptor() const { return folder_.get(); }
  bool is(const struct stat& status) const {
    return status.st_dev == device_ && status.st_ino == inode_;
  }
  bool is(const HeldFolder& other) const {
    return other.device_ == device_ && other.inode_ == inode_;
  }
  // Whether `path`, links followed, leads to this folder.
  bool reached_by(const std::string& path) const;
  // The path the kernel names for it; empty without /proc.
  std::string path() const;

  std::error_code status_of(const std::string& name, struct stat& status) const;
  // Opens `name` with `flags` (O_NOFOLLOW and O_CLOEXEC added): a link is never opened through.
  Opened open_file(const std::string& name, int flags, mode_t mode = 0) const;
  // Removes `name` only while it is still the file `ours` describes: in a folder others write
  // in, it may stand for another file by now.
  void remove_if_still(const std::string& name, const struct stat& ours) const;
  std::error_code rename(const std::string& from, const std::string& to) const;
  // Flushes the folder itself, so that a name made or changed in it lasts a crash.
  std::error_code sync() const;

 private:
  FileDescriptor folder_;
  dev_t device_;
  ino_t inode_;
};

// A path cut at its last slash: the folder ("." when none is named) and the name in it.
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName split_path(const std::string& path);

// `name` in the folder at `folder`.
std::string joined(const std::string& folder, const std::string& name);

// The path the kernel names for an open descriptor; empty without /proc.
std::string path_of_descriptor(int fd);

}  // namespace wrenix::file
