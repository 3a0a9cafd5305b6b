#include <string>
#include <vector>

#include "shell/run_editor.hpp"
#include "term/terminal_error.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  try {
    return wrenix::shell::run_editor(arguments);
  } catch (const wrenix::term::TerminalError& error) {
    // By now every guard has given the terminal back, so the report lands on a sane screen.
    wrenix::shell::report_terminal_error(error);
    return 1;
  }
}
