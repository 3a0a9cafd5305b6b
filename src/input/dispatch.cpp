#include "input/dispatch.hpp"

namespace wrenix::input {

void dispatch_key(document::EditorState&, const document::ScreenLayout&, const term::KeyEvent&) {
}  // placeholder

}  // namespace wrenix::input
