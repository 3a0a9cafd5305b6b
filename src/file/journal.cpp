/*
 * Writes edit records to a journal file that outlives a crash, and finds the journals that ended
 * runs left behind. The writer creates its file on the first append, under a random name in a
 * per-user state folder, and keeps it locked while it is open; records are numbered, checksummed
 * frames after a header that names the edited file. A search takes a journal whose lock is free as
 * dead and keeps those whose header names the wanted path. Reading stops at the first damaged
 * frame and keeps what came before. When a write or flush fails, the writer removes its file and
 * stays off.
 */
#include "file/journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "file/last_error.hpp"
#include "file/temporary_file.hpp"

namespace wrenix::file {
namespace {

// A journal begins with these bytes; then come frames, the header first and one per record:
// the payload's length (4 bytes) and its checksum (8 bytes, XXH3-64 seeded with the frame's
// number, so that a frame out of its place fails too), little-endian, then the payload.
constexpr std::string_view magic = "wrenixj1";
constexpr std::size_t frame_head = 12;
constexpr std::string_view suffix = ".journal";
constexpr auto flush_interval = std::chrono::seconds(1);

// Lowest byte first: 258 in 4 bytes becomes 02 01 00 00. The value has to fit in `bytes`, as
// higher bits are dropped.
void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// The inverse of put, consuming what it reads; input that is too short is left untouched. The cast
// to unsigned char keeps a byte of 0x80 or more from spreading its sign over the higher bits.
// `bytes` may be at most 8.
std::optional<std::uint64_t> take(std::string_view& in, std::size_t bytes) {
  if (in.size() < bytes) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  }
  in.remove_prefix(bytes);
  return value;
}

// `number` has to be the frame's place in the file, counted from 0 at the header, because
// read_journal seeds its check with its own count.
std::string frame(std::string_view payload, std::uint64_t number) {
  std::string out;
  out.reserve(frame_head + payload.size());
  put(out, payload.size(), 4);
  put(out, XXH3_64bits_withSeed(payload.data(), payload.size(), number), 8);
  out += payload;
  return out;
}

// The header's payload: whether a file stood there (1 byte), its identity (seven 8-byte
// fields), whether its hash is known (1 byte), the hash (two 8-byte halves), then the path.
std::string encode_header(const JournalHeader& header) {
  std::string out;
  // An unknown identity or hash is written as zeros behind a flag of 0, so the path always starts
  // at byte 74 (1 + 56 + 1 + 16). It takes the rest of the payload and needs no length.
  const FileIdentity identity = header.identity.value_or(FileIdentity{});
  const ContentHash hash = header.content_hash.value_or(ContentHash{});
  put(out, header.identity ? 1 : 0, 1);
  for (const std::uint64_t field :
       {identity.device, identity.inode, static_cast<std::uint64_t>(identity.size),
        static_cast<std::uint64_t>(identity.modified_seconds),
        static_cast<std::uint64_t>(identity.modified_nanoseconds),
        static_cast<std::uint64_t>(identity.changed_seconds),
        static_cast<std::uint64_t>(identity.changed_nanoseconds)}) {
    put(out, field, 8);
  }
  put(out, header.content_hash ? 1 : 0, 1);
  put(out, hash.low, 8);
  put(out, hash.high, 8);
  out += header.resolved_path;
  return out;
}

std::optional<JournalHeader> decode_header(std::string_view in) {
  const std::optional<std::uint64_t> exists = take(in, 1);
  std::uint64_t fields[7] = {};
  for (std::uint64_t& field : fields) {
    const std::optional<std::uint64_t> value = take(in, 8);
    if (!value) {
      return std::nullopt;
    }
    field = *value;
  }
  const std::optional<std::uint64_t> hashed = take(in, 1);
  const std::optional<std::uint64_t> low = take(in, 8);
  const std::optional<std::uint64_t> high = take(in, 8);
  // A flag other than 0 or 1 means the payload does not have this layout, so it is refused instead
  // of read as true.
  if (!exists || !hashed || !low || !high || *exists > 1 || *hashed > 1) {
    return std::nullopt;
  }
  // The calls to take have cut the fixed fields off `in`, which leaves just the path.
  JournalHeader header{.resolved_path = std::string(in), .identity = {}, .content_hash = {}};
  if (*exists == 1) {
    header.identity = FileIdentity{.device = fields[0],
                                   .inode = fields[1],
                                   .size = static_cast<std::int64_t>(fields[2]),
                                   .modified_seconds = static_cast<std::int64_t>(fields[3]),
                                   .modified_nanoseconds = static_cast<std::int64_t>(fields[4]),
                                   .changed_seconds = static_cast<std::int64_t>(fields[5]),
                                   .changed_nanoseconds = static_cast<std::int64_t>(fields[6])};
  }
  if (*hashed == 1) {
    header.content_hash = ContentHash{.low = *low, .high = *high};
  }
  return header;
}

std::string state_home() {
  // A value that is empty or relative is passed over as if unset: a relative one would put the
  // journals in a different place for each working folder, and later runs would not find them.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return state;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return joined(home, ".local/state");
  }
  if (const passwd* user = ::getpwuid(::getuid());
      user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
    return joined(user->pw_dir, ".local/state");
  }
  return {};
}

// Makes each missing folder of `path` (absolute), 0700.
void make_folders(const std::string& path) {
  // For "/a/b" this makes "/a", then "/a/b"; the search starts at 1 to pass the root. Results are
  // ignored because a folder that exists fails too; one that could not be made shows when the path
  // is walked.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), S_IRWXU);
    if (slash == std::string::npos) {
      return;
    }
  }
}

// A failed read ends the loop like the end of the file: the checksums let read_journal use the
// whole frames that did arrive.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (count <= 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

FolderReached journal_folder() {
  const std::string home = state_home();
  if (home.empty()) {
    return {.folder = nullptr, .error = error_of(ENOENT)};
  }
  const std::string path = joined(home, "wrenix");
  make_folders(path);
  FolderReached reached = HeldFolder::walk(path);
  struct stat status {};
  // The folder's owner decides who may list, rename or remove what is in it, so one that belongs
  // to another user is refused with EPERM.
  if (reached.folder != nullptr &&
      (::fstat(reached.folder->descriptor(), &status) != 0 || status.st_uid != ::geteuid())) {
    return {.folder = nullptr, .error = error_of(EPERM)};
  }
  return reached;
}

// Contents without a header mean that this is no usable journal. Otherwise the records are the
// unbroken run of valid frames from the start, and whatever follows a bad one is dropped.
JournalContents read_journal(std::string_view bytes) {
  JournalContents contents;
  if (!bytes.starts_with(magic)) {
    return contents;
  }
  bytes.remove_prefix(magic.size());
  for (std::uint64_t number = 0;; ++number) {
    const std::optional<std::uint64_t> length = take(bytes, 4);
    const std::optional<std::uint64_t> checksum = take(bytes, 8);
    // A frame cut short by a crash ends here: a record of 3 bytes takes 15, and with 14 present
    // only 2 remain for a length of 3.
    if (!length || !checksum || bytes.size() < *length) {
      return contents;
    }
    const std::string_view payload = bytes.substr(0, *length);
    bytes.remove_prefix(*length);
    if (XXH3_64bits_withSeed(payload.data(), payload.size(), number) != *checksum) {
      return contents;
    }
    // Without a readable header nothing tells which file the records belong to, so they are not
    // read.
    if (number == 0) {
      contents.header = decode_header(payload);
      if (!contents.header) {
        return contents;
      }
    } else {
      contents.records.emplace_back(payload);
    }
  }
}

bool JournalWriter::begin() {
  // The folder is kept when a journal is removed, so the next one is made in the same folder
  // without another search.
  if (folder_ == nullptr) {
    FolderReached reached = journal_folder();
    if (reached.folder == nullptr) {
      return false;
    }
    folder_ = std::move(reached.folder);
  }
  for (int attempt = 0; attempt < random_name_attempts && fd_.get() < 0; ++attempt) {
    const std::string digits = random_digits();
    if (digits.empty()) {
      return false;
    }
    // O_EXCL refuses a name already in use, so another run's journal is never opened here; just
    // that failure leads to a new random name. Mode 0600 keeps the records private to the user.
    Opened made = folder_->open_file(digits + std::string(suffix),
                                     O_WRONLY | O_CREAT | O_EXCL | O_APPEND, S_IRUSR | S_IWUSR);
    if (!made.error) {
      fd_ = std::move(made.fd);
      name_ = digits + std::string(suffix);
    } else if (made.error != std::errc::file_exists) {
      return false;
    }
  }
  // Another run looking at the new, still empty file holds its lock only for that look.
  last_flush_ = Clock::now();
  // made_ lets remove() tell this file from a later one of the same name. The lock lasts while the
  // descriptor is open and shows dead_journals_of that the run is alive.
  return fd_.get() >= 0 && ::fstat(fd_.get(), &made_) == 0 && ::flock(fd_.get(), LOCK_EX) == 0;
}

void JournalWriter::append(const DiskFile& file, std::string_view record) {
  if (off_) {
    return;
  }
  try {
    std::string bytes;
    if (fd_.get() < 0) {
      // dead_journals_of matches by resolved path, so a journal without one could not be found
      // again.
      if (file.resolved_path.empty() || !begin()) {
        give_up();
        return;
      }
      bytes = std::string(magic) + frame(encode_header({.resolved_path = file.resolved_path,
                                                        .identity = file.identity,
                                                        .content_hash = file.content_hash}),
                                         frames_++);
    }
    // The first append writes the magic, header frame 0 and record frame 1 together; later ones
    // add a single frame.
    bytes += frame(record, frames_++);
    // A short write counts as a failure: the reader would stop at the partial frame and lose every
    // record appended behind it.
    if (::write(fd_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      give_up();
      return;
    }
  } catch (const std::bad_alloc&) {
    give_up();
    return;
  }
  unflushed_ = true;
}

// Returns when to call again, or none when nothing waits. With the last flush at 10.0 s, a call at
// 10.4 returns 11.0 and one at 11.2 flushes, so that later records wait until 12.2.
std::optional<JournalWriter::Clock::time_point> JournalWriter::flush_when_due(
    Clock::time_point now) {
  if (!unflushed_ || fd_.get() < 0) {
    return std::nullopt;
  }
  if (now < last_flush_ + flush_interval) {
    return last_flush_ + flush_interval;
  }
  last_flush_ = now;
  unflushed_ = false;
  // fdatasync covers the file's bytes but not its name, which is kept in the folder. The folder is
  // therefore flushed as well, once for each journal.
  if (::fdatasync(fd_.get()) != 0 || (!folder_flushed_ && folder_->sync())) {
    give_up();
    return std::nullopt;
  }
  folder_flushed_ = true;
  return std::nullopt;
}

// The name goes before the descriptor closes and frees the lock, so a run that opened the file
// earlier and then gets the lock sees a link count of 0. The counters are reset because the next
// append starts a new file at frame 0.
void JournalWriter::remove() {
  if (fd_.get() >= 0) {
    folder_->remove_if_still(name_, made_);
  }
  fd_ = FileDescriptor(-1);
  name_.clear();
  frames_ = 0;
  unflushed_ = false;
  folder_flushed_ = false;
}

void JournalWriter::give_up() {
  // No folder means that no file was made. Otherwise remove() takes away what was begun, and with
  // off_ set append returns at once.
  if (folder_ != nullptr) {
    remove();
  }
  off_ = true;
}

std::vector<DeadJournal> dead_journals_of(const std::string& resolved_path) {
  std::vector<DeadJournal> found;
  FolderReached reached = journal_folder();
  if (reached.folder == nullptr || resolved_path.empty()) {
    return found;
  }
  // The held descriptor is O_PATH and cannot be listed, so the folder is opened again through it
  // for reading.
  const Opened listing = reached.folder->open_file(".", O_RDONLY | O_DIRECTORY);
  if (listing.error) {
    return found;
  }
  // closedir closes the descriptor it was given, so it gets a duplicate and `listing` closes its
  // own.
  DIR* folder = ::fdopendir(::dup(listing.fd.get()));
  if (folder == nullptr) {
    return found;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // The size test leaves out a file named just ".journal", which has no digits before the
    // suffix.
    if (name.ends_with(suffix) && name.size() > suffix.size()) {
      names.emplace_back(name);
    }
  }
  ::closedir(folder);
  const std::string folder_path = reached.folder->path();
  for (const std::string& name : names) {
    // Opening through the held folder refuses a link at the name. LOCK_NB passes over a journal
    // whose run still holds the lock instead of waiting for that run to end.
    DeadJournal journal{.folder = reached.folder,
                        .name = name,
                        .path = joined(folder_path, name),
                        .fd = reached.folder->open_file(name, O_RDONLY).fd};
    // A journal removed while its lock was waited for is the clean end of a run.
    if (journal.fd.get() < 0 || ::flock(journal.fd.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(journal.fd.get(), &journal.status) != 0 || !S_ISREG(journal.status.st_mode) ||
        journal.status.st_nlink == 0) {
      continue;
    }
    journal.contents = read_journal(read_all(journal.fd.get()));
    // A match keeps its descriptor, and with it the lock, so other runs pass over it while the
    // caller holds it. The others are closed and unlocked at the end of each round.
    if (journal.contents.header && journal.contents.header->resolved_path == resolved_path) {
      found.push_back(std::move(journal));
    }
  }
  return found;
}

void remove_journal(const DeadJournal& journal) {
  // The status was taken from the open journal itself, so a different file that has since got the
  // name stays.
  journal.folder->remove_if_still(journal.name, journal.status);
}

}  // namespace wrenix::file
