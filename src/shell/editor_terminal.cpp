#include "shell/editor_terminal.hpp"

#include <unistd.h>

#include <array>

#include "term/signal_watch.hpp"

namespace wrenix::shell {

EditorTerminal::EditorTerminal()
    : raw_mode_(STDIN_FILENO),
      crash_guard_(STDIN_FILENO, raw_mode_.saved(), STDOUT_FILENO),
      events_(STDIN_FILENO),
      terminal_(STDOUT_FILENO) {}

void EditorTerminal::close() {
  constexpr std::array hide{term::CursorCommand{.kind = term::CursorCommand::Kind::Hide}};
  terminal_.run_cursor_commands(hide);
  raw_mode_.restore();
}

void EditorTerminal::suspend() {
  terminal_.give_back();
  raw_mode_.restore();
  term::stop_process();
  resume();
}

void EditorTerminal::resume() {
  raw_mode_.resume();
  terminal_.take_again();
}

}  // namespace wrenix::shell
