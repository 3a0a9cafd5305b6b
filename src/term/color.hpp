#pragma once

#include <cstdint>

namespace wrenix::term {

// The terminal's sixteen standard colours, numbered as in its palette, plus the
// terminal's own default (never used by the editor's frames, only by a blank grid).
enum class Color : std::uint8_t {
  Black = 0,
  Red = 1,
  Green = 2,
  Yellow = 3,
  Blue = 4,
  Magenta = 5,
  Cyan = 6,
  Gray = 7,
  DarkGray = 8,
  LightRed = 9,
  LightGreen = 10,
  LightYellow = 11,
  LightBlue = 12,
  LightMagenta = 13,
  LightCyan = 14,
  White = 15,
  Default = 16,
};

}  // namespace wrenix::term
