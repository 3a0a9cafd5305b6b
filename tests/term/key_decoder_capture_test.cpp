// The decoder against what real terminals sent (tests/data/captures/*.tsv): each line names
// a key and gives the hex bytes of each read(), e.g. "ctrl+Up\t1b 5b 31 3b 35 41  |E[1;5A|".

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/decode_reads.hpp"
#include "term/key_decoder.hpp"
#include "term/key_event_printer.hpp"

namespace wrenix::term {
namespace {

using enum KeyCode;
using enum Modifier;

// --- The capture files --------------------------------------------------------------------

struct CapturedKey {
  std::string name;
  std::vector<std::string> reads;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "1b 5b 41  |E[A| / 0d  |.|" is two reads; each shows its bytes again, one character each.
std::optional<std::vector<std::string>> parse_reads(std::string_view text) {
  std::vector<std::string> reads;
  while (!text.empty()) {
    std::string bytes;
    while (text.size() >= 2 && is_hex(text[0]) && is_hex(text[1])) {
      unsigned value = 0;
      std::from_chars(text.data(), text.data() + 2, value, 16);
      bytes += static_cast<char>(value);
      text.remove_prefix(2);
      if (text.size() < 2 || text[0] != ' ' || !is_hex(text[1])) {
        break;
      }
      text.remove_prefix(1);
    }
    const std::size_t shown = 3 + bytes.size() + 1;  // "  |" bytes "|"
    if (bytes.empty() || !text.starts_with("  |") || text.size() < shown ||
        text[shown - 1] != '|') {
      return std::nullopt;
    }
    text.remove_prefix(shown);
    reads.push_back(bytes);
    if (text.starts_with(" / ")) {
      text.remove_prefix(3);
    } else if (!text.empty()) {
      return std::nullopt;
    }
  }
  return reads;
}

// Rows whose key sent nothing (taken by the terminal, or not in its key map) are left out.
std::vector<CapturedKey> read_capture(const std::string& file) {
  std::ifstream in(std::string(WRENIX_CAPTURES) + "/" + file);
  EXPECT_TRUE(in) << "cannot open " << file;
  std::vector<CapturedKey> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    const std::size_t tab = line.find('\t');
    const auto reads = parse_reads(std::string_view(line).substr(tab + 1));
    if (tab == std::string::npos || !reads) {
      ADD_FAILURE() << file << ": cannot parse \"" << line << "\"";
      continue;
    }
    if (!reads->empty()) {
      keys.push_back(CapturedKey{line.substr(0, tab), *reads});
    }
  }
  return keys;
}

// --- What a key name means ----------------------------------------------------------------

struct NamedKey {
  std::string_view name;
  KeyEvent key;
};

// Key names as xdotool (X keysyms) and tmux send-keys spell them.
const NamedKey key_names[] = {
    {"Escape", key(Esc)},
    {"Return", key(Enter)},
    {"Enter", key(Enter)},
    {"KP_Enter", key(Enter)},
    {"KPEnter", key(Enter)},
    {"BackSpace", key(Backspace)},
    {"BSpace", key(Backspace)},
    {"Tab", key(Tab)},
    {"BTab", key(BackTab, Shift)},
    {"space", character(U' ')},
    {"Space", character(U' ')},
    {"Up", key(Up)},
    {"Down", key(Down)},
    {"Left", key(Left)},
    {"Right", key(Right)},
    {"Home", key(Home)},
    {"End", key(End)},
    {"Insert", key(Insert)},
    {"IC", key(Insert)},
    {"Delete", key(Delete)},
    {"DC", key(Delete)},
    {"Prior", key(PageUp)},
    {"PPage", key(PageUp)},
    {"Next", key(PageDown)},
    {"NPage", key(PageDown)},
    {"KP_0", character(U'0')},
    {"KP0", character(U'0')},
    {"KP_5", character(U'5')},
    {"KP5", character(U'5')},
    {"KP_Begin", character(U'5')},  // Num Lock was on: the keypad typed digits
    {"KP_Home", character(U'7')},
    {"KP_Up", character(U'8')},
    {"KP_Divide", character(U'/')},
    {"KP/", character(U'/')},
    {"KP_Multiply", character(U'*')},
    {"KP*", character(U'*')},
    {"KP_Subtract", character(U'-')},
    {"KP-", character(U'-')},
    {"KP_Add", character(U'+')},
    {"KP+", character(U'+')},
    {"KP_Decimal", character(U'.')},
    {"KP.", character(U'.')},
    {"at", character(U'@')},
    {"backslash", character(U'\\')},
    {"bracketleft", character(U'[')},
    {"bracketright", character(U']')},
    {"asciicircum", character(U'^')},
    {"underscore", character(U'_')},
    {"minus", character(U'-')},
    {"slash", character(U'/')},
    {"question", character(U'?')},
    {"period", character(U'.')},
    {"comma", character(U',')},
    {"semicolon", character(U';')},
    {"apostrophe", character(U'\'')},
};

std::optional<KeyEvent> base_key(std::string_view name) {
  if (name.starts_with("type:")) {
    name.remove_prefix(5);
  }
  for (const NamedKey& named : key_names) {
    if (named.name == name) {
      return named.key;
    }
  }
  unsigned number = 0;
  if (name.size() > 1 && name[0] == 'F' &&
      std::from_chars(name.data() + 1, name.data() + name.size(), number).ec == std::errc{}) {
    return function_key(static_cast<std::uint8_t>(number));
  }
  // A single character names itself: "a", "A", "7", "\\", "é".
  utf8proc_int32_t c = -1;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  const auto length = static_cast<utf8proc_ssize_t>(name.size());
  if (!name.empty() && utf8proc_iterate(bytes, length, &c) == length) {
    return character(static_cast<char32_t>(c));
  }
  return std::nullopt;
}

struct ModifierName {
  std::string_view name;
  Modifier modifier;
};

const ModifierName modifier_names[] = {
    {"ctrl+", Control}, {"alt+", Alt}, {"shift+", Shift}, {"super+", Super},
    {"C-", Control},    {"M-", Alt},   {"S-", Shift},
};

// "ctrl+shift+Up" and "C-S-Up": the key with every modifier named.
std::optional<KeyEvent> named_key(std::string_view name) {
  Modifiers modifiers;
  for (bool more = true; more;) {
    more = false;
    for (const ModifierName& m : modifier_names) {
      if (name.size() > m.name.size() && name.starts_with(m.name)) {
        modifiers = modifiers | m.modifier;
        name.remove_prefix(m.name.size());
        more = true;
      }
    }
  }
  std::optional<KeyEvent> key = base_key(name);
  if (key) {
    key->modifiers = key->modifiers | modifiers;
    if (key->code == Tab && key->modifiers.has(Shift)) {
      key->code = BackTab;
    }
  }
  return key;
}

struct Expectation {
  std::string_view key_name;
  std::vector<KeyEvent> events;
};

// Without a keyboard protocol, these keys send the bytes of another key or lose modifiers
// (decisions: 00 is Ctrl+Space, 1c-1f Ctrl+4..7, 08 and 7f Backspace, 09 Tab, 0d Enter).
const std::vector<Expectation> legacy_collisions = {
    {"shift+BackSpace", {key(Backspace)}},
    {"ctrl+BackSpace", {key(Backspace)}},
    {"ctrl+Tab", {key(Tab)}},
    {"shift+space", {character(U' ')}},
    {"shift+Return", {key(Enter)}},
    {"ctrl+Return", {key(Enter)}},
    {"ctrl+A", {character(U'a', Control)}},
    {"C-A", {character(U'a', Control)}},
    {"ctrl+at", {character(U' ', Control)}},
    {"ctrl+2", {character(U' ', Control)}},
    {"C-@", {character(U' ', Control)}},
    {"ctrl+backslash", {character(U'4', Control)}},
    {"C-\\", {character(U'4', Control)}},
    {"ctrl+bracketright", {character(U'5', Control)}},
    {"C-]", {character(U'5', Control)}},
    {"ctrl+asciicircum", {character(U'6', Control)}},
    {"C-^", {character(U'6', Control)}},
    {"ctrl+underscore", {character(U'7', Control)}},
    {"ctrl+slash", {character(U'7', Control)}},
    {"C-_", {character(U'7', Control)}},
    {"C-/", {character(U'7', Control)}},
    {"ctrl+question", {key(Backspace)}},
    {"ctrl+8", {key(Backspace)}},
    {"C-?", {key(Backspace)}},
    {"ctrl+bracketleft", {key(Esc)}},
    {"ctrl+3", {key(Esc)}},
    {"C-[", {key(Esc)}},
    {"ctrl+i", {key(Tab)}},
    {"C-i", {key(Tab)}},
    {"ctrl+m", {key(Enter)}},
    {"C-m", {key(Enter)}},
    {"ctrl+h", {key(Backspace)}},
    {"C-h", {key(Backspace)}},
    {"ctrl+j", {key(Enter)}},
    {"ctrl+minus", {character(U'-')}},
    {"ctrl+1", {character(U'1')}},
    {"ctrl+9", {character(U'9')}},
    {"ctrl+0", {character(U'0')}},
    {"ctrl+period", {character(U'.')}},
    {"ctrl+comma", {character(U',')}},
    {"ctrl+semicolon", {character(U';')}},
    {"ctrl+apostrophe", {character(U'\'')}},
    // Alt+[ is the CSI introducer: alone at the timeout it is an unfinished sequence.
    {"alt+bracketleft", {}},
};

// A multiplexer delivered the Esc pressed before Enter together with it: ESC CR.
const std::vector<Expectation> esc_merged_into_return = {{"Return", {key(Enter, Alt)}}};

struct Profile {
  std::string_view file;
  bool legacy = true;  // legacy_collisions apply
  std::vector<Expectation> expectations;
  std::vector<std::string_view> skipped;
};

const std::vector<Profile>& profiles() {
  static const std::vector<Profile> all = {
      {"xterm-normal.tsv",
       true,
       // Debian's xterm sends Alt as 8-bit meta: the key's byte + 0x80, UTF-8 encoded.
       {{"alt+a", {character(U'á')}},
        {"alt+A", {character(U'Á')}},
        {"alt+x", {character(U'ø')}},
        {"alt+space", {character(U'\u00a0')}},
        {"alt+Tab", {character(U'\u0089')}},
        {"alt+BackSpace", {character(U'ÿ')}},
        {"ctrl+alt+a", {character(U'\u0081')}}},
       {}},
      {"xterm-metaesc.tsv", true, {}, {}},
      {"xterm-decset1036.tsv", true, {}, {}},
      {"xterm-app.tsv", true, {}, {}},
      {"xterm-f3.tsv", true, {}, {}},
      {"vte-legacy.tsv", true, {}, {}},
      {"kitty-legacy.tsv",
       true,
       // kitty uses CSI u even in legacy mode for a combination the control byte cannot carry.
       {{"ctrl+A", {character(U'a', Control | Shift)}}},
       {}},
      {"kitty-flag1.tsv",
       false,
       // Shifted text stays text under flag 1.
       {{"shift+a", {character(U'A')}}},
       {}},
      {"alacritty-legacy.tsv",
       true,
       {{"ctrl+question", {character(U'?')}}},  // alacritty drops the Ctrl
       {}},
      {"urxvt-legacy.tsv",
       true,
       {},
       // urxvt sends Ctrl+Shift+Up as Shift+Up; it numbers Shift+F1, F2 and F5 as F11, F12 and
       // F15, so these rows read as other keys.
       {"ctrl+shift+Up", "shift+F1", "shift+F2", "ctrl+shift+F5"}},
      {"urxvt-app.tsv", true, {}, {}},
      {"tmux-normal.tsv",
       true,
       {},
       // send-keys did not know these names and typed (part of) them as text.
       {"S-Tab", "S-Enter", "C-;"}},
      {"tmux-app.tsv", true, {}, {}},
      {"xterm-tmux.tsv", true, esc_merged_into_return, {}},
      {"xterm-tmux-kp.tsv", true, {}, {}},
      {"screen-normal.tsv", true, {}, {}},
      {"screen-app.tsv", true, {}, {}},
      {"xterm-screen.tsv", true, esc_merged_into_return, {}},
      {"xterm-screen-app.tsv", true, esc_merged_into_return, {}},
  };
  return all;
}

const std::vector<KeyEvent>* find_expectation(const std::vector<Expectation>& expectations,
                                              std::string_view name) {
  for (const Expectation& e : expectations) {
    if (e.key_name == name) {
      return &e.events;
    }
  }
  return nullptr;
}

std::optional<std::vector<KeyEvent>> expected_events(const Profile& profile,
                                                     std::string_view name) {
  if (const auto* events = find_expectation(profile.expectations, name)) {
    return *events;
  }
  if (const auto* events = find_expectation(legacy_collisions, name); events && profile.legacy) {
    return *events;
  }
  if (const auto key = named_key(name)) {
    return std::vector{*key};
  }
  return std::nullopt;
}

bool is_skipped(const Profile& profile, std::string_view name) {
  return std::find(profile.skipped.begin(), profile.skipped.end(), name) != profile.skipped.end();
}

TEST(KeyDecoderCaptureTest, RealTerminalBytesDecodeToTheKeyPressed) {
  for (const Profile& profile : profiles()) {
    const std::vector<CapturedKey> keys = read_capture(std::string(profile.file));
    EXPECT_FALSE(keys.empty()) << profile.file;
    for (const CapturedKey& captured : keys) {
      SCOPED_TRACE(std::string(profile.file) + ": " + captured.name);
      if (is_skipped(profile, captured.name)) {
        continue;
      }
      const auto expected = expected_events(profile, captured.name);
      if (!expected) {
        ADD_FAILURE() << "no meaning known for the key name";
        continue;
      }
      const std::vector<std::string_view> reads(captured.reads.begin(), captured.reads.end());
      EXPECT_EQ(decode_reads(reads), *expected);

      std::string joined;
      for (const std::string& read : captured.reads) {
        joined += read;
      }
      const std::string_view all = joined;
      for (std::size_t split = 1; split < all.size(); ++split) {
        const auto events = decode_reads({all.substr(0, split), all.substr(split)});
        if (events != *expected) {
          ADD_FAILURE() << "split after byte " << split << ": " << ::testing::PrintToString(events);
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace wrenix::term
