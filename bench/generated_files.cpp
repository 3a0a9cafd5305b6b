/*
 * Makes text files of a requested size and kind and hands out their paths. The first request
 * builds a block of random words, repeats it into a new file and remembers the path; a later
 * request with the same size and kind gets that path without writing. One static object owns the
 * temporary directory and removes it, files included, at normal program exit.
 */
#include "generated_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace wrenix::bench {
namespace {

// Words of one to four bytes per character, so that multi-byte lines mix every length.
constexpr std::string_view ascii_words[] = {"alpha", "beta", "wren", "editor", "line",
                                            "text",  "fox",  "over", "lazy",   "buffer"};
constexpr std::string_view multi_byte_words[] = {
    "caf\u00e9",    "\u00fcber",  "\u03b1\u03b2\u03b3", "\u20ac10",
    "\u6587\u5b57", "\U0001F600", "na\u00efve",         "\u041c\u0438\u0440"};

// About one MiB of lines, written again and again to make a file of any size.
std::string block_of_lines(TextKind kind) {
  // The fixed seed repeats the same block for a kind from run to run with the same standard
  // library.
  std::mt19937 random(7);
  const std::size_t block_size = std::size_t{1} << 20;
  const std::size_t line_size = kind.shape == LineShape::Short ? 60 : block_size / 2;
  std::uniform_int_distribution<std::size_t> jitter(0, line_size / 3);
  // 7 is the last index of the eight multi-byte words; a higher bound would read past that array.
  std::uniform_int_distribution<std::size_t> pick(0, 7);
  std::string block;
  while (block.size() < block_size) {
    // Counted in bytes: a short line aims at 60 - 10 + (0 to 20), so 50 to 70, and its last word
    // may run over.
    const std::size_t end = block.size() + line_size - line_size / 6 + jitter(random);
    while (block.size() < end) {
      block += kind.alphabet == Alphabet::Ascii ? ascii_words[pick(random)]
                                                : multi_byte_words[pick(random)];
      block += ' ';
    }
    // Turns the last space into the line break, so the block always ends with a complete line.
    block.back() = '\n';
  }
  return block;
}

// Where a prefix of `block` of at most `size` bytes ends at a line break, or else at a
// character boundary, so that the file stays valid UTF-8.
std::size_t prefix_end(std::string_view block, std::size_t size) {
  const std::size_t newline = block.substr(0, size).rfind('\n');
  if (newline != std::string_view::npos) {
    return newline + 1;
  }
  // Reads the byte after the cut, so size must be below the block's length. If a two-byte
  // character sits at 4 and 5 and size is 5, byte 5 is a continuation byte and the cut moves back
  // to 4.
  while (size > 0 && (static_cast<unsigned char>(block[size]) & 0xC0u) == 0x80u) {
    --size;
  }
  return size;
}

class GeneratedFiles {
 public:
  GeneratedFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wrenix_bench_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a directory for the generated files");
    }
    dir_ = pattern;
  }
  GeneratedFiles(const GeneratedFiles&) = delete;
  GeneratedFiles& operator=(const GeneratedFiles&) = delete;
  ~GeneratedFiles() { std::filesystem::remove_all(dir_); }

  const std::string& get(std::size_t size, TextKind kind) {
    const auto key = std::make_tuple(size, kind.alphabet, kind.shape);
    auto found = paths_.find(key);
    if (found == paths_.end()) {
      const std::string path = (dir_ / ("text_" + std::to_string(paths_.size()))).string();
      // Written before the path is remembered, so a failed write leaves no entry behind.
      write(path, size, kind);
      found = paths_.emplace(key, path).first;
    }
    return found->second;
  }

 private:
  static void write(const std::string& path, std::size_t size, TextKind kind) {
    const std::string block = block_of_lines(kind);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
      const std::size_t piece = left >= block.size() ? block.size() : prefix_end(block, left);
      // The bytes left cannot hold even the block's first character; without the break, left would
      // never shrink.
      if (piece == 0) {
        break;
      }
      out.write(block.data(), static_cast<std::streamsize>(piece));
      left -= piece;
    }
    if (!out) {
      throw std::runtime_error("cannot write " + path);
    }
  }

  std::filesystem::path dir_;
  std::map<std::tuple<std::size_t, Alphabet, LineShape>, std::string> paths_;
};

}  // namespace

const std::string& generated_file(std::size_t size, TextKind kind) {
  static GeneratedFiles files;
  return files.get(size, kind);
}

}  // namespace wrenix::bench
