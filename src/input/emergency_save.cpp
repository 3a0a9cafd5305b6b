#include "input/emergency_save.hpp"

#include <climits>
#include <cstddef>
#include <string_view>

#include "document/document_pieces.hpp"
#include "file/file_descriptor.hpp"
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

struct Place {
  std::string folder;        // the folder as a path
  std::string shown_folder;  // how the path of a file in it begins
};

Place folder_of(const std::string& file_path) {
  const std::size_t slash = file_path.rfind('/');
  if (slash == std::string::npos) {
    return {.folder = ".", .shown_folder = ""};
  }
  return {.folder = slash == 0 ? "/" : file_path.substr(0, slash),
          .shown_folder = file_path.substr(0, slash + 1)};
}

// The lines written to a new file in `folder` under the first free one of `names` names.
file::NewFile write_in(int folder, const document::Lines& lines,
                       const std::function<std::string(int attempt)>& name, int names) {
  document::DocumentPieces pieces(lines);
  return file::write_new_file(folder, name, names, [&pieces] { return pieces.next(); });
}

// The lines written beside the file, through its folder; else in the first of the fallback
// folders that takes them.
EmergencySave keep(int folder, const std::string& shown_folder, std::string_view base,
                   const document::Lines& lines) {
  const file::NewFile beside = write_in(
      folder, lines, [base](int attempt) { return name_beside(base, attempt); }, names_beside);
  if (!beside.error) {
    return {.path = shown_folder + beside.name, .reason = ""};
  }
  for (const std::string& path : file::fallback_folders()) {
    const file::FileDescriptor elsewhere = file::open_folder(path);
    const file::NewFile kept = write_in(
        elsewhere.get(), lines, [base](int) { return name_elsewhere(base); }, random_names);
    if (!kept.error) {
      return {.path = path + (path.ends_with('/') ? "" : "/") + kept.name, .reason = ""};
    }
  }
  return {.path = "", .reason = beside.error.message()};
}

}  // namespace

EmergencySave emergency_save(const document::EditorState& state) {
  const Place beside = folder_of(state.file_path);
  // Until the load holds the file's folder, it is opened here, by the path as given.
  const file::FileDescriptor folder = file::open_folder(beside.folder);
  return keep(folder.get(), beside.shown_folder,
              std::string_view(state.file_path).substr(beside.shown_folder.size()), state.lines);
}

std::string emergency_save_message(const EmergencySave& outcome) {
  if (outcome.path.empty()) {
    return "Unsaved edits could not be written: " + outcome.reason + "\n";
  }
  return "Unsaved edits were written to " + utf8::escaped(outcome.path) + "\n";
}

}  // namespace wrenix::input
