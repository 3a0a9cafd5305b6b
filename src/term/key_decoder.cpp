#include "term/key_decoder.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

#include "utf8/code_point.hpp"

namespace wrenix::term {
namespace {

constexpr char esc = '\x1b';

// How long the rest of a started sequence (or of a lone ESC) may take to arrive.
constexpr auto sequence_wait = std::chrono::milliseconds(50);
// How long the next piece of a control string may take: a reply split by a slow link (ssh, a
// serial line) comes on well after 50 ms. Only a terminal starts a string, so no key typed by
// a person waits on this.
constexpr auto string_wait = std::chrono::seconds(1);

constexpr std::size_t introducer_length = 2;  // ESC [ or ESC O

// --- Sequences as data --------------------------------------------------------------------

struct FinalKey {
  char final_byte;
  KeyEvent key;
};

// CSI [1;<m>] <final>
constexpr std::array csi_final_keys{
    FinalKey{'A', key(KeyCode::Up)},
    FinalKey{'B', key(KeyCode::Down)},
    FinalKey{'C', key(KeyCode::Right)},
    FinalKey{'D', key(KeyCode::Left)},
    FinalKey{'H', key(KeyCode::Home)},
    FinalKey{'F', key(KeyCode::End)},
    FinalKey{'E', key(KeyCode::Begin)},  // xterm keypad 5
    FinalKey{'G', key(KeyCode::Begin)},  // Linux console keypad 5, NumLock off
    FinalKey{'P', function_key(1)},      // modified F1-F4 (xterm); plain F1-F4 (kitty, flag 1)
    FinalKey{'Q', function_key(2)},
    FinalKey{'R', function_key(3)},  // shaped like a cursor position report; we never ask for one
    FinalKey{'S', function_key(4)},
    FinalKey{'Z', key(KeyCode::BackTab, Modifier::Shift)},
    FinalKey{'a', key(KeyCode::Up, Modifier::Shift)},  // rxvt Shift+arrows
    FinalKey{'b', key(KeyCode::Down, Modifier::Shift)},
    FinalKey{'c', key(KeyCode::Right, Modifier::Shift)},
    FinalKey{'d', key(KeyCode::Left, Modifier::Shift)},
};

// SS3 [<m>] <final>
constexpr std::array ss3_final_keys{
    FinalKey{'A', key(KeyCode::Up)},  // application cursor keys
    FinalKey{'B', key(KeyCode::Down)},
    FinalKey{'C', key(KeyCode::Right)},
    FinalKey{'D', key(KeyCode::Left)},
    FinalKey{'H', key(KeyCode::Home)},
    FinalKey{'F', key(KeyCode::End)},
    FinalKey{'E', key(KeyCode::Begin)},  // xterm application keypad 5
    FinalKey{'P', function_key(1)},
    FinalKey{'Q', function_key(2)},
    FinalKey{'R', function_key(3)},
    FinalKey{'S', function_key(4)},
    FinalKey{'a', key(KeyCode::Up, Modifier::Control)},  // rxvt Ctrl+arrows
    FinalKey{'b', key(KeyCode::Down, Modifier::Control)},
    FinalKey{'c', key(KeyCode::Right, Modifier::Control)},
    FinalKey{'d', key(KeyCode::Left, Modifier::Control)},
    FinalKey{'M', key(KeyCode::Enter)},  // application keypad, here and below (DECKPAM)
    FinalKey{'X', character(U'=')},
    FinalKey{'j', character(U'*')},
    FinalKey{'k', character(U'+')},
    FinalKey{'l', character(U',')},
    FinalKey{'m', character(U'-')},
    FinalKey{'n', character(U'.')},
    FinalKey{'o', character(U'/')},
    FinalKey{'p', character(U'0')},
    FinalKey{'q', character(U'1')},
    FinalKey{'r', character(U'2')},
    FinalKey{'s', character(U'3')},
    FinalKey{'t', character(U'4')},
    FinalKey{'u', character(U'5')},
    FinalKey{'v', character(U'6')},
    FinalKey{'w', character(U'7')},
    FinalKey{'x', character(U'8')},
    FinalKey{'y', character(U'9')},
};

struct NumberKey {
  std::uint32_t number;
  KeyEvent key;
};

// CSI <n> [;<m>] ~, and CSI <n> $ / ^ / @ (rxvt)
constexpr std::array tilde_keys{
    NumberKey{1, key(KeyCode::Home)},  // tmux, screen, Linux console
    NumberKey{2, key(KeyCode::Insert)},
    NumberKey{3, key(KeyCode::Delete)},
    NumberKey{4, key(KeyCode::End)},  // tmux, screen, Linux console
    NumberKey{5, key(KeyCode::PageUp)},
    NumberKey{6, key(KeyCode::PageDown)},
    NumberKey{7, key(KeyCode::Home)},  // rxvt
    NumberKey{8, key(KeyCode::End)},   // rxvt
    NumberKey{11, function_key(1)},    // rxvt F1-F4
    NumberKey{12, function_key(2)},
    NumberKey{13, function_key(3)},
    NumberKey{14, function_key(4)},
    NumberKey{15, function_key(5)},
    NumberKey{17, function_key(6)},
    NumberKey{18, function_key(7)},
    NumberKey{19, function_key(8)},
    NumberKey{20, function_key(9)},
    NumberKey{21, function_key(10)},
    NumberKey{23, function_key(11)},  // also rxvt and Linux console Shift+F1
    NumberKey{24, function_key(12)},  // also rxvt and Linux console Shift+F2
    // F13-F20: rxvt and the Linux console also send these for Shift+F3..F10.
    NumberKey{25, function_key(13)},
    NumberKey{26, function_key(14)},
    NumberKey{28, function_key(15)},
    NumberKey{29, function_key(16)},
    NumberKey{31, function_key(17)},
    NumberKey{32, function_key(18)},
    NumberKey{33, function_key(19)},
    NumberKey{34, function_key(20)},
};

struct ModifierFinal {
  char final_byte;
  Modifiers modifiers;
};

// rxvt carries the modifiers in the final byte: CSI 7$ is Shift+Home, CSI 3^ Ctrl+Delete.
constexpr std::array rxvt_modifier_finals{
    ModifierFinal{'$', Modifier::Shift},
    ModifierFinal{'^', Modifier::Control},
    ModifierFinal{'@', Modifier::Control | Modifier::Shift},
};

// Key codes of kitty's CSI <code> u (also tmux's and xterm's formatOtherKeys) and of
// modifyOtherKeys' CSI 27;<m>;<code> ~ that are not characters.
constexpr std::array code_point_keys{
    NumberKey{9, key(KeyCode::Tab)},          // Shift+Tab when Shift is held
    NumberKey{13, key(KeyCode::Enter)},       // Shift+Enter is CSI 13;2u
    NumberKey{27, key(KeyCode::Esc)},         // kitty flag 1 sends even a plain Esc so
    NumberKey{127, key(KeyCode::Backspace)},  // Ctrl+Backspace is CSI 127;5u
    NumberKey{57414, key(KeyCode::Enter)},    // kitty KP_ENTER; its other keypad keys come as text
};

// kitty numbers its functional keys (modifier keys, keypad, media keys) in this block.
constexpr std::uint32_t private_use_first = 0xE000;
constexpr std::uint32_t private_use_last = 0xF8FF;

struct StringIntroducer {
  char after_escape;
  unsigned char eight_bit;  // the C1 control, sent raw or as UTF-8
  Dropping dropping;
};

// The control strings a terminal may send: replies to queries (a colour, XTVERSION, DECRQSS),
// late ones meant for the program before us, and whatever a multiplexer passes through.
constexpr std::array string_introducers{
    StringIntroducer{']', 0x9d, Dropping::OscString},  // OSC
    StringIntroducer{'P', 0x90, Dropping::String},     // DCS
    StringIntroducer{'_', 0x9f, Dropping::String},     // APC
    StringIntroducer{'^', 0x9e, Dropping::String},     // PM
    StringIntroducer{'X', 0x98, Dropping::String},     // SOS
};

constexpr unsigned char string_terminator = 0x9c;  // ST in one byte; ESC \ is ST too
constexpr char bell = '\x07';                      // ends an OSC string too (xterm)

// X10 mouse report: CSI M and three bytes of button and position, any byte values.
constexpr char x10_mouse_final = 'M';
constexpr std::size_t x10_mouse_length = introducer_length + 1 + 3;

// Linux console F1-F5: CSI [ A .. CSI [ E.
constexpr char linux_console_function_first = 'A';
constexpr char linux_console_function_last = 'E';

// --- Tokens -------------------------------------------------------------------------------

// One token taken from the front of the input. A length of 0 means the input ends inside it.
struct Token {
  std::size_t length = 0;
  std::optional<KeyEvent> key;  // empty when the bytes are dropped
  // What the bytes after the token belong to, to be dropped to its end: the rest of a sequence
  // too long to keep, or a control string the token introduces.
  Dropping dropping = Dropping::Nothing;
};

constexpr Token incomplete_token{};

Token dropped(std::size_t length) {
  return Token{length, std::nullopt};
}

// --- Parameters and modifiers -------------------------------------------------------------

constexpr std::size_t max_fields = 4;
constexpr std::size_t max_subfields = 3;
constexpr std::uint32_t too_large = 0x1000000;  // beyond every key code and modifier

// "1;5:3" is {{1}, {5, 3}}; an empty or missing field or subfield reads as 0.
struct Parameters {
  std::array<std::array<std::uint32_t, max_subfields>, max_fields> values{};
  std::size_t count = 0;

  std::uint32_t at(std::size_t field, std::size_t subfield = 0) const {
    return values[field][subfield];
  }
  bool has_subfields(std::size_t field) const { return at(field, 1) != 0 || at(field, 2) != 0; }
};

// Nothing for a private marker ('<' '=' '>' '?': replies such as CSI ?62;c, never keys) and
// for more fields than any key form has.
std::optional<Parameters> parse_parameters(std::string_view text) {
  Parameters parameters;
  std::size_t field = 0;
  std::size_t subfield = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      std::uint32_t& value = parameters.values[field][subfield];
      value = std::min(value * 10 + static_cast<std::uint32_t>(c - '0'), too_large);
    } else if (c == ';' && field + 1 < max_fields) {
      ++field;
      subfield = 0;
    } else if (c == ':' && subfield + 1 < max_subfields) {
      ++subfield;
    } else {
      return std::nullopt;
    }
  }
  parameters.count = text.empty() ? 0 : field + 1;
  return parameters;
}

struct ModifiersAndKind {
  Modifiers modifiers;
  KeyKind kind = KeyKind::Press;
};

// <m> is 1 + bits: Shift 1, Alt 2, Control 4, Super 8, Hyper 16, Meta 32 (the Modifier values),
// Caps Lock 64 and Num Lock 128, which are masked. That is kitty's layout; xterm's parameter
// uses the low four bits and calls 8 Meta where kitty and foot mean Super: the two cannot be
// told apart, so 8 is Super for all. <event> is kitty's 1 press, 2 repeat, 3 release; absent is
// a press.
std::optional<ModifiersAndKind> decode_modifiers(std::uint32_t parameter, std::uint32_t event) {
  constexpr std::uint32_t lock_bits = 64 | 128;
  constexpr std::uint32_t largest = 256;
  constexpr std::array kinds{KeyKind::Press, KeyKind::Press, KeyKind::Repeat, KeyKind::Release};
  if (parameter > largest || event >= kinds.size()) {
    return std::nullopt;
  }
  const std::uint32_t bits = parameter <= 1 ? 0 : (parameter - 1) & ~lock_bits;
  return ModifiersAndKind{Modifiers(static_cast<std::uint8_t>(bits)), kinds[event]};
}

// The field "<m>[:<event>]" at index field.
std::optional<ModifiersAndKind> modifiers_field(const Parameters& parameters, std::size_t field) {
  if (parameters.at(field, 2) != 0) {
    return std::nullopt;
  }
  return decode_modifiers(parameters.at(field, 0), parameters.at(field, 1));
}

KeyEvent with(KeyEvent key, ModifiersAndKind modifiers) {
  key.modifiers = key.modifiers | modifiers.modifiers;
  key.kind = modifiers.kind;
  return key;
}

template <typename Row, std::size_t N, typename Key>
const Row* find_row(const std::array<Row, N>& table, Key Row::*column, Key value) {
  const auto row = std::find_if(table.begin(), table.end(),
                                [&](const Row& candidate) { return candidate.*column == value; });
  return row == table.end() ? nullptr : &*row;
}

// --- Key forms ----------------------------------------------------------------------------

bool is_text(std::uint32_t code) {
  const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
  const bool functional = code >= private_use_first && code <= private_use_last;
  return !control && !functional && utf8::is_scalar_value(static_cast<char32_t>(code));
}

// A key named by its code point: CSI <code> u and CSI 27;<m>;<code> ~.
std::optional<KeyEvent> code_point_key(std::uint32_t code, ModifiersAndKind modifiers) {
  if (const NumberKey* row = find_row(code_point_keys, &NumberKey::number, code)) {
    KeyEvent key = with(row->key, modifiers);
    if (key.code == KeyCode::Tab && key.modifiers.has(Modifier::Shift)) {
      key.code = KeyCode::BackTab;  // Shift+Tab comes as Tab with Shift in these forms
    }
    return key;
  }
  if (!is_text(code)) {
    return std::nullopt;
  }
  return with(character(static_cast<char32_t>(code)), modifiers);
}

// CSI [1;<m>[:<event>]] <final>; SS3 also takes the modifier alone (Konsole: SS3 5 P).
template <std::size_t N>
std::optional<KeyEvent> final_key(const std::array<FinalKey, N>& table, char final_byte,
                                  const Parameters& parameters, bool lone_modifier) {
  const FinalKey* row = find_row(table, &FinalKey::final_byte, final_byte);
  if (row == nullptr) {
    return std::nullopt;
  }
  std::size_t field = 1;
  if (lone_modifier && parameters.count == 1) {
    field = 0;
  } else if (parameters.count > 2 || parameters.at(0) > 1 || parameters.has_subfields(0)) {
    return std::nullopt;
  }
  const auto modifiers = modifiers_field(parameters, field);
  if (!modifiers) {
    return std::nullopt;
  }
  return with(row->key, *modifiers);
}

// CSI <n> [;<m>[:<event>]] ~ and modifyOtherKeys' CSI 27;<m>;<code> ~.
std::optional<KeyEvent> tilde_key(const Parameters& parameters) {
  constexpr std::uint32_t modify_other_keys = 27;
  if (parameters.has_subfields(0)) {
    return std::nullopt;
  }
  const std::uint32_t number = parameters.at(0);
  if (number == modify_other_keys) {
    const auto modifiers = modifiers_field(parameters, 1);
    if (parameters.count != 3 || parameters.has_subfields(2) || !modifiers) {
      return std::nullopt;
    }
    return code_point_key(parameters.at(2), *modifiers);
  }
  const NumberKey* row = find_row(tilde_keys, &NumberKey::number, number);
  const auto modifiers = modifiers_field(parameters, 1);
  if (row == nullptr || parameters.count > 2 || !modifiers) {
    return std::nullopt;
  }
  return with(row->key, *modifiers);
}

// CSI <n> $, CSI <n> ^, CSI <n> @ (rxvt).
std::optional<KeyEvent> rxvt_key(const Parameters& parameters, Modifiers modifiers) {
  const NumberKey* row = find_row(tilde_keys, &NumberKey::number, parameters.at(0));
  if (row == nullptr || parameters.count != 1 || parameters.has_subfields(0)) {
    return std::nullopt;
  }
  return with(row->key, ModifiersAndKind{modifiers});
}

// CSI <code>[:<shifted>[:<base>]] [;<m>[:<event>] [;<text>]] u (kitty; tmux and xterm's
// formatOtherKeys send the same shape without the extras).
std::optional<KeyEvent> kitty_key(const Parameters& parameters) {
  constexpr std::size_t most_fields = 3;
  const auto modifiers = modifiers_field(parameters, 1);
  if (parameters.count > most_fields || !modifiers) {
    return std::nullopt;
  }
  std::uint32_t code = parameters.at(0, 0);
  const std::uint32_t shifted = parameters.at(0, 1);
  // The code is the unshifted key; with Shift held the shifted key (flag 4) is what was typed.
  if (shifted != 0 && modifiers->modifiers.has(Modifier::Shift)) {
    code = shifted;
  }
  return code_point_key(code, *modifiers);
}

struct Sequence {
  std::string_view parameters;     // bytes 0x30-0x3f
  std::string_view intermediates;  // bytes 0x20-0x2f (and any out-of-order rest)
  char final_byte = 0;
};

std::optional<KeyEvent> csi_key(const Sequence& sequence) {
  const auto parameters = parse_parameters(sequence.parameters);
  if (!parameters || !sequence.intermediates.empty()) {
    return std::nullopt;
  }
  switch (sequence.final_byte) {
    case '~':
      return tilde_key(*parameters);
    case 'u':
      return kitty_key(*parameters);
    default:
      break;
  }
  if (const ModifierFinal* rxvt =
          find_row(rxvt_modifier_finals, &ModifierFinal::final_byte, sequence.final_byte)) {
    return rxvt_key(*parameters, rxvt->modifiers);
  }
  return final_key(csi_final_keys, sequence.final_byte, *parameters, false);
}

std::optional<KeyEvent> ss3_key(const Sequence& sequence) {
  const auto parameters = parse_parameters(sequence.parameters);
  if (!parameters || !sequence.intermediates.empty()) {
    return std::nullopt;
  }
  return final_key(ss3_final_keys, sequence.final_byte, *parameters, true);
}

// --- Scanning -----------------------------------------------------------------------------

bool is_parameter_byte(char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool is_intermediate_byte(char c) {
  return c >= 0x20 && c <= 0x2f;
}
bool is_final_byte(char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Scanned { Complete, Incomplete, Interrupted, TooLong, TooLongUnfinished };

struct Scan {
  Scanned result = Scanned::Incomplete;
  std::size_t length = 0;  // bytes after the introducer that belong to the sequence
  Sequence sequence;
};

Sequence split_sequence(std::string_view body, char final_byte) {
  const auto end = std::find_if_not(body.begin(), body.end(), is_parameter_byte);
  const auto parameters_length = static_cast<std::size_t>(end - body.begin());
  return Sequence{body.substr(0, parameters_length), body.substr(parameters_length), final_byte};
}

// Past the length limit: skip the rest of the sequence as far as it has arrived.
Scan skip_too_long(std::string_view body, std::size_t from) {
  std::size_t end = from;
  while (end < body.size() && (is_parameter_byte(body[end]) || is_intermediate_byte(body[end]))) {
    ++end;
  }
  if (end == body.size()) {
    return Scan{Scanned::TooLongUnfinished, end, {}};
  }
  if (is_final_byte(body[end])) {
    ++end;
  }
  return Scan{Scanned::TooLong, end, {}};
}

// The ECMA-48 shape after the introducer: parameter bytes, intermediate bytes, a final byte.
// Any other byte (a control, DEL, a UTF-8 byte) interrupts the sequence; that byte starts the
// next token.
Scan scan_sequence(std::string_view body, bool dollar_is_final) {
  constexpr std::size_t max_body = max_sequence_length - introducer_length;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i == max_body) {
      return skip_too_long(body, i);
    }
    const char c = body[i];
    // rxvt ends CSI 7$ with '$', an intermediate byte by the grammar; after bare digits it is
    // the final byte (a DECRQM reply, CSI ? 1 ; 2 $ y, never has bare digits before its '$').
    const bool rxvt_final = dollar_is_final && c == '$' && is_digits(body.substr(0, i));
    if (is_final_byte(c) || rxvt_final) {
      return Scan{Scanned::Complete, i + 1, split_sequence(body.substr(0, i), c)};
    }
    if (!is_parameter_byte(c) && !is_intermediate_byte(c)) {
      return Scan{Scanned::Interrupted, i, {}};
    }
  }
  return Scan{};
}

using SequenceKey = std::optional<KeyEvent> (*)(const Sequence&);

// in starts with the two-byte introducer.
Token sequence_token(std::string_view in, bool dollar_is_final, SequenceKey sequence_key) {
  const Scan scan = scan_sequence(in.substr(introducer_length), dollar_is_final);
  switch (scan.result) {
    case Scanned::Incomplete:
      return incomplete_token;
    case Scanned::Complete:
      return Token{introducer_length + scan.length, sequence_key(scan.sequence)};
    case Scanned::TooLongUnfinished:
      return Token{introducer_length + scan.length, std::nullopt, Dropping::Sequence};
    case Scanned::Interrupted:
    case Scanned::TooLong:
      break;
  }
  return dropped(introducer_length + scan.length);
}

// Linux console: CSI [ A .. E are F1..F5. '[' is a final byte by the grammar, so the key's
// letter comes after the "sequence".
Token linux_console_token(std::string_view in) {
  constexpr std::size_t sequence_length = introducer_length + 2;
  if (in.size() < sequence_length) {
    return incomplete_token;
  }
  const char letter = in[sequence_length - 1];
  if (letter < linux_console_function_first || letter > linux_console_function_last) {
    return dropped(sequence_length - 1);
  }
  const auto number = static_cast<std::uint8_t>(letter - linux_console_function_first + 1);
  return Token{sequence_length, function_key(number)};
}

Token csi_token(std::string_view in) {
  if (in.size() > introducer_length && in[introducer_length] == '[') {
    return linux_console_token(in);
  }
  if (in.size() > introducer_length && in[introducer_length] == x10_mouse_final) {
    return in.size() < x10_mouse_length ? incomplete_token : dropped(x10_mouse_length);
  }
  return sequence_token(in, true, csi_key);
}

KeyEvent control_key(unsigned char byte) {
  switch (byte) {
    case 0x00:
      return character(U' ', Modifier::Control);
    case 0x08:  // Ctrl+Backspace on most terminals; Backspace itself where the erase key is ^H
    case 0x7f:
      return key(KeyCode::Backspace);
    case 0x09:
      return key(KeyCode::Tab);
    case 0x0a:  // keypad Enter under tmux and alacritty
    case 0x0d:
      return key(KeyCode::Enter);
    case 0x1b:
      return key(KeyCode::Esc);
    default:
      break;
  }
  if (byte <= 0x1a) {
    return character(U'a' + byte - 0x01, Modifier::Control);
  }
  return character(U'4' + byte - 0x1c, Modifier::Control);  // 1c-1f, also Ctrl+\ ] ^ _
}

Token utf8_token(std::string_view in) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
  const auto length =
      static_cast<std::size_t>(static_cast<unsigned char>(utf8proc_utf8class[bytes[0]]));
  if (length == 0) {
    return dropped(1);  // a stray continuation byte, or a byte no UTF-8 text holds
  }
  if (in.size() < length) {
    const bool may_continue = std::all_of(in.begin() + 1, in.end(), utf8::is_continuation);
    return may_continue ? incomplete_token : dropped(1);
  }
  const utf8::Decoded decoded = utf8::decode(in.substr(0, length));
  if (decoded.size != length) {
    return dropped(1);  // overlong, surrogate or out of range; what follows is looked at afresh
  }
  return Token{length, character(decoded.code_point)};
}

const StringIntroducer* eight_bit_introducer(char32_t code) {
  return code > 0xff ? nullptr
                     : find_row(string_introducers, &StringIntroducer::eight_bit,
                                static_cast<unsigned char>(code));
}

// A token that does not start with ESC: a control byte, ASCII, one UTF-8 character or an
// 8-bit string introducer (raw or as UTF-8). An introducer that ends the read starts no
// string, as with ESC (string_start): it is what its bytes are otherwise, a raw one invalid
// UTF-8, one as UTF-8 its C1 character.
Token plain_token(std::string_view in) {
  const auto byte = static_cast<unsigned char>(in[0]);
  if (byte < 0x20 || byte == 0x7f) {
    return Token{1, control_key(byte)};
  }
  if (byte < 0x80) {
    return Token{1, character(byte)};
  }
  const StringIntroducer* raw = eight_bit_introducer(byte);
  if (raw != nullptr && in.size() > 1) {
    return Token{1, std::nullopt, raw->dropping};
  }
  const Token token = utf8_token(in);
  if (token.key && token.length < in.size()) {
    if (const StringIntroducer* encoded = eight_bit_introducer(token.key->character)) {
      return Token{token.length, std::nullopt, encoded->dropping};
    }
  }
  return token;
}

// ESC and a string introducer start a string only when more bytes follow in the same read: a
// terminal writes its reply at once, while a person's Alt+] or Alt+Shift+P is a read of its
// own, and the key typed after it must not be taken for a reply's body.
Token string_start(std::string_view in, const StringIntroducer& introducer) {
  if (in.size() == introducer_length) {
    return Token{introducer_length, character(static_cast<char32_t>(in[1]), Modifier::Alt)};
  }
  return Token{introducer_length, std::nullopt, introducer.dropping};
}

// The rest of a control string, up to and with its terminator: ST (ESC \, 0x9C raw or as
// UTF-8), or BEL for OSC. An ESC without the backslash ends the string and starts the next
// token, as in terminals' own parsers, so a key after a cut-off reply still comes through.
// The body's UTF-8 characters are stepped over whole: a 0x9C inside one is not ST.
Token string_rest(std::string_view in, Dropping dropping) {
  const auto unfinished = [&](std::size_t length) { return Token{length, std::nullopt, dropping}; };
  std::size_t at = 0;
  while (at < in.size()) {
    const char c = in[at];
    if (c == esc) {
      if (at + 1 == in.size()) {
        return unfinished(at);
      }
      return dropped(in[at + 1] == '\\' ? at + 2 : at);
    }
    if (static_cast<unsigned char>(c) == string_terminator ||
        (c == bell && dropping == Dropping::OscString)) {
      return dropped(at + 1);
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      ++at;
      continue;
    }
    const Token character = utf8_token(in.substr(at));
    if (character.length == 0) {
      return unfinished(at);
    }
    if (character.key && character.key->character == string_terminator) {
      return dropped(at + character.length);
    }
    at += character.length;
  }
  return unfinished(at);
}

// The rest of what an earlier token left to drop, as far as it has arrived.
Token rest_of_dropped(std::string_view in, Dropping dropping) {
  if (dropping != Dropping::Sequence) {
    return string_rest(in, dropping);
  }
  const Scan rest = skip_too_long(in, 0);
  return Token{rest.length, std::nullopt,
               rest.result == Scanned::TooLongUnfinished ? dropping : Dropping::Nothing};
}

// An ESC in front of a key means Alt; in front of dropped bytes it is dropped with them.
Token alt_prefixed(Token inner) {
  if (inner.length == 0) {
    return incomplete_token;
  }
  if (inner.key) {
    inner.key->modifiers = inner.key->modifiers | Modifier::Alt;
  }
  ++inner.length;
  return inner;
}

Token escape_token(std::string_view in);

Token double_escape_token(std::string_view in) {
  constexpr std::size_t sequence_length = 3;
  if (in.size() < sequence_length) {
    return incomplete_token;
  }
  if (in[2] == '[' || in[2] == 'O') {
    return alt_prefixed(escape_token(in.substr(1)));  // rxvt: Alt+Up is ESC ESC [ A
  }
  return Token{2, key(KeyCode::Esc, Modifier::Alt)};
}

Token escape_token(std::string_view in) {
  if (in.size() < 2) {
    return incomplete_token;
  }
  if (const StringIntroducer* introducer =
          find_row(string_introducers, &StringIntroducer::after_escape, in[1])) {
    return string_start(in, *introducer);
  }
  switch (in[1]) {
    case '[':
      return csi_token(in);
    case 'O':
      return sequence_token(in, false, ss3_key);
    case esc:
      return double_escape_token(in);
    default:
      return alt_prefixed(plain_token(in.substr(1)));
  }
}

Token next_token(std::string_view in) {
  return in[0] == esc ? escape_token(in) : plain_token(in);
}

// What an incomplete tail means once no more bytes are coming for it.
Token forced_token(std::string_view tail) {
  if (tail == "\x1b") {
    return Token{1, key(KeyCode::Esc)};
  }
  if (tail == "\x1b\x1b") {
    return Token{2, key(KeyCode::Esc, Modifier::Alt)};
  }
  return dropped(tail.size());  // a partial sequence or character is never typed
}

}  // namespace

DecodeResult decode_keys(std::string_view bytes, bool timed_out, Dropping dropping) {
  DecodeResult result{{}, 0, dropping};
  while (true) {
    const std::string_view rest = bytes.substr(result.consumed);
    if (result.dropping != Dropping::Nothing) {
      const Token dropped_part = rest_of_dropped(rest, result.dropping);
      result.consumed += dropped_part.length;
      result.dropping = dropped_part.dropping;
      if (result.dropping == Dropping::Nothing) {
        continue;
      }
      if (timed_out) {  // its end never came: what did come is dropped, and nothing more
        result.consumed = bytes.size();
        result.dropping = Dropping::Nothing;
      }
      return result;
    }
    if (rest.empty()) {
      return result;
    }
    Token token = next_token(rest);
    if (token.length == 0) {
      if (!timed_out) {
        return result;
      }
      token = forced_token(rest);
    }
    if (token.key) {
      result.events.push_back(*token.key);
    }
    result.consumed += token.length;
    result.dropping = token.dropping;
  }
}

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  held_ += bytes;
  std::vector<KeyEvent> keys = decode(false);
  const bool in_string = dropping_ == Dropping::String || dropping_ == Dropping::OscString;
  deadline_ = now + (in_string ? string_wait : sequence_wait);
  return keys;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (held_.empty() && dropping_ == Dropping::Nothing) {
    return std::nullopt;
  }
  return deadline_;
}

std::vector<KeyEvent> KeyDecoder::expire(Clock::time_point now) {
  const std::optional<Clock::time_point> due = deadline();
  return due && now >= *due ? decode(true) : std::vector<KeyEvent>{};
}

std::vector<KeyEvent> KeyDecoder::decode(bool timed_out) {
  DecodeResult decoded = decode_keys(held_, timed_out, dropping_);
  assert(decoded.consumed <= held_.size());
  held_.erase(0, decoded.consumed);
  dropping_ = decoded.dropping;
  return std::move(decoded.events);
}

}  // namespace wrenix::term
