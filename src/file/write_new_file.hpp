#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "file/byte_source.hpp"

namespace wrenix::file {

struct NewFile {
  std::string path;       // the file written; empty when none was
  std::error_code error;  // why none was
};

// Writes `bytes` to a new file under the first free name of `name(0)`, `name(1)`, ... up to
// `name(names - 1)`. Nothing that exists is ever opened for writing (not even through a
// symbolic link); the file gets mode 0600 and reaches the disk before this returns. A file
// that could not be written whole is removed.
NewFile write_new_file(const std::function<std::string(int attempt)>& name, int names,
                       ByteSource& bytes);

}  // namespace wrenix::file
