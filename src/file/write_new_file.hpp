#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"

namespace wrenix::file {

// The bytes to write, one piece per call, until an empty one.
using Pieces = std::function<std::string_view()>;

struct NewFile {
  std::string name;       // the name of the file written in its folder; empty when none was
  std::error_code error;  // why none was
};

// Writes the pieces to a new file in `folder` (a descriptor of it; O_PATH will do) under the
// first free name of `name(0)`, `name(1)`, ... up to `name(names - 1)`. Nothing that exists
// is ever opened for writing (not even through a symbolic link); the file gets mode 0600 and
// reaches the disk, its name too, before this returns. Apart from the names, nothing is
// allocated: the pieces go out a batch at a time as they are. A file that could not be
// written whole is removed.
NewFile write_new_file(int folder, const std::function<std::string(int attempt)>& name, int names,
                       const Pieces& pieces);

// The folder, as a descriptor that can only name it (O_PATH); negative when it cannot be
// opened.
FileDescriptor open_folder(const std::string& path);

// Whether the folder `path` leads to is `folder`.
bool leads_to(const std::string& path, const HeldFolder& folder);

// The folders where a file may go when its own folder takes none, in order: the user's home
// folder as the password database has it (never the environment, which another program may
// have set), then the system's temporary folder.
std::vector<std::string> fallback_folders();

// Sixteen hexadecimal digits nobody can guess ahead; none when the system gives no
// randomness.
std::optional<std::string> random_digits();

}  // namespace wrenix::file
