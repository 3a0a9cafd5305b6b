// Takes the input as a file's content: loads it, saves it unedited, loads it again.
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

void load_save_load(std::string_view bytes) {
  const std::string path = (fuzz::scratch_dir() / "doc.txt").string();
  write_bytes(path, bytes);
  document::LoadedDocument first = load(path);
  document::EditorState state = document::start_state(path, first);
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
  wrenix::save::load_save_load({reinterpret_cast<const char*>(data), size});
  wrenix::fuzz::empty_scratch_dir();
  return 0;
}
