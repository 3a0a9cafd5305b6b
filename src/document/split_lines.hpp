#pragma once

#include <cstddef>
#include <string_view>

namespace wrenix::document {

// Calls `on_line` with a view of each line of `text`, in order, as split_lines cuts them.
// It lets a caller build its own storage without an intermediate list of views.
template <typename OnLine>
void for_each_line(std::string_view text, OnLine&& on_line) {
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      // The last line has no terminator, so a "\r" at its end is its own text.
      on_line(text);
      return;
    }
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    on_line(line);
    text.remove_prefix(newline + 1);
  }
}

}  // namespace wrenix::document
