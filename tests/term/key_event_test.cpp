/*
 * Runs a table of key events through to_string and compares each result with the exact text
 * expected. The rows build their events with character, key and function_key. Release and repeat
 * events are made before the table, by changing kind on an event that one of those helpers
 * returned.
 */
#include "term/key_event.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace wrenix::term {
namespace {

using enum KeyCode;
using enum Modifier;

struct NameCase {
  std::string_view name;
  KeyEvent key;
  std::string_view expected;
};

TEST(KeyEventTest, NamesReadLikeKeyNotation) {
  KeyEvent released_up = key(Up);
  released_up.kind = KeyKind::Release;
  KeyEvent repeated_a = character(U'a');
  repeated_a.kind = KeyKind::Repeat;

  // Control comes before the other prefixes, so x with Control | Alt gives C-M-x. Some characters
  // are written as U+ and at least four upper-case hex digits: 0x89 is padded to U+0089, while
  // 0x110000 keeps all six.
  const NameCase cases[] = {
      {"plain letter", character(U'a'), "a"},
      {"upper case stays upper case", character(U'X', Alt), "M-X"},
      {"control letter", character(U'x', Control), "C-x"},
      {"alt letter", character(U'x', Alt), "M-x"},
      {"control and alt", character(U'x', Control | Alt), "C-M-x"},
      {"control arrow", key(Up, Control), "C-Up"},
      {"shift arrow", key(Up, Shift), "S-Up"},
      {"function key", function_key(5), "F5"},
      {"back tab", key(BackTab, Shift), "S-Tab"},
      {"back tab with control", key(BackTab, Control | Shift), "C-S-Tab"},
      {"enter", key(Enter), "Enter"},
      {"escape", key(Esc), "Esc"},
      {"backspace", key(Backspace), "Backspace"},
      {"space", character(U' ', Control), "C-Space"},
      {"non-ASCII letter", character(U'é'), "é"},
      {"combining mark", character(U'\u0301'), "U+0301"},
      {"C1 control", character(U'\u0089'), "U+0089"},
      {"no-break space", character(U'\u00a0'), "U+00A0"},
      {"not a scalar value", character(char32_t{0x110000}), "U+110000"},
      {"super", character(U'a', Super), "s-a"},
      {"release", released_up, "Up:release"},
      {"repeat", repeated_a, "a:repeat"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_string(c.key), c.expected);
  }
}

}  // namespace
}  // namespace wrenix::term
