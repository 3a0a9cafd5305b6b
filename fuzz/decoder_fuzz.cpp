// Feeds arbitrary bytes to the key decoder the way the event reader does, in several ways.
//
// The equivalence checked: for every split of the input into reads, decoding read by read
// (each read appended to the tail the decoder holds from before, no timeout in between) and then
// once more with the timeout gives exactly the events, in order, of decoding the whole input
// as one read and then the tail with the timeout. It holds because the decoder decides each
// token from its own bytes plus at most the one byte after them, and answers "incomplete"
// whenever the input ends before that decision can be made: a token is therefore cut the
// same way whether its bytes came in one read or in many; a control string's body, dropped as
// it arrives, is cut the same way too. Two exceptions are by design: a CSI or SS3 sequence
// longer than the decoder's limit is dropped in pieces as it arrives, so that an endless
// sequence cannot grow the held tail (inputs with one are checked for everything but the
// equivalence); and a control string's introducer that ends a read is a key there, not the
// string's start, as a person's Alt+] is a read of its own (no cut is made just after one).
#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::term {
namespace {

using fuzz::check;

constexpr char esc = '\x1b';
constexpr std::size_t longest_body = max_sequence_length - 2;  // without ESC [ or ESC O

struct Decoded {
  std::vector<KeyEvent> events;
  // For each event, how many bytes had been read when it came out.
  std::vector<std::size_t> read_when_decoded;
};

// Reads ending at each cut (and at the end); with time_out_each_read, every read is followed
// by the wait running out, so nothing stays held between reads.
Decoded decode_in_reads(std::string_view bytes, const std::vector<std::size_t>& cuts,
                        bool time_out_each_read) {
  Decoded decoded;
  KeyDecoder decoder;
  const KeyDecoder::Clock::time_point now{};
  std::size_t read = 0;
  const auto take = [&](const std::vector<KeyEvent>& keys) {
    decoded.events.insert(decoded.events.end(), keys.begin(), keys.end());
    decoded.read_when_decoded.insert(decoded.read_when_decoded.end(), keys.size(), read);
  };
  const auto time_out = [&] {
    if (const auto deadline = decoder.deadline()) {
      take(decoder.expire(*deadline));
    }
    check(decoder.held().empty() && !decoder.deadline(), "the wait's end forces everything held");
  };
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    read = cut;
    take(decoder.feed(bytes.substr(from, cut - from), now));
    from = cut;
    if (time_out_each_read) {
      time_out();
    }
  }
  read = bytes.size();
  take(decoder.feed(bytes.substr(from), now));
  time_out();
  return decoded;
}

constexpr std::string_view string_introducers = "]P_^X";
constexpr std::string_view eight_bit_introducers = "\x9d\x90\x9f\x9e\x98";

bool is_eight_bit_introducer(char c) {
  return eight_bit_introducers.find(c) != std::string_view::npos;
}

std::vector<std::size_t> random_cuts(std::size_t size, std::minstd_rand& random) {
  std::vector<std::size_t> cuts;
  const std::size_t one_in = 1 + random() % 8;
  for (std::size_t at = 1; at < size; ++at) {
    if (random() % one_in == 0) {
      cuts.push_back(at);
    }
  }
  return cuts;
}

std::vector<std::size_t> every_byte(std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < size; ++at) {
    cuts.push_back(at);
  }
  return cuts;
}

// The cuts but those just after a string introducer (or after a byte that may be one: found
// more widely than the decoder takes them).
std::vector<std::size_t> not_after_string_introducers(std::string_view bytes,
                                                      std::vector<std::size_t> cuts) {
  std::erase_if(cuts, [&](std::size_t at) {
    return is_eight_bit_introducer(bytes[at - 1]) ||
           (at >= 2 && bytes[at - 2] == esc &&
            string_introducers.find(bytes[at - 1]) != std::string_view::npos);
  });
  return cuts;
}

bool is_parameter_or_intermediate(char c) {
  return c >= 0x20 && c <= 0x3f;
}
bool is_final(char c) {
  return c >= 0x40 && c <= 0x7e;
}

// Which bytes lie inside a CSI or SS3 sequence (after its ESC, before its final byte), found
// by the ECMA-48 grammar independently of the decoder, with the shapes the decoder takes
// besides: rxvt's "$" after bare digits ends a CSI, the Linux console's CSI [ <letter>, the
// X10 mouse report's three bytes after CSI M. Also marked, more sparingly than the decoder
// drops them: the plain ASCII bytes that open a control string's body (up to an ESC, a BEL
// or a byte beyond ASCII, any of which may end it), all but the first: that one comes in the
// read of the introducer, which it makes a string's start, so what the bytes before the
// introducer left undecided may come out with it.
struct SequenceMap {
  std::vector<bool> inside;
  bool has_over_long = false;
};

// Where the body of a control string starting at i begins, or 0 if none starts there: ESC
// and an introducer with a byte after them, an 8-bit introducer after an ASCII byte (so it
// continues no character), or one as UTF-8.
std::size_t string_body_at(std::string_view bytes, std::size_t i) {
  if (bytes[i] == esc && i + 2 < bytes.size() &&
      string_introducers.find(bytes[i + 1]) != std::string_view::npos) {
    return i + 2;
  }
  if (is_eight_bit_introducer(bytes[i]) &&
      (i == 0 || static_cast<unsigned char>(bytes[i - 1]) < 0x80)) {
    return i + 1;
  }
  if (bytes[i] == '\xc2' && i + 1 < bytes.size() && is_eight_bit_introducer(bytes[i + 1])) {
    return i + 2;
  }
  return 0;
}

SequenceMap map_sequences(std::string_view bytes) {
  SequenceMap map{std::vector<bool>(bytes.size(), false), false};
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    if (const std::size_t body = string_body_at(bytes, i); body != 0) {
      i = body;
      while (i < bytes.size() && bytes[i] != esc && bytes[i] != '\x07' &&
             static_cast<unsigned char>(bytes[i]) < 0x80) {
        map.inside[i] = i > body;
        ++i;
      }
      continue;
    }
    const bool csi = bytes[i + 1] == '[';
    if (bytes[i] == esc && bytes[i + 1] == esc &&
        (i + 2 == bytes.size() || (bytes[i + 2] != '[' && bytes[i + 2] != 'O'))) {
      i += 2;  // Alt+Esc: the second ESC starts nothing
      continue;
    }
    if (bytes[i] != esc || (!csi && bytes[i + 1] != 'O')) {
      ++i;
      continue;
    }
    map.inside[i + 1] = true;
    std::size_t at = i + 2;
    if (csi && at < bytes.size() && bytes[at] == '[') {
      i = at + 1;  // the key's letter, if any, is taken or dropped as a byte of its own
      continue;
    }
    if (csi && at < bytes.size() && bytes[at] == 'M') {
      for (i = at; i < std::min(at + 3, bytes.size()); ++i) {
        map.inside[i] = true;
      }
      i = at + 4;  // the report's three bytes are its own, whatever they are
      continue;
    }
    bool digits_only = true;
    while (at < bytes.size()) {
      const char c = bytes[at];
      if (is_final(c) || (csi && c == '$' && digits_only && at > i + 2)) {
        ++at;
        break;
      }
      if (!is_parameter_or_intermediate(c)) {
        break;  // an interrupting byte starts the next token
      }
      digits_only = digits_only && c >= '0' && c <= '9';
      map.inside[at++] = true;
    }
    map.has_over_long = map.has_over_long || at - (i + 2) > longest_body;
    i = at;
  }
  return map;
}

void check_events_are_keys(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& event : events) {
    check(event.code != KeyCode::Character ||
              utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(event.character)),
          "a character key carries a Unicode scalar value");
  }
}

void check_bytes(std::string_view bytes) {
  const Decoded whole = decode_in_reads(bytes, {}, false);
  check_events_are_keys(whole.events);

  check(decode_keys(bytes, false).consumed <= bytes.size(), "no more is consumed than was given");
  const DecodeResult forced = decode_keys(bytes, true);
  check(forced.consumed == bytes.size(), "a timed-out decode consumes everything");
  check(forced.events == whole.events, "the timeout forces only the tail");

  std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string_view>{}(bytes)));
  const Decoded timed_out = decode_in_reads(bytes, random_cuts(bytes.size(), random), true);
  check_events_are_keys(timed_out.events);

  const SequenceMap sequences = map_sequences(bytes);
  if (sequences.has_over_long) {
    return;
  }
  const Decoded split = decode_in_reads(
      bytes, not_after_string_introducers(bytes, random_cuts(bytes.size(), random)), false);
  check(split.events == whole.events, "a split into reads decodes as the whole");

  const Decoded byte_by_byte =
      decode_in_reads(bytes, not_after_string_introducers(bytes, every_byte(bytes.size())), false);
  check(byte_by_byte.events == whole.events, "byte by byte decodes as the whole");
  for (const std::size_t read : byte_by_byte.read_when_decoded) {
    check(read == 0 || !sequences.inside[read - 1], "no key comes out of a sequence's middle");
  }
}

}  // namespace
}  // namespace wrenix::term

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wrenix::term::check_bytes({reinterpret_cast<const char*>(data), size});
  return 0;
}
