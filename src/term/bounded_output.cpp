#include "term/bounded_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/symbolic_link.hpp"
#include "file/write_all.hpp"
#include "term/give_back.hpp"

namespace wrenix::term {

file::FileDescriptor open_again_nonblocking(int fd) {
  return file::FileDescriptor(
      ::open(file::proc_fd_path(fd).c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

void write_to_standard_error(std::string_view message) {
  // A file is never opened again: an open file of our own would write from its start.
  struct stat status {};
  const bool could_block = ::fstat(STDERR_FILENO, &status) == 0 &&
                           (S_ISFIFO(status.st_mode) || ::isatty(STDERR_FILENO) == 1);
  const file::FileDescriptor own =
      could_block ? open_again_nonblocking(STDERR_FILENO) : file::FileDescriptor(-1);
  // Without one, the wait for room before each write is the bound.
  file::write_all(own.get() >= 0 ? own.get() : STDERR_FILENO, message,
                  {.limit = give_back_patience});
}

}  // namespace wrenix::term
