#include "file/file_copy.hpp"

#include <unistd.h>

#include <cerrno>

#include "file/last_error.hpp"

namespace wrenix::file {

FileCopy copy_of_file(int fd, std::size_t expected_size) {
  FileCopy copy;
  PageArray<char>& bytes = copy.bytes;
  // One byte more than stated, so that an unchanged file is read without growing the copy.
  bytes.reserve(expected_size + 1);
  for (;;) {
    if (bytes.size() == bytes.capacity()) {
      bytes.reserve(2 * bytes.capacity());
    }
    const ssize_t got = ::pread(fd, bytes.data() + bytes.size(), bytes.capacity() - bytes.size(),
                                static_cast<off_t>(bytes.size()));
    if (got == 0) {
      return copy;
    }
    if (got < 0) {
      if (errno != EINTR) {
        copy.error = last_error();
        return copy;
      }
      continue;
    }
    bytes.extend(static_cast<std::size_t>(got));
  }
}

}  // namespace wrenix::file
