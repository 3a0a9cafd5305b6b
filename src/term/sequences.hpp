#pragma once

#include <string_view>

// The fixed escape sequences the terminal layer writes.
namespace wrenix::term::sequences {

inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
inline constexpr std::string_view reset_colors = "\x1b[0m";
inline constexpr std::string_view clear_screen = "\x1b[2J";
// xterm's metaSendsEscape, so that Alt+x arrives as ESC x; saved first, restored at the end.
inline constexpr std::string_view save_and_set_meta_sends_escape = "\x1b[?1036s\x1b[?1036h";
inline constexpr std::string_view restore_meta_sends_escape = "\x1b[?1036r";

}  // namespace wrenix::term::sequences
