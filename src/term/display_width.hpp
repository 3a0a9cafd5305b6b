#pragma once

#include <cstdint>
#include <string_view>

namespace wrenix::term {

enum class GraphemeKind : std::uint8_t {
  Printable,  // an extended grapheme cluster of printable code points
  Control,    // one C0 control, DEL or one C1 control, never joined to its neighbours
  Invalid,    // one byte that does not begin a valid UTF-8 sequence
};

// One grapheme cluster of a UTF-8 text: a view of its bytes and the cells it takes.
struct Grapheme {
  std::string_view bytes;
  GraphemeKind kind = GraphemeKind::Printable;
  // 0, 1 or 2 for a printable cluster: the width of its first code point that has any,
  // capped at 2. Always 0 for the other kinds, which have no width of their own.
  int width = 0;
};

// The grapheme cluster at the start of `text`, which must not be empty. Reads no further
// than the end of that cluster.
Grapheme first_grapheme(std::string_view text);

}  // namespace wrenix::term
