#pragma once

#include <span>
#include <string>

namespace wrenix::shell {

// The whole run: arguments, loading, the terminal, the main loop and the Esc shutdown.
// Returns the process exit status; throws term::TerminalError when the terminal fails.
int run_editor(std::span<const std::string> arguments);

}  // namespace wrenix::shell
