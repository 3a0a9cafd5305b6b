#include "term/display_width.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wrenix::term {
namespace {

struct Expected {
  std::string_view bytes;
  GraphemeKind kind;
  int width;
};

constexpr GraphemeKind P = GraphemeKind::Printable;
constexpr GraphemeKind C = GraphemeKind::Control;
constexpr GraphemeKind I = GraphemeKind::Invalid;

// "<kind><width>:<bytes>" per grapheme, so a failure shows where the clusters went wrong.
std::string describe(const std::vector<Expected>& graphemes) {
  std::string text;
  for (const Expected& grapheme : graphemes) {
    text += "PCI"[static_cast<int>(grapheme.kind)];
    text += std::to_string(grapheme.width);
    text += ':';
    text += grapheme.bytes;
    text += " | ";
  }
  return text;
}

std::vector<Expected> split(std::string_view text) {
  std::vector<Expected> graphemes;
  while (!text.empty()) {
    const Grapheme grapheme = first_grapheme(text);
    graphemes.push_back({grapheme.bytes, grapheme.kind, grapheme.width});
    text.remove_prefix(grapheme.bytes.size());
  }
  return graphemes;
}

TEST(DisplayWidthTest, SplitsTextIntoGraphemesWithTheirWidths) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::vector<Expected> graphemes;
  } cases[] = {
      {"ASCII", "ab", {{"a", P, 1}, {"b", P, 1}}},
      {"CJK is wide", "日本", {{"日", P, 2}, {"本", P, 2}}},
      {"fullwidth Latin is wide", "Ａ", {{"Ａ", P, 2}}},
      {"combining mark joins its base", "e\u0301x", {{"e\u0301", P, 1}, {"x", P, 1}}},
      {"combining mark without a base", "\u0301", {{"\u0301", P, 0}}},
      {"ZWJ emoji sequence is one wide cluster",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467",
       {{"\U0001F468\u200D\U0001F469\u200D\U0001F467", P, 2}}},
      {"emoji with a skin tone", "\U0001F44D\U0001F3FD", {{"\U0001F44D\U0001F3FD", P, 2}}},
      {"Hangul syllable of jamo", "\u1100\u1161\u11A8", {{"\u1100\u1161\u11A8", P, 2}}},
      {"width comes from the first code point that has one", "\u0600日", {{"\u0600日", P, 2}}},
      {"a letter before ASCII stands alone",
       "\u00e9!\u65e5 ",
       {{"\u00e9", P, 1}, {"!", P, 1}, {"\u65e5", P, 2}, {" ", P, 1}}},
      {"a Prepend joins the ASCII after it", "\u06001", {{"\u06001", P, 1}}},
      {"zero-width space", "a\u200Bb", {{"a", P, 1}, {"\u200B", P, 0}, {"b", P, 1}}},
      {"CR LF stay two controls", "a\r\nb", {{"a", P, 1}, {"\r", C, 0}, {"\n", C, 0}, {"b", P, 1}}},
      {"escape sequence", "\x1b[m", {{"\x1b", C, 0}, {"[", P, 1}, {"m", P, 1}}},
      {"tab, DEL and NUL",
       std::string_view("\t\x7f\0", 3),
       {{"\t", C, 0}, {"\x7f", C, 0}, {std::string_view("\0", 1), C, 0}}},
      {"C1 control", "\u009B1m", {{"\u009B", C, 0}, {"1", P, 1}, {"m", P, 1}}},
      {"control after a combining sequence", "e\u0301\x1b", {{"e\u0301", P, 1}, {"\x1b", C, 0}}},
      {"invalid byte", "\xff", {{"\xff", I, 0}}},
      {"truncated sequence: one per byte",
       "\xe6\x97x",
       {{"\xe6", I, 0}, {"\x97", I, 0}, {"x", P, 1}}},
      {"overlong encoding", "\xc0\x80", {{"\xc0", I, 0}, {"\x80", I, 0}}},
      {"encoded surrogate", "\xed\xa0\x80", {{"\xed", I, 0}, {"\xa0", I, 0}, {"\x80", I, 0}}},
      {"truncated mark after a base", "e\xcc", {{"e", P, 1}, {"\xcc", I, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(split(c.text)), describe(c.graphemes));
  }
}

TEST(DisplayWidthTest, TellsWhereTerminalsMayDisagreeOnAWidth) {
  const struct {
    std::string_view name;
    std::string_view grapheme;
    WidthAgreement expected;
  } cases[] = {
      {"ASCII", "a", WidthAgreement::Agreed},
      {"a CJK ideograph", "\xE6\x97\xA5", WidthAgreement::Agreed},
      {"a Hangul syllable", "\xED\x95\x9C", WidthAgreement::Agreed},
      {"a fullwidth letter", "\xEF\xBC\xA1", WidthAgreement::Agreed},
      {"a Hebrew letter", "\xD7\x90", WidthAgreement::Agreed},
      {"a precomposed e with acute (Ambiguous)", "\xC3\xA9", WidthAgreement::Column},
      {"a Cyrillic letter (Ambiguous)", "\xD0\x96", WidthAgreement::Column},
      {"a box-drawing line (Ambiguous)", "\xE2\x94\x80", WidthAgreement::Column},
      {"a parenthesised digit beyond the BMP (Ambiguous)", "\xF0\x9F\x84\x80",
       WidthAgreement::Column},
      {"a private-use character of plane 15 (Ambiguous)", "\xF3\xB0\x80\x80",
       WidthAgreement::Column},
      {"a narrow pictograph", "\xE2\x98\x83", WidthAgreement::Column},
      {"an emoji", "\xF0\x9F\x98\x80", WidthAgreement::Column},
      {"an emoji with a skin tone", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD", WidthAgreement::Position},
      {"a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", WidthAgreement::Position},
      {"e with a combining acute", "e\xCC\x81", WidthAgreement::Position},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(width_agreement(c.grapheme), c.expected);
  }
}

// The run that skips the segmentation for most text must describe each grapheme exactly as
// first_grapheme and width_agreement do, and leave to them whatever they would join.
TEST(DisplayWidthTest, RunsOfSingleCodePointsAreWhatTheSegmentationFinds) {
  const struct {
    std::string_view name;
    std::string_view text;
  } cases[] = {
      {"Latin-1, Cyrillic and Greek", "café Мир αβγ!"},
      {"CJK, kana, Hangul and fullwidth", "日本 ひら 한국 Ａ"},
      {"pictographs and emoji", "☃x😀 😀😀"},
      {"marks, joiners and selectors stop a run", "abé́c 👨‍👩 ❤️ 👍🏽"},
      {"flags and Hangul jamo", "🇫🇷 각x"},
      {"Prepend and zero width", "؀1 a​b ́x"},
      {"controls and invalid bytes", "é	ééÿéæx"},
  };
  std::array<SingleCodePoint, 4> shapes;
  for (const auto& c : cases) {
    for (const bool goes_on : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (goes_on ? ", going on" : ""));
      std::size_t at = 0;
      while (at < c.text.size()) {
        const std::string_view rest = c.text.substr(at);
        const SingleCodePoints run = single_code_points(rest, goes_on, 3, shapes);
        std::size_t offset = 0;
        int cells = 0;
        for (const SingleCodePoint& shape : std::span(shapes).first(run.count)) {
          const Grapheme grapheme = first_grapheme(rest.substr(offset));
          SCOPED_TRACE(testing::Message() << "at byte " << at + offset);
          EXPECT_EQ(grapheme.kind, GraphemeKind::Printable);
          EXPECT_EQ(shape.size, grapheme.bytes.size());
          EXPECT_EQ(shape.width, grapheme.width);
          EXPECT_EQ(shape.agreement, width_agreement(grapheme.bytes));
          offset += shape.size;
          cells += shape.width;
        }
        EXPECT_EQ(run.bytes, offset);
        EXPECT_LE(cells, 3);
        if (goes_on) {
          EXPECT_LT(run.bytes, rest.size()) << "the last code point may be joined by what follows";
        }
        at += run.count > 0 ? run.bytes : first_grapheme(rest).bytes.size();
      }
    }
  }
}

}  // namespace
}  // namespace wrenix::term
