#include "term/crash_guard.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "file/write_all.hpp"
#include "term/give_back.hpp"

namespace wrenix::term {
namespace {

using file::write_all;

constexpr std::array crash_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handlers need, set before they are installed.
struct Guarded {
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};
  std::array<struct sigaction, crash_signals.size()> previous{};
  std::terminate_handler previous_terminate = nullptr;
};
Guarded guarded;
volatile std::sig_atomic_t armed = 0;

void give_terminal_back() {
  if (armed == 0) {
    return;
  }
  armed = 0;
  winsize size{};
  const std::uint16_t rows = ioctl(guarded.output_fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  const GiveBackBytes bytes(rows);
  write_all(guarded.output_fd, bytes.view());
  tcsetattr(guarded.input_fd, TCSANOW, &guarded.saved);
}

// Installed with SA_RESETHAND: the default action is back while this runs, and the signal
// raised again is delivered as the handler returns (a fault simply happens again).
void on_crash(int signal) {
  const int saved_errno = errno;
  give_terminal_back();
  raise(signal);
  errno = saved_errno;
}

void on_terminate() {
  give_terminal_back();
  if (guarded.previous_terminate != nullptr) {
    guarded.previous_terminate();  // reports the exception and aborts
  }
  std::abort();
}

}  // namespace

CrashGuard::CrashGuard(int input_fd, const termios& saved, int output_fd) {
  guarded.input_fd = input_fd;
  guarded.output_fd = output_fd;
  guarded.saved = saved;
  struct sigaction action {};
  action.sa_handler = on_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    sigaction(crash_signals[i], &action, &guarded.previous[i]);
  }
  guarded.previous_terminate = std::set_terminate(on_terminate);
  armed = 1;
}

CrashGuard::~CrashGuard() {
  armed = 0;
  std::set_terminate(guarded.previous_terminate);
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    sigaction(crash_signals[i], &guarded.previous[i], nullptr);
  }
}

}  // namespace wrenix::term
