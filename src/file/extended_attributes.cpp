/*
 * Makes the extended attributes of one open file equal to those of another, and saves and restores
 * the single attribute that holds file capabilities. Reads of names and values share one loop that
 * asks for a size, reads, and starts over when the data outgrew the buffer. The copy lists both
 * files before it changes either, then removes what the source lacks and sets what it has; a
 * failure stops it there, with the earlier changes left in place.
 */
#include "file/extended_attributes.hpp"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "file/last_error.hpp"
#include "file/not_supported.hpp"

namespace wrenix::file {
namespace {

// Calls `get` with a buffer until the buffer is large enough for what it returns: the
// attribute list or a value can grow between asking for its size and reading it.
template <typename Get>
std::error_code read_sized(const Get& get, std::string& buffer) {
  // Only ERANGE, the answer to a buffer that has become too small, leads to another round with a
  // fresh size; other failures end the loop.
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      return last_error();
    }
    buffer.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      // The data may also have shrunk since its size was asked, so the padding behind what was
      // read is cut off.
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
    return says_not_supported(FileOperation::ExtendedAttributes, error) ? std::error_code() : error;
  }
  // Each name in the list ends with a NUL: in "user.a\0user.b\0" the first ends at 6, the second
  // starts at 7, and `at` reaches the size, 14, after it.
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    names.push_back(list.substr(at, end - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return {};
}

constexpr const char* capabilities_name = "security.capability";

std::error_code value_of(int fd, const char* name, std::string& value) {
  return read_sized(
      [fd, name](char* buffer, std::size_t size) { return ::fgetxattr(fd, name, buffer, size); },
      value);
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
    if (const std::error_code error = value_of(from, name.c_str(), value)) {
      return error;
    }
    // Flags of 0 create the attribute or replace it, so one that both files have needs no removal
    // first.
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return last_error();
    }
  }
  return {};
}

std::string file_capabilities(int fd) {
  std::string capabilities;
  // A failed read, a missing attribute included, gives the empty string, which
  // give_back_file_capabilities takes as nothing to restore.
  if (value_of(fd, capabilities_name, capabilities)) {
    return {};
  }
  return capabilities;
}

std::error_code give_back_file_capabilities(int fd, const std::string& capabilities) {
  std::string now;
  // value_of returns no error when the attribute is there, so capabilities that survived the write
  // are not set again.
  if (capabilities.empty() || !value_of(fd, capabilities_name, now)) {
    return {};
  }
  if (::fsetxattr(fd, capabilities_name, capabilities.data(), capabilities.size(), 0) != 0) {
    return last_error();
  }
  return {};
}

}  // namespace wrenix::file
