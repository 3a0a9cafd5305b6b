#include "file/held_folder.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace wrenix::file {
namespace {

constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

FileDescriptor open_with_openat2(const std::string& path) {
  open_how how{};
  how.flags = folder_flags;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return FileDescriptor(
      static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
}

// O_NOFOLLOW guards only the last component of a lookup, so each one is looked up alone.
FileDescriptor open_one_component_at_a_time(const std::string& path) {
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
    // O_PATH with O_NOFOLLOW can open the link itself.
    if (next.get() >= 0 && (::fstat(next.get(), &status) != 0 || !S_ISDIR(status.st_mode))) {
      errno = ELOOP;
      return FileDescriptor(-1);
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

FileDescriptor open_folder_without_links(const std::string& path) {
  FileDescriptor folder = open_with_openat2(path);
  // Kernels before 5.6 lack openat2, and some sandboxes refuse it.
  if (folder.get() < 0 && (errno == ENOSYS || errno == EPERM)) {
    return open_one_component_at_a_time(path);
  }
  return folder;
}

FolderAndName split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {.folder = ".", .name = path};
  }
  return {.folder = slash == 0 ? "/" : path.substr(0, slash), .name = path.substr(slash + 1)};
}

std::optional<std::string> path_of_descriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) == target.size() || target[0] != '/') {
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace wrenix::file
