#pragma once

#include <string_view>

#include "file/file_descriptor.hpp"

namespace wrenix::term {

// The terminal or pipe open on `fd` opened again for writing, non-blocking, or -1 where it
// cannot be (a terminal owned by another user after su, a socket). Writes through it can wait
// for room with a bound, and the open file the descriptor shares with the shell keeps its
// flags.
file::FileDescriptor open_again_nonblocking(int fd);

// Writes `message` to standard error, giving up after give_back_patience where it could block
// (a terminal that stopped reading, a pipe nobody reads), so that no message written at the
// end of a run can keep the process alive. A failure is ignored: there is nowhere to report it.
void write_to_standard_error(std::string_view message);

}  // namespace wrenix::term
