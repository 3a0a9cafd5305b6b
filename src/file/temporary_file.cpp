#include "file/temporary_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "file/not_supported.hpp"
#include "file/symbolic_link.hpp"

namespace wrenix::file {
namespace {

constexpr std::size_t digits_in_name = 16;
// ".<target>.<digits>" is a valid name whatever the target's own length.
constexpr std::size_t kept_of_target = NAME_MAX - digits_in_name - std::string_view("..").size();

// A name in the folder that nobody can guess ahead and so take first.
std::string random_name(const std::string& target) {
  const std::string digits = random_digits();
  if (digits.empty()) {
    return "";
  }
  // Appended one by one: GCC 12 at -O3 warns of an overlap in `"." + string`, which there is not.
  std::string name = ".";
  name.append(target, 0, kept_of_target).append(".").append(digits);
  return name;
}

}  // namespace

TemporaryFile::TemporaryFile(const HeldFolder& folder, const std::string& target, mode_t mode)
    : folder_(folder), target_(target) {
  Opened nameless =
      opened(::openat(folder.descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!says_not_supported(FileOperation::NamelessFile, nameless.error)) {
    fd_ = std::move(nameless.fd);
    error_ = nameless.error;
    remember_what_was_made();
    return;
  }
  const auto name = [&target](int) { return random_name(target); };
  error_ = take_first_free(name, random_name_attempts, [this, mode](const std::string& candidate) {
    return create(candidate, mode);
  });
  remember_what_was_made();
}

TemporaryFile::TemporaryFile(const HeldFolder& folder, const NameFor& name, int names, mode_t mode)
    : folder_(folder) {
  error_ = take_first_free(
      name, names, [this, mode](const std::string& candidate) { return create(candidate, mode); });
  remember_what_was_made();
}

TemporaryFile::~TemporaryFile() {
  if (!name_.empty() && !kept_) {
    folder_.remove_if_still(name_, made_);
  }
}

std::error_code TemporaryFile::create(const std::string& name, mode_t mode) {
  Opened created = folder_.open_file(name, O_WRONLY | O_CREAT | O_EXCL, mode);
  fd_ = std::move(created.fd);
  return created.error;
}

// Tries `make` under each name while the one before was taken; keeps the name it made.
std::error_code TemporaryFile::take_first_free(const NameFor& name, int names, const Make& make) {
  for (int attempt = 0; attempt < names; ++attempt) {
    std::string candidate = name(attempt);
    if (candidate.empty()) {
      return error_of(ENOSYS);  // the one way the system gives no random bytes
    }
    const std::error_code error = make(candidate);
    if (!error) {
      name_ = std::move(candidate);
      return {};
    }
    if (error != std::errc::file_exists) {
      return error;
    }
  }
  return error_of(EEXIST);
}

void TemporaryFile::remember_what_was_made() {
  if (fd_.get() >= 0 && ::fstat(fd_.get(), &made_) != 0) {
    error_ = last_error();
    fd_ = FileDescriptor(-1);
    // Made by this call a moment ago, with O_EXCL; only someone who may write the folder could
    // have put another file under the name since, and they could remove that one themselves.
    if (!name_.empty()) {
      ::unlinkat(folder_.descriptor(), name_.c_str(), 0);
      name_.clear();
    }
  }
}

std::error_code TemporaryFile::give_name() {
  if (!name_.empty()) {
    return {};
  }
  return take_first_free([this](int) { return random_name(target_); }, random_name_attempts,
                         [this](const std::string& candidate) { return link_nameless(candidate); });
}

std::error_code TemporaryFile::link_nameless(const std::string& name) const {
  // AT_EMPTY_PATH needs a capability most users lack (ENOENT without it); /proc serves
  // everyone else. Any other answer is the file system's own.
  const std::string proc_path = proc_fd_path(fd_.get());
  const int folder = folder_.descriptor();
  const bool linked = ::linkat(fd_.get(), "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ||
                      (errno == ENOENT && ::linkat(AT_FDCWD, proc_path.c_str(), folder,
                                                   name.c_str(), AT_SYMLINK_FOLLOW) == 0);
  return linked ? std::error_code() : last_error();
}

std::error_code TemporaryFile::move_to_free_name(const std::string& target) {
  const int folder = folder_.descriptor();
  if (name_.empty()) {
    if (const std::error_code error = link_nameless(target)) {
      return error;
    }
  } else if (::renameat2(folder, name_.c_str(), folder, target.c_str(), RENAME_NOREPLACE) != 0) {
    return last_error();
  }
  keep();
  return {};
}

std::error_code TemporaryFile::rename_over(const std::string& target) {
  if (const std::error_code error = folder_.rename(name_, target)) {
    return error;
  }
  keep();
  return {};
}

std::string TemporaryFile::keep() {
  kept_ = true;
  // The file already holds its contents; a folder that cannot be flushed does not undo them.
  [[maybe_unused]] const std::error_code unsynced = folder_.sync();
  return std::move(name_);
}

std::string random_digits() {
  std::uint64_t value = 0;
  ssize_t got = 0;
  while ((got = ::getrandom(&value, sizeof value, 0)) < 0 && errno == EINTR) {
  }
  if (got != sizeof value) {
    return {};
  }
  std::array<char, digits_in_name + 1> digits{};
  std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(value));
  return {digits.data(), digits_in_name};
}

}  // namespace wrenix::file
