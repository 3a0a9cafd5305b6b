#pragma once

#include <termios.h>

namespace wrenix::term {

// While it lives, a crash (a crash signal of handled_signals, or std::terminate after an
// uncaught exception) first gives the terminal back: the saved settings at once, then the
// default colours, metaSendsEscape restored, the cursor shown on a fresh line below the frame,
// waiting for the terminal to take them at most give_back_patience and only until `stop_fd`
// is readable (an ending signal arrived). Only async-signal-safe calls run then, on data
// prepared here, on a signal stack of its own so that a stack overflow is caught too;
// afterwards the process dies as it would have. Destroying the guard puts the previous
// handlers and signal stack back.
class CrashGuard {
 public:
  CrashGuard(int input_fd, const termios& saved, int output_fd, int stop_fd);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
};

}  // namespace wrenix::term
