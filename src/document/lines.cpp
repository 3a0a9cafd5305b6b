#include "document/lines.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <utility>

#include "document/line_scan.hpp"
#include "utf8/code_point.hpp"
#include "utf8/columns.hpp"

namespace wrenix::document {
namespace {

// An entry with this bit set holds the index of an owned text; any other is a view, whose
// low bits are the offset in the text where the line begins.
constexpr std::uint64_t owned_bit = std::uint64_t{1} << 63;
// A view whose next entry is not a view of the line after it in the text, so that its end
// has to be searched for. A view without it ends where the next entry begins, or, the last
// of all, where the text ends: any change that leaves a view without its own next line
// sets the bit.
constexpr std::uint64_t detached_bit = std::uint64_t{1} << 62;
constexpr std::uint64_t offset_bits = detached_bit - 1;
// Below it, an owned entry holds the owned text's index.
constexpr std::uint64_t index_bits = detached_bit - 1;

// Room for new lines in proportion to the document, so that widening the gap, which moves
// every entry after it, comes ever more rarely as the document grows. A gap is memory the
// entries around it will pass through, so it is not made larger.
std::size_t gap_for(std::size_t lines) {
  // A small document takes a thousand new lines in one place before its entries move again,
  // for 8 KiB of entries.
  constexpr std::size_t smallest_gap = 1024;
  return std::max<std::size_t>(smallest_gap, lines / 16);
}

bool is_owned(std::uint64_t entry) {
  return (entry & owned_bit) != 0;
}

std::size_t offset_of(std::uint64_t entry) {
  return static_cast<std::size_t>(entry & offset_bits);
}

std::size_t index_of(std::uint64_t entry) {
  return static_cast<std::size_t>(entry & index_bits);
}

// The terminator of the text's last line when the text ends without one: the one before it.
LineTerminator terminator_before_end(std::string_view text) {
  const std::size_t feed = text.rfind('\n');
  return feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r' ? LineTerminator::CrLf
                                                                              : LineTerminator::Lf;
}

// A line's own "\r" followed by "\n" would read back as one CRLF break and the "\r" would be
// lost, so such a line ends with "\r\n" even where its terminator is LF.
std::string_view line_break(bool ends_with_carriage_return, LineTerminator terminator) {
  return terminator == LineTerminator::CrLf || ends_with_carriage_return ? "\r\n" : "\n";
}

std::string_view line_break(std::string_view line, LineTerminator terminator) {
  return line_break(line.ends_with('\r'), terminator);
}

}  // namespace

std::string_view line_break_after(const Lines& lines, std::size_t line) {
  if (line + 1 == lines.size() && !lines.final_line_break()) {
    return {};
  }
  return line_break(lines.ends_with_carriage_return(line), lines.terminator(line));
}

Lines::Lines(std::vector<std::string> lines)
    : entries_(lines.size()),
      gap_begin_(lines.size()),
      gap_end_(lines.size()),
      free_owned_(lines.size()) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    owned_.emplace_back(std::move(lines[i]), LineTerminator::Lf);
    entries_[i] = owned_bit | i;
  }
}

Lines::Lines(file::PageArray<char> text, file::PageArray<std::uint64_t> line_starts,
             const LineScan& scan)
    : text_(std::make_shared<const file::PageArray<char>>(std::move(text))),
      unterminated_last_(scan.ends_with_line_break ? LineTerminator::Lf
                                                   : terminator_before_end(this->text())),
      final_line_break_(scan.ends_with_line_break),
      entries_(std::move(line_starts)),
      gap_begin_(entries_.size()) {
  // The first gap is at the end, where the array has room already.
  entries_.resize(std::min(entries_.capacity(), gap_begin_ + gap_for(gap_begin_)));
  gap_end_ = entries_.size();
  // Every view counts with a terminator, the last one too, which the text may end without.
  view_bytes_ = this->text().size();
  if (!final_line_break_ && !empty()) {
    view_bytes_ += line_break((*this)[size() - 1], terminator(size() - 1)).size();
  }
}

Lines::Lines(Lines&& other) noexcept
    : text_(std::move(other.text_)),
      unterminated_last_(other.unterminated_last_),
      final_line_break_(other.final_line_break_),
      entries_(std::move(other.entries_)),
      gap_begin_(std::exchange(other.gap_begin_, 0)),
      gap_end_(std::exchange(other.gap_end_, 0)),
      view_bytes_(std::exchange(other.view_bytes_, 0)),
      owned_(std::move(other.owned_)),
      free_owned_(std::move(other.free_owned_)),
      free_count_(std::exchange(other.free_count_, 0)) {}

Lines& Lines::operator=(Lines&& other) noexcept {
  text_ = std::move(other.text_);
  unterminated_last_ = other.unterminated_last_;
  final_line_break_ = other.final_line_break_;
  entries_ = std::move(other.entries_);
  gap_begin_ = std::exchange(other.gap_begin_, 0);
  gap_end_ = std::exchange(other.gap_end_, 0);
  view_bytes_ = std::exchange(other.view_bytes_, 0);
  owned_ = std::move(other.owned_);
  free_owned_ = std::move(other.free_owned_);
  free_count_ = std::exchange(other.free_count_, 0);
  return *this;
}

std::string_view Lines::text() const {
  return text_ == nullptr ? std::string_view() : std::string_view(text_->data(), text_->size());
}

std::size_t Lines::view_end(std::size_t i, std::uint64_t entry) const {
  const std::size_t start = offset_of(entry);
  if ((entry & detached_bit) != 0) {
    return line_end(text(), start);
  }
  if (i + 1 == size()) {
    return last_line_end(text(), start);
  }
  return line_end_before(text(), start, offset_of(this->entry(i + 1)));
}

std::string_view Lines::operator[](std::size_t i) const {
  const std::uint64_t e = entry(i);
  if (is_owned(e)) {
    const OwnedLine& line = owned_[index_of(e)];
    assert(line.long_form == nullptr);  // its text is in its pieces
    return line.text;
  }
  const std::size_t start = offset_of(e);
  return text().substr(start, view_end(i, e) - start);
}

LineTerminator Lines::terminator(std::size_t i) const {
  const std::uint64_t e = entry(i);
  if (is_owned(e)) {
    return owned_[index_of(e)].terminator;
  }
  // A view ends before its terminator in the text, the "\r" of a CRLF included.
  const std::size_t end = view_end(i, e);
  if (end == text().size()) {
    return unterminated_last_;
  }
  return text()[end] == '\r' ? LineTerminator::CrLf : LineTerminator::Lf;
}

const LongLine* Lines::long_form(std::size_t i) const {
  const std::uint64_t e = entry(i);
  return is_owned(e) ? owned_[index_of(e)].long_form.get() : nullptr;
}

std::string Lines::text_of(std::size_t i) const {
  const LongLine* line = long_form(i);
  return line != nullptr ? line->text() : std::string((*this)[i]);
}

std::size_t Lines::line_size(std::size_t i) const {
  const LongLine* line = long_form(i);
  return line != nullptr ? line->size() : (*this)[i].size();
}

bool Lines::ends_with_carriage_return(std::size_t i) const {
  const LongLine* line = long_form(i);
  return line != nullptr ? line->size() > 0 && line->back() == '\r' : (*this)[i].ends_with('\r');
}

std::string_view Lines::prefix(std::size_t i, std::size_t most, std::string& scratch) const {
  const LongLine* line = long_form(i);
  if (line == nullptr) {
    return (*this)[i].substr(0, most);
  }
  if (line->piece_count() > 0 && line->piece(0).size() >= most) {
    return line->piece(0).substr(0, most);
  }
  scratch = line->prefix(most);
  return scratch;
}

LongLine* Lines::long_form_if_long(std::size_t i) {
  const std::uint64_t e = entry(i);
  if (is_owned(e)) {
    const OwnedLine& line = owned_[index_of(e)];
    if (line.long_form != nullptr) {
      return line.long_form.get();
    }
    return line.text.size() >= long_line_bytes ? &to_long_form(i) : nullptr;
  }
  return (*this)[i].size() >= long_line_bytes ? &to_long_form(i) : nullptr;
}

// A view borrows its pieces from the loaded text, which the lines keep; an owned text is cut
// into copies, and freed only once they are made.
LongLine& Lines::to_long_form(std::size_t i) {
  const std::uint64_t e = entry(i);
  if (is_owned(e)) {
    OwnedLine& line = owned_[index_of(e)];
    if (line.long_form == nullptr) {
      line.long_form = std::make_unique<LongLine>(line.text, true);
      std::string().swap(line.text);
    }
    return *line.long_form;
  }
  own_view(i, OwnedLine(std::make_unique<LongLine>((*this)[i], false), terminator(i)));
  return *owned_[index_of(entry(i))].long_form;
}

void Lines::own_view(std::size_t i, OwnedLine line) {
  const std::string_view view = (*this)[i];
  const std::size_t written = view.size() + line_break(view, line.terminator).size();
  const std::uint64_t owned = owned_entry(std::move(line));
  view_bytes_ -= written;
  detach_line_before(i);
  entries_[slot(i)] = owned;
}

std::uint64_t Lines::char_count(std::size_t i) {
  if (LongLine* line = long_form_if_long(i)) {
    return line->char_count();
  }
  return utf8::char_count((*this)[i]);
}

utf8::ColumnPosition Lines::locate_column(std::size_t i, std::uint64_t column) {
  if (LongLine* line = long_form_if_long(i)) {
    return line->locate_column(column);
  }
  return utf8::locate_column((*this)[i], column);
}

void Lines::insert_text(std::size_t i, std::size_t byte, std::string_view bytes,
                        std::uint64_t chars) {
  if (LongLine* line = long_form_if_long(i)) {
    line->insert(byte, bytes, chars);
  } else {
    edit(i).insert(byte, bytes);
  }
}

std::size_t Lines::erase_char_before(std::size_t i, std::size_t byte) {
  if (LongLine* line = long_form_if_long(i)) {
    const std::size_t start = line->previous_char_start(byte);
    line->erase_char(start);
    return start;
  }
  std::string& text = edit(i);
  const std::size_t start = utf8::previous_char_start(text, byte);
  text.erase(start, byte - start);
  return start;
}

bool Lines::is_char_boundary(std::size_t i, std::uint64_t byte) const {
  if (const LongLine* line = long_form(i)) {
    return line->is_char_boundary(byte);
  }
  const std::string_view text = (*this)[i];
  return byte <= text.size() && (byte == text.size() || !utf8::is_continuation(text[byte]));
}

// A tail too short for the long form becomes an ordinary line.
void Lines::split(std::size_t i, std::size_t byte) {
  LongLine* line = long_form_if_long(i);
  if (line == nullptr) {
    std::string& text = edit(i);
    insert(i + 1, text.substr(byte), terminator(i));
    text.erase(byte);
  } else if (line->size() - byte < long_line_bytes) {
    insert(i + 1, line->text_from(byte), terminator(i));
    line->truncate(byte);
  } else {
    reserve(1);
    insert_owned(i + 1, OwnedLine(line->split_off(byte), terminator(i)));
  }
}

void Lines::join_with_next(std::size_t i) {
  LongLine* lower = long_form_if_long(i + 1);
  LongLine* upper = lower != nullptr ? &to_long_form(i) : long_form_if_long(i);
  if (upper == nullptr) {
    edit(i) += (*this)[i + 1];
  } else if (lower == nullptr) {
    upper->append((*this)[i + 1]);
  } else {
    upper->append(std::move(*lower));
  }
  // Nothing from here on needs memory: line i is its own already.
  set_terminator(i, terminator(i + 1));
  erase(i + 1);
}

std::string& Lines::edit(std::size_t i) {
  if (!is_owned(entry(i))) {
    own_view(i, OwnedLine(std::string((*this)[i]), terminator(i)));
  }
  OwnedLine& line = owned_[index_of(entry(i))];
  assert(line.long_form == nullptr);
  return line.text;
}

void Lines::set_terminator(std::size_t i, LineTerminator terminator) {
  if (!is_owned(entry(i))) {
    edit(i);
  }
  owned_[index_of(entry(i))].terminator = terminator;
}

// What may fail comes first, changing nothing that shows.
void Lines::insert(std::size_t i, std::string text, LineTerminator terminator) {
  insert_owned(i, OwnedLine(std::move(text), terminator));
}

void Lines::insert_owned(std::size_t i, OwnedLine line) {
  reserve(1);
  const std::uint64_t e = owned_entry(std::move(line));
  if (empty()) {
    final_line_break_ = true;
  }
  detach_line_before(i);
  move_gap(i);
  entries_[gap_begin_++] = e;
}

void Lines::erase(std::size_t i) noexcept {
  if (!is_owned(entry(i))) {
    const std::string_view line = (*this)[i];
    view_bytes_ -= line.size() + line_break(line, terminator(i)).size();
  }
  detach_line_before(i);
  move_gap(i);
  release(entries_[gap_end_++]);
}

void Lines::reserve(std::size_t count) {
  if (gap_size() < count) {
    widen_gap(count - gap_size());
  }
  add_free_owned(count);
}

Lines::StoredRun Lines::stored_run(std::size_t first) const {
  // Each view not detached is followed in the text by its own terminator and then the next
  // entry's line, so the bytes from one view's start to the next's are the line and its
  // terminator as a save writes them.
  std::size_t next = first;
  while (next + 1 < size() && (entry(next) & (owned_bit | detached_bit)) == 0) {
    ++next;
  }
  if (next == first) {
    return {};
  }
  const std::size_t begin = offset_of(entry(first));
  return {.bytes = text().substr(begin, offset_of(entry(next)) - begin), .lines = next - first};
}

std::uint64_t Lines::saved_size() const {
  std::uint64_t total = view_bytes_;
  for (const OwnedLine& line : owned_) {
    if (line.long_form != nullptr) {
      const LongLine& long_line = *line.long_form;
      const bool carriage_return = long_line.size() > 0 && long_line.back() == '\r';
      total += long_line.size() + line_break(carriage_return, line.terminator).size();
    } else {
      total += line.text.size() + line_break(line.text, line.terminator).size();
    }
  }
  // A free text is empty and ends with LF.
  total -= free_count_;
  if (!final_line_break_ && !empty()) {
    total -= line_break(ends_with_carriage_return(size() - 1), terminator(size() - 1)).size();
  }
  return total;
}

bool operator==(const Lines& a, const Lines& b) {
  // Without lines there is no last line whose terminator could be written.
  if (a.size() != b.size() || (!a.empty() && a.final_line_break() != b.final_line_break())) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool same_text = a.long_form(i) == nullptr && b.long_form(i) == nullptr
                               ? a[i] == b[i]
                               : a.text_of(i) == b.text_of(i);
    if (!same_text || a.terminator(i) != b.terminator(i)) {
      return false;
    }
  }
  return true;
}

void Lines::detach_line_before(std::size_t i) {
  if (i == 0) {
    return;
  }
  std::uint64_t& e = entries_[slot(i - 1)];
  if (!is_owned(e)) {
    e |= detached_bit;
  }
}

void Lines::move_gap(std::size_t i) {
  std::uint64_t* data = entries_.data();
  if (i < gap_begin_) {
    const std::size_t count = gap_begin_ - i;
    std::memmove(data + gap_end_ - count, data + i, count * sizeof *data);
    gap_begin_ -= count;
    gap_end_ -= count;
  } else if (i > gap_begin_) {
    const std::size_t count = i - gap_begin_;
    std::memmove(data + gap_begin_, data + gap_end_, count * sizeof *data);
    gap_begin_ += count;
    gap_end_ += count;
  }
}

void Lines::widen_gap(std::size_t at_least) {
  const std::size_t old_size = entries_.size();
  const std::size_t extra = std::max(at_least, gap_for(old_size));
  entries_.resize(old_size + extra);
  std::uint64_t* data = entries_.data();
  std::memmove(data + gap_end_ + extra, data + gap_end_, (old_size - gap_end_) * sizeof *data);
  gap_end_ += extra;
}

// Makes empty owned texts until at least `count` are free, each one's entry in free_owned_
// made first.
void Lines::add_free_owned(std::size_t count) {
  while (free_count_ < count) {
    if (free_owned_.size() == free_owned_.capacity()) {
      free_owned_.reserve(2 * free_owned_.size() + 1);
    }
    owned_.emplace_back();
    free_owned_.push_back(0);  // within the room just made: cannot fail
    free_owned_[free_count_++] = owned_.size() - 1;
  }
}

std::uint64_t Lines::owned_entry(OwnedLine line) {
  add_free_owned(1);
  const std::uint64_t index = free_owned_[--free_count_];
  owned_[index] = std::move(line);
  return owned_bit | index;
}

void Lines::release(std::uint64_t entry) noexcept {
  if (is_owned(entry)) {
    const std::uint64_t index = index_of(entry);
    owned_[index] = OwnedLine();
    free_owned_[free_count_++] = index;
  }
}

}  // namespace wrenix::document
