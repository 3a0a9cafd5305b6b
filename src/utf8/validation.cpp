#include "utf8/validation.hpp"

#include <bit>
#include <cstring>

#include "utf8/byte_blocks.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wrenix::utf8 {
namespace {

// Each byte is judged with the one before it by three look-ups (the earlier byte's high and
// low nibble, the later byte's high nibble); each bit is one kind of fault that holds only
// when all three say so. The scheme is Keiser and Lemire's ("Validating UTF-8 in less than
// one instruction per byte", 2021), which is exact for RFC 3629, and it suits vector
// shuffles as well as plain look-ups.
constexpr std::uint8_t too_short = 1u << 0;       // a lead byte or ASCII, then a lead byte or ASCII
constexpr std::uint8_t too_long = 1u << 1;        // ASCII, then a continuation byte
constexpr std::uint8_t overlong_3 = 1u << 2;      // E0, then 80..9F
constexpr std::uint8_t too_large = 1u << 3;       // F4 and 90..BF, or F5..FF and 90..BF
constexpr std::uint8_t surrogate = 1u << 4;       // ED, then A0..BF
constexpr std::uint8_t overlong_2 = 1u << 5;      // C0 or C1, then a continuation byte
constexpr std::uint8_t too_large_1000 = 1u << 6;  // F5..FF, then 80..8F
constexpr std::uint8_t overlong_4 = 1u << 6;      // F0, then 80..8F
constexpr std::uint8_t two_continuations = 1u << 7;
// A continuation byte after a continuation byte is a fault unless it is a three- or
// four-byte character's third or fourth byte: the one bit that must be set exactly there.
constexpr std::uint8_t carry = too_short | too_long | two_continuations;

constexpr std::uint8_t first_high[16] = {too_long,
                                         too_long,
                                         too_long,
                                         too_long,
                                         too_long,
                                         too_long,
                                         too_long,
                                         too_long,
                                         two_continuations,
                                         two_continuations,
                                         two_continuations,
                                         two_continuations,
                                         too_short | overlong_2,
                                         too_short,
                                         too_short | overlong_3 | surrogate,
                                         too_short | too_large | too_large_1000 | overlong_4};

constexpr std::uint8_t first_low[16] = {carry | overlong_3 | overlong_2 | overlong_4,
                                        carry | overlong_2,
                                        carry,
                                        carry,
                                        carry | too_large,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000 | surrogate,
                                        carry | too_large | too_large_1000,
                                        carry | too_large | too_large_1000};

constexpr std::uint8_t second_high[16] = {
    too_short,
    too_short,
    too_short,
    too_short,
    too_short,
    too_short,
    too_short,
    too_short,
    too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,
    too_long | overlong_2 | two_continuations | overlong_3 | too_large,
    too_long | overlong_2 | two_continuations | surrogate | too_large,
    too_long | overlong_2 | two_continuations | surrogate | too_large,
    too_short,
    too_short,
    too_short,
    too_short};

// The last three bytes of a block, in the layout of BlockCheck::tail.
std::uint32_t tail_of(const char* block) {
  std::uint32_t last_four = 0;
  std::memcpy(&last_four, block + block_size - 4, sizeof last_four);
  if constexpr (std::endian::native == std::endian::big) {
    last_four = __builtin_bswap32(last_four);
  }
  return last_four >> 8;
}

void check_block_portable(BlockCheck& check, const char* block) {
  std::uint32_t third = check.tail & 0xFFu;
  std::uint32_t second = (check.tail >> 8) & 0xFFu;
  std::uint32_t first = check.tail >> 16;
  std::uint32_t faults = 0;
  for (std::size_t i = 0; i < block_size; ++i) {
    const std::uint32_t byte = static_cast<unsigned char>(block[i]);
    const std::uint32_t special =
        first_high[first >> 4] & first_low[first & 0x0Fu] & second_high[byte >> 4];
    const std::uint32_t third_or_fourth = second >= 0xE0u || third >= 0xF0u ? 0x80u : 0u;
    faults |= special ^ third_or_fourth;
    third = second;
    second = first;
    first = byte;
  }
  check.valid = check.valid && faults == 0;
  check.tail = tail_of(block);
}

#if defined(__x86_64__)

#define WRENIX_AVX2 __attribute__((target("avx2")))

WRENIX_AVX2 __m256i table(const std::uint8_t (&entries)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
}

WRENIX_AVX2 __m256i high_nibbles(__m256i bytes) {
  return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

// The faults among 32 bytes, `previous` being the 32 before them.
WRENIX_AVX2 __m256i faults_of(__m256i bytes, __m256i previous) {
  // The previous half and this one's first half: what byte-wise shifts across halves need.
  const __m256i straddle = _mm256_permute2x128_si256(previous, bytes, 0x21);
  const __m256i first = _mm256_alignr_epi8(bytes, straddle, 15);
  const __m256i second = _mm256_alignr_epi8(bytes, straddle, 14);
  const __m256i third = _mm256_alignr_epi8(bytes, straddle, 13);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_shuffle_epi8(table(first_high), high_nibbles(first)),
          _mm256_shuffle_epi8(table(first_low), _mm256_and_si256(first, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(table(second_high), high_nibbles(bytes)));
  // Only E0..FF two bytes back, or F0..FF three bytes back, keep their top bit here.
  const __m256i third_byte =
      _mm256_subs_epu8(second, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth_byte =
      _mm256_subs_epu8(third, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i third_or_fourth = _mm256_and_si256(_mm256_or_si256(third_byte, fourth_byte),
                                                   _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(special, third_or_fourth);
}

WRENIX_AVX2 void check_block_avx2(BlockCheck& check, const char* block) {
  const __m256i before =
      _mm256_insert_epi32(_mm256_setzero_si256(), static_cast<int>(check.tail << 8), 7);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  const __m256i faults = _mm256_or_si256(faults_of(low, before), faults_of(high, low));
  check.valid = check.valid && _mm256_testz_si256(faults, faults) != 0;
  check.tail = tail_of(block);
}

#undef WRENIX_AVX2

bool has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

}  // namespace

void check_block(BlockCheck& check, const char* block, Kernel kernel) {
#if defined(__x86_64__)
  if (kernel == Kernel::Fastest && has_avx2()) {
    check_block_avx2(check, block);
    return;
  }
#endif
  check_block_portable(check, block);
}

bool is_valid(std::string_view bytes, Kernel kernel) {
  BlockCheck check;
  std::size_t at = 0;
  for (; bytes.size() - at >= block_size; at += block_size) {
    if (is_ascii_block(bytes.data() + at)) {
      check_ascii_block(check);
    } else {
      check_block(check, bytes.data() + at, kernel);
    }
  }
  if (at < bytes.size()) {
    // Zero bytes pad the last block: ASCII, which ends nothing that is left unfinished.
    char last[block_size] = {};
    std::memcpy(last, bytes.data() + at, bytes.size() - at);
    check_block(check, last, kernel);
  }
  return is_valid(check);
}

}  // namespace wrenix::utf8
