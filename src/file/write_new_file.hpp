#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "file/byte_source.hpp"
#include "file/held_folder.hpp"
#include "file/temporary_file.hpp"

namespace wrenix::file {

struct NewFile {
  std::string name;       // the name of the file written in its folder; empty when none was
  std::error_code error;  // why none was
};

// Writes the pieces to a new file in `folder` under the first free name of `name(0)`,
// `name(1)`, ... up to `name(names - 1)`. Nothing that exists is ever opened for writing (not
// even through a symbolic link); the file gets mode 0600 and reaches the disk, its name too,
// before this returns. Apart from the names, nothing is allocated: the pieces go out as they
// are. A file that could not be written whole is removed.
NewFile write_new_file(const HeldFolder& folder, const NameFor& name, int names,
                       const Pieces& pieces);

// The folders where a file may go when its own folder takes none, in order: the user's home
// folder as the password database has it (never the environment, which another program may
// have set), then the system's temporary folder.
std::vector<std::string> fallback_folders();

}  // namespace wrenix::file
