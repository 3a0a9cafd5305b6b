#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace wrenix::term {

enum class KeyCode : std::uint8_t {
  Character,  // KeyEvent::character holds the Unicode scalar value
  Backspace,
  Enter,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Tab,
  BackTab,  // Shift+Tab
  Delete,
  Insert,
  Function,  // KeyEvent::function_number holds 1..n
  Null,
  Esc,
  Begin,  // keypad 5 with NumLock off
};

enum class Modifier : std::uint8_t {
  Shift = 1,
  Alt = 2,
  Control = 4,
  Super = 8,
  Hyper = 16,
  Meta = 32,
};

// A set of modifier keys; the dispatcher only ever asks membership questions.
class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr explicit Modifiers(std::uint8_t bits) : bits_(bits) {}
  constexpr Modifiers(Modifier m) : bits_(static_cast<std::uint8_t>(m)) {}  // NOLINT

  constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr Modifiers operator|(Modifiers other) const { return Modifiers(bits_ | other.bits_); }
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier a, Modifier b) {
  return Modifiers(a) | Modifiers(b);
}

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Null;
  char32_t character = 0;            // only for KeyCode::Character
  std::uint8_t function_number = 0;  // only for KeyCode::Function
  Modifiers modifiers;
  KeyKind kind = KeyKind::Press;

  bool operator==(const KeyEvent&) const = default;
};

// The terminal changed size (or may have: SIGWINCH arrived); the next frame re-reads it.
struct ResizeEvent {
  bool operator==(const ResizeEvent&) const = default;
};

// A signal the run must answer: an ending signal, SIGTSTP (give the terminal back and stop)
// or SIGCONT (take it again).
struct SignalEvent {
  int signal = 0;
  bool operator==(const SignalEvent&) const = default;
};

using Event = std::variant<KeyEvent, ResizeEvent, SignalEvent>;

// Readable names for test failures and debugging: "a", "C-x", "M-x", "C-Up", "F5", "S-Tab".
std::string to_string(const KeyEvent& key);

// Shorthands used all over the tests and the decoder tables.
constexpr KeyEvent key(KeyCode code, Modifiers modifiers = {}) {
  return KeyEvent{.code = code, .modifiers = modifiers};
}
constexpr KeyEvent character(char32_t c, Modifiers modifiers = {}) {
  return KeyEvent{.code = KeyCode::Character, .character = c, .modifiers = modifiers};
}
constexpr KeyEvent function_key(std::uint8_t number, Modifiers modifiers = {}) {
  return KeyEvent{.code = KeyCode::Function, .function_number = number, .modifiers = modifiers};
}

}  // namespace wrenix::term
