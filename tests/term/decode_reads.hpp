#pragma once

#include <gtest/gtest.h>

#include <chrono>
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

struct TimedRead {
  std::chrono::milliseconds at;  // from the first read
  std::string_view bytes;
};

// Feeds each read at its time as the event reader does: a deadline that passes before a read
// comes is met first. Then lets the last wait run out.
inline std::vector<KeyEvent> decode_timed_reads(const std::vector<TimedRead>& reads) {
  KeyDecoder decoder;
  const KeyDecoder::Clock::time_point start{};
  std::vector<KeyEvent> events;
  const auto take = [&](const std::vector<KeyEvent>& keys) {
    events.insert(events.end(), keys.begin(), keys.end());
  };
  for (const TimedRead& read : reads) {
    if (const auto deadline = decoder.deadline(); deadline && *deadline <= start + read.at) {
      take(decoder.expire(*deadline));
    }
    take(decoder.feed(read.bytes, start + read.at));
  }
  if (const auto deadline = decoder.deadline()) {
    take(decoder.expire(*deadline));
  }
  EXPECT_EQ(decoder.held(), "") << "the wait's end forces everything held";
  return events;
}

}  // namespace wrenix::term
