#pragma once

#include <termios.h>

namespace wrenix::term {

// The terminal settings of `fd` as they are now.
// Throws TerminalError("switching raw mode on", errno).
termios terminal_settings(int fd);

// Raw input on a terminal for the guard's lifetime: the exact settings it found are put
// back by restore() or restore_now() or, failing that, at once by the destructor.
class RawMode {
 public:
  // Throws TerminalError("switching raw mode on", errno).
  explicit RawMode(int fd);
  // Over `found`, the settings read from `fd` just before (so that a guard made in between
  // restores the same ones). Throws TerminalError("switching raw mode on", errno).
  RawMode(int fd, const termios& found);
  ~RawMode();

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;

  // Puts the saved settings back once what was written has gone out.
  // Throws TerminalError("switching raw mode off", errno).
  void restore();
  // Puts the saved settings back at once, without waiting for a terminal that may have
  // stopped reading: the end of a run. On failure raw mode stays on, for the destructor.
  void restore_now() noexcept;
  // Switches raw mode on again after restore(), or over whatever another program set while
  // this one was stopped; the settings to restore stay the ones found at first.
  // Throws TerminalError("switching raw mode on", errno).
  void resume();
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace wrenix::term
