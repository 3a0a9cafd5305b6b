/*
 * Describes the benchmark's text files by name, script, line length and byte size, without
 * touching the disk. input_set chooses the sizes, make builds names with the help of size_label,
 * and all flattens the set into one list for writing the files.
 */
#include "input_set.hpp"

namespace wrenix::bench {
namespace {

constexpr std::size_t kib = std::size_t{1} << 10;
constexpr std::size_t mib = std::size_t{1} << 20;
constexpr std::size_t gib = std::size_t{1} << 30;

Input make(Script script, std::size_t line_chars, std::size_t size) {
  std::string name = script == Script::Ascii ? "ascii" : "multi_byte";
  name += line_chars == short_line ? "_short_" : "_long_";
  return {name + size_label(size) + ".txt", script, line_chars, size};
}

}  // namespace

std::vector<Input> InputSet::all() const {
  // huge and huge_multi_byte are copies of entries already in start_up, so adding them would list
  // the same files twice.
  std::vector<Input> inputs = start_up;
  inputs.push_back(hundred_lines);
  inputs.push_back(screen_ascii);
  inputs.push_back(screen_multi_byte);
  inputs.push_back(screen_cjk);
  inputs.push_back(screen_ambiguous);
  return inputs;
}

InputSet input_set(bool quick) {
  const std::size_t largest = quick ? 64 * mib : gib;
  const std::size_t other_kinds = quick ? mib : 64 * mib;
  InputSet set;
  for (const std::size_t size : {kib, mib, 64 * mib, gib}) {
    if (size <= largest) {
      set.start_up.push_back(make(Script::Ascii, short_line, size));
    }
  }
  // Must come before the next push_back, while the last entry is still the largest ASCII one: 64
  // MiB when quick, else 1 GiB.
  set.huge = set.start_up.back();
  set.huge_multi_byte = make(Script::MultiByte, short_line, largest);
  set.start_up.push_back(set.huge_multi_byte);
  set.start_up.push_back(make(Script::Ascii, long_line, other_kinds));
  set.start_up.push_back(make(Script::MultiByte, long_line, other_kinds));
  set.hundred_lines = {"hundred_lines.txt", Script::Ascii, short_line,
                       std::size_t{100} * (short_line + 1)};
  // Lines longer than a 500-column pane, twice as many as its rows.
  set.screen_ascii = {"screen_ascii.txt", Script::Ascii, 600, std::size_t{400} * 601};
  set.screen_multi_byte = {"screen_multi_byte.txt", Script::MultiByte, 600,
                           std::size_t{400} * 1500};
  set.screen_cjk = {"screen_cjk.txt", Script::Cjk, 600, std::size_t{400} * 1500};
  set.screen_ambiguous = {"screen_ambiguous.txt", Script::Ambiguous, 600, std::size_t{400} * 1000};
  return set;
}

std::string size_label(std::size_t size) {
  // Largest unit first, and only when it divides evenly: 1536 KiB stays "1536KiB", and 6100
  // becomes "6100B".
  if (size >= gib && size % gib == 0) {
    return std::to_string(size / gib) + "GiB";
  }
  if (size >= mib && size % mib == 0) {
    return std::to_string(size / mib) + "MiB";
  }
  if (size >= kib && size % kib == 0) {
    return std::to_string(size / kib) + "KiB";
  }
  return std::to_string(size) + "B";
}

}  // namespace wrenix::bench
