#include "shell/journal_keeping.hpp"

#include <utility>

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

// The loaded lines with the journal's changes done again, up to the first that does not fit;
// whether any was.
bool rebuild(document::Lines& lines, const std::vector<std::string>& records) {
  bool changed = false;
  for (const std::string& record : records) {
    const std::optional<document::Change> change = document::decode_change(record);
    if (!change || !document::apply_change(lines, *change)) {
      break;
    }
    changed = true;
  }
  return changed;
}

}  // namespace

void keep_in_journal(file::JournalWriter& journal, const document::EditorState& state,
                     const AfterTurn& after) {
  if (after.saved && !state.modified) {
    journal.remove();
  } else if (after.change.kind != document::Change::Kind::None) {
    journal.append(state.disk, document::encode_change(after.change));
  }
}

std::string recover_earlier_runs(const document::EditorState& state) {
  if (state.load_outcome == document::LoadOutcome::Unreadable) {
    return "";
  }
  std::string messages;
  for (const file::DeadJournal& journal : file::dead_journals_of(state.disk.resolved_path)) {
    if (!still_the_file(*journal.contents.header, state.disk)) {
      messages +=
          "Edits of an earlier run could not be recovered: " + utf8::escaped(state.file_path) +
          " changed since; its journal is " + utf8::escaped(journal.path) + "\n";
      continue;
    }
    document::EditorState rebuilt{
        .file_path = state.file_path, .lines = state.lines, .disk = state.disk};
    if (!rebuild(rebuilt.lines, journal.contents.records)) {
      file::remove_journal(journal);  // it holds no edit
      continue;
    }
    const save::EmergencySave kept = save::emergency_save(rebuilt);
    if (kept.path.empty()) {
      continue;  // the journal stays for the next run to try again
    }
    file::remove_journal(journal);
    messages += "Edits of an earlier run that ended without saving were written to " +
                utf8::escaped(kept.path) + "\n";
  }
  return messages;
}

}  // namespace wrenix::shell
