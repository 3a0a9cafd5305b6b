#pragma once

#include <termios.h>

namespace wrenix::term {

// Raw input on a terminal for the guard's lifetime: the exact settings it found are put
// back by restore() or, failing that, by the destructor.
class RawMode {
 public:
  // Throws TerminalError("switching raw mode on", errno).
  explicit RawMode(int fd);
  ~RawMode();

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;

  // Puts the saved settings back. Throws TerminalError("switching raw mode off", errno).
  void restore();
  // Switches raw mode on again after restore(), or over whatever another program set while
  // this one was stopped; the settings to restore stay the ones found at first.
  // Throws TerminalError("switching raw mode on", errno).
  void resume();
  bool active() const { return active_; }
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace wrenix::term
