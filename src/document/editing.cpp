#include "document/editing.hpp"

namespace wrenix::document {

// Placeholder bodies.
void insert_char(EditorState&, char32_t) {}
void delete_backward(EditorState&) {}
void insert_line_break(EditorState&) {}

}  // namespace wrenix::document
