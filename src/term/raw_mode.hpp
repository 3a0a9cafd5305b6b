#pragma once

#include <termios.h>

namespace wrenix::term {

// Raw input on a terminal for the guard's lifetime: the exact settings it found are put
// back by restore() or restore_now() or, failing that, at once by the destructor.
class RawMode {
 public:
  // Throws TerminalError("switching raw mode on", errno).
  explicit RawMode(int fd);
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
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace wrenix::term
