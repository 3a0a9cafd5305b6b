#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"
#include "support/screen_check.hpp"
#include "support/screen_picture.hpp"

namespace wrenix::e2e {

using support::color_letter;
using support::ScreenPicture;

// An expected screen, read from a file of three blocks headed "text", "fg" and "bg", each with
// one line per screen row framed by '|', in the tests' screen notation. Lines starting with
// '#' are comments.
ScreenPicture read_screen_fixture(const std::string& path);

// Compares every cell's character, foreground and background, and that no cell carries a text
// attribute; the failure names each differing row and column and shows the actual screen.
testing::AssertionResult screen_matches(const VirtualScreen& screen, const ScreenPicture& expected);

// The screen in the fixture format.
std::string fixture_text(const VirtualScreen& screen);

}  // namespace wrenix::e2e
