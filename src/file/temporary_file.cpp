#include "file/temporary_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

// Enough tries that only a folder filled on purpose runs out of them.
constexpr int most_attempts = 100;

// A name in the folder that nobody can guess ahead and so take first.
std::optional<std::string> random_name(const std::string& target) {
  std::uint64_t value = 0;
  ssize_t got = 0;
  while ((got = ::getrandom(&value, sizeof value, 0)) < 0 && errno == EINTR) {
  }
  if (got != sizeof value) {
    return std::nullopt;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  // Short enough to be a valid name whatever the target's own name is.
  std::string name = ".";
  name.append(target, 0, 200);
  name += '.';
  name += digits;
  return name;
}

// Tries `make` under fresh random names while the one it got was taken; the name used, or
// none with errno set.
template <typename Make>
std::optional<std::string> under_random_name(const std::string& target, const Make& make) {
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    std::optional<std::string> name = random_name(target);
    if (!name) {
      return std::nullopt;
    }
    if (make(*name)) {
      return name;
    }
    if (errno != EEXIST) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

TemporaryFile::TemporaryFile(int folder, const std::string& target)
    : folder_(folder), target_(target) {
  fd_ = FileDescriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd_.get() >= 0) {
    return;
  }
  std::optional<std::string> name = under_random_name(target, [&](const std::string& candidate) {
    fd_ = FileDescriptor(::openat(folder, candidate.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd_.get() >= 0;
  });
  if (name) {
    name_ = std::move(*name);
  }
}

TemporaryFile::~TemporaryFile() {
  if (!name_.empty() && !renamed_) {
    ::unlinkat(folder_, name_.c_str(), 0);
  }
}

std::error_code TemporaryFile::give_name() {
  if (!name_.empty()) {
    return {};
  }
  // AT_EMPTY_PATH needs a capability most users lack; /proc serves everyone else.
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd_.get());
  std::optional<std::string> name = under_random_name(target_, [&](const std::string& candidate) {
    return ::linkat(fd_.get(), "", folder_, candidate.c_str(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST && ::linkat(AT_FDCWD, proc_path.c_str(), folder_, candidate.c_str(),
                                        AT_SYMLINK_FOLLOW) == 0);
  });
  if (!name) {
    return last_error();
  }
  name_ = std::move(*name);
  return {};
}

std::error_code TemporaryFile::rename_over(const std::string& target) {
  if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) {
    return last_error();
  }
  renamed_ = true;
  return {};
}

}  // namespace wrenix::file
