#include "file/write_new_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

// Pieces given to one writev: few enough to sit on the stack, many enough that short lines
// do not cost a call each.
constexpr std::size_t batch_size = 64;

// Creates the first free name; -1 with errno set when none could be made.
int create_free_name(int folder, const std::function<std::string(int attempt)>& name, int names,
                     std::string& created) {
  for (int attempt = 0; attempt < names; ++attempt) {
    created = name(attempt);
    const int fd = ::openat(folder, created.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Drops the first `written` bytes of the batch.
std::size_t drop_written(std::array<iovec, batch_size>& batch, std::size_t count,
                         std::size_t written) {
  std::size_t first = 0;
  while (first < count && written >= batch[first].iov_len) {
    written -= batch[first++].iov_len;
  }
  if (first < count) {
    batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + written;
    batch[first].iov_len -= written;
  }
  std::copy(batch.begin() + static_cast<std::ptrdiff_t>(first),
            batch.begin() + static_cast<std::ptrdiff_t>(count), batch.begin());
  return count - first;
}

// Every piece, a batch at a time; 0 or the errno of the failure.
int write_pieces(int fd, const Pieces& pieces) {
  std::array<iovec, batch_size> batch{};
  std::size_t count = 0;
  bool more = true;
  for (;;) {
    while (more && count < batch.size()) {
      const std::string_view piece = pieces();
      more = !piece.empty();
      if (more) {
        batch[count++] = {.iov_base = const_cast<char*>(piece.data()), .iov_len = piece.size()};
      }
    }
    if (count == 0) {
      return 0;
    }
    const ssize_t written = ::writev(fd, batch.data(), static_cast<int>(count));
    if (written > 0) {
      count = drop_written(batch, count, static_cast<std::size_t>(written));
    } else if (written == 0) {
      return EIO;  // no progress and no error: going on would spin
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

// In a folder others may write in, the name may stand for another file by now.
void remove_if_ours(int folder, const std::string& name, const struct stat& created) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == created.st_dev && now.st_ino == created.st_ino) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// The new name lasts a crash only once its folder is on disk too.
void sync_folder(int folder) {
  const FileDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) {
    ::fsync(fd.get());
  }
}

}  // namespace

NewFile write_new_file(int folder, const std::function<std::string(int attempt)>& name, int names,
                       const Pieces& pieces) {
  std::string created;
  const int fd = create_free_name(folder, name, names, created);
  if (fd < 0) {
    return {.name = "", .error = last_error()};
  }
  std::error_code error;
  if (const int failure = write_pieces(fd, pieces); failure != 0) {
    error = {failure, std::generic_category()};
  } else if (::fsync(fd) != 0) {
    error = last_error();
  }
  struct stat status {};
  ::fstat(fd, &status);
  if (::close(fd) != 0 && !error) {
    error = last_error();
  }
  if (error) {
    remove_if_ours(folder, created, status);
    return {.name = "", .error = error};
  }
  sync_folder(folder);
  return {.name = std::move(created), .error = {}};
}

FileDescriptor open_folder(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool leads_to(const std::string& path, const HeldFolder& folder) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && folder.is(status);
}

std::vector<std::string> fallback_folders() {
  std::vector<std::string> folders;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    folders.emplace_back(user->pw_dir);
  }
  folders.emplace_back(P_tmpdir);
  return folders;
}

std::optional<std::string> random_digits() {
  std::uint64_t value = 0;
  ssize_t got = 0;
  while ((got = ::getrandom(&value, sizeof value, 0)) < 0 && errno == EINTR) {
  }
  if (got != sizeof value) {
    return std::nullopt;
  }
  std::array<char, 17> digits{};
  std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(value));
  return std::string(digits.data(), 16);
}

}  // namespace wrenix::file
