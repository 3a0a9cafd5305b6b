/*
 * Reads a link's target, and builds the /proc path through which TemporaryFile can link a nameless
 * file.
 */
#include "file/symbolic_link.hpp"

#include <limits.h>
#include <unistd.h>

namespace wrenix::file {

std::string read_link(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a full buffer counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) == target.size()) {
    return {};
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::string proc_fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace wrenix::file
