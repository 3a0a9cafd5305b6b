/*
 * Runs one save in a child process and packs what it did to the state into a short string, two
 * flag characters and then the minibuffer, which the parent unpacks into a SaveOutcome.
 */
#include "save/save_in_child.hpp"

#include "save/save.hpp"

namespace wrenix::save {
namespace {

using document::EditorState;

bool same_apart_from_mode_and_minibuffer(const EditorState& a, const EditorState& b) {
  return a.file_path == b.file_path && a.lines == b.lines && a.scroll_offset == b.scroll_offset &&
         a.cursor_col == b.cursor_col && a.cursor_row == b.cursor_row &&
         a.minibuffer_cursor == b.minibuffer_cursor && a.load_outcome == b.load_outcome;
}

}  // namespace

SaveOutcome save_in_child(EditorState state, const support::ChildSettings& settings) {
  // Two flags, then the minibuffer.
  const std::string reply = run_in_child(settings, [&state] {
    const EditorState before = state;
    save_document(state);
    return std::string{state.mode == document::Mode::Edit ? 'E' : '-',
                       same_apart_from_mode_and_minibuffer(before, state) ? 'U' : '-'} +
           state.minibuffer;
  });
  // A reply too short to hold both flags gives the default outcome, with both flags false, so the
  // caller's expectations fail.
  if (reply.size() < 2) {
    return {};
  }
  return {reply[0] == 'E', reply[1] == 'U', reply.substr(2)};
}

}  // namespace wrenix::save
