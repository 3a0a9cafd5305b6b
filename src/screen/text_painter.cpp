#include "screen/text_painter.hpp"

#include <algorithm>
#include <array>

#include "term/display_width.hpp"
#include "utf8/code_point.hpp"

namespace wrenix::screen {
namespace {

constexpr std::string_view delete_picture = "\xE2\x90\xA1";  // U+2421

// U+2400 + c for each C0 control c, three bytes each.
constexpr std::array<char, std::size_t{3}* 0x20> c0_pictures = [] {
  std::array<char, std::size_t{3} * 0x20> bytes{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    bytes[3 * c] = '\xE2';
    bytes[3 * c + 1] = '\x90';
    bytes[3 * c + 2] = static_cast<char>(0x80 + c);
  }
  return bytes;
}();

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

bool is_printable_ascii(char c) {
  return c >= 0x20 && c < 0x7f;
}

// How many bytes from the start of `text`, no more than `limit`, are graphemes of one printable
// ASCII byte each. Only a non-ASCII code point can join a character to the one before it (combining
// marks, joiners, variation selectors), so a printable ASCII byte before another ASCII byte stands
// alone, and the commonest text needs no segmentation. The last byte of a text that goes on
// unseen, or one before a non-ASCII byte, is left to the segmentation.
std::size_t ascii_run(std::string_view text, std::size_t limit, bool goes_on) {
  const std::size_t most = std::min(limit, text.size());
  std::size_t run = 0;
  while (run < most && is_printable_ascii(text[run])) {
    ++run;
  }
  if (run > 0 && (run < text.size() ? !is_ascii(text[run]) : goes_on)) {
    --run;
  }
  return run;
}

struct Shown {
  std::string_view text;
  int width = 0;
};

Shown control_shown_as(std::string_view control) {
  const auto c = static_cast<unsigned char>(control.front());
  if (c == '\t') {
    return {" ", 1};
  }
  if (c < 0x20) {
    return {{c0_pictures.data() + std::ptrdiff_t{3} * c, 3}, 1};
  }
  if (c == 0x7f) {
    return {delete_picture, 1};
  }
  return {utf8::replacement_character, 1};  // the C1 controls have no pictures
}

Shown shown_as(const term::Grapheme& grapheme) {
  switch (grapheme.kind) {
    case term::GraphemeKind::Printable:
      return {grapheme.bytes, grapheme.width};
    case term::GraphemeKind::Control:
      return control_shown_as(grapheme.bytes);
    case term::GraphemeKind::Invalid:
      break;
  }
  return {utf8::replacement_character, 1};
}

}  // namespace

std::uint16_t paint_text(term::Grid& grid, const TextArea& area, std::string_view text) {
  int x = area.x;
  const int end = area.end;
  if (x >= end) {
    return area.x;
  }
  const std::string_view window =
      text.substr(0, bytes_read_for(static_cast<std::uint16_t>(end - x)));
  const bool window_cuts_text = window.size() < text.size();
  std::size_t read = 0;
  std::array<term::SingleCodePoint, 64> shapes;
  while (read < window.size() && x < end) {
    if (const std::size_t run =
            ascii_run(window.substr(read), static_cast<std::size_t>(end - x), window_cuts_text);
        run > 0) {
      grid.put_ascii(static_cast<std::uint16_t>(x), area.y, window.substr(read, run), area.fg,
                     area.bg);
      x += static_cast<int>(run);
      read += run;
      continue;
    }
    if (const term::SingleCodePoints run =
            term::single_code_points(window.substr(read), window_cuts_text, end - x, shapes);
        run.count > 0) {
      x = grid.put_code_points(static_cast<std::uint16_t>(x), area.y, window.substr(read),
                               std::span(shapes).first(run.count), area.fg, area.bg);
      read += run.bytes;
      continue;
    }
    const term::Grapheme grapheme = term::first_grapheme(window.substr(read));
    read += grapheme.bytes.size();
    if (window_cuts_text && read == window.size()) {
      break;  // the cluster may go on beyond what was read
    }
    const Shown shown = shown_as(grapheme);
    if (x + shown.width > end) {
      break;
    }
    if (shown.width > 0) {
      grid.put(static_cast<std::uint16_t>(x), area.y, shown.text, shown.width, area.fg, area.bg);
      x += shown.width;
    }
  }
  return static_cast<std::uint16_t>(x);
}

}  // namespace wrenix::screen
