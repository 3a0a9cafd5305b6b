/*
 * Opens a pseudo-terminal pair and plays the terminal on its master: typing, reading output and
 * resizing go through that descriptor, raw mode through the slave. Failing system calls throw with
 * their errno, except in received, which returns what it has.
 */
#include "support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace wrenix::support {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Pty::Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
  if (master_ < 0) {
    fail("posix_openpt");
  }
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    // A throwing constructor runs no destructor, so the master is closed by hand, with errno saved
    // first because close may change it.
    const int error = errno;
    ::close(master_);
    throw std::system_error(error, std::generic_category(), "unlocking a pseudo-terminal");
  }
  name_ = ::ptsname(master_);
  slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    const int error = errno;
    ::close(master_);
    throw std::system_error(error, std::generic_category(), "opening " + name_);
  }
}

Pty::~Pty() {
  ::close(slave_);
  hang_up();
}

void Pty::make_raw() const {
  termios settings{};
  if (::tcgetattr(slave_, &settings) != 0) {
    fail("tcgetattr");
  }
  ::cfmakeraw(&settings);
  if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
    fail("tcsetattr");
  }
}

void Pty::resize(std::uint16_t columns, std::uint16_t rows) const {
  const winsize size{.ws_row = rows, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) {
    fail("TIOCSWINSZ");
  }
}

void Pty::type(std::string_view bytes) const {
  // A write may take only part: if 4 of 10 bytes go, the other 6 follow in the next pass. An
  // interrupted write removes nothing and is tried again.
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno != EINTR) {
      fail("writing to the pseudo-terminal");
    }
    bytes.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
}

std::string Pty::received(std::chrono::milliseconds quiet, std::size_t enough) const {
  std::string bytes;
  std::array<char, 4096> chunk{};
  pollfd entry{.fd = master_, .events = POLLIN, .revents = 0};
  // The wait starts anew for each chunk, so steady output can hold this well past `quiet`.
  // `enough` is checked only between reads: asked for 10 bytes, it may return up to 4096 from one
  // read.
  while (bytes.size() < enough && ::poll(&entry, 1, static_cast<int>(quiet.count())) > 0) {
    const ssize_t n = ::read(master_, chunk.data(), chunk.size());
    if (n <= 0) {
      break;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return bytes;
}

void Pty::hang_up() {
  if (master_ >= 0) {
    ::close(master_);
    // Marks the master closed, so that the destructor's own call does not close it twice.
    master_ = -1;
  }
}

}  // namespace wrenix::support
