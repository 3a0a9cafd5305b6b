#pragma once

#include <termios.h>

namespace wrenix::term {

// While it lives, a crash (a crash signal of handled_signals, or std::terminate after an
// uncaught exception) first gives the terminal back: the saved settings at once, then, once
// write_bytes_to() has said where, the default colours, metaSendsEscape restored, the cursor
// shown on a fresh line below the frame, waiting for the terminal to take them at most
// give_back_patience and only until `stop_fd` is readable (an ending signal arrived). Only
// async-signal-safe calls run then, on data prepared here, on a signal stack of its own so that
// a stack overflow is caught too; afterwards the process dies as it would have. It is made
// before raw mode comes on, so that no crash finds the terminal raw without it. Destroying the
// guard puts the previous handlers and signal stack back.
class CrashGuard {
 public:
  // `saved`: the settings to put back on `input_fd`, read before raw mode came on.
  CrashGuard(int input_fd, const termios& saved, int stop_fd);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

  // From now on a crash also writes the restoring bytes to `output_fd`; -1: no longer (the
  // descriptor is about to close).
  void write_bytes_to(int output_fd);
};

}  // namespace wrenix::term
