#include "save/emergency_save.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "document/document_pieces.hpp"
#include "file/held_folder.hpp"
#include "file/last_error.hpp"
#include "file/write_new_file.hpp"
#include "utf8/code_point.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::save {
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

// How the path of a file in the held folder begins, from the first of these that still leads
// to it: the path the file was given by, the path resolved at load, the path the kernel keeps
// for the folder (it was renamed or moved since). None where none does: the folder was deleted,
// or moved where no path reaches it.
std::optional<std::string> present_folder(const file::HeldFolder& folder, const std::string& given,
                                          const std::string& resolved_path) {
  const file::FolderAndName given_parts = file::split_path(given);
  const file::FolderAndName resolved = file::split_path(resolved_path);
  if (given_parts.name == resolved.name && folder.reached_by(given_parts.folder)) {
    return given.substr(0, given.size() - given_parts.name.size());
  }
  for (const std::string& path : {resolved.folder, folder.path()}) {
    if (!path.empty() && folder.reached_by(path)) {
      return file::joined(path, "");
    }
  }
  return std::nullopt;
}

Beside beside_the_file(const document::EditorState& state) {
  const std::string& given = state.file_path;
  const file::FolderAndName given_parts = file::split_path(given);
  // A file was read or saved in the held folder: the emergency file goes beside it.
  if (state.disk.folder != nullptr && state.disk.identity) {
    const std::optional<std::string> shown =
        present_folder(*state.disk.folder, given, state.disk.resolved_path);
    return {.folder = shown
                          ? file::FolderReached{.folder = state.disk.folder, .error = {}}
                          : file::FolderReached{.folder = nullptr, .error = file::error_of(ENOENT)},
            .shown_folder = shown.value_or(""),
            .base = file::split_path(state.disk.resolved_path).name};
  }
  // No folder is held, or no file stood in it (the folder was then reached through whatever
  // links stood on the way while the file loaded, another user's among them): the folder the
  // path names now, reached without following a link, as a save would create the file. A link
  // met on the way sends the file to the fallbacks instead.
  return {.folder = file::HeldFolder::walk(given_parts.folder),
          .shown_folder = given.substr(0, given.size() - given_parts.name.size()),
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

}  // namespace wrenix::save
