#pragma once

#include <string>

#include "document/editor_state.hpp"

namespace wrenix::save {

// Where an emergency save put the document, or why it could not.
struct EmergencySave {
  std::string path;    // the file written; empty when none was
  std::string reason;  // the system's message when none was
};

// Writes the document, with the bytes a save would write, to a new file beside it (through
// the folder held since the file was read or saved there; else the one its path reaches without
// following a link): "<name>.save", or ".save.1" ... ".save.999" when a name is taken, the file's
// name shortened at a character boundary where the name would be too long for a folder. Where
// none of them can be made there, or no path names the held folder any more,
// "wrenix-<name>.<random>.save" in the user's home folder, else in the system's temporary folder.
// The path given names the file where it is now, the folder having been renamed or moved.
// Nothing that exists is ever opened for writing (not even through a symbolic link); the file gets
// mode 0600 and reaches the disk before this returns, and one that could not be written whole is
// removed. Nothing is allocated in proportion to the document, so it is written when memory has run
// out.
EmergencySave emergency_save(const document::EditorState& state);

// "Unsaved edits were written to <path>\n", the path escaped for the terminal, or "Unsaved edits
// could not be written: <reason>\n".
std::string emergency_save_message(const EmergencySave& outcome);

}  // namespace wrenix::save
