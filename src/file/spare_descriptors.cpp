#include "file/spare_descriptors.hpp"

#include <fcntl.h>

namespace wrenix::file {
namespace {

// The root folder is there in any sandbox, and O_PATH opens it without a permission.
FileDescriptor spare() {
  return FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

SpareDescriptors::SpareDescriptors() : spares_{spare(), spare()} {}

void SpareDescriptors::release() {
  for (FileDescriptor& descriptor : spares_) {
    descriptor = FileDescriptor(-1);
  }
}

}  // namespace wrenix::file
