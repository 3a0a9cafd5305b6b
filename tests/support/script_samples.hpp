#pragma once

#include <string_view>

namespace wrenix::support {

struct ScriptSample {
  std::string_view name;
  std::string_view text;
};

// A line in each script the benchmarks draw (their words, bench/make_inputs.cpp), and one that
// mixes them all: for the tests that hold a shortcut to the general path it shadows.
inline constexpr ScriptSample script_samples[] = {
    {"ASCII", "alpha beta wren editor line text fox"},
    {"Latin-1", "caf\u00e9 \u00fcber na\u00efve \u00e0 la stra\u00dfe"},
    {"Cyrillic", "\u041c\u0438\u0440 \u0436\u0443\u043a \u041c\u0438\u0440\u0436\u0443"},
    {"Greek", "\u03b1\u03b2\u03b3 \u03b1\u03b2\u03b3\u03b1\u03b2\u03b3"},
    {"CJK, kana and Hangul",
     "\u6587\u5b57\u65e5\u672c\u8a9e \u3072\u3089\u304c\u306a\u30ab\u30bf\u30ab\u30ca "
     "\ud55c\uad6d\uc5b4"},
    {"emoji and symbols", "\U0001F600\u2603 \u20ac10\U0001F600\U0001F600 \u2603x"},
    {"combining marks", "e\u0301t\u00e9 e\u0301e\u0301 a\u0308b ab"},
    {"everything mixed",
     "caf\u00e9 \u6587\u5b57 \U0001F600 \u041c\u0438\u0440 e\u0301t\u00e9 na\u00efve"},
};

}  // namespace wrenix::support
