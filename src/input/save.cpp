#include "input/save.hpp"

namespace wrenix::input {

void save_document(document::EditorState&) {}  // placeholder

}  // namespace wrenix::input
