#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "term/key_decoder.hpp"

namespace wrenix::term {

// Feeds the reads to one decoder at once, then lets the wait run out.
inline std::vector<KeyEvent> decode_reads(const std::vector<std::string_view>& reads) {
  KeyDecoder decoder;
  const KeyDecoder::Clock::time_point now{};
  std::vector<KeyEvent> events;
  const auto take = [&](const std::vector<KeyEvent>& keys) {
    events.insert(events.end(), keys.begin(), keys.end());
  };
  for (const std::string_view read : reads) {
    take(decoder.feed(read, now));
  }
  if (const auto deadline = decoder.deadline()) {
    take(decoder.expire(*deadline));
  }
  EXPECT_EQ(decoder.held(), "") << "the wait's end forces everything held";
  EXPECT_FALSE(decoder.deadline().has_value());
  return events;
}

}  // namespace wrenix::term
