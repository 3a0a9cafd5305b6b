#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/content_hash.hpp"
#include "file/disk_file.hpp"
#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"

namespace wrenix::file {

// The folder journals live in: $XDG_STATE_HOME/wrenix, else $HOME/.local/state/wrenix, else
// the same under the home folder of the password database. Folders missing on the way are made
// 0700; the last must be the user's own and reached without following any link.
FolderReached journal_folder();

// The file a journal belongs to, as it stood when the journal began.
struct JournalHeader {
  std::string resolved_path;
  std::optional<FileIdentity> identity;  // none: no file stood there
  std::optional<ContentHash> content_hash;
  bool operator==(const JournalHeader&) const = default;
};

// What a journal's bytes hold: its header (none when even that is unreadable) and the records
// up to the first one that is cut short or damaged.
struct JournalContents {
  std::optional<JournalHeader> header;
  std::vector<std::string> records;
};
JournalContents read_journal(std::string_view bytes);

// The run's own journal: one file in the journal folder, made at the first record and held
// under an exclusive lock while it lives, so that another run can tell it belongs to a live one.
// Any failure turns it off for the rest of the run, its file removed, without a word.
class JournalWriter {
 public:
  using Clock = std::chrono::steady_clock;

  JournalWriter() = default;
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  ~JournalWriter() = default;

  // Appends `record` in one write, the journal made first (naming `file`, in the same write)
  // where there is none.
  void append(const DiskFile& file, std::string_view record);
  // Flushes to the disk what was written, once a second has passed since the last flush; when
  // there is more to flush, when to call again.
  std::optional<Clock::time_point> flush_when_due(Clock::time_point now);
  // Takes the journal away; the next record begins a new one.
  void remove();
  // Takes the journal away for the rest of the run: a record could not be had.
  void give_up();

 private:
  bool begin();

  bool off_ = false;
  std::shared_ptr<const HeldFolder> folder_;
  FileDescriptor fd_{-1};
  std::string name_;
  struct stat made_ {};
  bool folder_flushed_ = false;
  bool unflushed_ = false;
  std::uint64_t frames_ = 0;  // written so far, the header first
  Clock::time_point last_flush_{};
};

// A journal of a run that has ended, held under its lock while it is looked at.
struct DeadJournal {
  std::shared_ptr<const HeldFolder> folder;
  std::string name;
  std::string path;
  FileDescriptor fd{-1};
  struct stat status {};
  JournalContents contents;
};

// The journals whose lock can be taken and whose header names `resolved_path`.
std::vector<DeadJournal> dead_journals_of(const std::string& resolved_path);

// Removes the journal, only while its name still stands for it.
void remove_journal(const DeadJournal& journal);

}  // namespace wrenix::file
