#pragma once

#include <string>

#include "pty/samples.hpp"

namespace wrenix::bench {

// Adds the repetitions of every benchmark in a Google Benchmark JSON report (as its own
// writer lays it out, one field a line) to `samples` under "micro/<run name>": the
// "turn_seconds" counter where a benchmark has one, else the real time, in seconds.
void read_benchmark_json(const std::string& path, Samples& samples);

}  // namespace wrenix::bench
