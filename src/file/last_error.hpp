#pragma once

#include <cerrno>
#include <system_error>

namespace wrenix::file {

// The failure the last system call left in errno.
inline std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace wrenix::file
