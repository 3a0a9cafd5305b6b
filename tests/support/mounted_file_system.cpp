/*
 * Mounts a tmpfs, an overlay or a loop-mounted ext4 image on a folder inside base_, and unmounts
 * it on destruction. A failed mount does not throw: it leaves mounted_ false and the reason in
 * why_not_, so a test checks mounted() before it relies on root().
 */
#include "support/mounted_file_system.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace wrenix::support {

namespace fs = std::filesystem;

namespace {

// Runs a command quietly; true when it succeeded.
bool ran(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

MountedFileSystem::MountedFileSystem(FileSystemKind kind,
                                     const std::function<void(const fs::path&)>& fill_lower)
    : kind_(kind) {
  fs::create_directory(root());
  if (kind == FileSystemKind::Overlay) {
    for (const char* folder : {"lower", "upper", "work"}) {
      fs::create_directory(base_.path() / folder);
    }
    if (fill_lower) {
      fill_lower(lower());
    }
    // Overlayfs wants the upper and work folders on one file system, which siblings under base_
    // are.
    const std::string options = "lowerdir=" + lower().string() + ",upperdir=" + (base_ / "upper") +
                                ",workdir=" + (base_ / "work");
    mounted_ = ::mount("overlay", root().c_str(), "overlay", 0, options.c_str()) == 0;
    if (!mounted_) {
      why_not_ = std::string("mount overlay: ") + std::strerror(errno);
    }
    return;
  }
  if (kind == FileSystemKind::Tmpfs) {
    mounted_ = ::mount("tmpfs", root().c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
    if (!mounted_) {
      why_not_ = std::string("mount tmpfs: ") + std::strerror(errno);
    }
    return;
  }
  const std::string image = base_ / "ext4.img";
  // truncate leaves the image sparse, so its 32 MiB take up disk only as they are written; -F lets
  // mkfs work on a plain file.
  if (!ran("truncate -s 32M '" + image + "'") || !ran("mkfs.ext4 -q -F -I 128 '" + image + "'")) {
    why_not_ = "mkfs.ext4 -I 128 failed (e2fsprogs missing?)";
    return;
  }
  mounted_ = ran("mount -o loop '" + image + "' '" + root().string() + "'");
  if (!mounted_) {
    why_not_ = "no loop mount of an ext4 image here (not root, or no loop devices)";
  }
}

MountedFileSystem::~MountedFileSystem() {
  // The members, base_ among them, are destroyed after this body, so the mount has to go first. A
  // plain unmount fails while something still uses the mount; MNT_DETACH then takes it out of the
  // tree at once.
  if (mounted_ && ::umount2(root().c_str(), 0) != 0) {
    ::umount2(root().c_str(), MNT_DETACH);
  }
}

std::string MountedFileSystem::name() const {
  switch (kind_) {
    case FileSystemKind::Tmpfs:
      return "tmpfs";
    case FileSystemKind::Ext4WholeSeconds:
      return "ext4 with 128-byte inodes";
    case FileSystemKind::Overlay:
      break;
  }
  return "overlay";
}

}  // namespace wrenix::support
