#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"

namespace wrenix::e2e {

// An expected screen, read from a file of three blocks headed "text", "fg" and "bg", each with
// one line per screen row framed by '|'. The text block shows the rows as they look (a wide
// character written once); the colour blocks hold one letter per cell, the legend being
// color_letters (palette entries 0 to 15), '.' for the default colour and '?' for any other.
// Lines starting with '#' are comments.
struct ScreenFixture {
  std::vector<std::string> text;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
};

inline constexpr std::string_view color_letters = "krgybmcwKRGYBMCW";

ScreenFixture read_screen_fixture(const std::string& path);

// Compares every cell's character, foreground and background, and that no cell carries a text
// attribute; the failure names each differing row and column and shows the actual screen.
testing::AssertionResult screen_matches(const VirtualScreen& screen, const ScreenFixture& expected);

// The screen in the fixture format.
std::string fixture_text(const VirtualScreen& screen);

char color_letter(int color);

}  // namespace wrenix::e2e
