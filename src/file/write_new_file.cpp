#include "file/write_new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "file/write_all.hpp"

namespace wrenix::file {
namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Creates the first free name; -1 with errno set when none could be made.
int create_free_name(const std::function<std::string(int attempt)>& name, int names,
                     std::string& path) {
  for (int attempt = 0; attempt < names; ++attempt) {
    path = name(attempt);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

std::error_code write_whole(int fd, ByteSource& bytes) {
  for (std::string_view piece = bytes.next(); !piece.empty(); piece = bytes.next()) {
    if (const int error = write_all(fd, piece); error != 0) {
      return {error, std::generic_category()};
    }
  }
  return ::fsync(fd) == 0 ? std::error_code() : last_error();
}

}  // namespace

NewFile write_new_file(const std::function<std::string(int attempt)>& name, int names,
                       ByteSource& bytes) {
  std::string path;
  const int fd = create_free_name(name, names, path);
  if (fd < 0) {
    return {.path = "", .error = last_error()};
  }
  std::error_code error = write_whole(fd, bytes);
  if (::close(fd) != 0 && !error) {
    error = last_error();
  }
  if (error) {
    ::unlink(path.c_str());
    return {.path = "", .error = error};
  }
  return {.path = path, .error = {}};
}

}  // namespace wrenix::file
