#include "term/give_back.hpp"

#include <algorithm>

#include "term/sequences.hpp"

namespace wrenix::term {
namespace {

// The longest the bytes can be: five digits of rows.
constexpr std::size_t longest =
    sequences::reset_colors.size() + sequences::restore_meta_sends_escape.size() +
    sequences::show_cursor.size() + sequences::csi.size() + std::string_view("65535;1H\r\n").size();

}  // namespace

GiveBackBytes::GiveBackBytes(std::uint16_t rows) {
  append(sequences::reset_colors);
  append(sequences::restore_meta_sends_escape);
  append(sequences::show_cursor);
  if (rows > 0) {
    std::array<char, 5> digits{};
    std::size_t count = 0;
    for (unsigned value = rows; value > 0; value /= 10) {
      digits[count++] = static_cast<char>('0' + value % 10);
    }
    append(sequences::csi);
    while (count > 0) {
      append(std::string_view(&digits[--count], 1));
    }
    append(";1H");
  }
  append("\r\n");
}

void GiveBackBytes::append(std::string_view text) {
  static_assert(longest <= std::tuple_size_v<decltype(bytes_)>);
  size_ += text.copy(bytes_.data() + size_, std::min(text.size(), bytes_.size() - size_));
}

}  // namespace wrenix::term
