#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

#include "file/page_array.hpp"

namespace wrenix::file {

// A file's bytes read whole into memory of their own.
struct FileCopy {
  PageArray<char> bytes;
  // Why the copy could not be made; the bytes are then incomplete.
  std::error_code error;

  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

// Reads the file open as `fd` from its start; `expected_size` is what it states. Throws
// std::bad_alloc where its bytes do not fit in the memory at hand.
FileCopy copy_of_file(int fd, std::size_t expected_size);

}  // namespace wrenix::file
