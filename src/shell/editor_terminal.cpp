#include "shell/editor_terminal.hpp"

#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <variant>

#include "term/signal_watch.hpp"

namespace wrenix::shell {
namespace {

#ifdef WRENIX_TEST_HOOKS
// Each call keeps a block of its own alive, so the calls soon run out of stack; the depth
// test only keeps the compiler from calling the recursion endless.
[[gnu::noinline]] std::size_t overflow_the_stack(std::size_t depth) {
  constexpr std::size_t block_size = 4096;
  volatile char block[block_size] =
      {};  // NOLINT: a plain array, so that volatile reaches every byte
  block[depth % block_size] = 1;
  if (depth == SIZE_MAX) {
    return 0;
  }
  return overflow_the_stack(depth + 1) + static_cast<std::size_t>(block[0]);
}

// Built into the test build only: ways to crash from inside the loop, so that the tests can
// show the terminal is given back even then.
void run_test_hook(const term::Event& event) {
  const auto* key = std::get_if<term::KeyEvent>(&event);
  if (key == nullptr || key->kind == term::KeyKind::Release ||
      key->code != term::KeyCode::Function) {
    return;
  }
  if (key->function_number == 10) {
    overflow_the_stack(0);
  }
  if (key->function_number == 11) {
    std::raise(SIGSEGV);
  }
  if (key->function_number == 12) {
    throw std::runtime_error("an exception nobody catches");
  }
}
#endif

}  // namespace

EditorTerminal::EditorTerminal()
    : events_(STDIN_FILENO),
      found_(term::terminal_settings(STDIN_FILENO)),
      crash_guard_(STDIN_FILENO, found_, events_.ending_fd()),
      raw_mode_(STDIN_FILENO, found_),
      terminal_(STDOUT_FILENO, events_.ending_fd()) {
  crash_guard_.write_bytes_to(terminal_.output_fd());
}

// The members then go in reverse order: the terminal object (its bytes, and the descriptor
// they went to), the crash guard, the event reader (the handlers from before the run).
EditorTerminal::~EditorTerminal() {
  raw_mode_.restore_now();
  crash_guard_.write_bytes_to(-1);
}

term::Event EditorTerminal::next_event() {
  term::Event event = events_.next_event();
#ifdef WRENIX_TEST_HOOKS
  run_test_hook(event);
#endif
  return event;
}

void EditorTerminal::close() {
  terminal_.hide_cursor();
  raw_mode_.restore();
}

void EditorTerminal::suspend() {
  terminal_.give_back();
  raw_mode_.restore();
  if (term::SignalWatch::ending_arrived()) {
    return;
  }
  term::stop_process();
  // Only a SIGCONT continues the process; it is answered here, and handing it out as well
  // would take the terminal again and redraw the screen a second time.
  term::SignalWatch::forget(SIGCONT);
  resume();
}

void EditorTerminal::resume() {
  raw_mode_.resume();
  terminal_.take_again();
}

}  // namespace wrenix::shell
