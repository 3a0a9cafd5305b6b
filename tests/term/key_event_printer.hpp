#pragma once

#include <ostream>

#include "term/key_event.hpp"

namespace wrenix::term {

// GoogleTest finds these by argument-dependent lookup, so failures name keys ("C-Up").
inline void PrintTo(const KeyEvent& key, std::ostream* out) {
  *out << to_string(key);
}
inline void PrintTo(const ResizeEvent&, std::ostream* out) {
  *out << "Resize";
}
inline void PrintTo(const SignalEvent& event, std::ostream* out) {
  *out << "Signal " << event.signal;
}

}  // namespace wrenix::term
