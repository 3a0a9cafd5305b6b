#include "file/extended_attributes.hpp"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace wrenix::file {
namespace {

// Calls `get` with a buffer until the buffer is large enough for what it returns: the
// attribute list or a value can grow between asking for its size and reading it.
template <typename Get>
std::optional<std::string> read_sized(const Get& get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      return std::nullopt;
    }
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return buffer;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
  }
}

// A file system without extended attributes has none to copy.
std::optional<std::vector<std::string>> names_of(int fd) {
  const std::optional<std::string> list =
      read_sized([fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); });
  if (!list) {
    return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list->size();) {
    const std::size_t end = list->find('\0', at);
    names.push_back(list->substr(at, end - at));
    at = end == std::string::npos ? list->size() : end + 1;
  }
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool copy_extended_attributes(int from, int to) {
  const std::optional<std::vector<std::string>> wanted = names_of(from);
  const std::optional<std::vector<std::string>> present = names_of(to);
  if (!wanted || !present) {
    return false;
  }
  // A new file may have inherited attributes, such as the directory's default ACL.
  for (const std::string& name : *present) {
    if (!contains(*wanted, name) && ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : *wanted) {
    const std::optional<std::string> value =
        read_sized([from, &name](char* buffer, std::size_t size) {
          return ::fgetxattr(from, name.c_str(), buffer, size);
        });
    if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace wrenix::file
