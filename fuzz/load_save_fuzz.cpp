// Takes the input as a file's content: loads it, saves it unedited, loads it again; then the
// same with the input repeated until its lines run past the length at which the cursor puts a
// line in pieces, which every such line is put in before the save.
//
// Checked: a file that loaded is written back byte for byte, whatever its terminators, and
// loads again as the same lines with the same terminators; a file that could not be read is
// left as it was; and the directory holds nothing but the file afterwards.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "check.hpp"
#include "document/editor_state.hpp"
#include "document/load.hpp"
#include "document/start_state.hpp"
#include "save/save.hpp"
#include "scratch_dir.hpp"
#include "support/file_bytes.hpp"

namespace wrenix::save {
namespace {

using fuzz::check;
using support::read_bytes;
using support::write_bytes;

document::LoadedDocument load(const std::string& path) {
  std::ostringstream diagnostics;
  return document::load_document(path, diagnostics);
}

// What the cursor does on meeting a line: a long one takes its long form.
void hold_long_lines_in_pieces(document::Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines.line_size(i) >= document::Lines::long_line_bytes) {
      lines.char_count(i);
      check(lines.long_form(i) != nullptr, "a long line met by the cursor is held in pieces");
    }
  }
}

std::string repeated_past_long_lines(std::string_view bytes) {
  std::string long_text;
  while (!bytes.empty() && long_text.size() <= document::Lines::long_line_bytes) {
    long_text += bytes;
  }
  return long_text;
}

void load_save_load(std::string_view bytes, bool in_pieces) {
  const std::string path = (fuzz::scratch_dir() / "doc.txt").string();
  write_bytes(path, bytes);
  document::LoadedDocument first = load(path);
  document::EditorState state = document::start_state(path, first);
  if (in_pieces) {
    hold_long_lines_in_pieces(state.lines);
  }
  save_document(state);
  const std::string written = read_bytes(path);
  if (first.outcome == document::LoadOutcome::Unreadable) {
    check(written == bytes, "a file that could not be read is left alone");
  } else {
    check(first.outcome == document::LoadOutcome::Loaded, "the file was there to load");
    check(state.minibuffer == "File saved successfully!", "the save succeeds");
    const document::LoadedDocument second = load(path);
    check(second.outcome == document::LoadOutcome::Loaded, "the saved file loads");
    check(second.lines == first.lines,
          "the saved file loads as the same lines, terminators and all");
    check(written == bytes, "an unedited file is saved byte for byte");
  }
  check(std::distance(std::filesystem::directory_iterator(fuzz::scratch_dir()),
                      std::filesystem::directory_iterator()) == 1,
        "no temporary file is left behind");
}

}  // namespace
}  // namespace wrenix::save

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenix::save::load_save_load(bytes, false);
  wrenix::fuzz::empty_scratch_dir();
  wrenix::save::load_save_load(wrenix::save::repeated_past_long_lines(bytes), true);
  wrenix::fuzz::empty_scratch_dir();
  return 0;
}
