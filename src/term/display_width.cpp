#include "term/display_width.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include <utf8proc.h>

#include "term/ambiguous_ranges.hpp"
#include "utf8/code_point.hpp"

namespace wrenix::term {
namespace {

CodePointInfo info_from_utf8proc(char32_t code_point) {
  const utf8proc_property_t* property =
      utf8proc_get_property(static_cast<utf8proc_int32_t>(code_point));
  return {.width = static_cast<std::uint8_t>(property->charwidth),
          .break_class = static_cast<std::uint8_t>(property->boundclass)};
}

// East Asian Width "Ambiguous", which utf8proc does not know: for the BMP one bit per code
// point, made from the ranges when the program is built.
bool is_ambiguous_width(char32_t code_point) {
  static constexpr auto bmp = [] {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    for (const auto& [first, last] : ambiguous_ranges) {
      for (char32_t c = first; c <= last && c <= 0xFFFF; ++c) {
        bits[c / 64] |= std::uint64_t{1} << (c % 64);
      }
    }
    return bits;
  }();
  if (code_point <= 0xFFFF) {
    return ((bmp[code_point / 64] >> (code_point % 64)) & 1u) != 0;
  }
  const auto after = std::upper_bound(
      ambiguous_ranges.begin(), ambiguous_ranges.end(), code_point,
      [](char32_t c, const std::pair<char32_t, char32_t>& range) { return c < range.first; });
  return after != ambiguous_ranges.begin() && code_point <= std::prev(after)->second;
}

WidthAgreement single_agreement(char32_t code_point, CodePointInfo info) {
  const bool agreed = info.width > 0 &&
                      info.break_class != UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC &&
                      !is_ambiguous_width(code_point);
  return agreed ? WidthAgreement::Agreed : WidthAgreement::Column;
}

// What single_code_points needs of a code point, in one byte: its width capped at 2, whether
// its break class is Other or Prepend, and whether terminals dispute its width.
constexpr std::uint8_t run_info_width = 0x03;
constexpr std::uint8_t run_info_other = 0x04;
constexpr std::uint8_t run_info_prepend = 0x08;
constexpr std::uint8_t run_info_disputed = 0x10;
constexpr std::uint8_t run_info_known = 0x80;

std::uint8_t run_info_from_utf8proc(char32_t code_point) {
  const CodePointInfo info = code_point_info(code_point);
  return static_cast<std::uint8_t>(
      run_info_known | std::min<int>(info.width, 2) |
      (info.break_class == UTF8PROC_BOUNDCLASS_OTHER ? run_info_other : 0) |
      (info.break_class == UTF8PROC_BOUNDCLASS_PREPEND ? run_info_prepend : 0) |
      (single_agreement(code_point, info) == WidthAgreement::Column ? run_info_disputed : 0));
}

std::uint8_t run_info(char32_t code_point) {
  if (code_point > 0xFFFF) {
    return run_info_from_utf8proc(code_point);
  }
  // For the BMP each looked up the first time it is met, as code_point_info does.
  static std::array<std::uint8_t, 0x10000> known{};
  std::uint8_t& entry = known[code_point];
  if (entry == 0) {
    entry = run_info_from_utf8proc(code_point);
  }
  return entry;
}

}  // namespace

CodePointInfo code_point_info(char32_t code_point) {
  if (code_point > 0xFFFF) {
    return info_from_utf8proc(code_point);
  }
  // The BMP's code points as utf8proc describes them, each looked up the first time it is
  // met: a byte each, the high bit saying it is known.
  static std::array<std::uint8_t, 0x10000> known{};
  std::uint8_t& entry = known[code_point];
  if (entry == 0) {
    const CodePointInfo info = info_from_utf8proc(code_point);
    entry = static_cast<std::uint8_t>(0x80u | (info.break_class << 2) | info.width);
  }
  return {.width = static_cast<std::uint8_t>(entry & 0x03u),
          .break_class = static_cast<std::uint8_t>((entry >> 2) & 0x1Fu)};
}

Grapheme first_grapheme(std::string_view text) {
  const utf8::Decoded first = utf8::decode(text);
  if (first.size == 0) {
    return {text.substr(0, 1), GraphemeKind::Invalid, 0};
  }
  // Controls always stand alone, whatever the segmentation rules say (they join CR LF), so
  // that none can hide inside a neighbouring cluster.
  if (utf8::is_control(first.code_point)) {
    return {text.substr(0, first.size), GraphemeKind::Control, 0};
  }
  const CodePointInfo info = code_point_info(first.code_point);
  int width = info.width;
  // Only a Prepend joins what follows it, and nothing that joins what precedes it is ASCII
  // (marks, joiners, selectors, pictographs), so an ASCII byte next ends most clusters.
  if (first.size < text.size() && static_cast<unsigned char>(text[first.size]) < 0x80 &&
      info.break_class != UTF8PROC_BOUNDCLASS_PREPEND) {
    return {text.substr(0, first.size), GraphemeKind::Printable, std::min(width, 2)};
  }
  char32_t previous = first.code_point;
  int previous_class = info.break_class;
  utf8proc_int32_t break_state = 0;
  std::size_t end = first.size;
  while (end < text.size()) {
    const utf8::Decoded next = utf8::decode(text.substr(end));
    if (next.size == 0 || utf8::is_control(next.code_point)) {
      break;
    }
    const CodePointInfo next_info = code_point_info(next.code_point);
    // The same shortcut for most other scripts: of the rules that keep a cluster together,
    // only Prepend's applies before a code point of no special class.
    if ((next_info.break_class == UTF8PROC_BOUNDCLASS_OTHER &&
         previous_class != UTF8PROC_BOUNDCLASS_PREPEND) ||
        utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                         static_cast<utf8proc_int32_t>(next.code_point),
                                         &break_state)) {
      break;
    }
    if (width == 0) {
      width = next_info.width;
    }
    previous = next.code_point;
    previous_class = next_info.break_class;
    end += next.size;
  }
  return {text.substr(0, end), GraphemeKind::Printable, std::min(width, 2)};
}

WidthAgreement width_agreement(std::string_view grapheme) {
  if (grapheme.size() == 1) {
    return WidthAgreement::Agreed;
  }
  const utf8::Decoded first = utf8::decode(grapheme);
  if (first.size != grapheme.size()) {
    return WidthAgreement::Position;
  }
  return single_agreement(first.code_point, code_point_info(first.code_point));
}

SingleCodePoints single_code_points(std::string_view text, bool goes_on, int cells,
                                    std::span<SingleCodePoint> shapes) {
  SingleCodePoints run;
  utf8::Decoded current = utf8::decode(text);
  if (current.size == 0 || utf8::is_control(current.code_point)) {
    return run;
  }
  std::uint8_t info = run_info(current.code_point);
  // Each code point is decoded once, as the one after the last and then as the current one.
  while (run.count < shapes.size() && (info & run_info_prepend) == 0) {
    const std::size_t next_at = run.bytes + current.size;
    utf8::Decoded next;
    std::uint8_t next_info = 0;
    // Whether the run ends after this code point: at the end of the text, or before what
    // only the full segmentation tells apart.
    bool last = true;
    if (next_at < text.size()) {
      next = utf8::decode(std::string_view(text.data() + next_at, text.size() - next_at));
      if (next.size != 0 && !utf8::is_control(next.code_point)) {
        next_info = run_info(next.code_point);
        // The shortcut of first_grapheme: nothing joins a code point to one of no special
        // class that follows it, which every printable ASCII character is.
        if ((next_info & run_info_other) == 0) {
          break;
        }
        last = false;
      }
    } else if (goes_on) {
      break;
    }
    if (run.count > 0 && current.code_point < 0x80 && !last && next.code_point < 0x80) {
      break;  // ASCII again, which is cheaper to write as a run of its own
    }
    const int width = info & run_info_width;
    if (width > cells) {
      break;
    }
    cells -= width;
    shapes[run.count++] = {.size = static_cast<std::uint8_t>(current.size),
                           .width = static_cast<std::uint8_t>(width),
                           .agreement = (info & run_info_disputed) != 0 ? WidthAgreement::Column
                                                                        : WidthAgreement::Agreed};
    run.bytes = next_at;
    if (last) {
      break;
    }
    current = next;
    info = next_info;
  }
  return run;
}

}  // namespace wrenix::term
