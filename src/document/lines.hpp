#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/line_scan.hpp"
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
// Out of memory, every change either happens whole or throws std::bad_alloc and leaves the
// lines as they were; erase never fails.
class Lines {
 public:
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
  std::string_view operator[](std::size_t i) const;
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

  // The line's own text, for changing it in place. The reference stays valid until the line
  // is erased, whatever else changes.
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
  std::uint64_t owned_entry(std::string text, LineTerminator terminator);
  void release(std::uint64_t entry) noexcept;

  // The text of an edited or inserted line and the terminator it ends with.
  struct OwnedLine {
    std::string text;
    LineTerminator terminator = LineTerminator::Lf;
  };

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
  std::deque<OwnedLine> owned_;
  std::vector<std::uint64_t> free_owned_;
  std::size_t free_count_ = 0;
};

}  // namespace wrenix::document
