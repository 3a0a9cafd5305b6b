#include "file/extended_attributes.hpp"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

// Calls `get` with a buffer until the buffer is large enough for what it returns: the
// attribute list or a value can grow between asking for its size and reading it.
template <typename Get>
std::error_code read_sized(const Get& get, std::string& buffer) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      return last_error();
    }
    buffer.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return {};
    }
    if (errno != ERANGE) {
      return last_error();
    }
  }
}

// A file system without extended attributes has none to copy.
std::error_code names_of(int fd, std::vector<std::string>& names) {
  std::string list;
  const std::error_code error = read_sized(
      [fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); }, list);
  if (error) {
    return error == std::errc::not_supported ? std::error_code() : error;
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    names.push_back(list.substr(at, end - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return {};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::error_code copy_extended_attributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (const std::error_code error = names_of(from, wanted)) {
    return error;
  }
  if (const std::error_code error = names_of(to, present)) {
    return error;
  }
  // A new file may have inherited attributes, such as the directory's default ACL.
  for (const std::string& name : present) {
    if (!contains(wanted, name) && ::fremovexattr(to, name.c_str()) != 0) {
      return last_error();
    }
  }
  std::string value;
  for (const std::string& name : wanted) {
    const std::error_code error = read_sized(
        [from, &name](char* buffer, std::size_t size) {
          return ::fgetxattr(from, name.c_str(), buffer, size);
        },
        value);
    if (error) {
      return error;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return last_error();
    }
  }
  return {};
}

}  // namespace wrenix::file
