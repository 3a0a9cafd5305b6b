#pragma once

#include <cstddef>

namespace wrenix::bench {

// Forgets the process's peak resident set so far, so that the next peak_rss_bytes reports
// the peak of what runs in between.
void reset_peak_rss();
std::size_t peak_rss_bytes();

}  // namespace wrenix::bench
