#pragma once

#include <cstdint>
#include <string>

#include "document/lines.hpp"
#include "document/mode.hpp"

namespace wrenix::document {

enum class LineTerminator : std::uint8_t { Lf, CrLf };

// How the file was laid out on disk, so that saving writes it back the same way.
struct FileFormat {
  LineTerminator terminator = LineTerminator::Lf;
  bool final_line_break = true;
  bool operator==(const FileFormat&) const = default;
};

// Why the document holds what it holds.
enum class LoadOutcome : std::uint8_t {
  Loaded,      // the file's own content
  Missing,     // no such file: saving creates it
  Unreadable,  // the file exists but could not be read or decoded: saving is refused
};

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

  FileFormat file_format;
  LoadOutcome load_outcome = LoadOutcome::Loaded;
  // Whether lines changed since the file was read or last saved: what an emergency save keeps.
  bool modified = false;
};

}  // namespace wrenix::document
