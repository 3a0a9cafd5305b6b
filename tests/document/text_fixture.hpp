#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace wrenix::document {

// The cutting rule in its plainest form: after every "\n", without it and one "\r" before it.
inline std::vector<std::string> reference_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// Random text of line breaks, carriage returns and characters of one to four bytes, about
// `size` bytes long, so that they fall on every side of the scanner's 64-byte blocks.
inline std::string random_text(std::mt19937& random, std::size_t size) {
  static constexpr std::string_view pieces[] = {
      "a", "xyz", "0123456789", " ", "\n", "\n", "\r\n", "\r", "\u00e9", "\u20ac", "\U0001F600",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::string text;
  while (text.size() < size) {
    text += pieces[pick(random)];
  }
  return text;
}

}  // namespace wrenix::document
