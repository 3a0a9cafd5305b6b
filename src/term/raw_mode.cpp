#include "term/raw_mode.hpp"

#include <cerrno>

#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

termios raw_settings(termios settings) {
  // Input: bytes arrive as typed.
  settings.c_iflag &= ~(IGNBRK |  // a break is not ignored ...
                        BRKINT |  // ... nor turned into SIGINT
                        PARMRK |  // no marking of parity errors with 0xff 0x00
                        ISTRIP |  // all 8 bits: UTF-8 needs the top one
                        INLCR |   // 0x0a is not turned into 0x0d
                        IGNCR |   // 0x0d is not dropped
                        ICRNL |   // Enter stays 0x0d instead of becoming 0x0a
                        IXON);    // Ctrl+S and Ctrl+Q reach us instead of pausing output
  // Output: no processing, as cfmakeraw has it (the writer sends "\r\n" where it means one).
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO |            // typed keys are not echoed
                        ECHONL |          // not even newlines
                        ICANON |          // no line editing: each byte is readable at once
                        ISIG |            // Ctrl+C, Ctrl+Z and Ctrl+\ are keys, not signals
                        IEXTEN);          // Ctrl+V and Ctrl+O are keys too
  settings.c_cflag &= ~(CSIZE | PARENB);  // no parity ...
  settings.c_cflag |= CS8;                // ... and 8-bit characters
  settings.c_cc[VMIN] = 1;   // read() blocks for at least one byte; timing is done by poll()
  settings.c_cc[VTIME] = 0;  // no inter-byte timer: with it a read of 0 would mean "no data"
  return settings;
}

// A drain that a signal interrupts is done again; the settings are not yet set then.
int set_settings(int fd, int when, const termios& settings) {
  int result = 0;
  while ((result = tcsetattr(fd, when, &settings)) != 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

termios terminal_settings(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    throw TerminalError("switching raw mode on", errno);
  }
  return settings;
}

RawMode::RawMode(int fd) : RawMode(fd, terminal_settings(fd)) {}

RawMode::RawMode(int fd, const termios& found) : fd_(fd), saved_(found) {
  resume();
}

void RawMode::resume() {
  const termios raw = raw_settings(saved_);
  // TCSADRAIN: what was written before still goes out with the settings it was written for.
  if (set_settings(fd_, TCSADRAIN, raw) != 0) {
    throw TerminalError("switching raw mode on", errno);
  }
  active_ = true;
}

RawMode::~RawMode() {
  restore_now();
}

RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), active_(other.active_) {
  other.active_ = false;
}

void RawMode::restore() {
  if (!active_) {
    return;
  }
  // A failure leaves raw mode on, and active(), so the destructor tries once more.
  if (set_settings(fd_, TCSADRAIN, saved_) != 0) {
    throw TerminalError("switching raw mode off", errno);
  }
  active_ = false;
}

void RawMode::restore_now() noexcept {
  if (active_ && set_settings(fd_, TCSANOW, saved_) == 0) {
    active_ = false;
  }
}

}  // namespace wrenix::term
