/*
 * Reduces 64 bytes of text to masks of line feeds and carriage returns and a flag for bytes from
 * 0x80 up. With SSE2 a block is read as four 16-byte parts, otherwise byte by byte, with the same
 * result. Either way all 64 bytes are read, so a caller must pad a shorter tail.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wrenix::document {

// Text is scanned 64 bytes at a time; each block becomes a few bit masks, bit i for byte i.
constexpr std::size_t block_size = 64;

struct BlockBits {
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  bool non_ascii = false;
};

#if defined(__SSE2__)

namespace block_detail {

// Widened to 64 bits before the shift, which reaches 48. A "\n" at byte 37 is bit 5 of part 2, and
// the shift by 32 makes it bit 37.
inline std::uint64_t mask_of(__m128i matches, unsigned shift) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(matches)))
         << shift;
}

}  // namespace block_detail

inline BlockBits classify_block(const char* block) {
  using block_detail::mask_of;
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  BlockBits bits;
  __m128i high = _mm_setzero_si128();
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    bits.line_feeds |= mask_of(_mm_cmpeq_epi8(bytes, line_feed), 16 * part);
    bits.carriage_returns |= mask_of(_mm_cmpeq_epi8(bytes, carriage_return), 16 * part);
    // OR keeps a top bit set in any part, so one movemask after the loop answers for the whole
    // block.
    high = _mm_or_si128(high, bytes);
  }
  bits.non_ascii = _mm_movemask_epi8(high) != 0;
  return bits;
}

inline bool is_ascii_block(const char* block) {
  __m128i high = _mm_setzero_si128();
  for (unsigned part = 0; part < 4; ++part) {
    high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part)));
  }
  return _mm_movemask_epi8(high) == 0;
}

#else

inline BlockBits classify_block(const char* block) {
  BlockBits bits;
  for (unsigned i = 0; i < block_size; ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    // The one bit is 64 bits wide before the shift, as i reaches 63.
    bits.line_feeds |= std::uint64_t{byte == '\n'} << i;
    bits.carriage_returns |= std::uint64_t{byte == '\r'} << i;
    bits.non_ascii = bits.non_ascii || byte >= 0x80u;
  }
  return bits;
}

inline bool is_ascii_block(const char* block) {
  return !classify_block(block).non_ascii;
}

#endif

}  // namespace wrenix::document
