#include "input/emergency_save.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>

#include "document/document_pieces.hpp"
#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"
#include "file/write_new_file.hpp"
#include "utf8/code_point.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::input {
namespace {

// Enough names for any folder a user keeps; beyond them something is plainly wrong.
constexpr int names_beside = 1000;
// A random name is taken only by chance: a few tries are plenty.
constexpr int random_names = 16;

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
  const std::optional<std::string> digits = file::random_digits();
  return digits ? fitted("wrenix-", base, "." + *digits + ".save") : "";
}

// Where the file beside the document goes.
struct Beside {
  int folder = -1;
  file::FileDescriptor opened{-1};  // the folder when it was opened here rather than held
  std::error_code error;            // why there is no folder
  std::string shown_folder;         // how the path of a file in it begins
  std::string base;                 // the document's own name
};

Beside beside_the_file(const document::EditorState& state) {
  const std::string& given = state.file_path;
  const file::FolderAndName given_parts = file::split_path(given);
  const std::string given_start = given.substr(0, given.size() - given_parts.name.size());
  if (state.disk.folder != nullptr) {
    const file::FolderAndName resolved = file::split_path(state.disk.resolved_path);
    // The path as the user gave it, where it still leads to that folder and name.
    const bool as_given =
        given_parts.name == resolved.name && file::leads_to(given_parts.folder, *state.disk.folder);
    return {.folder = state.disk.folder->descriptor(),
            .opened = file::FileDescriptor(-1),
            .error = {},
            .shown_folder = as_given
                                ? given_start
                                : resolved.folder + (resolved.folder.ends_with('/') ? "" : "/"),
            .base = resolved.name};
  }
  // No folder was held (the path could not be resolved, as one longer than the system takes
  // whole cannot): the one the path as given reaches. Only a new file is ever made in it, so
  // wherever a link leads, nothing there is written.
  file::FileDescriptor opened = file::open_folder(given_parts.folder);
  const int folder = opened.get();
  return {.folder = folder,
          .opened = std::move(opened),
          .error = folder < 0 ? std::error_code(errno, std::generic_category()) : std::error_code(),
          .shown_folder = given_start,
          .base = given_parts.name};
}

// The lines written to a new file in `folder` under the first free one of `names` names.
file::NewFile write_in(int folder, const document::Lines& lines,
                       const std::function<std::string(int attempt)>& name, int names) {
  document::DocumentPieces pieces(lines);
  return file::write_new_file(folder, name, names, [&pieces] { return pieces.next(); });
}

}  // namespace

EmergencySave emergency_save(const document::EditorState& state) {
  const Beside beside = beside_the_file(state);
  const std::string_view base = beside.base;
  const file::NewFile kept =
      beside.folder < 0
          ? file::NewFile{.name = "", .error = beside.error}
          : write_in(
                beside.folder, state.lines,
                [base](int attempt) { return name_beside(base, attempt); }, names_beside);
  if (!kept.error) {
    return {.path = beside.shown_folder + kept.name, .reason = ""};
  }
  for (const std::string& path : file::fallback_folders()) {
    const file::FileDescriptor folder = file::open_folder(path);
    const file::NewFile elsewhere = write_in(
        folder.get(), state.lines, [base](int) { return name_elsewhere(base); }, random_names);
    if (!elsewhere.error) {
      return {.path = path + (path.ends_with('/') ? "" : "/") + elsewhere.name, .reason = ""};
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
