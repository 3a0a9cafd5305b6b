/*
 * Pulls timings out of a benchmark report by matching lines instead of parsing JSON, so it depends
 * on one field a line. Lines before the benchmarks array are skipped. Inside it an opening brace
 * clears the collected fields, each field line fills one in, and a closing brace hands them to
 * add_run, which records samples in seconds.
 */
#include "pty/benchmark_json.hpp"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

namespace wrenix::bench {
namespace {

double seconds_per(const std::string& unit) {
  if (unit == "ns") {
    return 1e-9;
  }
  if (unit == "us") {
    return 1e-6;
  }
  if (unit == "ms") {
    return 1e-3;
  }
  return 1;
}

// Strips the outer quotes and the comma but leaves a key's closing quote: `"real_time": 12.5,`
// becomes `real_time": 12.5`. The searches for `": ` and for the benchmarks line count on that.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '"')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ',' || text.back() == '"' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

void add_run(const std::map<std::string, std::string>& fields, Samples& samples) {
  const auto field = [&](const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
  };
  // Aggregate entries such as the mean or median have another run_type; recorded, they would count
  // as further repetitions.
  if (field("run_type") != "iteration" || field("error_occurred") == "true") {
    return;
  }
  const std::string counter = field("turn_seconds");
  const double value = !counter.empty()
                           ? std::stod(counter)
                           : std::stod(field("real_time")) * seconds_per(field("time_unit"));
  samples.add("micro/" + field("run_name"), value);
  if (const std::string ratio = field("bytes_per_cell_byte"); !ratio.empty()) {
    samples.add("micro_bytes_per_cell_byte/" + field("run_name"), std::stod(ratio));
  }
}

}  // namespace

void read_benchmark_json(const std::string& path, Samples& samples) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  bool in_benchmarks = false;
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(in, line);) {
    const std::string_view text = trimmed(line);
    if (text.starts_with("benchmarks\": [")) {
      in_benchmarks = true;
    } else if (!in_benchmarks) {
      continue;
    } else if (text == "{") {
      fields.clear();
    } else if (text == "}") {
      add_run(fields, samples);
    } else if (const std::size_t colon = text.find("\": "); colon != std::string_view::npos) {
      fields[std::string(text.substr(0, colon))] = std::string(trimmed(text.substr(colon + 3)));
    }
  }
}

}  // namespace wrenix::bench
