#include "document/line_scan.hpp"

#include <algorithm>
#include <cstring>

#include "utf8/byte_blocks.hpp"
#include "utf8/validation.hpp"

namespace wrenix::document {
namespace {

// The text is hashed a stretch ahead of the blocks, so that the blocks find it in the cache.
constexpr std::size_t hash_stretch = std::size_t{256} << 10;
static_assert(hash_stretch % utf8::block_size == 0);

// One pass over the text, a block at a time: line starts and UTF-8 together,
// so that a large file is read from memory only once.
class Scanner {
 public:
  Scanner(std::string_view text, file::PageArray<std::uint64_t>& starts)
      : text_(text), starts_(starts), prefaulted_(starts.size()) {}

  void block(std::size_t at, const char* bytes, const utf8::BlockBits& bits) {
    record_breaks(at, bits.line_feeds);
    if (bits.non_ascii) {
      utf8::check_block(utf8_, bytes);
    } else {
      utf8::check_ascii_block(utf8_);
    }
  }

  LineScan finish() {
    scan_.valid_utf8 = utf8::is_valid(utf8_);
    scan_.ends_with_line_break = text_.ends_with('\n');
    if (scan_.ends_with_line_break) {
      // A final "\n" ends the last line rather than beginning an empty one.
      starts_.pop_back();
    }
    return scan_;
  }

 private:
  void record_breaks(std::size_t at, std::uint64_t feeds) {
    if (feeds == 0) {
      return;
    }
    make_room();
    // Written through a local pointer, which the compiler can keep in a register.
    std::uint64_t* const first = starts_.data() + starts_.size();
    std::uint64_t* out = first;
    for (; feeds != 0; feeds &= feeds - 1) {
      *out++ = at + static_cast<std::size_t>(__builtin_ctzll(feeds)) + 1;
    }
    starts_.extend(static_cast<std::size_t>(out - first));
  }

  // Room for a block's worth of line starts. The pages ahead are taken a stretch at a time,
  // which costs far less than a fault for each.
  void make_room() {
    if (starts_.size() + utf8::block_size <= prefaulted_) {
      return;
    }
    constexpr std::size_t stretch = (std::size_t{1} << 20) / sizeof(std::uint64_t);
    // No more than the text could need: a line for each byte.
    const std::size_t end = std::max(std::min(prefaulted_ + stretch, text_.size() + 1),
                                     starts_.size() + utf8::block_size);
    starts_.reserve(end);
    starts_.prefault(prefaulted_, end);
    prefaulted_ = end;
  }

  std::string_view text_;
  file::PageArray<std::uint64_t>& starts_;
  LineScan scan_;
  utf8::BlockCheck utf8_;
  std::size_t prefaulted_ = 0;
};

}  // namespace

LineScan scan_lines(std::string_view text, file::PageArray<std::uint64_t>& starts) {
  if (text.empty()) {
    return {};
  }
  starts.push_back(0);
  Scanner scanner(text, starts);
  file::ContentHasher hasher;
  // Zero bytes pad the last block: neither line breaks nor beyond ASCII.
  char last[utf8::block_size] = {};
  for (std::size_t at = 0; at < text.size(); at += utf8::block_size) {
    if (at % hash_stretch == 0) {
      hasher.add(text.substr(at, hash_stretch));
    }
    const char* block = text.data() + at;
    if (text.size() - at < utf8::block_size) {
      std::memcpy(last, block, text.size() - at);
      block = last;
    }
    scanner.block(at, block, utf8::classify_block(block));
  }
  LineScan scan = scanner.finish();
  scan.content_hash = hasher.hash();
  return scan;
}

std::size_t line_end(std::string_view text, std::size_t start) {
  const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
  if (found == nullptr) {
    return text.size();
  }
  return line_end_before(
      text, start, static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1);
}

}  // namespace wrenix::document
