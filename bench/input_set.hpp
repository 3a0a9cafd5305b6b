#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wrenix::bench {

// MultiByte mixes every length of UTF-8 with accents, Cyrillic, CJK and emoji; Cjk is CJK
// ideographs, kana and Hangul only, all two cells wide, between ASCII spaces; Ambiguous is
// words of Latin-1, Cyrillic and Greek, most of whose letters are East Asian Ambiguous.
enum class Script { Ascii, MultiByte, Cjk, Ambiguous };

inline constexpr std::size_t short_line = 60;
inline constexpr std::size_t long_line = std::size_t{1} << 20;

struct Input {
  std::string name;  // the file's name in the inputs folder
  Script script = Script::Ascii;
  std::size_t line_chars = short_line;  // about this many characters a line
  std::size_t size = 0;                 // in bytes, exactly
};

// What the benchmark runs on. The quick set keeps every kind but stops at 64 MiB.
struct InputSet {
  // ASCII short lines of growing size, multi-byte short lines of the largest size, then the
  // other kinds
  std::vector<Input> start_up;
  Input huge;               // the largest ASCII document of short lines
  Input huge_multi_byte;    // the same size in multi-byte short lines
  Input hundred_lines;      // the small document the huge one is compared with
  Input screen_ascii;       // enough text to fill a 500x200 screen, ASCII
  Input screen_multi_byte;  // the same with accents, CJK, emoji and Cyrillic
  Input screen_cjk;         // the same in CJK
  Input screen_ambiguous;   // the same in Latin-1, Cyrillic and Greek

  std::vector<Input> all() const;
};

InputSet input_set(bool quick);

// "1KiB", "64MiB", "1GiB".
std::string size_label(std::size_t size);

}  // namespace wrenix::bench
