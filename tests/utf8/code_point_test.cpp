#include "utf8/code_point.hpp"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <string_view>

namespace wrenix::utf8 {
namespace {

TEST(CodePoint, EncodesEveryScalarValueAsUtf8procDoes) {
  for (char32_t c = 0; c <= 0x110000; ++c) {
    const auto code_point = static_cast<utf8proc_int32_t>(c);
    ASSERT_EQ(is_scalar_value(c), utf8proc_codepoint_valid(code_point))
        << std::hex << static_cast<std::uint32_t>(c);
    if (!is_scalar_value(c)) {
      continue;
    }
    utf8proc_uint8_t expected[4];
    const auto size = static_cast<std::size_t>(utf8proc_encode_char(code_point, expected));
    ASSERT_EQ(encode(c).text(), std::string_view(reinterpret_cast<const char*>(expected), size))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(CodePoint, ContinuationBytesAreExactly80ToBF) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(is_continuation(static_cast<char>(byte)), byte >= 0x80 && byte <= 0xBF) << byte;
  }
}

}  // namespace
}  // namespace wrenix::utf8
