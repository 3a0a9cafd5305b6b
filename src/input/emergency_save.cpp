#include "input/emergency_save.hpp"

#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>

#include "document/document_pieces.hpp"
#include "file/held_folder.hpp"
#include "file/write_new_file.hpp"
#include "utf8/code_point.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::input {
namespace {

// Enough names for any folder a user keeps; beyond them something is plainly wrong.
constexpr int names_beside = 1000;

// The start of `name`, at most `room` bytes and not cut inside a character. A character is
// at most four bytes, so a run of stray continuation bytes is cut anywhere.
std::string_view start_of(std::string_view name, std::size_t room) {
  if (name.size() <= room) {
    return name;
  }
  std::size_t cut = room;
  for (int back = 0; back < 3 && cut > 0 && utf8::is_continuation(name[cut]); ++back) {
    --cut;
  }
  return name.substr(0, cut);
}

// `prefix`, as much of `base` as leaves room, `suffix`: a name no longer than a folder takes.
std::string fitted(std::string_view prefix, std::string_view base, std::string_view suffix) {
  std::string name(prefix);
  name += start_of(base, NAME_MAX - prefix.size() - suffix.size());
  name += suffix;
  return name;
}

std::string name_beside(std::string_view base, int attempt) {
  return fitted("", base, attempt == 0 ? ".save" : ".save." + std::to_string(attempt));
}

// "wrenix-<base>.<random>.save", so that a folder others write in hides which file it is
// for and nobody can take the name first; empty when no random digits can be had.
std::string name_elsewhere(std::string_view base) {
  const std::string digits = file::random_digits();
  return digits.empty() ? "" : fitted("wrenix-", base, "." + digits + ".save");
}

// Where the file beside the document goes.
struct Beside {
  file::FolderReached folder;
  std::string shown_folder;  // how the path of a file in it begins
  std::string base;          // the document's own name
};

Beside beside_the_file(const document::EditorState& state) {
  const std::string& given = state.file_path;
  const file::FolderAndName given_parts = file::split_path(given);
  const std::string given_start = given.substr(0, given.size() - given_parts.name.size());
  if (state.disk.folder != nullptr) {
    const file::FolderAndName resolved = file::split_path(state.disk.resolved_path);
    // The path as the user gave it, where it still leads to that folder and name.
    const bool as_given =
        given_parts.name == resolved.name && state.disk.folder->reached_by(given_parts.folder);
    return {.folder = {.folder = state.disk.folder, .error = {}},
            .shown_folder = as_given ? given_start : file::joined(resolved.folder, ""),
            .base = resolved.name};
  }
  // No folder was held (the path could not be resolved, as one longer than the system takes
  // whole cannot): the one the path as given reaches. Only a new file is ever made in it, so
  // wherever a link leads, nothing there is written.
  return {.folder = file::HeldFolder::open(given_parts.folder),
          .shown_folder = given_start,
          .base = given_parts.name};
}

// The lines written to a new file in `folder` under the first free one of `names` names.
file::NewFile write_in(const file::FolderReached& folder, const document::Lines& lines,
                       const file::NameFor& name, int names) {
  if (folder.error) {
    return {.name = "", .error = folder.error};
  }
  document::DocumentPieces pieces(lines);
  return file::write_new_file(*folder.folder, name, names, [&pieces] { return pieces.next(); });
}

}  // namespace

EmergencySave emergency_save(const document::EditorState& state) {
  const Beside beside = beside_the_file(state);
  const std::string_view base = beside.base;
  const file::NewFile kept = write_in(
      beside.folder, state.lines, [base](int attempt) { return name_beside(base, attempt); },
      names_beside);
  if (!kept.error) {
    return {.path = beside.shown_folder + kept.name, .reason = ""};
  }
  for (const std::string& path : file::fallback_folders()) {
    const file::NewFile elsewhere = write_in(
        file::HeldFolder::open(path), state.lines, [base](int) { return name_elsewhere(base); },
        file::random_name_attempts);
    if (!elsewhere.error) {
      return {.path = file::joined(path, elsewhere.name), .reason = ""};
    }
  }
  return {.path = "", .reason = kept.error.message()};
}

std::string emergency_save_message(const EmergencySave& outcome) {
  if (outcome.path.empty()) {
    return "Unsaved edits could not be written: " + outcome.reason + "\n";
  }
  return "Unsaved edits were written to " + utf8::escaped(outcome.path) + "\n";
}

}  // namespace wrenix::input
