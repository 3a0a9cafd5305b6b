#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/columns.hpp"

namespace wrenix::document {

// A line held in pieces of a few tens of kilobytes, each split at a character boundary and
// knowing how many characters it holds once they were counted, so that finding a column,
// inserting or removing a character costs a walk over the pieces' counts and a move within
// one piece, not a pass over the whole line. A piece taken from a loaded text stays a view
// into it until it is changed; the text must outlive the line.
//
// Out of memory, every change either happens whole or throws std::bad_alloc and leaves the
// line as it was.
class LongLine {
 public:
  // Pieces are cut about this long from a text; one that grows an eighth longer is cut in two.
  static constexpr std::size_t piece_bytes = std::size_t{1} << 15;

  // Borrows `text` (piece views into it) or, when `copy`, owns a copy of it.
  LongLine(std::string_view text, bool copy);

  std::uint64_t size() const { return size_; }
  // Counts the pieces not yet counted, once.
  std::uint64_t char_count();
  // The same as utf8::locate_column on the whole text, counting no piece past the column.
  utf8::ColumnPosition locate_column(std::uint64_t column);
  // The offset where the character that ends just before `byte` begins; `byte` above 0.
  std::size_t previous_char_start(std::size_t byte) const;
  char back() const;
  // Whether `byte` is within the line and not inside a character.
  bool is_char_boundary(std::uint64_t byte) const;

  std::size_t piece_count() const { return pieces_.size(); }
  std::string_view piece(std::size_t k) const { return pieces_[k].text(); }
  // The text's first bytes, at most `most` of them, copied where they span pieces.
  std::string prefix(std::size_t most) const;
  std::string text() const;

  // `bytes` holds `chars` whole characters, and goes in at a character boundary.
  void insert(std::size_t byte, std::string_view bytes, std::uint64_t chars);
  // Removes the one character that begins at `byte`.
  void erase_char(std::size_t byte);
  // Appends the text of another line.
  void append(std::string_view bytes);
  void append(LongLine&& other);
  // The text from `byte` on, a character boundary, copied.
  std::string text_from(std::size_t byte) const;
  // Moves the text from `byte` on, a character boundary, into a line of its own.
  std::unique_ptr<LongLine> split_off(std::size_t byte);
  // Removes the text from `byte` on; never fails.
  void truncate(std::size_t byte) noexcept;

 private:
  static constexpr std::uint64_t uncounted = ~std::uint64_t{0};
  struct Piece {
    std::string owned;
    std::string_view borrowed;
    bool is_borrowed = false;
    std::uint64_t chars = uncounted;
    std::string_view text() const { return is_borrowed ? borrowed : std::string_view(owned); }
    std::uint64_t count();
  };
  struct Place {
    std::size_t piece = 0;
    std::size_t offset = 0;  // within the piece
  };
  explicit LongLine(std::vector<Piece> pieces);
  // The piece holding `byte`, or for the line's end the last piece's end.
  Place place_of(std::size_t byte) const;
  static std::vector<Piece> cut(std::string_view text, bool copy);
  static void own(Piece& piece);
  void split_piece(std::size_t k);

  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
};

}  // namespace wrenix::document
