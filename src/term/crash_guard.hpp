#pragma once

#include <termios.h>

namespace wrenix::term {

// While it lives, a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, or std::terminate after
// an uncaught exception) first gives the terminal back: the saved settings, the default
// colours, metaSendsEscape restored, the cursor shown on a fresh line below the frame. Only
// async-signal-safe calls run then, on data prepared here; afterwards the process dies as it
// would have. Destroying the guard puts the previous handlers back.
class CrashGuard {
 public:
  CrashGuard(int input_fd, const termios& saved, int output_fd);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
};

}  // namespace wrenix::term
