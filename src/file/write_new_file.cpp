#include "file/write_new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "file/file_descriptor.hpp"
#include "file/last_error.hpp"
#include "file/write_all.hpp"

namespace wrenix::file {
namespace {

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

// In a directory others may write in, the name may stand for another file by now.
void remove_if_ours(const std::string& path, const struct stat& created) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == created.st_dev &&
      now.st_ino == created.st_ino) {
    ::unlink(path.c_str());
  }
}

// The new name lasts a crash only once its directory is on disk too.
void sync_directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) {
    ::fsync(fd.get());
  }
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
  struct stat created {};
  ::fstat(fd, &created);
  if (::close(fd) != 0 && !error) {
    error = last_error();
  }
  if (error) {
    remove_if_ours(path, created);
    return {.path = "", .error = error};
  }
  sync_directory_of(path);
  return {.path = path, .error = {}};
}

}  // namespace wrenix::file
