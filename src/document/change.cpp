/*
 * Replays recorded edits on a document's lines, and turns such records into bytes and back.
 * apply_change picks a helper by the kind of change, and the helper tests the positions it uses
 * against the lines. encode_change and decode_change share one layout through put_number and
 * take_number, so the two must change together. Decoding tests only the form of the bytes; whether
 * the change fits the lines is left to apply_change.
 */
#include "document/change.hpp"

#include <cstddef>

#include "utf8/code_point.hpp"
#include "utf8/validation.hpp"

namespace wrenix::document {
namespace {

bool has_line(const Lines& lines, std::uint64_t line) {
  return line < lines.size();
}

bool insert(Lines& lines, const Change& change) {
  // A line feed inside the text would make one entry hold two lines.
  if (change.text.find('\n') != std::string::npos || !utf8::is_valid(change.text)) {
    return false;
  }
  if (lines.empty() && change.line == 0 && change.byte == 0) {
    lines.insert(0, change.text, LineTerminator::Lf);
    return true;
  }
  if (!has_line(lines, change.line) || !lines.is_char_boundary(change.line, change.byte)) {
    return false;
  }
  lines.insert_text(change.line, change.byte, change.text, utf8::char_count(change.text));
  return true;
}

// Expects both ends of the range to be character boundaries, as erase has checked. For byte 3 and
// length 3 it looks at offsets 4 and 5; a boundary at either means more than one character.
bool is_one_char(const Lines& lines, const Change& change) {
  for (std::uint64_t inside = change.byte + 1; inside < change.byte + change.length; ++inside) {
    if (lines.is_char_boundary(change.line, inside)) {
      return false;
    }
  }
  return true;
}

// The editor removes one character at a time, which a line held in pieces takes in place; any
// other length only a line held whole takes.
bool erase(Lines& lines, const Change& change) {
  if (!has_line(lines, change.line)) {
    return false;
  }
  const std::uint64_t end = change.byte + change.length;
  // The sum wraps round for a huge length, and then comes out below the starting byte.
  if (change.length == 0 || end < change.byte || !lines.is_char_boundary(change.line, end) ||
      !lines.is_char_boundary(change.line, change.byte)) {
    return false;
  }
  // A UTF-8 character takes at most 4 bytes, so longer ranges skip the scan.
  if (change.length <= 4 && is_one_char(lines, change)) {
    lines.erase_char_before(change.line, static_cast<std::size_t>(end));
    return true;
  }
  if (lines.long_form(change.line) != nullptr) {
    return false;
  }
  lines.edit(change.line).erase(change.byte, change.length);
  return true;
}

bool split(Lines& lines, const Change& change) {
  if (lines.empty() && change.line == 0) {
    lines.reserve(2);
    lines.insert(0, {}, LineTerminator::Lf);
  }
  if (!has_line(lines, change.line) || !lines.is_char_boundary(change.line, change.byte)) {
    return false;
  }
  lines.split(change.line, static_cast<std::size_t>(change.byte));
  // The new line is the lines' own already: this cannot fail.
  lines.set_terminator(change.line + 1, change.terminator);
  return true;
}

bool join(Lines& lines, const Change& change) {
  if (change.line == 0 || !has_line(lines, change.line)) {
    return false;
  }
  lines.join_with_next(change.line - 1);
  lines.set_terminator(change.line - 1, change.terminator);
  return true;
}

void put_number(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Takes the number off the front of the view, so calls in a row read fields in a row. A view that
// is too short is left as it was.
std::optional<std::uint64_t> take_number(std::string_view& in) {
  if (in.size() < 8) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    // Plain char may be signed, and 0xFF must count as 255. Widening to 64 bits comes before the
    // shift, which reaches 56.
    value |= std::uint64_t{static_cast<unsigned char>(in[static_cast<std::size_t>(i)])} << (8 * i);
  }
  in.remove_prefix(8);
  return value;
}

}  // namespace

bool apply_change(Lines& lines, const Change& change) {
  switch (change.kind) {
    case Change::Kind::Insert:
      return insert(lines, change);
    case Change::Kind::Delete:
      return erase(lines, change);
    case Change::Kind::Split:
      return split(lines, change);
    case Change::Kind::Join:
      return join(lines, change);
    case Change::Kind::None:
      break;
  }
  return false;
}

// kind (1 byte), terminator (1 byte), line, byte, length (8 bytes each, little-endian), then
// the inserted text to the end.
std::string encode_change(const Change& change) {
  std::string out;
  // 26 is two single bytes and three numbers of 8 bytes.
  out.reserve(26 + change.text.size());
  out.push_back(static_cast<char>(change.kind));
  out.push_back(static_cast<char>(change.terminator));
  put_number(out, change.line);
  put_number(out, change.byte);
  put_number(out, change.length);
  out += change.text;
  return out;
}

std::optional<Change> decode_change(std::string_view bytes) {
  if (bytes.size() < 2) {
    return std::nullopt;
  }
  const auto kind = static_cast<std::uint8_t>(bytes[0]);
  const auto terminator = static_cast<std::uint8_t>(bytes[1]);
  // Tested before the casts below; Join must stay the last kind for this bound to hold.
  if (kind == 0 || kind > static_cast<std::uint8_t>(Change::Kind::Join) || terminator > 1) {
    return std::nullopt;
  }
  bytes.remove_prefix(2);
  const std::optional<std::uint64_t> line = take_number(bytes);
  const std::optional<std::uint64_t> byte = take_number(bytes);
  const std::optional<std::uint64_t> length = take_number(bytes);
  // One test is enough, since once a number is missing the later ones are too.
  if (!line || !byte || !length) {
    return std::nullopt;
  }
  return Change{.kind = static_cast<Change::Kind>(kind),
                .line = *line,
                .byte = *byte,
                .length = *length,
                .text = std::string(bytes),
                .terminator = static_cast<LineTerminator>(terminator)};
}

}  // namespace wrenix::document
