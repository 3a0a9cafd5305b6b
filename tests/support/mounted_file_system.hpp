#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace wrenix::support {

enum class FileSystemKind : std::uint8_t {
  Tmpfs,
  // ext4 with 128-byte inodes, whose times count whole seconds (mkfs.ext4 -I 128, loop-mounted).
  Ext4WholeSeconds,
  // overlayfs over a lower folder of the test's making: a file opened for writing or given
  // new metadata is copied up, to another inode.
  Overlay,
};

// A file system of its own for one test, mounted on a fresh folder and taken away with it.
// Mounting needs root and, for an image, loop devices: where it fails, why_not() says why.
class MountedFileSystem {
 public:
  // `fill_lower` puts an overlay's lower files in the folder it is given, before the mount.
  explicit MountedFileSystem(
      FileSystemKind kind,
      const std::function<void(const std::filesystem::path&)>& fill_lower = {});
  ~MountedFileSystem();
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  std::string name() const;
  // The folder the file system is mounted on, and the folder that holds it.
  std::filesystem::path root() const { return base_.path() / "mounted"; }
  std::filesystem::path lower() const { return base_.path() / "lower"; }
  const TempDir& base() const { return base_; }

 private:
  FileSystemKind kind_;
  TempDir base_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace wrenix::support
