#include "document/load.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "document/line_scan.hpp"
#include "file/page_array.hpp"
#include "file/read_file.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::document {
namespace {

// What stands in for a file that could not be read.
Lines fallback_lines() {
  return Lines({"Error reading file"});
}

LoadOutcome outcome_of(file::ReadStatus status) {
  switch (status) {
    case file::ReadStatus::Read:
      return LoadOutcome::Loaded;
    case file::ReadStatus::Missing:
      return LoadOutcome::Missing;
    case file::ReadStatus::Unreadable:
      break;
  }
  return LoadOutcome::Unreadable;
}

// The room of a file's bytes: a mapping that grows without copying. The pages of the size
// first asked for are supplied at once, in one call.
file::Room room_in(file::PageArray<char>& bytes) {
  return [&bytes](std::size_t size) {
    const bool first = bytes.capacity() == 0;
    bytes.resize(std::max(bytes.capacity(), size));
    if (first) {
      bytes.prefault(0, bytes.size());
    }
    return std::span<char>(bytes.data(), bytes.size());
  };
}

}  // namespace

LoadedDocument load_document(const std::string& file_path, std::ostream& diagnostics) {
  LoadOutcome outcome = LoadOutcome::Unreadable;
  try {
    file::PageArray<char> bytes;
    const file::ReadOutcome file = file::read_file(file_path, room_in(bytes));
    outcome = outcome_of(file.status);
    if (outcome == LoadOutcome::Loaded) {
      bytes.resize(file.size);
      LoadedDocument loaded = load_bytes(std::move(bytes));
      if (loaded.outcome == LoadOutcome::Loaded) {
        const std::optional<file::ContentHash> hash = loaded.disk.content_hash;
        loaded.disk = file.disk;
        loaded.disk.content_hash = hash;
        return loaded;
      }
      outcome = loaded.outcome;
    }
  } catch (const std::bad_alloc&) {
    // A file larger than the memory at hand cannot be read, like any other that fails.
    outcome = LoadOutcome::Unreadable;
  }
  diagnostics << "Failed to read file: " << utf8::escaped(file_path) << "\n";
  if (outcome == LoadOutcome::Missing) {
    return {.lines = Lines(), .outcome = outcome, .disk = file::disk_file_of_missing(file_path)};
  }
  return {.lines = fallback_lines(), .outcome = outcome, .disk = {}};
}

LoadedDocument load_bytes(file::PageArray<char> bytes) {
  // The lines stay views into the file's buffer: nothing is copied line by line.
  file::PageArray<std::uint64_t> line_starts;
  const LineScan scan = scan_lines(std::string_view(bytes.data(), bytes.size()), line_starts);
  if (!scan.valid_utf8) {
    return {.lines = fallback_lines(), .outcome = LoadOutcome::Unreadable};
  }
  LoadedDocument loaded{.lines = Lines(std::move(bytes), std::move(line_starts), scan)};
  loaded.disk.content_hash = scan.content_hash;
  return loaded;
}

}  // namespace wrenix::document
