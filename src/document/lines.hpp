#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/line_scan.hpp"
#include "document/long_line.hpp"
#include "file/page_array.hpp"

namespace wrenix::document {

enum class LineTerminator : std::uint8_t { Lf, CrLf };

class Lines;

// The terminator a save writes after line `line`: none after the last line of a document
// that ends without one.
std::string_view line_break_after(const Lines& lines, std::size_t line);

// The document's lines, UTF-8, indexed by line number, each with the terminator it ends
// with, and whether the last line's terminator is written.
//
// A loaded file's text is kept whole and never changed, and its lines are views into it
// until they are edited; an edited or inserted line owns its text and its terminator. One
// 8-byte entry per line says which; a view's terminator is the one after it in the text. The
// entries lie in a gap buffer whose gap stays where the last line was inserted or removed, so the
// next such change near it moves only a few entries, however long the document.
//
// A line of long_line_bytes or more is held as a LongLine once the cursor or an edit meets it,
// so that a key costs the same on it as on a short line; the operations below that take a
// line's index work on every form.
//
// Out of memory, every change either happens whole or throws std::bad_alloc and leaves the
// lines as they were; erase never fails.
class Lines {
 public:
  static constexpr std::size_t long_line_bytes = std::size_t{1} << 16;

  Lines() = default;
  // Lines that did not come from a file: each ends with LF, the last one too.
  explicit Lines(std::vector<std::string> lines);
  // The lines of `text` that scan_lines found there.
  Lines(file::PageArray<char> text, file::PageArray<std::uint64_t> line_starts,
        const LineScan& scan);
  Lines(const Lines&) = default;
  Lines& operator=(const Lines&) = default;
  Lines(Lines&& other) noexcept;
  Lines& operator=(Lines&& other) noexcept;
  ~Lines() = default;

  std::size_t size() const { return entries_.size() - gap_size(); }
  bool empty() const { return size() == 0; }
  // The text of a line not held as a LongLine (see long_form).
  std::string_view operator[](std::size_t i) const;
  // The line as a LongLine, or null when it is held otherwise.
  const LongLine* long_form(std::size_t i) const;
  // A copy of any line's text.
  std::string text_of(std::size_t i) const;
  std::size_t line_size(std::size_t i) const;
  bool ends_with_carriage_return(std::size_t i) const;
  // At most `most` bytes from the line's start: the whole window a frame can show of it.
  std::string_view prefix(std::size_t i, std::size_t most, std::string& scratch) const;
  // A line's own terminator. The last line of a text that ends without one takes that of
  // the line above it, LF when there is none.
  LineTerminator terminator(std::size_t i) const;
  // Whether the last line's terminator is written after it.
  bool final_line_break() const { return final_line_break_; }
  // The file's text as it was loaded, empty when the lines came from no file.
  std::string_view loaded_text() const { return text(); }
  // How many bytes a save writes: every line, each followed by line_break_after it. Kept as
  // the lines change, so that it takes no walk over them, only over the edited ones.
  std::uint64_t saved_size() const;

  // The line's characters, and where a column lies in it (utf8::locate_column), counting no
  // further than the column where that is enough. A long line takes its long form here, which
  // can run out of memory; its text stays as it was.
  std::uint64_t char_count(std::size_t i);
  utf8::ColumnPosition locate_column(std::size_t i, std::uint64_t column);
  // Edits within lines, at character boundaries: `bytes` holds `chars` whole characters.
  void insert_text(std::size_t i, std::size_t byte, std::string_view bytes, std::uint64_t chars);
  // Removes the character that ends at `byte`, above 0, and says where it began.
  std::size_t erase_char_before(std::size_t i, std::size_t byte);
  // Whether `byte` is within line i and not inside a character.
  bool is_char_boundary(std::size_t i, std::uint64_t byte) const;
  // The text from `byte` on becomes line i + 1, with line i's terminator.
  void split(std::size_t i, std::size_t byte);
  // Line i + 1 joins the end of line i, which takes its terminator.
  void join_with_next(std::size_t i);

  // The text of a line not held as a LongLine, for changing it in place. The reference stays
  // valid until the line is erased, whatever else changes.
  std::string& edit(std::size_t i);
  void set_terminator(std::size_t i, LineTerminator terminator);
  // The first line given to a document without lines ends it with its terminator.
  void insert(std::size_t i, std::string text, LineTerminator terminator);
  void erase(std::size_t i) noexcept;
  // Takes now the memory that `count` inserts of lines need, so that they cannot fail.
  void reserve(std::size_t count);

  // Lines from `first` on that are unchanged and lie in order in the loaded text: their
  // bytes, each line's own terminator included, straight from the text, and how many lines
  // they are. None when line `first` is not such a line; the last line of the document
  // never is one.
  struct StoredRun {
    std::string_view bytes;
    std::size_t lines = 0;
  };
  StoredRun stored_run(std::size_t first) const;

  // The same lines with the same terminators, the last one's written in both or in neither.
  friend bool operator==(const Lines& a, const Lines& b);

 private:
  std::size_t gap_size() const { return gap_end_ - gap_begin_; }
  std::size_t slot(std::size_t i) const { return i < gap_begin_ ? i : i + gap_size(); }
  std::uint64_t entry(std::size_t i) const { return entries_[slot(i)]; }
  std::string_view text() const;
  std::size_t view_end(std::size_t i, std::uint64_t entry) const;
  void detach_line_before(std::size_t i);
  void move_gap(std::size_t i);
  void widen_gap(std::size_t at_least);
  void add_free_owned(std::size_t count);
  struct OwnedLine;
  std::uint64_t owned_entry(OwnedLine line);
  void insert_owned(std::size_t i, OwnedLine line);
  // Makes view i an owned line, `line` holding its text.
  void own_view(std::size_t i, OwnedLine line);
  LongLine& to_long_form(std::size_t i);
  // The line's long form, taken now when it is long enough, or null.
  LongLine* long_form_if_long(std::size_t i);
  void release(std::uint64_t entry) noexcept;

  std::shared_ptr<const file::PageArray<char>> text_;
  LineTerminator unterminated_last_ = LineTerminator::Lf;
  bool final_line_break_ = true;
  file::PageArray<std::uint64_t> entries_;
  std::size_t gap_begin_ = 0;
  std::size_t gap_end_ = 0;
  // What the lines that are still views write, each with a terminator, even the last one.
  std::uint64_t view_bytes_ = 0;
  // The texts of owned lines, and which of them are free for reuse: the first free_count_
  // entries of free_owned_, which has one entry per owned text, so that releasing one needs no
  // memory. A deque, so that a reference from edit() survives new lines.
  struct OwnedLine {
    std::string text;
    LineTerminator terminator = LineTerminator::Lf;
    // When set, it holds the line, and text is empty.
    std::unique_ptr<LongLine> long_form;

    OwnedLine() = default;
    OwnedLine(std::string line, LineTerminator end) : text(std::move(line)), terminator(end) {}
    OwnedLine(std::unique_ptr<LongLine> line, LineTerminator end)
        : terminator(end), long_form(std::move(line)) {}
    OwnedLine(const OwnedLine& other)
        : text(other.text),
          terminator(other.terminator),
          long_form(other.long_form ? std::make_unique<LongLine>(*other.long_form) : nullptr) {}
    OwnedLine& operator=(const OwnedLine& other) {
      OwnedLine copy(other);
      return *this = std::move(copy);
    }
    OwnedLine(OwnedLine&&) noexcept = default;
    OwnedLine& operator=(OwnedLine&&) noexcept = default;
    ~OwnedLine() = default;
  };
  std::deque<OwnedLine> owned_;
  std::vector<std::uint64_t> free_owned_;
  std::size_t free_count_ = 0;
};

}  // namespace wrenix::document
