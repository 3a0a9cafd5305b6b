#include "term/key_event.hpp"

#include <utf8proc.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "utf8/code_point.hpp"

namespace wrenix::term {
namespace {

struct ModifierName {
  Modifier modifier;
  std::string_view prefix;
};

// Emacs-style prefixes; Alt takes "M-" because that is what the editor's users call Alt+x.
constexpr std::array modifier_names{
    ModifierName{Modifier::Control, "C-"}, ModifierName{Modifier::Alt, "M-"},
    ModifierName{Modifier::Shift, "S-"},   ModifierName{Modifier::Super, "s-"},
    ModifierName{Modifier::Hyper, "H-"},   ModifierName{Modifier::Meta, "Meta-"},
};

std::string code_point_name(char32_t c) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(c));
  return text.data();
}

// Letters, digits, punctuation and symbols show as themselves; marks, controls, spaces
// other than ' ' and anything that is not a scalar value show as U+XXXX.
bool shows_as_itself(char32_t c) {
  if (!utf8::is_scalar_value(c)) {
    return false;
  }
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO &&
         category != UTF8PROC_CATEGORY_MN && category != UTF8PROC_CATEGORY_MC &&
         category != UTF8PROC_CATEGORY_ME;
}

std::string character_name(char32_t c) {
  if (c == U' ') {
    return "Space";
  }
  if (!shows_as_itself(c)) {
    return code_point_name(c);
  }
  return std::string(utf8::encode(c).text());
}

// Built in steps: GCC 12 at -O3 warns falsely (-Wrestrict) about "F" + std::to_string(n).
std::string function_name(int number) {
  std::string name = "F";
  name += std::to_string(number);
  return name;
}

std::string key_name(const KeyEvent& key) {
  switch (key.code) {
    case KeyCode::Character:
      return character_name(key.character);
    case KeyCode::Function:
      return function_name(key.function_number);
    case KeyCode::Backspace:
      return "Backspace";
    case KeyCode::Enter:
      return "Enter";
    case KeyCode::Left:
      return "Left";
    case KeyCode::Right:
      return "Right";
    case KeyCode::Up:
      return "Up";
    case KeyCode::Down:
      return "Down";
    case KeyCode::Home:
      return "Home";
    case KeyCode::End:
      return "End";
    case KeyCode::PageUp:
      return "PageUp";
    case KeyCode::PageDown:
      return "PageDown";
    case KeyCode::Tab:
    case KeyCode::BackTab:
      return "Tab";
    case KeyCode::Delete:
      return "Delete";
    case KeyCode::Insert:
      return "Insert";
    case KeyCode::Null:
      return "Null";
    case KeyCode::Esc:
      return "Esc";
    case KeyCode::Begin:
      return "Begin";
  }
  return "?";
}

std::string_view kind_suffix(KeyKind kind) {
  switch (kind) {
    case KeyKind::Press:
      return "";
    case KeyKind::Repeat:
      return ":repeat";
    case KeyKind::Release:
      return ":release";
  }
  return "";
}

}  // namespace

std::string to_string(const KeyEvent& key) {
  // BackTab is Shift+Tab by definition, so it reads "S-Tab" whatever the set holds.
  const Modifiers shown =
      key.code == KeyCode::BackTab ? key.modifiers | Modifier::Shift : key.modifiers;
  std::string name;
  for (const ModifierName& m : modifier_names) {
    if (shown.has(m.modifier)) {
      name += m.prefix;
    }
  }
  name += key_name(key);
  name += kind_suffix(key.kind);
  return name;
}

}  // namespace wrenix::term
