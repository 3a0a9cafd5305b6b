#pragma once

#include <cstddef>
#include <string>

namespace wrenix::bench {

enum class Alphabet { Ascii, MultiByte };
enum class LineShape { Short, Long };  // about 60 characters, or about 1 MiB

struct TextKind {
  Alphabet alphabet = Alphabet::Ascii;
  LineShape shape = LineShape::Short;
};

// The path of a file of about `size` bytes of valid UTF-8 lines of the kind asked for, each
// ended by "\n". Files are made on first use, kept for the rest of the run, and removed when
// the program ends.
const std::string& generated_file(std::size_t size, TextKind kind);

}  // namespace wrenix::bench
