#pragma once

#include <array>

#include "file/file_descriptor.hpp"

namespace wrenix::file {

// Descriptors taken at start-up and kept unused, so that a run that has come to hold as many
// descriptors as it may still has room for the files its end must make.
class SpareDescriptors {
 public:
  SpareDescriptors();
  // Gives them back for whatever is opened next.
  void release();

 private:
  // As many as making a file needs at once: its folder and the file itself.
  std::array<FileDescriptor, 2> spares_;
};

}  // namespace wrenix::file
