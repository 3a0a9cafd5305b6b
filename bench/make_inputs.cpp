// Writes the benchmark's input files into a folder: wrenix_make_inputs DIR [--quick]

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "input_set.hpp"

namespace wrenix::bench {
namespace {

// One to four bytes a character, some of them two cells wide, so multi-byte lines mix it all.
constexpr std::string_view ascii_words[] = {"alpha", "beta",  "wren", "editor", "line",
                                            "text",  "fox",   "over", "lazy",   "buffer",
                                            "a",     "quick", "of",   "the",    "jumps"};
constexpr std::string_view multi_byte_words[] = {"caf\u00e9",
                                                 "\u00fcber",
                                                 "\u03b1\u03b2\u03b3",
                                                 "\u20ac10",
                                                 "\u6587\u5b57",
                                                 "\U0001F600",
                                                 "na\u00efve",
                                                 "\u041c\u0438\u0440",
                                                 "line",
                                                 "\u00e0 la",
                                                 "\u65e5\u672c\u8a9e",
                                                 "stra\u00dfe",
                                                 "\u0436\u0443\u043a",
                                                 "e\u0301t\u00e9",
                                                 "text",
                                                 "\u2603"};

constexpr std::string_view cjk_words[] = {"\u6587\u5b57",
                                          "\u65e5\u672c\u8a9e",
                                          "\u4e2d\u6587",
                                          "\u6f22\u5b57",
                                          "\u3072\u3089\u304c\u306a",
                                          "\u30ab\u30bf\u30ab\u30ca",
                                          "\ud55c\uad6d\uc5b4",
                                          "\u6771\u4eac",
                                          "\u7de8\u96c6"};

constexpr std::string_view ambiguous_words[] = {
    "caf\u00e9", "\u00fcber", "\u03b1\u03b2\u03b3", "na\u00efve",         "\u041c\u0438\u0440",
    "line",      "\u00e0 la", "stra\u00dfe",        "\u0436\u0443\u043a", "text"};

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }
  return count;
}

// A small deterministic generator, so that every run measures the same files.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

template <std::size_t N>
std::string_view pick(const std::string_view (&words)[N], Random& random) {
  return words[random.next() % N];
}

std::string_view words_of(Script script, Random& random) {
  switch (script) {
    case Script::Ascii:
      return pick(ascii_words, random);
    case Script::MultiByte:
      return pick(multi_byte_words, random);
    case Script::Cjk:
      return pick(cjk_words, random);
    case Script::Ambiguous:
      break;
  }
  return pick(ambiguous_words, random);
}

// The line as far as it fits in `room` bytes with its "\n", cut at a character boundary and
// made up to exactly that size with 'x'.
void fit(std::string& line, std::size_t room) {
  std::size_t end = room - 1;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0u) == 0x80u) {
    --end;
  }
  line.resize(end);
  line.append(room - 1 - end, 'x');
  line += '\n';
}

// Lines of about line_chars characters (give or take a sixth) of words, each ended by "\n";
// the last one is cut so that the size is exact.
void write_input(const std::filesystem::path& path, const Input& input) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  Random random;
  const std::size_t jitter = input.line_chars / 3 + 1;
  for (std::size_t written = 0; written < input.size; written += line.size()) {
    const std::size_t target = input.line_chars - input.line_chars / 6 + random.next() % jitter;
    line.clear();
    for (std::size_t chars = 0; chars < target;) {
      const std::string_view word = words_of(input.script, random);
      line += word;
      line += ' ';
      chars += char_count(word) + 1;
    }
    line.back() = '\n';
    if (line.size() > input.size - written) {
      fit(line, input.size - written);
    }
    out << line;
  }
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace
}  // namespace wrenix::bench

int main(int argc, char** argv) {
  using namespace wrenix::bench;
  if (argc < 2) {
    std::cerr << "Usage: " << argv[0] << " DIR [--quick]\n";
    return 2;
  }
  const bool quick = argc > 2 && std::string_view(argv[2]) == "--quick";
  try {
    for (const Input& input : input_set(quick).all()) {
      write_input(std::filesystem::path(argv[1]) / input.name, input);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
