#include "shell/editor_terminal.hpp"

#include <unistd.h>

#include <array>
#include <csignal>
#include <stdexcept>
#include <variant>

#include "term/signal_watch.hpp"

namespace wrenix::shell {
namespace {

#ifdef WRENIX_TEST_HOOKS
// Built into the test build only: ways to crash from inside the loop, so that the tests can
// show the terminal is given back even then.
void run_test_hook(const term::Event& event) {
  const auto* key = std::get_if<term::KeyEvent>(&event);
  if (key == nullptr || key->kind == term::KeyKind::Release ||
      key->code != term::KeyCode::Function) {
    return;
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
    : raw_mode_(STDIN_FILENO),
      crash_guard_(STDIN_FILENO, raw_mode_.saved(), STDOUT_FILENO),
      events_(STDIN_FILENO),
      terminal_(STDOUT_FILENO) {}

term::Event EditorTerminal::next_event() {
  term::Event event = events_.next_event();
#ifdef WRENIX_TEST_HOOKS
  run_test_hook(event);
#endif
  return event;
}

void EditorTerminal::close() {
  constexpr std::array hide{term::CursorCommand{.kind = term::CursorCommand::Kind::Hide}};
  terminal_.run_cursor_commands(hide);
  raw_mode_.restore();
}

void EditorTerminal::suspend() {
  terminal_.give_back();
  raw_mode_.restore();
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
