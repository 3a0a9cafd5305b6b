/*
 * Reaches folders, holds them as O_PATH descriptors and acts on names relative to these. A walk
 * without links is tried with openat2 first and component by component where that call is
 * unavailable, while an open follows links; both pass through one helper that pairs the descriptor
 * with its device and inode. A failure travels as a negative descriptor plus errno until it is
 * turned into an error code, so errno has to survive the steps between.
 */
#include "file/held_folder.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "file/symbolic_link.hpp"

namespace wrenix::file {
namespace {

// O_PATH needs no read permission on the folder itself and still serves as a base for *at calls
// and for fstat.
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

FileDescriptor open_with_openat2(const std::string& path) {
  open_how how{};
  how.flags = folder_flags;
  // The kernel then refuses a link in every component with ELOOP, not just in the last one.
  how.resolve = RESOLVE_NO_SYMLINKS;
  return FileDescriptor(
      static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
}

// O_NOFOLLOW guards only the last component of a lookup, so each one is looked up alone.
FileDescriptor open_one_component_at_a_time(const std::string& path) {
  // For "/a//b/" this opens "/", then a, then b: the empty pieces that doubled or trailing slashes
  // leave are skipped. A relative path starts from the working folder.
  FileDescriptor current(::open(path.starts_with('/') ? "/" : ".", folder_flags));
  for (std::size_t at = 0; current.get() >= 0 && at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    FileDescriptor next(::openat(current.get(), component.c_str(), folder_flags | O_NOFOLLOW));
    struct stat status {};
    // A link is refused as openat2 refuses it, with ELOOP, where the kernel says ENOTDIR.
    if (next.get() < 0 && errno == ENOTDIR &&
        ::fstatat(current.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
      errno = ELOOP;
    }
    // O_PATH with O_NOFOLLOW could open the link itself.
    if (next.get() >= 0 && (::fstat(next.get(), &status) != 0 || !S_ISDIR(status.st_mode))) {
      errno = ELOOP;
      return FileDescriptor(-1);
    }
    // The move closes the parent, which the child no longer needs. A failed open is moved in too:
    // it ends the loop and is what the caller gets.
    current = std::move(next);
  }
  return current;
}

FileDescriptor open_without_links(const std::string& path) {
  FileDescriptor folder = open_with_openat2(path);
  // Kernels before 5.6 lack openat2, and some sandboxes refuse it.
  if (folder.get() < 0 && (errno == ENOSYS || errno == EPERM)) {
    return open_one_component_at_a_time(path);
  }
  // Other failures, such as ELOOP for a link, are the answer itself and are not tried again the
  // slower way.
  return folder;
}

FolderReached held(FileDescriptor folder) {
  struct stat status {};
  // After a failed open fstat is not called, so last_error still reports why the open failed.
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0) {
    return {.folder = nullptr, .error = last_error()};
  }
  return {.folder = std::make_shared<const HeldFolder>(std::move(folder), status), .error = {}};
}

}  // namespace

FolderReached HeldFolder::walk(const std::string& path) {
  return held(open_without_links(path));
}

FolderReached HeldFolder::open(const std::string& path) {
  return held(FileDescriptor(::open(path.c_str(), folder_flags)));
}

bool HeldFolder::reached_by(const std::string& path) const {
  // Device and inode are compared rather than path text, since several paths can lead to one
  // folder.
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && is(status);
}

std::string HeldFolder::path() const {
  return path_of_descriptor(descriptor());
}

std::error_code HeldFolder::status_of(const std::string& name, struct stat& status) const {
  return ::fstatat(descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
             ? std::error_code()
             : last_error();
}

Opened HeldFolder::open_file(const std::string& name, int flags, mode_t mode) const {
  return opened(::openat(descriptor(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

void HeldFolder::remove_if_still(const std::string& name, const struct stat& ours) const {
  struct stat now {};
  // status_of does not follow links, so a link now at the name shows its own inode and stays. A
  // name that is already gone, or an unlink that fails, is passed over silently.
  if (!status_of(name, now) && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino) {
    ::unlinkat(descriptor(), name.c_str(), 0);
  }
}

std::error_code HeldFolder::rename(const std::string& from, const std::string& to) const {
  // Both names are taken in the held folder, and an existing `to` is replaced in one step, without
  // a moment in which the name is missing.
  return ::renameat(descriptor(), from.c_str(), descriptor(), to.c_str()) == 0 ? std::error_code()
                                                                               : last_error();
}

std::error_code HeldFolder::sync() const {
  // An O_PATH descriptor cannot be flushed; the folder opened for reading through it can.
  const Opened readable = opened(::openat(descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.error) {
    return readable.error;
  }
  return ::fsync(readable.fd.get()) == 0 ? std::error_code() : last_error();
}

FolderAndName split_path(const std::string& path) {
  // "/a/b" gives "/a" and "b", "/a" gives "/" and "a", and "a/" gives "a" with an empty name.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {.folder = ".", .name = path};
  }
  return {.folder = slash == 0 ? "/" : path.substr(0, slash), .name = path.substr(slash + 1)};
}

std::string joined(const std::string& folder, const std::string& name) {
  // The test keeps the root from becoming "//name".
  return (folder.ends_with('/') ? folder : folder + "/") + name;
}

std::string path_of_descriptor(int fd) {
  // For a pipe or socket the kernel gives a label such as "pipe:[7]", which is no path; only a
  // target that starts with a slash is returned.
  std::string target = read_link(proc_fd_path(fd));
  return target.starts_with('/') ? target : std::string();
}

}  // namespace wrenix::file
