#include "shell/journal_keeping.hpp"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "document/change.hpp"
#include "save/emergency_save.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::shell {
namespace {

// The file on disk is the one the journal began on: the same identity, or the same bytes.
bool still_the_file(const file::JournalHeader& header, const file::DiskFile& disk) {
  if (header.identity == disk.identity) {
    return true;
  }
  return header.identity && disk.identity && header.content_hash && disk.content_hash &&
         header.content_hash == disk.content_hash;
}

// The loaded lines with the journal's changes done again; false where one does not fit them
// (a journal of another version, say), which leaves the journal to be read by hand.
bool rebuild(document::Lines& lines, const std::vector<std::string>& records) {
  for (const std::string& record : records) {
    const std::optional<document::Change> change = document::decode_change(record);
    if (!change || !document::apply_change(lines, *change)) {
      return false;
    }
  }
  return true;
}

// What became of one journal of this file; empty when nothing is said.
std::string recover(const file::DeadJournal& journal, const document::EditorState& state) {
  if (!still_the_file(*journal.contents.header, state.disk)) {
    return "Edits of an earlier run could not be recovered: " + utf8::escaped(state.file_path) +
           " changed since; its journal is " + utf8::escaped(journal.path) + "\n";
  }
  if (journal.contents.records.empty()) {
    file::remove_journal(journal);  // it holds no edit
    return "";
  }
  document::EditorState rebuilt{
      .file_path = state.file_path, .lines = state.lines, .disk = state.disk};
  if (!rebuild(rebuilt.lines, journal.contents.records)) {
    return "";
  }
  const save::EmergencySave kept = save::emergency_save(rebuilt);
  if (kept.path.empty()) {
    return "";  // the journal stays for the next run to try again
  }
  file::remove_journal(journal);
  return "Edits of an earlier run that ended without saving were written to " +
         utf8::escaped(kept.path) + "\n";
}

}  // namespace

void keep_in_journal(file::JournalWriter& journal, const document::EditorState& state,
                     const AfterTurn& after) {
  if (after.saved && !state.modified) {
    journal.remove();
  } else if (after.change.kind != document::Change::Kind::None) {
    try {
      journal.append(state.disk, document::encode_change(after.change));
    } catch (const std::bad_alloc&) {
      journal.give_up();  // a journal without this turn would rebuild another text
    }
  }
}

std::string recover_earlier_runs(const document::EditorState& state) {
  if (state.load_outcome == document::LoadOutcome::Unreadable) {
    return "";
  }
  std::string messages;
  try {
    for (const file::DeadJournal& journal : file::dead_journals_of(state.disk.resolved_path)) {
      messages += recover(journal, state);
    }
  } catch (const std::bad_alloc&) {
    // What could not be looked at stays for the next run.
  }
  return messages;
}

}  // namespace wrenix::shell
