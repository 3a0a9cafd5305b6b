#include "term/key_event.hpp"

namespace wrenix::term {

std::string to_string(const KeyEvent&) {
  return "?";
}  // placeholder

}  // namespace wrenix::term
