/*
 * Ignores SIGXFSZ for the whole process, all its threads included.
 */
#include "file/file_size_signal.hpp"

#include <csignal>

namespace wrenix::file {

void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace wrenix::file
