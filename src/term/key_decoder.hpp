#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/key_event.hpp"

namespace wrenix::term {

// The longest CSI or SS3 sequence taken as one, introducer and final byte included. A longer
// one is dropped whole; if its end has not arrived yet, the bytes so far are dropped and the
// caller is told to drop the rest as it comes, which keeps the pending tail bounded.
inline constexpr std::size_t max_sequence_length = 64;

// What the bytes end inside of, its rest still to be dropped as it comes: a CSI or SS3
// sequence dropped for its length (to its final byte), or a control string such as a
// terminal's reply (DCS, APC, PM, SOS to ST; OSC to ST or BEL). The strings are dropped as
// they arrive, so even an endless one keeps the pending tail short.
enum class Dropping : std::uint8_t { Nothing, Sequence, String, OscString };

struct DecodeResult {
  std::vector<KeyEvent> events;
  std::size_t consumed = 0;  // bytes fully decoded (or dropped); the rest is an incomplete tail
  Dropping dropping = Dropping::Nothing;  // pass this back with the next bytes
};

// Turns the bytes a terminal sent into key events. The bytes end where a read ended: a string
// introducer (ESC ], ESC P, ESC _, ESC ^, ESC X, or an 8-bit one) starts a string only with
// more bytes after it; at the end it is a key (ESC X is Alt+X). Without timed_out, an
// incomplete tail (a lone ESC, ESC ESC, a partial CSI or SS3 sequence, a partial UTF-8
// character) is left unconsumed for the caller to complete with later bytes. With timed_out,
// the tail is forced: a lone ESC is Esc, ESC ESC is Alt+Esc, anything else incomplete is
// dropped, and a string whose end has not come stops being dropped.
// Unknown or malformed sequences, control strings and invalid UTF-8 are dropped whole, never
// typed as text. dropping: what an earlier call's bytes ended inside of.
DecodeResult decode_keys(std::string_view bytes, bool timed_out,
                         Dropping dropping = Dropping::Nothing);

// decode_keys over a stream of reads: it holds the incomplete tail and what the last bytes
// ended inside of until more bytes come or the wait for them runs out. It reads no clock;
// the caller says what time it is.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // The keys these bytes, one read, complete, joined to the tail held from before. A tail
  // they leave waits from now until the deadline, 50 ms on; a control string they end inside
  // of, 1 s on (the rest of a reply may be slow to come).
  std::vector<KeyEvent> feed(std::string_view bytes, Clock::time_point now);

  // When what is held is forced; none while nothing is.
  std::optional<Clock::time_point> deadline() const;

  // From the deadline on, the held tail forced as decode_keys does when timed out: a lone
  // ESC is Esc, a partial sequence is dropped, a string whose end never came stops being
  // dropped. Before the deadline, nothing.
  std::vector<KeyEvent> expire(Clock::time_point now);

  // The bytes of a key not yet complete.
  std::string_view held() const { return held_; }

 private:
  std::vector<KeyEvent> decode(bool timed_out);

  std::string held_;
  Dropping dropping_ = Dropping::Nothing;
  Clock::time_point deadline_;
};

}  // namespace wrenix::term
