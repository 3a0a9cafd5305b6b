#include "term/event_reader.hpp"

namespace wrenix::term {

// Placeholder bodies.
EventReader::EventReader(int input_fd) : input_fd_(input_fd) {}
EventReader::~EventReader() = default;
Event EventReader::next_event() {
  return KeyEvent{.code = KeyCode::Esc};
}
void EventReader::read_more() {}

}  // namespace wrenix::term
