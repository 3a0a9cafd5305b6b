#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/color.hpp"

namespace wrenix::support {

// A screen as golden text, for a grid the editor composes and for a terminal's screen alike:
// each row's characters as they show, a wide one written once, and one letter per cell for
// its foreground and one for its background colour (color_letters).
struct ScreenPicture {
  std::vector<std::string> text;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
};

// Palette entries 0 to 15: k r g y b m c w, the same in capitals for the bright 8-15 (W is
// white, M light magenta); '.' for the terminal's default, '?' for any other colour.
inline constexpr std::string_view color_letters = "krgybmcwKRGYBMCW";
inline constexpr char default_color_letter = '.';
inline constexpr char other_color_letter = '?';

inline char color_letter(term::Color color) {
  return color == term::Color::Default ? default_color_letter
                                       : color_letters[static_cast<std::size_t>(color)];
}

}  // namespace wrenix::support
