#include "file/not_supported.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace wrenix::file {
namespace {

constexpr std::size_t most_answers = 5;

// Unused places hold 0, which no error number is.
struct Answers {
  FileOperation operation;
  std::array<int, most_answers> errors;
};

// EOPNOTSUPP is ENOTSUP on Linux; ENOSYS is what a FUSE server without the call answers.
constexpr std::array answers{
    // Kernels before 3.11 read O_TMPFILE as O_DIRECTORY and say EISDIR.
    Answers{FileOperation::NamelessFile, {EOPNOTSUPP, EISDIR, EINVAL, ENOSYS}},
    // FAT keeps one set of bits for all its files; a FUSE server may refuse any other.
    Answers{FileOperation::PermissionBits, {EPERM, ENOSYS, EOPNOTSUPP}},
    Answers{FileOperation::ExtendedAttributes, {EOPNOTSUPP, ENOSYS}},
    // ioctl answers ENOTTY where no flags are kept; some file systems say EINVAL.
    Answers{FileOperation::InodeFlags, {ENOTTY, EOPNOTSUPP, EINVAL, ENOSYS}},
    Answers{FileOperation::ClaimRoom, {EOPNOTSUPP, ENOSYS, EINVAL}},
    // A bind-mounted file (/etc/hosts in a container) is a mount point: nothing replaces it.
    Answers{FileOperation::RenameOver, {EBUSY}},
    // FAT keeps no links; without the capability for AT_EMPTY_PATH, a system without /proc
    // mounted has no way to name the file.
    Answers{FileOperation::LinkNew, {EPERM, EOPNOTSUPP, ENOSYS, ENOENT}},
    // Kernels and file systems without the flag say EINVAL; a FUSE server without the call,
    // ENOSYS.
    Answers{FileOperation::RenameNoReplace, {EINVAL, ENOSYS, EOPNOTSUPP}},
};

}  // namespace

bool says_not_supported(FileOperation operation, const std::error_code& error) {
  if (!error || error.category() != std::generic_category()) {
    return false;
  }
  const auto* found = std::find_if(answers.begin(), answers.end(), [operation](const Answers& a) {
    return a.operation == operation;
  });
  return found != answers.end() && std::find(found->errors.begin(), found->errors.end(),
                                             error.value()) != found->errors.end();
}

}  // namespace wrenix::file
