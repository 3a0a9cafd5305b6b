#include "term/crash_guard.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "file/write_all.hpp"
#include "term/give_back.hpp"
#include "term/handled_signals.hpp"

namespace wrenix::term {
namespace {

// Room for the handler's few frames, with the sanitizers' padding, above what the kernel
// needs for the signal's own frame.
const std::size_t crash_stack_size = std::max<std::size_t>(SIGSTKSZ, std::size_t{64} * 1024);

struct Previous {
  int signal;
  struct sigaction action;
};

// Everything the handlers need, set before they are installed.
struct Guarded {
  int input_fd = -1;
  // Set while the run goes on, read by the handlers.
  volatile std::sig_atomic_t output_fd = -1;
  int stop_fd = -1;
  termios saved{};
  std::vector<Previous> previous;
  std::unique_ptr<char[]> stack;
  stack_t previous_stack{};
  std::terminate_handler previous_terminate = nullptr;
};
Guarded guarded;
volatile std::sig_atomic_t armed = 0;

// The settings first: the shell is usable again even if the terminal takes no more bytes.
void give_terminal_back() {
  if (armed == 0) {
    return;
  }
  armed = 0;
  tcsetattr(guarded.input_fd, TCSANOW, &guarded.saved);
  if (guarded.output_fd < 0) {
    return;  // nothing was written to it yet, or the terminal object is gone
  }
  winsize size{};
  const std::uint16_t rows = ioctl(guarded.output_fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  const GiveBackBytes bytes(rows);
  file::write_all(guarded.output_fd, bytes.view(),
                  {.stop_fd = guarded.stop_fd, .limit = give_back_patience});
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

CrashGuard::CrashGuard(int input_fd, const termios& saved, int stop_fd) {
  guarded.input_fd = input_fd;
  guarded.output_fd = -1;
  guarded.stop_fd = stop_fd;
  guarded.saved = saved;
  guarded.stack = std::make_unique<char[]>(crash_stack_size);
  const stack_t stack{.ss_sp = guarded.stack.get(), .ss_flags = 0, .ss_size = crash_stack_size};
  sigaltstack(&stack, &guarded.previous_stack);
  struct sigaction action {};
  action.sa_handler = on_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  guarded.previous.clear();
  for (const HandledSignal& row : handled_signals()) {
    if (row.kind == SignalClass::Crash) {
      Previous entry{row.signal, {}};
      sigaction(row.signal, &action, &entry.action);
      guarded.previous.push_back(entry);
    }
  }
  guarded.previous_terminate = std::set_terminate(on_terminate);
  armed = 1;
}

void CrashGuard::write_bytes_to(int output_fd) {
  guarded.output_fd = output_fd;
}

CrashGuard::~CrashGuard() {
  armed = 0;
  std::set_terminate(guarded.previous_terminate);
  for (const Previous& entry : guarded.previous) {
    sigaction(entry.signal, &entry.action, nullptr);
  }
  guarded.previous.clear();
  sigaltstack(&guarded.previous_stack, nullptr);
  guarded.stack.reset();
}

}  // namespace wrenix::term
