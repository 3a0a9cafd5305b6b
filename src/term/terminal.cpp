#include "term/terminal.hpp"

namespace wrenix::term {

// Placeholder bodies.
Terminal::Terminal(int output_fd) : output_fd_(output_fd) {}
Terminal::~Terminal() = default;
TerminalSize Terminal::size() const {
  return {80, 24};
}
void Terminal::draw(const std::function<void(Grid&)>& compose) {
  Grid grid(80, 24);
  compose(grid);
}
void Terminal::run_cursor_commands(std::span<const CursorCommand>) {}

}  // namespace wrenix::term
