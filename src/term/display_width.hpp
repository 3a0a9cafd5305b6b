#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// What segmenting text and writing it need to know of one code point, from utf8proc.
struct CodePointInfo {
  std::uint8_t width = 0;        // 0, 1 or 2 cells
  std::uint8_t break_class = 0;  // its utf8proc_boundclass_t
};

CodePointInfo code_point_info(char32_t code_point);

// The grapheme cluster at the start of `text`, which must not be empty. Reads no further
// than the end of that cluster.
Grapheme first_grapheme(std::string_view text);

// How far terminals may disagree with the width we give a grapheme (a printable cluster,
// or one character).
enum class WidthAgreement : std::uint8_t {
  // Every terminal in use draws it as we do: ASCII, and a single code point of width 1 or 2
  // that is neither pictographic nor of East Asian Width "Ambiguous".
  Agreed,
  // One code point that some terminals draw a cell wider or narrower than we do (pictographs
  // as emoji, "Ambiguous" characters two cells wide in CJK setups): the cursor's column
  // after it is unknown, its row is not.
  Column,
  // Several code points (combining and emoji sequences, flags, variation selectors), which a
  // terminal may draw as several characters: even the row may change by a wrap.
  Position,
};

WidthAgreement width_agreement(std::string_view grapheme);

// What first_grapheme and width_agreement say of a grapheme of one printable code point that
// their shortcuts tell apart from what follows it, which most characters of most scripts are.
struct SingleCodePoint {
  std::uint8_t size = 0;  // in bytes
  std::uint8_t width = 0;
  WidthAgreement agreement = WidthAgreement::Agreed;
};

struct SingleCodePoints {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

// Describes the graphemes at the start of `text` into `shapes`, one after another, for as
// long as each is a SingleCodePoint, they take no more than `cells` cells and `shapes` has
// room; the full segmentation decides the one after. `goes_on`: more text follows `text`
// unseen, which might join its last code point.
SingleCodePoints single_code_points(std::string_view text, bool goes_on, int cells,
                                    std::span<SingleCodePoint> shapes);

}  // namespace wrenix::term
