#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

namespace wrenix::file {

// A file's bytes read whole into memory of their own (an anonymous mapping, so that a file
// too large for the memory at hand fails with ENOMEM instead of ending the editor).
class FileCopy {
 public:
  // Reads the file open as `fd` from its start; `expected_size` is what it states.
  FileCopy(int fd, std::size_t expected_size);
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  ~FileCopy();

  // Why the copy could not be made; the bytes are then incomplete.
  std::error_code error() const { return error_; }
  std::string_view bytes() const { return {data_, size_}; }

 private:
  bool grow(std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::error_code error_;
};

}  // namespace wrenix::file
