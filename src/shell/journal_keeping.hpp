#pragma once

#include <string>

#include "document/editor_state.hpp"
#include "file/journal.hpp"
#include "shell/turn.hpp"

namespace wrenix::shell {

// Hands what a turn changed to the journal; a successful save starts it afresh.
void keep_in_journal(file::JournalWriter& journal, const document::EditorState& state,
                     const AfterTurn& after);

// Turns the journals that runs which ended unsaved left for this file into emergency files,
// as an ending signal writes them, and removes each once its file is on the disk; a journal
// whose file has changed since stays where it is. What to tell the user, a line per journal.
std::string recover_earlier_runs(const document::EditorState& state);

}  // namespace wrenix::shell
