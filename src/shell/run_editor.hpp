#pragma once

#include <span>
#include <string>

#include "term/terminal_error.hpp"

namespace wrenix::shell {

// The whole run: arguments, loading, the terminal, the main loop and its end. Returns the
// process exit status: 0 after Esc or the usage message, 1 after a terminal failure inside
// the loop (reported here, after unsaved edits were kept). An ending signal ends the process
// by that signal's default action, after unsaved edits were kept and the terminal given
// back. Throws term::TerminalError when the terminal cannot be opened or closed.
int run_editor(std::span<const std::string> arguments);

// "Error: " and the error's description, on standard error.
void report_terminal_error(const term::TerminalError& error);

}  // namespace wrenix::shell
