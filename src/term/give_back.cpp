#include "term/give_back.hpp"

#include "term/sequences.hpp"

namespace wrenix::term {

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
  text.copy(bytes_.data() + size_, text.size());
  size_ += text.size();
}

}  // namespace wrenix::term
