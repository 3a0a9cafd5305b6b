#include "file/inode_flags.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include "file/last_error.hpp"
#include "file/not_supported.hpp"

namespace wrenix::file {
namespace {

constexpr int settable = FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOW_FL | FS_COMPR_FL | FS_SYNC_FL;

// The kernel reads and writes an int, whatever the request's declared type says.
std::error_code flags_of(int fd, int& flags) {
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    return {};
  }
  const std::error_code error = last_error();
  if (says_not_supported(FileOperation::InodeFlags, error)) {
    flags = 0;  // a file system without inode flags
    return {};
  }
  return error;
}

}  // namespace

std::error_code copy_inode_flags(int from, int to) {
  int wanted = 0;
  int present = 0;
  if (const std::error_code error = flags_of(from, wanted)) {
    return error;
  }
  if (const std::error_code error = flags_of(to, present)) {
    return error;
  }
  // A new file can inherit flags from its folder (no copy-on-write, compression).
  if ((wanted & settable) == (present & settable)) {
    return {};
  }
  int flags = (present & ~settable) | (wanted & settable);
  return ::ioctl(to, FS_IOC_SETFLAGS, &flags) == 0 ? std::error_code() : last_error();
}

}  // namespace wrenix::file
