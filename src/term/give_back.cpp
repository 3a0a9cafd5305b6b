#include "term/give_back.hpp"

#include <algorithm>

#include "term/sequences.hpp"

namespace wrenix::term {
namespace {

using sequences::carriage_return;
using sequences::csi;
using sequences::line_feed;

// A row number has at most five digits (65535).
constexpr std::size_t most_row_digits = 5;
// The move to the first column of the last row is CSI row ; 1 H.
constexpr char first_column = '1';

constexpr std::size_t longest =
    sequences::reset_colors.size() + sequences::restore_meta_sends_escape.size() +
    sequences::show_cursor.size() + csi.size() + most_row_digits + 3 /* ; 1 H */ + 2 /* CR LF */;

}  // namespace

GiveBackBytes::GiveBackBytes(std::uint16_t rows) {
  append(sequences::reset_colors);
  append(sequences::restore_meta_sends_escape);
  append(sequences::show_cursor);
  if (rows > 0) {
    std::array<char, most_row_digits> digits{};
    std::size_t count = 0;
    for (unsigned value = rows; value > 0; value /= 10) {
      digits[count++] = static_cast<char>('0' + value % 10);
    }
    append(csi);
    while (count > 0) {
      append(digits[--count]);
    }
    append(sequences::parameter_separator);
    append(first_column);
    append(sequences::cursor_position);
  }
  append(carriage_return);
  append(line_feed);
}

void GiveBackBytes::append(std::string_view text) {
  static_assert(longest <= std::tuple_size_v<decltype(bytes_)>);
  size_ += text.copy(bytes_.data() + size_, std::min(text.size(), bytes_.size() - size_));
}

void GiveBackBytes::append(char byte) {
  append(std::string_view(&byte, 1));
}

}  // namespace wrenix::term
