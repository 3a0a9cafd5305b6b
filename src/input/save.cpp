#include "input/save.hpp"

namespace wrenix::input {

void save_document(document::EditorState&) {}  // placeholder
void ignore_file_size_signal() {}             // placeholder

}  // namespace wrenix::input
