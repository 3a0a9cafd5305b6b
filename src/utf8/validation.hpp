#pragma once

#include <cstdint>
#include <string_view>

namespace wrenix::utf8 {

// UTF-8 is checked a block of 64 bytes at a time (the block of byte_blocks.hpp), each byte
// against the three before it; what the next block needs of this one is carried here.
struct BlockCheck {
  std::uint32_t tail = 0;  // the last three bytes checked, the latest in bits 16-23
  bool valid = true;       // no malformed sequence so far
};

// Which code checks the blocks: vector instructions where the processor has them, or the
// portable code that gives the same answers everywhere.
enum class Kernel { Fastest, Portable };

// Checks a block that has a byte beyond ASCII.
void check_block(BlockCheck& check, const char* block, Kernel kernel = Kernel::Fastest);

// Whether the bytes checked so far leave a character unfinished.
inline bool ends_inside_character(const BlockCheck& check) {
  const std::uint32_t last = check.tail >> 16;
  const std::uint32_t second_last = (check.tail >> 8) & 0xFFu;
  const std::uint32_t third_last = check.tail & 0xFFu;
  return last >= 0xC0u || second_last >= 0xE0u || third_last >= 0xF0u;
}

// Checks a block of ASCII, which only a character left unfinished before it can spoil.
inline void check_ascii_block(BlockCheck& check) {
  check.valid = check.valid && !ends_inside_character(check);
  check.tail = 0;
}

// Whether everything checked is well-formed UTF-8 and ends at a character's end.
inline bool is_valid(const BlockCheck& check) {
  return check.valid && !ends_inside_character(check);
}

// Whether `bytes` is well-formed UTF-8 (RFC 3629): no overlong forms, surrogates, values past
// U+10FFFF or truncated sequences.
bool is_valid(std::string_view bytes, Kernel kernel = Kernel::Fastest);

}  // namespace wrenix::utf8
