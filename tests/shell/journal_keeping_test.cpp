#include "shell/journal_keeping.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/editing.hpp"
#include "document/start_state.hpp"
#include "file/journal.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::shell {
namespace {

namespace fs = std::filesystem;

// XDG_STATE_HOME pointed at a folder of the test's own while it lives.
class StateHome {
 public:
  StateHome() {
    if (const char* old = std::getenv("XDG_STATE_HOME"); old != nullptr) {
      old_ = old;
    }
    ::setenv("XDG_STATE_HOME", folder_.path().c_str(), 1);
  }
  StateHome(const StateHome&) = delete;
  StateHome& operator=(const StateHome&) = delete;
  ~StateHome() {
    old_ ? ::setenv("XDG_STATE_HOME", old_->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  }
  fs::path journals() const { return folder_.path() / "wrenix"; }

 private:
  support::TempDir folder_;
  std::optional<std::string> old_;
};

document::EditorState loaded(const std::string& path) {
  std::ostringstream diagnostics;
  return document::load_state(path, diagnostics);
}

// A short session on "one\r\ntwo" (no final line break): the journal it leaves, and the text
// after each of its turns, the file's own first.
struct Session {
  std::string journal;
  std::vector<std::string> texts;
};

Session short_session(const std::string& path, const StateHome& home) {
  document::EditorState state = loaded(path);
  file::JournalWriter journal;
  const auto turn = [&](const document::Change& change) {
    keep_in_journal(journal, state, AfterTurn{.change = change});
  };
  turn(document::insert_char(state, U'é'));
  turn(document::insert_line_break(state));
  state.cursor_row = 2;
  state.cursor_col = 0;
  turn(document::delete_backward(state));
  turn(document::delete_backward(state));
  turn(document::insert_char(state, U'x'));
  turn(document::insert_line_break(state));
  std::string bytes;
  for (const auto& entry : fs::directory_iterator(home.journals())) {
    bytes = support::read_bytes(entry.path());
  }
  journal.remove();
  return {.journal = bytes,
          .texts = {"one\r\ntwo", "éone\r\ntwo", "é\r\none\r\ntwo", "é\r\nonetwo", "é\r\nontwo",
                    "é\r\nonxtwo", "é\r\nonx\r\ntwo"}};
}

// Recovery from a journal of these bytes left by a dead run: the emergency file's text, none
// when it wrote none. What it leaves is cleared for the next try.
std::optional<std::string> recovered_from(const std::string& journal, const fs::path& document,
                                          const StateHome& home) {
  support::write_bytes(home.journals() / "dead.journal", journal);
  recover_earlier_runs(loaded(document.string()));
  const fs::path kept = document.string() + ".save";
  std::optional<std::string> text;
  if (fs::exists(kept)) {
    text = support::read_bytes(kept);
    fs::remove(kept);
  }
  fs::remove(home.journals() / "dead.journal");
  return text;
}

// A torn write or a damaged byte costs the turns from there on, never gives other text.
TEST(JournalRecovery, ACutOrDamagedJournalGivesAnEarlierTurnOrNothing) {
  const StateHome home;
  const support::TempDir dir;
  const fs::path document = dir.write("doc.txt", "one\r\ntwo");
  const Session session = short_session(document.string(), home);
  ASSERT_FALSE(session.journal.empty());
  const auto is_a_turn = [&](const std::optional<std::string>& text) {
    return !text ||
           std::find(session.texts.begin() + 1, session.texts.end(), *text) != session.texts.end();
  };
  EXPECT_EQ(recovered_from(session.journal, document, home), session.texts.back());
  std::size_t last_turn_seen = 0;
  for (std::size_t cut = 0; cut < session.journal.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::optional<std::string> text =
        recovered_from(session.journal.substr(0, cut), document, home);
    ASSERT_TRUE(is_a_turn(text)) << *text;
    // A longer journal never gives an earlier turn.
    const auto turn = text ? static_cast<std::size_t>(
                                 std::find(session.texts.begin() + 1, session.texts.end(), *text) -
                                 session.texts.begin())
                           : 0;
    EXPECT_GE(turn, last_turn_seen);
    last_turn_seen = std::max(last_turn_seen, turn);
  }
  for (std::size_t at = 0; at < session.journal.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
    std::string damaged = session.journal;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const std::optional<std::string> text = recovered_from(damaged, document, home);
    ASSERT_TRUE(is_a_turn(text)) << *text;
    EXPECT_NE(text, session.texts.back());
  }
  EXPECT_EQ(support::read_bytes(document), "one\r\ntwo");
}

}  // namespace
}  // namespace wrenix::shell
