/*
 * Keeps one long line as a sequence of pieces, so that an edit in the middle touches the bytes of
 * one piece, or of the two it is cut into, and not the whole line. A piece either borrows its
 * bytes from text that must outlive it or owns a copy, and a borrowed one is copied when first
 * edited. Byte positions are found by walking the piece sizes, which must add up to size_. Pieces
 * are cut at character boundaries, so each can be counted and searched alone, and its character
 * count is cached until a cut makes it stale.
 */
#include "document/long_line.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "utf8/code_point.hpp"

namespace wrenix::document {
namespace {

// The first character boundary at or after `at`.
std::size_t boundary_from(std::string_view text, std::size_t at) {
  while (at < text.size() && utf8::is_continuation(text[at])) {
    ++at;
  }
  return at;
}

// An eighth above the size cut() aims for, so that a freshly cut piece takes some small inserts
// before insert() halves it.
constexpr std::size_t largest_piece = LongLine::piece_bytes + LongLine::piece_bytes / 8;

}  // namespace

std::uint64_t LongLine::Piece::count() {
  if (chars == uncounted) {
    chars = utf8::char_count(text());
  }
  return chars;
}

LongLine::LongLine(std::string_view text, bool copy)
    : pieces_(cut(text, copy)), size_(text.size()) {}

LongLine::LongLine(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
  for (const Piece& piece : pieces_) {
    size_ += piece.text().size();
  }
}

std::vector<LongLine::Piece> LongLine::cut(std::string_view text, bool copy) {
  std::vector<Piece> pieces;
  // Every piece but the last has at least piece_bytes bytes, so this room is enough.
  pieces.reserve(text.size() / piece_bytes + 1);
  for (std::size_t begin = 0; begin < text.size();) {
    // A character straddling the target stays whole: a three-byte one beginning at piece_bytes - 1
    // makes the first piece end at piece_bytes + 2.
    const std::size_t end = boundary_from(text, std::min(text.size(), begin + piece_bytes));
    const std::string_view bytes = text.substr(begin, end - begin);
    Piece& piece = pieces.emplace_back();
    if (copy) {
      piece.owned = bytes;
    } else {
      piece.borrowed = bytes;
      piece.is_borrowed = true;
    }
    begin = end;
  }
  return pieces;
}

std::uint64_t LongLine::char_count() {
  std::uint64_t chars = 0;
  for (Piece& piece : pieces_) {
    chars += piece.count();
  }
  return chars;
}

// Counts pieces only up to the one holding the column. With pieces of 10 and 5 characters, column
// 12 is character 2 of the second; column 20 is past the end and comes back as column 15 at byte
// size_.
utf8::ColumnPosition LongLine::locate_column(std::uint64_t column) {
  std::uint64_t seen = 0;
  std::size_t byte = 0;
  for (Piece& piece : pieces_) {
    const std::uint64_t chars = piece.count();
    if (column - seen < chars) {
      return {.byte = byte + utf8::byte_offset(piece.text(), column - seen), .column = column};
    }
    seen += chars;
    byte += piece.text().size();
  }
  return {.byte = size_, .column = seen};
}

// A byte on a border belongs to the later piece, and the line's end to the last one: with pieces
// of 10 and 5 bytes, 10 gives piece 1, offset 0, and 15 gives piece 1, offset 5.
LongLine::Place LongLine::place_of(std::size_t byte) const {
  std::size_t start = 0;
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    const std::size_t size = pieces_[k].text().size();
    if (byte - start < size || k + 1 == pieces_.size()) {
      return {.piece = k, .offset = byte - start};
    }
    start += size;
  }
  return {};
}

// Needs `byte` above 0. Looking up byte - 1 finds the piece the previous character is in, even
// when `byte` is on a border.
std::size_t LongLine::previous_char_start(std::size_t byte) const {
  const Place last = place_of(byte - 1);
  const std::string_view text = pieces_[last.piece].text();
  return byte - 1 - last.offset + utf8::previous_char_start(text, last.offset + 1);
}

char LongLine::back() const {
  return pieces_.empty() ? '\0' : pieces_.back().text().back();
}

bool LongLine::is_char_boundary(std::uint64_t byte) const {
  if (byte >= size_) {
    return byte == size_;
  }
  const Place at = place_of(static_cast<std::size_t>(byte));
  return !utf8::is_continuation(pieces_[at.piece].text()[at.offset]);
}

std::string LongLine::prefix(std::size_t most) const {
  std::string bytes;
  bytes.reserve(std::min<std::uint64_t>(most, size_));
  for (const Piece& piece : pieces_) {
    if (bytes.size() == most) {
      break;
    }
    bytes += piece.text().substr(0, most - bytes.size());
  }
  return bytes;
}

std::string LongLine::text() const {
  return prefix(size_);
}

std::string LongLine::text_from(std::size_t byte) const {
  std::string bytes;
  bytes.reserve(size_ - byte);
  std::size_t start = 0;
  for (const Piece& piece : pieces_) {
    const std::string_view text = piece.text();
    if (start + text.size() > byte) {
      bytes += text.substr(byte > start ? byte - start : 0);
    }
    start += text.size();
  }
  return bytes;
}

void LongLine::own(Piece& piece) {
  if (piece.is_borrowed) {
    piece.owned = piece.borrowed;
    piece.is_borrowed = false;
  }
}

// Cut first, so that the insertion after it finds room; a cut changes no text.
void LongLine::insert(std::size_t byte, std::string_view bytes, std::uint64_t chars) {
  if (pieces_.empty()) {
    pieces_.emplace_back().chars = 0;
  }
  Place at = place_of(byte);
  if (pieces_[at.piece].text().size() + bytes.size() > largest_piece) {
    split_piece(at.piece);
    // The cut may have put `byte` in the new tail piece.
    at = place_of(byte);
  }
  Piece& piece = pieces_[at.piece];
  own(piece);
  piece.owned.insert(at.offset, bytes);
  // The marker for an uncounted piece must stay as it is, not be added to.
  if (piece.chars != uncounted) {
    piece.chars += chars;
  }
  size_ += bytes.size();
}

void LongLine::split_piece(std::size_t k) {
  const std::string_view text = pieces_[k].text();
  const std::size_t middle = boundary_from(text, text.size() / 2);
  Piece tail;
  if (pieces_[k].is_borrowed) {
    tail.borrowed = text.substr(middle);
    tail.is_borrowed = true;
  } else {
    tail.owned = text.substr(middle);
  }
  // The tail goes in before the head is shortened, so running out of memory here loses no text.
  // The insertion can move the pieces, hence the fresh lookup of the head.
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(tail));
  Piece& head = pieces_[k];
  if (head.is_borrowed) {
    head.borrowed = head.borrowed.substr(0, middle);
  } else {
    head.owned.resize(middle);
  }
  head.chars = uncounted;
}

void LongLine::erase_char(std::size_t byte) {
  const Place at = place_of(byte);
  Piece& piece = pieces_[at.piece];
  own(piece);
  const std::size_t length = boundary_from(piece.owned, at.offset + 1) - at.offset;
  piece.owned.erase(at.offset, length);
  if (piece.chars != uncounted) {
    --piece.chars;
  }
  size_ -= length;
  // back() reads the last byte of the last piece, so an emptied piece cannot stay.
  if (piece.owned.empty()) {
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(at.piece));
  }
}

void LongLine::append(std::string_view bytes) {
  std::vector<Piece> more = cut(bytes, true);
  // Room comes first, so that a failure leaves the line as it was.
  pieces_.reserve(pieces_.size() + more.size());
  std::move(more.begin(), more.end(), std::back_inserter(pieces_));
  size_ += bytes.size();
}

void LongLine::append(LongLine&& other) {
  pieces_.reserve(pieces_.size() + other.pieces_.size());
  std::move(other.pieces_.begin(), other.pieces_.end(), std::back_inserter(pieces_));
  size_ += other.size_;
  other.pieces_.clear();
  other.size_ = 0;
}

// With pieces of 10, 5 and 8 bytes, a split at 12 gives the new line the last 3 bytes of piece 1
// and all of piece 2, 11 bytes in all; truncate() then trims piece 1 to 2 bytes.
std::unique_ptr<LongLine> LongLine::split_off(std::size_t byte) {
  if (byte >= size_) {
    return std::unique_ptr<LongLine>(new LongLine(std::vector<Piece>()));
  }
  const Place at = place_of(byte);
  std::vector<Piece> tail;
  tail.reserve(pieces_.size() - at.piece);
  std::size_t first_whole = at.piece;
  if (at.offset > 0) {
    const Piece& cut_piece = pieces_[at.piece];
    Piece& part = tail.emplace_back();
    if (cut_piece.is_borrowed) {
      part.borrowed = cut_piece.borrowed.substr(at.offset);
      part.is_borrowed = true;
    } else {
      part.owned = cut_piece.owned.substr(at.offset);
    }
    ++first_whole;
  }
  auto line = std::unique_ptr<LongLine>(new LongLine(std::vector<Piece>()));
  // Nothing fails from here on.
  const auto moved = pieces_.begin() + static_cast<std::ptrdiff_t>(first_whole);
  std::move(moved, pieces_.end(), std::back_inserter(tail));
  pieces_.erase(moved, pieces_.end());
  line->pieces_ = std::move(tail);
  // Taken before truncate() lowers size_.
  line->size_ = size_ - byte;
  truncate(byte);
  return line;
}

void LongLine::truncate(std::size_t byte) noexcept {
  std::size_t start = 0;
  std::size_t kept = 0;
  while (kept < pieces_.size() && start + pieces_[kept].text().size() <= byte) {
    start += pieces_[kept++].text().size();
  }
  // When `byte` is on a border nothing is trimmed, and no empty piece is left behind.
  if (kept < pieces_.size() && byte > start) {
    Piece& last = pieces_[kept++];
    if (last.is_borrowed) {
      last.borrowed = last.borrowed.substr(0, byte - start);
    } else {
      last.owned.resize(byte - start);
    }
    last.chars = uncounted;
  }
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(kept), pieces_.end());
  size_ = std::min<std::uint64_t>(size_, byte);
}

}  // namespace wrenix::document
