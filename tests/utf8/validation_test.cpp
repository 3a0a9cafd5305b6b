#include "utf8/validation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wrenix::utf8 {
namespace {

constexpr Kernel kernels[] = {Kernel::Fastest, Kernel::Portable};

TEST(Utf8Validation, AcceptsWellFormedText) {
  const std::string_view cases[] = {
      "",
      "short",
      "exactly8",
      "longer than one word of ASCII",
      std::string_view("nul\0inside", 10),
      std::string_view("\xEF\xBB\xBF"
                       "byte-order mark"),
      "\u00e9\u20ac\U0001F600",
      "\U0010FFFF",  // the last scalar value
      "\uFFFF",      // a noncharacter is still a scalar value
      "ascii run then \u00e9 then ascii run again",
  };
  for (const Kernel kernel : kernels) {
    for (std::string_view text : cases) {
      SCOPED_TRACE(testing::PrintToString(std::string(text)));
      EXPECT_TRUE(is_valid(text, kernel));
    }
  }
}

TEST(Utf8Validation, RejectsMalformedSequences) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"lone continuation byte", "\x80"},
      {"overlong 2-byte NUL", "\xC0\x80"},
      {"overlong 3-byte", "\xE0\x80\x80"},
      {"overlong 4-byte", "\xF0\x80\x80\x80"},
      {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"invalid lead byte", "\xFF"},
      {"truncated at the end", "abc\xE2\x82"},
      {"lead byte followed by ASCII",
       "\xC3"
       "a"},
      {"Latin-1 text", "caf\xE9"},
      {"continuation after a whole character", "\xE2\x82\xAC\x80"},
      {"four-byte lead with three continuations missing one",
       "\xF0\x9F\x98"
       "a"},
      {"F5 lead byte", "\xF5\x80\x80\x80"},
  };
  for (const Kernel kernel : kernels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(is_valid(c.bytes, kernel));
    }
  }
}

TEST(Utf8Validation, FindsAMalformedSequenceAtEveryPositionOfABlock) {
  // The ASCII fast path skips 64 bytes at a time; a bad byte anywhere in a block, or in the
  // short tail after the last whole block, must still be seen, and so must a character cut
  // by a block's end.
  for (const Kernel kernel : kernels) {
    for (std::size_t at = 0; at < 150; ++at) {
      SCOPED_TRACE(at);
      std::string stray(150, 'a');
      stray[at] = '\xFF';
      EXPECT_FALSE(is_valid(stray, kernel));
      std::string four_byte(150, 'a');
      four_byte.replace(at, 4, "\U0001F600");
      EXPECT_TRUE(is_valid(four_byte, kernel));
      four_byte[at + 3] = 'a';
      EXPECT_FALSE(is_valid(four_byte, kernel));
    }
  }
}

}  // namespace
}  // namespace wrenix::utf8
