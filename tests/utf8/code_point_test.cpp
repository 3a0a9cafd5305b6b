/*
 * Tests the code point functions exhaustively, not by samples. One test sends each scalar value
 * through encode() and back through decode(); another sets decode() against utf8proc on
 * well-formed and malformed bytes. The last classifies all 256 byte values.
 */
#include "utf8/code_point.hpp"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wrenix::utf8 {
namespace {

// An independent statement of the UTF-8 lengths: 0x7F takes 1 byte, 0x7FF 2, 0x800 and 0xFFFF 3,
// and 0x10000 4.
std::size_t length_by_range(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

TEST(CodePoint, EncodesEveryScalarValueSoThatItDecodesBack) {
  // The loop runs one past the last scalar value, so 0x110000 is checked as rejected. The
  // surrogates 0xD800 to 0xDFFF are rejected too and never reach encode().
  for (char32_t c = 0; c <= 0x110000; ++c) {
    const bool scalar = c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
    ASSERT_EQ(is_scalar_value(c), scalar) << std::hex << static_cast<std::uint32_t>(c);
    if (!scalar) {
      continue;
    }
    const Encoded encoded = encode(c);
    ASSERT_EQ(encoded.size, length_by_range(c)) << std::hex << static_cast<std::uint32_t>(c);
    const Decoded decoded = decode(encoded.text());
    ASSERT_EQ(decoded.code_point, c) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(decoded.size, encoded.size) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Every pair of leading bytes, followed by bytes of each kind (ASCII, the lowest and the
// highest continuation byte) and cut at every length: the decoder reads no further than the
// text and judges each as utf8proc does.
TEST(CodePoint, DecodesWhatUtf8procDecodesAndNothingElse) {
  constexpr std::array<unsigned char, 3> followers = {0x41, 0x80, 0xBF};
  // The counters are ints because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      for (const unsigned char third : followers) {
        for (const unsigned char fourth : followers) {
          const std::array<unsigned char, 4> bytes = {
              static_cast<unsigned char>(first), static_cast<unsigned char>(second), third, fourth};
          for (std::size_t length = 1; length <= bytes.size(); ++length) {
            const std::string text(reinterpret_cast<const char*>(bytes.data()), length);
            utf8proc_int32_t expected = 0;
            const utf8proc_ssize_t expected_size =
                utf8proc_iterate(bytes.data(), static_cast<utf8proc_ssize_t>(length), &expected);
            const Decoded decoded = decode(text);
            // utf8proc reports an error as a negative size, while decode() reports it as size 0,
            // so errors are mapped to 0 before comparing.
            ASSERT_EQ(decoded.size, expected_size > 0 ? static_cast<std::size_t>(expected_size) : 0)
                << testing::PrintToString(text);
            if (decoded.size > 0) {
              ASSERT_EQ(decoded.code_point, static_cast<char32_t>(expected))
                  << testing::PrintToString(text);
            }
          }
        }
      }
    }
  }
}

TEST(CodePoint, ContinuationBytesAreExactly80ToBF) {
  for (int byte = 0; byte < 256; ++byte) {
    // Where char is signed, 0x80 and above become negative here; the result must still follow the
    // byte's unsigned value.
    EXPECT_EQ(is_continuation(static_cast<char>(byte)), byte >= 0x80 && byte <= 0xBF) << byte;
  }
}

}  // namespace
}  // namespace wrenix::utf8
