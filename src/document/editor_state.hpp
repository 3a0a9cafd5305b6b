#pragma once

#include <cstdint>
#include <string>

#include "document/lines.hpp"
#include "document/load_outcome.hpp"
#include "document/mode.hpp"
#include "file/disk_file.hpp"

namespace wrenix::document {

// Everything the editor knows during a run.
struct EditorState {
  std::string file_path;
  Lines lines;
  std::uint64_t scroll_offset = 0;
  std::uint64_t cursor_col = 0;
  std::uint64_t cursor_row = 0;
  Mode mode = Mode::Edit;
  std::string minibuffer;
  std::uint64_t minibuffer_cursor = 0;

  LoadOutcome load_outcome = LoadOutcome::Loaded;
  file::DiskFile disk;
  // The last save was refused because another program had changed the file: the next one
  // writes over it.
  bool overwrite_on_next_save = false;
  // Whether lines changed since the file was read or last saved: what an emergency save keeps.
  bool modified = false;
};

// The index of the line the cursor is on, which may lie past the document's last line.
inline std::uint64_t current_index(const EditorState& state) {
  return state.scroll_offset + state.cursor_row;
}

}  // namespace wrenix::document
