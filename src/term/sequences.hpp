#pragma once

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

// The escape sequences the terminal layer writes: the fixed ones whole, the others as the
// introducer and the numbers that follow it.
namespace wrenix::term::sequences {

// The introducer of every sequence below, and of the cursor moves, colours and scroll region
// built with append_number.
inline constexpr std::string_view csi = "\x1b[";

inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
inline constexpr std::string_view reset_colors = "\x1b[0m";
inline constexpr std::string_view clear_screen = "\x1b[2J";
// xterm's metaSendsEscape, so that Alt+x arrives as ESC x; saved first, restored at the end.
inline constexpr std::string_view save_and_set_meta_sends_escape = "\x1b[?1036s\x1b[?1036h";
inline constexpr std::string_view restore_meta_sends_escape = "\x1b[?1036r";
// At the cursor's row, inside the scroll region: the rows below move up, or down.
inline constexpr std::string_view delete_line = "\x1b[M";
inline constexpr std::string_view insert_line = "\x1b[L";
// The scroll region back to the whole screen.
inline constexpr std::string_view reset_scroll_region = "\x1b[r";

// To the first column of the cursor's row: one byte, where a move would take three or more.
inline constexpr char carriage_return = '\r';
// One row down, scrolling the screen up at its last row; the terminal adds no carriage return
// to it in raw mode.
inline constexpr char line_feed = '\n';

// The final bytes of the sequences built from csi and numbers (parameter_separator between
// two numbers).
inline constexpr char parameter_separator = ';';
inline constexpr char cursor_up = 'A';          // CUU: CSI n A
inline constexpr char cursor_down = 'B';        // CUD: CSI n B
inline constexpr char cursor_forward = 'C';     // CUF: CSI n C
inline constexpr char cursor_back = 'D';        // CUB: CSI n D
inline constexpr char cursor_column = 'G';      // CHA: CSI column G
inline constexpr char cursor_position = 'H';    // CUP: CSI row ; column H
inline constexpr char graphic_rendition = 'm';  // SGR: CSI n ; n ... m
inline constexpr char scroll_region = 'r';      // DECSTBM: CSI top ; bottom r

// Appends a sequence's numeric parameter, in decimal.
inline void append_number(std::string& out, unsigned value) {
  char digits[10];
  char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace wrenix::term::sequences
