#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "term/key_event.hpp"

namespace wrenix::term {

struct DecodeResult {
  std::vector<KeyEvent> events;
  std::size_t consumed = 0;  // bytes fully decoded (or dropped); the rest is an incomplete tail
};

// Turns the bytes a terminal sent into key events. Without timed_out, an incomplete tail
// (a lone ESC, ESC ESC, a partial CSI or SS3 sequence, a partial UTF-8 character) is left
// unconsumed for the caller to complete with later bytes. With timed_out, the tail is
// forced: a lone ESC is Esc, ESC ESC is Alt+Esc, anything else incomplete is dropped.
// Unknown or malformed sequences and invalid UTF-8 are dropped whole, never typed as text.
DecodeResult decode_keys(std::string_view bytes, bool timed_out);

}  // namespace wrenix::term
