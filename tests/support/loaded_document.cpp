/*
 * Builds documents for tests from text or from a file: text is copied into a page buffer and
 * parsed by load_bytes, while a path goes through load_state with a local stream for its
 * diagnostics.
 */
#include "support/loaded_document.hpp"

#include <algorithm>
#include <sstream>

#include "document/start_state.hpp"

namespace wrenix::support {

file::PageArray<char> page_bytes(std::string_view text) {
  file::PageArray<char> bytes(text.size());
  std::copy(text.begin(), text.end(), bytes.data());
  return bytes;
}

document::LoadedDocument document_of_text(std::string_view text) {
  return document::load_bytes(page_bytes(text));
}

document::Lines loaded_lines(std::string_view text) {
  return document_of_text(text).lines;
}

document::EditorState state_of_file(const std::string& path) {
  std::ostringstream diagnostics;
  return document::load_state(path, diagnostics);
}

}  // namespace wrenix::support
