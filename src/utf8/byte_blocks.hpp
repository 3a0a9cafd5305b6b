#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wrenix::utf8 {

// Text is scanned 64 bytes at a time: where a block has line feeds, bit i for byte i, and
// whether it has any byte beyond ASCII.
constexpr std::size_t block_size = 64;

struct BlockBits {
  std::uint64_t line_feeds = 0;
  bool non_ascii = false;
};

#if defined(__SSE2__)

namespace block_detail {

inline __m128i load(const char* block, unsigned part) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::size_t{16} * part));
}

inline std::uint64_t line_feeds(__m128i bytes, unsigned part) {
  const __m128i matches = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(matches))} << (16 * part);
}

}  // namespace block_detail

// Written out part by part: an optimiser at -O2 keeps a loop here, and the loop costs more
// than the work.
inline BlockBits classify_block(const char* block) {
  using block_detail::line_feeds;
  using block_detail::load;
  const __m128i a = load(block, 0);
  const __m128i b = load(block, 1);
  const __m128i c = load(block, 2);
  const __m128i d = load(block, 3);
  const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  return {
      .line_feeds = line_feeds(a, 0) | line_feeds(b, 1) | line_feeds(c, 2) | line_feeds(d, 3),
      .non_ascii = _mm_movemask_epi8(high) != 0,
  };
}

inline bool is_ascii_block(const char* block) {
  using block_detail::load;
  const __m128i high = _mm_or_si128(_mm_or_si128(load(block, 0), load(block, 1)),
                                    _mm_or_si128(load(block, 2), load(block, 3)));
  return _mm_movemask_epi8(high) == 0;
}

#else

inline BlockBits classify_block(const char* block) {
  BlockBits bits;
  for (unsigned i = 0; i < block_size; ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    bits.line_feeds |= std::uint64_t{byte == '\n'} << i;
    bits.non_ascii = bits.non_ascii || byte >= 0x80u;
  }
  return bits;
}

inline bool is_ascii_block(const char* block) {
  return !classify_block(block).non_ascii;
}

#endif

}  // namespace wrenix::utf8
