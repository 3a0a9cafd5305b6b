#include "term/bounded_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file/write_all.hpp"
#include "term/give_back.hpp"

namespace wrenix::term {

int open_again_nonblocking(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void write_to_standard_error(std::string_view message) {
  // A file is never opened again: an open file of our own would write from its start.
  struct stat status {};
  const bool could_block = ::fstat(STDERR_FILENO, &status) == 0 &&
                           (S_ISFIFO(status.st_mode) || ::isatty(STDERR_FILENO) == 1);
  const int own = could_block ? open_again_nonblocking(STDERR_FILENO) : -1;
  // Without one, the wait for room before each write is the bound.
  file::write_all(own >= 0 ? own : STDERR_FILENO, message, {.limit = give_back_patience});
  if (own >= 0) {
    ::close(own);
  }
}

}  // namespace wrenix::term
