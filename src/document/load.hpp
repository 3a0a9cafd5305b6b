#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "document/lines.hpp"
#include "document/load_outcome.hpp"
#include "file/disk_file.hpp"
#include "file/page_array.hpp"

namespace wrenix::document {

struct LoadedDocument {
  Lines lines;
  LoadOutcome outcome = LoadOutcome::Loaded;
  file::DiskFile disk;
};

// Reads the whole file as UTF-8. On any failure writes "Failed to read file: {path}\n" to
// `diagnostics`, the path escaped as utf8::escaped does; a missing file gives a document without
// lines, any other failure the one-line fallback document "Error reading file". Never fails.
LoadedDocument load_document(const std::string& file_path, std::ostream& diagnostics);

// The document a file of these bytes loads as, the disk left out but for the bytes' hash: its
// lines as views into the bytes, or the fallback document, Unreadable, where they are not UTF-8.
LoadedDocument load_bytes(file::PageArray<char> bytes);

}  // namespace wrenix::document
