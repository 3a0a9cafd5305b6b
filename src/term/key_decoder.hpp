#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "term/key_event.hpp"

namespace wrenix::term {

// The longest CSI or SS3 sequence taken as one, introducer and final byte included. A longer
// one is dropped whole; if its end has not arrived yet, the bytes so far are dropped and the
// caller is told to drop the rest as it comes, which keeps the pending tail bounded.
inline constexpr std::size_t max_sequence_length = 64;

struct DecodeResult {
  std::vector<KeyEvent> events;
  std::size_t consumed = 0;  // bytes fully decoded (or dropped); the rest is an incomplete tail
  // The bytes end inside a sequence dropped for its length: its rest, up to its final byte,
  // is still to be dropped when it comes (pass this back with the next bytes).
  bool in_dropped_sequence = false;
};

// Turns the bytes a terminal sent into key events. Without timed_out, an incomplete tail
// (a lone ESC, ESC ESC, a partial CSI or SS3 sequence, a partial UTF-8 character) is left
// unconsumed for the caller to complete with later bytes. With timed_out, the tail is
// forced: a lone ESC is Esc, ESC ESC is Alt+Esc, anything else incomplete is dropped.
// Unknown or malformed sequences and invalid UTF-8 are dropped whole, never typed as text.
// in_dropped_sequence: the bytes continue a sequence an earlier call dropped for its length.
DecodeResult decode_keys(std::string_view bytes, bool timed_out, bool in_dropped_sequence = false);

}  // namespace wrenix::term
