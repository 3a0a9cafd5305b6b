#include "shell/editor_terminal.hpp"

#include <unistd.h>

#include <array>

namespace wrenix::shell {

EditorTerminal::EditorTerminal()
    : raw_mode_(STDIN_FILENO), events_(STDIN_FILENO), terminal_(STDOUT_FILENO) {}

void EditorTerminal::close() {
  constexpr std::array hide{term::CursorCommand{.kind = term::CursorCommand::Kind::Hide}};
  terminal_.run_cursor_commands(hide);
  raw_mode_.restore();
}

}  // namespace wrenix::shell
