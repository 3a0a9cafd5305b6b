/*
 * Feeds byte strings to the key decoder and checks the events that come out, the bytes it holds
 * back and the deadline at which it gives up on them. One table of bytes and expected events runs
 * twice, first with each case in a single read and then cut at its byte boundaries, because where
 * a read happens to end must not change the result. The one exception is a cut right after a
 * string introducer, which ends_after_string_introducer filters out. Timing tests drive feed,
 * held, deadline and expire by hand with times counted from origin, so no test sleeps. The last
 * tests give exhaustive pairs and random bytes to the decoder and check general rules instead of
 * listed events.
 */
#include "term/key_decoder.hpp"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "term/decode_reads.hpp"
#include "term/key_event_printer.hpp"

namespace wrenix::term {
namespace {

using namespace std::string_view_literals;
using enum KeyCode;
using enum Modifier;

using std::chrono::milliseconds;

// The decoder reads no clock: any time will do.
constexpr KeyDecoder::Clock::time_point origin{};
// How long an unfinished key may stay held after the last read. The timing tests compare deadlines
// with it exactly, so it has to match the decoder's own value.
constexpr auto wait = milliseconds(50);
// The longer wait that applies while a control string is open: a tail fed at time 0 is given up at
// 50 ms, an open string at 1000 ms.
constexpr auto string_wait = milliseconds(1000);

// Whether a read ending here ends just after a string introducer, where a terminal's reply
// and a person's Alt key part: a string starts only where more of it came in the same read.
bool ends_after_string_introducer(std::string_view read) {
  // The second bytes of OSC, DCS, APC, PM and SOS in their 7-bit form. The next constant lists the
  // 8-bit forms in the same order.
  constexpr std::string_view after_escape = "]P_^X";
  // Looking at the last byte alone covers the raw form and the UTF-8 form together, since U+009D
  // is C2 9D and ends in the same byte as raw 9D.
  constexpr std::string_view eight_bit = "\x9d\x90\x9f\x9e\x98";
  // The test is by byte, not by character, so it also rules out some cuts that have nothing to do
  // with strings. For the four-byte character F0 9F 98 80 the cuts after 9F and after 98 are
  // skipped, and only the cut after F0 is tried. The size checks come first because back() on an
  // empty view is undefined.
  return (read.size() >= 2 && read[read.size() - 2] == '\x1b' &&
          after_escape.find(read.back()) != std::string_view::npos) ||
         (!read.empty() && eight_bit.find(read.back()) != std::string_view::npos);
}

// Takes the key by value and changes that copy, so a table row can build a Repeat or Release event
// in one expression.
KeyEvent of_kind(KeyEvent key, KeyKind kind) {
  key.kind = kind;
  return key;
}

// One row of the table: the bytes sent and the whole list of events they must give, in order. An
// empty list means that the bytes are consumed without any event.
struct DecodeCase {
  std::string_view name;
  // A literal that contains a zero byte needs the sv suffix. Made from a plain literal, the view
  // would stop at the zero, and the Ctrl+Space case would test an empty input.
  std::string_view bytes;
  // Includes what the timeout forces out at the end: "a" followed by a lone ESC expects the letter
  // and then Esc, although feed alone would still be holding the ESC.
  std::vector<KeyEvent> expected;
};

// Two tests walk this table, so a new row must hold both in one read and when cut between its
// bytes. In the modifier parameter the value is 1 plus a sum of bits: Shift 1, Alt 2, Control 4,
// Super 8. So 6 is 1 + 4 + 1, Control with Shift, and 197 is 1 + 4 + 64 + 128, where the two lock
// bits are masked and Control is left.
const std::vector<DecodeCase>& decode_cases() {
  // Built on the first call and then shared. Some literals are broken into pieces because a hex
  // escape takes every hex digit that follows: "\x9c" directly followed by b would be read as one
  // escape that is too large for a char.
  static const std::vector<DecodeCase> cases = {
      // Text
      {"letters keep their case", "aA", {character(U'a'), character(U'A')}},
      {"digits and punctuation", "1[ ", {character(U'1'), character(U'['), character(U' ')}},
      {"two-byte UTF-8", "\xc3\xa9", {character(U'é')}},
      {"three-byte UTF-8", "\xe2\x82\xac", {character(U'€')}},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", {character(U'\U0001F600')}},
      {"a combining mark is a character of its own",
       "e\xcc\x81",
       {character(U'e'), character(U'\u0301')}},
      {"xterm 8-bit meta Alt+x is the plain character", "\xc3\xb8", {character(U'ø')}},
      {"xterm 8-bit meta Alt+Tab is a C1 character", "\xc2\x89", {character(U'\u0089')}},

      // Control bytes
      {"carriage return", "\r", {key(Enter)}},
      {"line feed (keypad Enter on tmux, alacritty)", "\n", {key(Enter)}},
      {"DEL", "\x7f", {key(Backspace)}},
      {"BS (Ctrl+Backspace)", "\x08", {key(Backspace)}},
      {"tab", "\t", {key(Tab)}},
      {"Ctrl+A", "\x01", {character(U'a', Control)}},
      {"Ctrl+C", "\x03", {character(U'c', Control)}},
      {"Ctrl+S", "\x13", {character(U's', Control)}},
      {"Ctrl+X", "\x18", {character(U'x', Control)}},
      {"Ctrl+Z", "\x1a", {character(U'z', Control)}},
      {"Ctrl+Space", "\x00"sv, {character(U' ', Control)}},
      {"Ctrl+4..7",
       "\x1c\x1d\x1e\x1f",
       {character(U'4', Control), character(U'5', Control), character(U'6', Control),
        character(U'7', Control)}},

      // ESC prefix: Alt
      {"Alt+x", "\x1bx", {character(U'x', Alt)}},
      {"Alt+X keeps the upper case", "\x1bX", {character(U'X', Alt)}},
      {"Ctrl+Alt+a", "\x1b\x01", {character(U'a', Control | Alt)}},
      {"Alt+Backspace", "\x1b\x7f", {key(Backspace, Alt)}},
      {"Alt+Enter", "\x1b\r", {key(Enter, Alt)}},
      {"Alt+Tab", "\x1b\t", {key(Tab, Alt)}},
      {"Alt+Space", "\x1b ", {character(U' ', Alt)}},
      {"Ctrl+Alt+Space", "\x1b\x00"sv, {character(U' ', Control | Alt)}},
      {"Alt+é", "\x1b\xc3\xa9", {character(U'é', Alt)}},
      {"Alt+Esc", "\x1b\x1b", {key(Esc, Alt)}},
      {"Alt+Esc, then a letter", "\x1b\x1bq", {key(Esc, Alt), character(U'q')}},
      {"lone Esc at the end", "a\x1b", {character(U'a'), key(Esc)}},
      {"urxvt Alt+Up", "\x1b\x1b[A", {key(Up, Alt)}},
      {"urxvt Alt+F1", "\x1b\x1b[11~", {function_key(1, Alt)}},

      // Cursor keys and the modifier parameter
      {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key(Up), key(Down), key(Right), key(Left)}},
      {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {key(Up), key(Down), key(Right), key(Left)}},
      {"Shift+Up", "\x1b[1;2A", {key(Up, Shift)}},
      {"Alt+Up", "\x1b[1;3A", {key(Up, Alt)}},
      {"Shift+Alt+Up", "\x1b[1;4A", {key(Up, Shift | Alt)}},
      {"Ctrl+Up", "\x1b[1;5A", {key(Up, Control)}},
      {"Ctrl+Down", "\x1b[1;5B", {key(Down, Control)}},
      {"Ctrl+Shift+Up", "\x1b[1;6A", {key(Up, Control | Shift)}},
      {"Ctrl+Alt+Up", "\x1b[1;7A", {key(Up, Control | Alt)}},
      {"Ctrl+Alt+Shift+Up", "\x1b[1;8A", {key(Up, Control | Alt | Shift)}},
      {"modifier bit 8", "\x1b[1;9A", {key(Up, Super)}},
      {"kitty hyper and meta", "\x1b[1;49A", {key(Up, Hyper | Meta)}},
      {"Caps Lock and Num Lock bits are masked", "\x1b[1;197A", {key(Up, Control)}},
      {"modifier on an SS3 arrow", "\x1bO1;5A", {key(Up, Control)}},
      {"rxvt Shift+arrows",
       "\x1b[a\x1b[b\x1b[c\x1b[d",
       {key(Up, Shift), key(Down, Shift), key(Right, Shift), key(Left, Shift)}},
      {"rxvt Ctrl+arrows",
       "\x1bOa\x1bOb\x1bOc\x1bOd",
       {key(Up, Control), key(Down, Control), key(Right, Control), key(Left, Control)}},

      // Home, End and the editing keys
      {"Home, all four encodings",
       "\x1b[H\x1bOH\x1b[1~\x1b[7~",
       {key(Home), key(Home), key(Home), key(Home)}},
      {"End, all four encodings",
       "\x1b[F\x1bOF\x1b[4~\x1b[8~",
       {key(End), key(End), key(End), key(End)}},
      {"Ctrl+Home", "\x1b[1;5H", {key(Home, Control)}},
      {"Ctrl+End as tmux sends it", "\x1b[1;5F", {key(End, Control)}},
      {"Insert, Delete, PageUp, PageDown",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {key(Insert), key(Delete), key(PageUp), key(PageDown)}},
      {"Ctrl+Delete", "\x1b[3;5~", {key(Delete, Control)}},
      {"Alt+PageUp", "\x1b[5;3~", {key(PageUp, Alt)}},
      {"rxvt Shift+Home", "\x1b[7$", {key(Home, Shift)}},
      {"rxvt Ctrl+Home", "\x1b[7^", {key(Home, Control)}},
      {"rxvt Ctrl+Shift+Home", "\x1b[7@", {key(Home, Control | Shift)}},
      {"rxvt Shift+Delete", "\x1b[3$", {key(Delete, Shift)}},
      {"Shift+Tab", "\x1b[Z", {key(BackTab, Shift)}},
      {"keypad Begin", "\x1b[E\x1b[G\x1bOE", {key(Begin), key(Begin), key(Begin)}},
      {"application keypad",
       "\x1bOM\x1bOo\x1bOj\x1bOp\x1bOu\x1bOy",
       {key(Enter), character(U'/'), character(U'*'), character(U'0'), character(U'5'),
        character(U'9')}},

      // Function keys
      {"F1-F4 as SS3",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {function_key(1), function_key(2), function_key(3), function_key(4)}},
      {"F1-F4 as CSI (kitty, flag 1)",
       "\x1b[P\x1b[Q\x1b[R\x1b[S",
       {function_key(1), function_key(2), function_key(3), function_key(4)}},
      {"rxvt F1-F4",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {function_key(1), function_key(2), function_key(3), function_key(4)}},
      {"Linux console F1-F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {function_key(1), function_key(2), function_key(3), function_key(4), function_key(5)}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {function_key(5), function_key(6), function_key(7), function_key(8), function_key(9),
        function_key(10), function_key(11), function_key(12)}},
      {"F13 (rxvt and Linux console Shift+F3)", "\x1b[25~", {function_key(13)}},
      {"Ctrl+F1", "\x1b[1;5P", {function_key(1, Control)}},
      {"Ctrl+F3, shaped like a position report", "\x1b[1;5R", {function_key(3, Control)}},
      {"Konsole Ctrl+F1", "\x1bO5P", {function_key(1, Control)}},
      {"Shift+F5", "\x1b[15;2~", {function_key(5, Shift)}},
      {"Ctrl+F12", "\x1b[24;5~", {function_key(12, Control)}},
      {"rxvt Ctrl+F1", "\x1b[11^", {function_key(1, Control)}},

      // kitty CSI u, tmux and formatOtherKeys
      {"kitty Esc", "\x1b[27u", {key(Esc)}},
      {"kitty Shift+Enter", "\x1b[13;2u", {key(Enter, Shift)}},
      {"kitty Shift+Tab", "\x1b[9;2u", {key(BackTab, Shift)}},
      {"kitty Ctrl+Tab", "\x1b[9;5u", {key(Tab, Control)}},
      {"kitty Ctrl+Backspace", "\x1b[127;5u", {key(Backspace, Control)}},
      {"kitty Ctrl+a", "\x1b[97;5u", {character(U'a', Control)}},
      {"kitty Ctrl+Shift+a", "\x1b[97;6u", {character(U'a', Control | Shift)}},
      {"kitty Super+a", "\x1b[97;9u", {character(U'a', Super)}},
      {"kitty Ctrl+Space", "\x1b[32;5u", {character(U' ', Control)}},
      {"kitty Ctrl+a with Num Lock", "\x1b[97;133u", {character(U'a', Control)}},
      {"kitty a with its text", "\x1b[97;;97u", {character(U'a')}},
      {"kitty shifted key", "\x1b[97:65;2;65u", {character(U'A', Shift)}},
      {"kitty non-ASCII key", "\x1b[233u", {character(U'é')}},
      {"kitty keypad Enter", "\x1b[57414u", {key(Enter)}},
      {"kitty repeat", "\x1b[97;1:2u", {of_kind(character(U'a'), KeyKind::Repeat)}},
      {"kitty release", "\x1b[97;1:3u", {of_kind(character(U'a'), KeyKind::Release)}},
      {"kitty release of Up", "\x1b[1;1:3A", {of_kind(key(Up), KeyKind::Release)}},
      {"kitty release of Delete", "\x1b[3;1:3~", {of_kind(key(Delete), KeyKind::Release)}},
      {"kitty press given explicitly", "\x1b[1;5:1A", {key(Up, Control)}},
      {"tmux Ctrl+Shift+a", "\x1b[65;6u", {character(U'A', Control | Shift)}},

      // xterm modifyOtherKeys
      {"modifyOtherKeys Ctrl+Tab", "\x1b[27;5;9~", {key(Tab, Control)}},
      {"modifyOtherKeys Ctrl+Shift+Tab", "\x1b[27;6;9~", {key(BackTab, Control | Shift)}},
      {"modifyOtherKeys Shift+Enter", "\x1b[27;2;13~", {key(Enter, Shift)}},
      {"modifyOtherKeys Ctrl+Esc", "\x1b[27;5;27~", {key(Esc, Control)}},
      {"modifyOtherKeys Ctrl+a", "\x1b[27;5;97~", {character(U'a', Control)}},
      {"modifyOtherKeys Ctrl+Shift+a", "\x1b[27;6;65~", {character(U'A', Control | Shift)}},
      {"modifyOtherKeys Alt+a", "\x1b[27;3;97~", {character(U'a', Alt)}},
      {"modifyOtherKeys Ctrl+1", "\x1b[27;5;49~", {character(U'1', Control)}},

      // Replies, unknown and malformed sequences: dropped whole
      {"DA1 reply", "\x1b[?62;cx", {character(U'x')}},
      {"xterm DA1 reply", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {}},
      {"kitty flags reply", "\x1b[?0u", {}},
      {"cursor position report", "\x1b[24;80R", {}},
      {"DECRQM reply, '$' not taken as final", "\x1b[?1036;1$y", {}},
      {"kitty Shift pressed alone", "\x1b[57441u", {}},
      {"kitty Shift released", "\x1b[57441;2:3u", {}},
      {"kitty Num Lock pressed", "\x1b[57360;129u", {}},
      {"surrogate key code", "\x1b[55296u", {}},
      {"control key code", "\x1b[1u", {}},
      {"no key code", "\x1b[u", {}},
      {"unknown event kind", "\x1b[97;1:4u", {}},
      {"kitty form with a fourth field", "\x1b[97;1;97;1u", {}},
      {"modifier out of range", "\x1b[1;300A", {}},
      {"too many fields", "\x1b[1;1;1;1;1A", {}},
      {"cursor movement, not a key", "\x1b[2A", {}},
      {"unknown final byte", "\x1b[1;5X", {}},
      {"unknown key number", "\x1b[99~", {}},
      {"bracketed paste marker", "\x1b[200~", {}},
      {"modifyOtherKeys without a code", "\x1b[27;5~", {}},
      {"intermediate byte", "\x1b[1 q", {}},
      {"parameters after an intermediate", "\x1b[1!1~", {}},
      {"unknown SS3 final", "\x1bOz", {}},
      {"SS3 with too many fields", "\x1bO1;1;5A", {}},
      {"key between two dropped sequences", "\x1b[?1c\x1b[A\x1b[99~", {key(Up)}},
      {"a control byte interrupts a sequence and is kept",
       "\x1b[1;\x01",
       {character(U'a', Control)}},
      {"an ESC interrupts a sequence and starts the next", "\x1b[1\x1b[B", {key(Down)}},

      // A terminal's replies and control strings: dropped whole, up to their terminator
      {"OSC colour reply",
       "a\x1b]11;rgb:0000/0000/0000\x1b\\b",
       {character(U'a'), character(U'b')}},
      {"OSC ended by BEL",
       "a\x1b]0;title\x07"
       "b",
       {character(U'a'), character(U'b')}},
      {"XTVERSION reply", "a\x1bP>|XTerm(379)\x1b\\b", {character(U'a'), character(U'b')}},
      {"DECRQSS reply", "a\x1bP1$r0m\x1b\\b", {character(U'a'), character(U'b')}},
      {"APC reply", "a\x1b_Gi=31;OK\x1b\\b", {character(U'a'), character(U'b')}},
      {"PM", "a\x1b^private\x1b\\b", {character(U'a'), character(U'b')}},
      {"SOS", "a\x1bXstring\x1b\\b", {character(U'a'), character(U'b')}},
      {"8-bit OSC, raw",
       "a\x9d"
       "0;title\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit OSC, raw, ended by BEL",
       "a\x9d"
       "0;title\x07"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit OSC as UTF-8",
       "a\xc2\x9d"
       "0;title\xc2\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit DCS, raw",
       "a\x90"
       "1$r0m\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit DCS as UTF-8",
       "a\xc2\x90>|XTerm(379)\xc2\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit APC, raw and as UTF-8",
       "a\x9fGi=1\x9c\xc2\x9fGi=2\xc2\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit PM, raw and as UTF-8",
       "a\x9ep\x9c\xc2\x9ep\xc2\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit SOS, raw and as UTF-8",
       "a\x98s\x9c\xc2\x98s\xc2\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"7-bit string ended by the 8-bit ST",
       "a\x1b]0;t\x9c"
       "b",
       {character(U'a'), character(U'b')}},
      {"8-bit string ended by ESC \\",
       "a\x9d"
       "0;t\x1b\\b",
       {character(U'a'), character(U'b')}},
      {"BEL does not end a DCS", "a\x1bPx\x07y\x1b\\b", {character(U'a'), character(U'b')}},
      {"UTF-8 text in a string, a 0x9C byte inside a character",
       "a\x1b]2;\xe2\x9c\x9c\xc5\x9c\x1b\\b",
       {character(U'a'), character(U'b')}},
      {"replies back to back",
       "a\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?62;c"
       "b",
       {character(U'a'), character(U'b')}},
      {"an ESC ends a cut-off string and starts the next key",
       "a\x1b]11;rgb:00\x1b[Ab",
       {character(U'a'), key(Up), character(U'b')}},
      {"X10 mouse report", "a\x1b[M !!b", {character(U'a'), character(U'b')}},
      {"X10 mouse report with bytes beyond ASCII",
       "a\x1b[M\x23\xff\x9d"
       "b",
       {character(U'a'), character(U'b')}},

      // Invalid UTF-8: dropped, what follows kept
      {"byte no UTF-8 has",
       "\xff"
       "a",
       {character(U'a')}},
      {"stray continuation byte", "\x80", {}},
      {"lead byte without continuation", "\xc3(", {character(U'(')}},
      {"overlong encoding", "\xc0\xaf", {}},
      {"encoded surrogate", "\xed\xa0\x80", {}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"raw C1 byte (8-bit CSI)",
       "\x9b"
       "A",
       {character(U'A')}},
      {"ESC before invalid UTF-8", "\x1b\xff", {}},

      // Streams
      {"text and keys", "a\x1b[Ab", {character(U'a'), key(Up), character(U'b')}},
  };
  return cases;
}

// Gives each row as a single read, the plain reading of the table. If a row fails here, its
// failures in the split test below most likely have the same cause.
TEST(KeyDecoderTest, DecodesEveryKeyForm) {
  for (const DecodeCase& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_reads({c.bytes}), c.expected);
  }
}

// Except just after a string introducer (AnIntroducerThatEndsAReadIsAKeyAtOnce): a byte after
// one comes in its read.
TEST(KeyDecoderTest, SplitAtAnyPointGivesTheSameEvents) {
  for (const DecodeCase& c : decode_cases()) {
    // Collects the same bytes cut as finely as the introducer rule allows, for one more decode
    // after the two-part splits.
    std::vector<std::string_view> one_byte_reads;
    // Start of the piece not yet stored. It moves only when a cut is accepted, so a skipped cut
    // leaves its bytes joined to the next piece.
    std::size_t read_start = 0;
    // Runs from 1 to size - 1 so that neither half is empty. A one-byte row has no cut and goes
    // straight to the decode after the loop.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      // For a, ESC, ], 0 the cut after ] is skipped, and the small reads become "a", ESC and "]0".
      // The introducer's last byte thus arrives together with the first byte of the body, as the
      // decoder needs to open a string.
      if (ends_after_string_introducer(c.bytes.substr(0, split))) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + ", split after byte " + std::to_string(split));
      EXPECT_EQ(decode_reads({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected);
      one_byte_reads.push_back(c.bytes.substr(read_start, split - read_start));
      read_start = split;
    }
    // The loop stores a piece only when it reaches a cut, so the last piece is still missing here.
    // Without this line the final byte of the row would not be fed.
    one_byte_reads.push_back(c.bytes.substr(read_start));
    SCOPED_TRACE(std::string(c.name) + ", one byte a read");
    EXPECT_EQ(decode_reads(one_byte_reads), c.expected);
  }
}

// An input that stops partway through a key, with what must happen before and after the wait.
struct TailCase {
  std::string_view name;
  std::string_view bytes;
  // How many leading bytes feed takes at once; the rest must be held. For "ab" followed by an
  // unfinished CSI it is 2, so the held part starts at the ESC.
  std::size_t consumed_before_timeout;
  // What expire returns once the time is up. Only an ESC that can stand as a key of its own gives
  // an event; the other tails give none.
  std::vector<KeyEvent> after_timeout;
};

TEST(KeyDecoderTest, IncompleteTailWaitsThenIsForced) {
  const TailCase cases[] = {
      {"lone ESC becomes Esc", "\x1b", 0, {key(Esc)}},
      {"ESC ESC becomes Alt+Esc", "\x1b\x1b", 0, {key(Esc, Alt)}},
      {"CSI introducer alone is dropped (never Alt+[)", "\x1b[", 0, {}},
      {"partial CSI is dropped", "\x1b[1;5", 0, {}},
      {"SS3 introducer alone is dropped (never Alt+O)", "\x1bO", 0, {}},
      {"partial SS3 is dropped", "\x1bO5", 0, {}},
      {"partial Linux console key is dropped", "\x1b[[", 0, {}},
      {"partial urxvt Alt sequence is dropped", "\x1b\x1b[1", 0, {}},
      {"partial two-byte character is dropped", "\xc3", 0, {}},
      {"partial four-byte character is dropped", "\xf0\x9f\x98", 0, {}},
      {"partial character after ESC is dropped", "\x1b\xe2\x82", 0, {}},
      {"complete keys before the tail are taken", "ab\x1b[1;", 2, {}},
      {"partial X10 mouse report is dropped", "\x1b[M !", 0, {}},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    // The events returned here are not checked, as this test is about the tail. The complete keys
    // before a tail are covered by the decode table.
    decoder.feed(c.bytes, origin);
    EXPECT_EQ(decoder.held(), c.bytes.substr(c.consumed_before_timeout));
    // Called at exactly 50 ms after the feed: the deadline itself already counts as expired.
    EXPECT_EQ(decoder.expire(origin + wait), c.after_timeout);
    // Forcing must clear the tail and its deadline even when it gave no event, or dropped bytes
    // would come back in front of the next key.
    EXPECT_EQ(decoder.held(), "");
    EXPECT_FALSE(decoder.deadline().has_value());
  }
}

// A person's Alt+Shift+X, Alt+Shift+P, Alt+], Alt+_ or Alt+^ is ESC and the character in a
// read of its own: the Alt key at once, and the keys typed after it are their own, however
// soon they come.
TEST(KeyDecoderTest, AnIntroducerThatEndsAReadIsAKeyAtOnce) {
  // The keys are what feed must return from that very read, without help from expire.
  const struct {
    std::string_view read;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1bX", {character(U'X', Alt)}},
      {"\x1bP", {character(U'P', Alt)}},
      {"\x1b]", {character(U']', Alt)}},
      {"\x1b_", {character(U'_', Alt)}},
      {"\x1b^", {character(U'^', Alt)}},
      {"x\x1b]", {character(U'x'), character(U']', Alt)}},
      // The 8-bit introducers start nothing there either: a raw one is invalid UTF-8, one as
      // UTF-8 is its C1 character, as any other C1 character is.
      {"\x9d", {}},
      {"\x90", {}},
      {"\x98", {}},
      {"\xc2\x9d", {character(U'\u009d')}},
      {"\xc2\x98", {character(U'\u0098')}},
      {"\x1b\xc2\x9f", {character(U'\u009f', Alt)}},
  };
  for (const auto& c : cases) {
    // The expected result for the whole timed run: the keys of the read itself, then a and b as
    // ordinary characters. If the introducer had opened a string, both letters would vanish into
    // its body.
    std::vector<KeyEvent> typed = c.keys;
    typed.push_back(character(U'a'));
    typed.push_back(character(U'b'));
    // The gaps lie on both sides of the 50 ms wait. At 1 ms both letters come within it, at 40 ms
    // only the first does, and at 100 ms both come after it.
    for (const milliseconds gap : {milliseconds(1), milliseconds(40), milliseconds(100)}) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.read)) + ", then a key every " +
                   std::to_string(gap.count()) + " ms");
      KeyDecoder decoder;
      EXPECT_EQ(decoder.feed(c.read, origin), c.keys);
      // No deadline may be left, since a pending one would mean that the decoder still waits for
      // more of a string.
      EXPECT_FALSE(decoder.deadline().has_value()) << "nothing is held";
      // Times count from the start of the run, not from the read before, which is why b is sent at
      // twice the gap.
      EXPECT_EQ(decode_timed_reads({{milliseconds(0), c.read}, {gap, "a"}, {2 * gap, "b"}}), typed);
    }
  }
  SCOPED_TRACE("an introducer's ESC held from the read before");
  // The ESC is held for 1 ms and the X then ends its own read, so the pair is still a key. The
  // rule looks at the read in which the introducer is completed.
  EXPECT_EQ(decode_timed_reads(
                {{milliseconds(0), "\x1b"}, {milliseconds(1), "X"}, {milliseconds(41), "a"}}),
            (std::vector{character(U'X', Alt), character(U'a')}));
  // The same held ESC, but now the X has an a behind it in its read. That opens a string, which
  // swallows the a and runs to ESC \, so only the b sent later is left.
  EXPECT_EQ(
      decode_timed_reads(
          {{milliseconds(0), "\x1b"}, {milliseconds(1), "Xa\x1b\\"}, {milliseconds(41), "b"}}),
      std::vector{character(U'b')});
}

// A terminal writes a reply's introducer with its body; the rest may come much later over a
// slow link. A 0x9C inside a UTF-8 character of the body (✓ is E2 9C 93) is body, never ST.
TEST(KeyDecoderTest, AReplyIsDroppedWholeWhereverAndHoweverLongItsBodyIsSplit) {
  // A check mark also closes the body, so some cuts fall inside a character that stands directly
  // before the terminator.
  constexpr std::string_view body = "0;\xe2\x9c\x93 done \xe2\x9c\x93";
  const struct {
    std::string_view name;
    std::string_view introducer;
    std::string_view terminator;
  } cases[] = {
      {"OSC to ST", "\x1b]", "\x1b\\"},
      {"OSC to BEL", "\x1b]", "\x07"},
      {"DCS", "\x1bP", "\x1b\\"},
      {"APC", "\x1b_", "\x1b\\"},
      {"PM", "\x1b^", "\x1b\\"},
      {"SOS", "\x1bX", "\x1b\\"},
      {"raw 8-bit OSC to raw ST", "\x9d", "\x9c"},
      {"8-bit DCS as UTF-8 to ST as UTF-8", "\xc2\x90", "\xc2\x9c"},
      {"8-bit SOS as UTF-8 to ESC \\", "\xc2\x98", "\x1b\\"},
  };
  // Only the letters placed around the string may survive. The a shows that earlier text is kept,
  // and the b shows that the string ended at its terminator and not later.
  const std::vector expected{character(U'a'), character(U'b')};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream =
        "a" + std::string(c.introducer) + std::string(body) + std::string(c.terminator) + "b";
    // Taking substr of this view copies nothing; the parts point into stream, which has to outlive
    // them.
    const std::string_view bytes = stream;
    EXPECT_EQ(decode_reads({bytes}), expected) << "in one read";
    // Counts the leading a and the introducer. For ESC ] this is 1 + 2 = 3, the index of the first
    // body byte.
    const std::size_t first_body_byte = 1 + c.introducer.size();
    // Starts one further on, so that the introducer's read also brings at least one body byte. A
    // cut at first_body_byte would turn the introducer into a key.
    for (std::size_t split = first_body_byte + 1; split < bytes.size(); ++split) {
      // 70 and 500 ms are longer than the wait for an ordinary tail but shorter than the one for a
      // string. They would fail if an open string, or an ESC held inside it, used the short wait.
      for (const milliseconds gap : {milliseconds(5), milliseconds(70), milliseconds(500)}) {
        SCOPED_TRACE("split after byte " + std::to_string(split) + ", " +
                     std::to_string(gap.count()) + " ms apart");
        EXPECT_EQ(decode_timed_reads(
                      {{milliseconds(0), bytes.substr(0, split)}, {gap, bytes.substr(split)}}),
                  expected);
      }
    }
  }
}

// Plays reads 40 ms apart and follows the deadline. Because 40 ms is less than the shorter wait,
// nothing may be forced out between two reads.
TEST(KeyDecoderTest, WhatIsHeldWaitsForItsDeadlineAndEachReadMovesIt) {
  const struct {
    std::string_view name;
    std::vector<std::string_view> reads;  // one every 40 ms
    std::vector<KeyEvent> expected;
    // Measured from the last read, not the first. It is compared only if a deadline is left after
    // that read, so it has no effect for input that ended complete.
    milliseconds wait_after_last;
  } cases[] = {
      {"a lone ESC", {"\x1b"}, {key(Esc)}, wait},
      {"a sequence in two reads", {"\x1b[1;", "5A"}, {key(Up, Control)}, wait},
      {"a string in three reads, ended by silence", {"\x1b]11;", "rgb:00", "00"}, {}, string_wait},
      {"a string in two reads, then a key", {"\x1b]11;", "rgb:00\x07x"}, {character(U'x')}, wait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    auto now = origin;
    std::vector<KeyEvent> events;
    for (const std::string_view read : c.reads) {
      // Asks for expired input before each feed, as a caller with a timer would. The first call
      // reaches a decoder that has been given nothing and must also return no events.
      EXPECT_EQ(decoder.expire(now), std::vector<KeyEvent>{});
      const std::vector<KeyEvent> keys = decoder.feed(read, now);
      events.insert(events.end(), keys.begin(), keys.end());
      // Also runs after the last read, so now ends 40 ms past it; the deadline check below takes
      // that step back.
      now += milliseconds(40);
    }
    if (const auto deadline = decoder.deadline()) {
      // For the string in three reads, the last one comes at 80 ms and now is 120 ms, which gives
      // 120 - 40 + 1000 = 1080 ms. A deadline fixed by the first read would be 1000 ms and would
      // fail.
      EXPECT_EQ(*deadline, now - milliseconds(40) + c.wait_after_last);
      // One nanosecond early must do nothing, and the next call at the deadline must force the
      // tail. Together they pin the exact moment.
      EXPECT_EQ(decoder.expire(*deadline - std::chrono::nanoseconds(1)), std::vector<KeyEvent>{});
      const std::vector<KeyEvent> forced = decoder.expire(*deadline);
      events.insert(events.end(), forced.begin(), forced.end());
    }
    EXPECT_EQ(events, c.expected);
    EXPECT_FALSE(decoder.deadline().has_value());
  }
}

// Checks both sides of the length limit, using a key whose length can be stretched without
// changing its meaning.
TEST(KeyDecoderTest, TheLongestSequenceIsTakenAndOneByteMoreIsDropped) {
  // "ESC [" + zeros + "1;5A": leading zeros keep the parameter 1.
  const auto ctrl_up_of_length = [](std::size_t length) {
    // The six bytes taken off are ESC and [ plus the four of "1;5A", so the result is exactly
    // length bytes long. A length below 6 would wrap around in the unsigned subtraction.
    return "\x1b[" + std::string(length - 6, '0') + "1;5A";
  };
  EXPECT_EQ(decode_reads({ctrl_up_of_length(max_sequence_length)}), std::vector{key(Up, Control)});
  // The x shows that the dropped sequence ends at its final A. The A must not appear as text, and
  // what follows it must be read normally again.
  EXPECT_EQ(decode_reads({ctrl_up_of_length(max_sequence_length + 1) + "x"}),
            std::vector{character(U'x')});
}

TEST(KeyDecoderTest, AnOverLongSequenceIsDroppedToItsEndAcrossReads) {
  // More digits than fit in one read of 4096 bytes. In the first case the introducer and 4094
  // digits fill such a read, and the other 106 digits come with the next.
  const std::string digits(4200, '1');
  const std::string introducer = "\x1b[";
  const struct {
    std::string_view name;
    // Owns its bytes because the reads are put together at run time. The views made in the loop
    // below point into these strings.
    std::vector<std::string> reads;
    std::vector<KeyEvent> expected;
  } cases[] = {
      {"cut where a read of 4096 bytes ends",
       {introducer + digits.substr(0, 4094), digits.substr(4094) + "Az"},
       {character(U'z')}},
      {"cut just before the final byte", {introducer + digits, "Az"}, {character(U'z')}},
      {"in many reads",
       {introducer, digits.substr(0, 100), digits.substr(100), "A", "z"},
       {character(U'z')}},
      {"ended by the next key's ESC", {introducer + digits, "\x1bx"}, {character(U'x', Alt)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> reads(c.reads.begin(), c.reads.end());
    EXPECT_EQ(decode_reads(reads), c.expected);
  }
}

// Each starts a string and stops before its terminator.
constexpr std::string_view unterminated_strings[] = {
    "\x1b]11;rgb:0000/00",
    "\x1bP>|XTerm(",
    "\x1b_Gi=31",
    "\x1b^p",
    "\x1bXs",
    "\x9d\x30;ti",  // \x30 is '0'; "\x9d0" would read as one escape
    "\x90p",
    "\x9fG",
    "\x9ep",
    "\x98s",
    "\xc2\x9d\x30;t",
    "\xc2\x90\x31$r",
    "\xc2\x9fG",
    "\xc2\x9ep",
    "\xc2\x98s",
};

TEST(KeyDecoderTest, KeysAfterAStringWhoseEndNeverComesAreDroppedUntilTheWaitRunsOut) {
  for (const std::string_view start : unterminated_strings) {
    SCOPED_TRACE(testing::PrintToString(std::string(start)));
    // The second read has no ESC, BEL or ST in it, so nothing can end the string and every letter
    // counts as its body.
    EXPECT_EQ(decode_reads({start, "typed within the wait"}), std::vector<KeyEvent>{});
  }
}

TEST(KeyDecoderTest, AStringWhoseEndNeverComesStopsAtTheWaitsEnd) {
  // Copied into a vector so that three harder endings can be added: a string that stops after the
  // ESC of ESC \, after the C2 of a UTF-8 ST, or inside a three-byte character.
  std::vector<std::string> cases(std::begin(unterminated_strings), std::end(unterminated_strings));
  cases.emplace_back("\x1b]0;cut inside ESC \\\x1b");
  cases.emplace_back("\x1b]0;cut inside U+009C \xc2");
  cases.emplace_back("\x1bPcut inside a character \xe2\x9c");
  for (const std::string& string_start : cases) {
    SCOPED_TRACE(testing::PrintToString(string_start));
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed(string_start, origin).empty());
    // The body must not pile up while the string is open. What may remain is a piece that cannot
    // be judged yet; the longest here is the two bytes E2 9C.
    EXPECT_LT(decoder.held().size(), 3u);
    // The long wait applies even if the held bytes alone, such as a single ESC, would otherwise
    // get the short one.
    ASSERT_EQ(decoder.deadline(), origin + string_wait);
    EXPECT_TRUE(decoder.expire(origin + string_wait).empty());
    EXPECT_EQ(decoder.held(), "");
    EXPECT_FALSE(decoder.deadline().has_value());
    // Fed at the same instant as the expiry. If expire cleared the held bytes but left the string
    // open, this x would be swallowed.
    EXPECT_EQ(decoder.feed("x", origin + string_wait), std::vector{character(U'x')});
  }
}

// Sends a string of more than 100 reads and checks after every one that memory use stays flat,
// then that the end is still recognised.
TEST(KeyDecoderTest, AnEndlessStringKeepsNoTailAndIsDroppedToItsEnd) {
  constexpr std::size_t read_size = 4096;
  const struct {
    std::string_view name;
    std::string_view introducer;
    std::string_view body_piece;
    std::string_view terminator;
  } cases[] = {
      {"DCS", "\x1bP", "1$r0m;", "\x1b\\"},
      {"raw 8-bit OSC with UTF-8 text", "\x9d", "\xe2\x9c\x9c\xc3\xa9", "\x9c"},
      {"UTF-8 APC", "\xc2\x9f", "Gi=31;", "\xc2\x9c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream(c.introducer);
    // Body pieces whose length does not divide 4096 make the reads end at changing places, for the
    // OSC case also inside its UTF-8 characters.
    while (stream.size() < 100 * read_size) {
      stream += c.body_piece;
    }
    // The terminator's first byte ends a read.
    stream.append(read_size - 1 - stream.size() % read_size, 'x');
    // In the DCS case the stream is 409604 bytes long before padding, 4 over a multiple of 4096,
    // so 4091 x are added. ESC then is the last byte of one read, and the backslash opens the
    // next.
    stream += std::string(c.terminator) + "z";
    KeyDecoder decoder;
    std::vector<KeyEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += read_size) {
      // The substring is a temporary that is gone after this statement, so whatever the decoder
      // holds for the next read must be its own copy.
      const std::vector<KeyEvent> keys = decoder.feed(stream.substr(at, read_size), origin);
      events.insert(events.end(), keys.begin(), keys.end());
      // At most three bytes can be waiting, the longest unfinished UTF-8 character. The assertion
      // stops at the first read that breaks this, as the later ones would probably fail too.
      ASSERT_LT(decoder.held().size(), 4u) << "after the read at " << at;
    }
    EXPECT_EQ(events, std::vector{character(U'z')});
  }
}

TEST(KeyDecoderTest, EndlessSequenceDoesNotGrowThePendingTail) {
  // Relies on 202 bytes being more than max_sequence_length. If that limit were raised past this,
  // the bytes would rightly be held and the test would need more digits.
  const std::string endless = "\x1b[" + std::string(200, '1');
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed(endless, origin).empty());
  // The sequence has no final byte yet, but it is already too long to become a key, so its bytes
  // are dropped at once and not kept for the timeout.
  EXPECT_EQ(decoder.held(), "");
}

// Every character event is a Unicode scalar value and no control character; a timed-out
// decode consumes everything.
void expect_sound(std::string_view bytes) {
  // Calls the decoding function directly with its timeout flag set, so there is no later read to
  // wait for and an unfinished tail has to be settled now.
  const DecodeResult decoded = decode_keys(bytes, true);
  // A failed assertion leaves this helper but not the test that called it. Callers that want to
  // stop must ask HasFailure themselves.
  ASSERT_EQ(decoded.consumed, bytes.size());
  for (const KeyEvent& key : decoded.events) {
    // The checks below concern the character value, which matters just for Character events; named
    // keys such as Up are passed over.
    if (key.code != Character) {
      continue;
    }
    const auto c = static_cast<utf8proc_int32_t>(key.character);
    // Rejects surrogates and values above U+10FFFF, which broken UTF-8 or a kitty key code such as
    // 55296 could otherwise bring in.
    EXPECT_TRUE(utf8proc_codepoint_valid(c)) << to_string(key);
    // Control bytes must have become named keys or Ctrl combinations by now. U+0080 to U+009F are
    // allowed on purpose, since the decode table expects C2 89 to give U+0089.
    EXPECT_FALSE(c < 0x20 || c == 0x7f) << to_string(key);
  }
}

// Covers all 65536 byte pairs three ways: bare, after ESC and after a CSI introducer. It expects
// no particular events, just the rules of expect_sound.
TEST(KeyDecoderTest, AnyTwoBytesAndAnyEscapePairAreHandled) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // The braces list two characters, so a zero byte is kept as content and does not end the
      // string.
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      expect_sound(pair);
      expect_sound("\x1b" + pair);
      expect_sound("\x1b[" + pair);
      // Stops at the first bad pair; a single fault could otherwise be reported for thousands of
      // them.
      if (HasFailure()) {
        return;
      }
    }
  }
}

// Random bytes drawn mostly from the characters sequences are made of.
TEST(KeyDecoderTest, RandomInputIsSoundAndSplitInvariant) {
  // A character that is repeated here is drawn more often, so ESC and [ with three entries each
  // turn up most and many strings get past a sequence's start. UTF-8 lead and continuation bytes
  // are drawn separately, which makes broken characters common.
  constexpr std::string_view alphabet =
      "\x1b\x1b\x1b[[[OO0123456789;;::?$^@~uAPZa \r\x7f\x01"
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x80\xff"
      "]]P_\\\\\x07\x9c\x9d\xc2M";
  // The fixed seed repeats the same strings on every run with one standard library. Another
  // library may give other strings, because the standard does not fix how the distributions use
  // the generator.
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> length(1, 40);
  // Both bounds are inclusive, hence the - 1; without it a draw could index one past the end of
  // the alphabet.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(length(random), '\0');
    for (char& byte : bytes) {
      byte = alphabet[pick(random)];
    }
    expect_sound(bytes);
    // The decoder's own answer for the uncut input is the reference. This finds results that
    // depend on the cut, but not an event that is wrong in the same way both times.
    const std::vector<KeyEvent> whole = decode_reads({bytes});
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      const std::string_view view = bytes;
      // The same exception as for the table: a random string can have ESC ] or a raw 9D anywhere,
      // and a cut right after it may legitimately give other events.
      if (ends_after_string_introducer(view.substr(0, split))) {
        continue;
      }
      ASSERT_EQ(decode_reads({view.substr(0, split), view.substr(split)}), whole)
          << "split after byte " << split;
    }
  }
}

}  // namespace
}  // namespace wrenix::term
