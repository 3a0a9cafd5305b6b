#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/lines.hpp"

namespace wrenix::document {

// What one edit did to the lines, exactly enough to do it again on the same lines: positions
// are byte offsets into the line, so that replaying needs no column arithmetic.
struct Change {
  enum class Kind : std::uint8_t {
    None,    // the edit changed nothing
    Insert,  // `text` put in at `byte` of `line`; a document without lines first gets that line
    Delete,  // `length` bytes removed at `byte` of `line`
    Split,   // `line` cut at `byte`, the rest a new line below ending with `terminator`; a
             // document without lines first gets an empty line
    Join,    // `line` appended to the one above, which then ends with `terminator`
  };
  Kind kind = Kind::None;
  std::uint64_t line = 0;
  std::uint64_t byte = 0;
  std::uint64_t length = 0;
  std::string text;
  LineTerminator terminator = LineTerminator::Lf;
  bool operator==(const Change&) const = default;
};

// Does `change` again; false, with the lines as they were, when it does not fit them (a line
// or position they do not have): the lines are then not the ones it was made on.
bool apply_change(Lines& lines, const Change& change);

// The change as bytes for the journal, and back; none for bytes that are no change.
std::string encode_change(const Change& change);
std::optional<Change> decode_change(std::string_view bytes);

}  // namespace wrenix::document
