#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "term/key_decoder.hpp"

namespace wrenix::term {

// Feeds the decoder the way the event reader does: each read is appended to what was left
// over, and once nothing more comes the tail is forced as after the timeout.
inline std::vector<KeyEvent> decode_reads(const std::vector<std::string_view>& reads) {
  std::string pending;
  Dropping dropping = Dropping::Nothing;
  std::vector<KeyEvent> events;
  const auto take = [&](bool timed_out) {
    const DecodeResult decoded = decode_keys(pending, timed_out, dropping);
    events.insert(events.end(), decoded.events.begin(), decoded.events.end());
    pending.erase(0, decoded.consumed);
    dropping = decoded.dropping;
  };
  for (const std::string_view read : reads) {
    pending += read;
    take(false);
  }
  take(true);
  EXPECT_EQ(pending, "") << "a timed-out decode must consume everything";
  return events;
}

}  // namespace wrenix::term
