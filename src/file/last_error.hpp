#pragma once

#include <cerrno>
#include <system_error>

namespace wrenix::file {

// Every failure here is a std::error_code holding the system's error number, empty on success.
inline std::error_code error_of(int number) {
  return {number, std::generic_category()};
}

// The failure the last system call left in errno.
inline std::error_code last_error() {
  return error_of(errno);
}

}  // namespace wrenix::file
