// Edits on lines long enough to be held in pieces, against a plain model: a vector of strings
// edited by the rules the editor follows, with its columns found by walking each string.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/change.hpp"
#include "document/document_pieces.hpp"
#include "document/editing.hpp"
#include "document/editor_state.hpp"
#include "document/movement.hpp"
#include "support/loaded_document.hpp"
#include "utf8/code_point.hpp"
#include "utf8/columns.hpp"

namespace wrenix::document {
namespace {

// One to four bytes, a wide one, and a carriage return, which a save has to keep apart from
// the line's terminator.
constexpr char32_t alphabet[] = {U'a', U'b', U' ', U'\u00e9', U'\u4e2d', U'\U0001F600', U'\r'};

struct Model {
  std::vector<std::string> lines;
  std::vector<bool> crlf;
  bool final_line_break = true;
  std::uint64_t row = 0;
  std::uint64_t col = 0;

  std::uint64_t length(std::uint64_t i) const { return utf8::char_count(lines[i]); }
  std::uint64_t clamped() const { return std::min(col, length(row)); }
  std::size_t byte() const { return utf8::byte_offset(lines[row], col); }

  void type(char32_t c) {
    const std::uint64_t at = clamped();
    lines[row].insert(utf8::byte_offset(lines[row], at), utf8::encode(c).text());
    col = at + 1;
  }
  void backspace() {
    if (col > 0) {
      const std::uint64_t at = clamped();
      if (at > 0) {
        const std::size_t end = utf8::byte_offset(lines[row], at);
        const std::size_t start = utf8::previous_char_start(lines[row], end);
        lines[row].erase(start, end - start);
      }
      col = at == 0 ? 0 : at - 1;
    } else if (row > 0) {
      col = length(row - 1);
      lines[row - 1] += lines[row];
      crlf[row - 1] = crlf[row];
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row));
      crlf.erase(crlf.begin() + static_cast<std::ptrdiff_t>(row));
      --row;
    }
  }
  void enter() {
    const std::size_t at = byte();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(row) + 1, lines[row].substr(at));
    crlf.insert(crlf.begin() + static_cast<std::ptrdiff_t>(row) + 1, crlf[row]);
    lines[row].erase(at);
    ++row;
    col = 0;
  }
  void left() {
    if (col > 0) {
      --col;
    } else if (row > 0) {
      --row;
      col = length(row);
    }
  }
  void right() {
    if (col < length(row)) {
      ++col;
    } else if (row + 1 < lines.size()) {
      ++row;
      col = 0;
    }
  }
  void up() {
    if (row > 0) {
      --row;
      col = std::min(col, length(row));
    }
  }
  void down() {
    if (row + 1 < lines.size()) {
      ++row;
      col = std::min(col, length(row));
    }
  }
  std::string saved() const {
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      bytes += lines[i];
      if (i + 1 < lines.size() || final_line_break) {
        bytes += crlf[i] || lines[i].ends_with('\r') ? "\r\n" : "\n";
      }
    }
    return bytes;
  }
};

std::string gathered(DocumentPieces pieces) {
  std::string bytes;
  for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
    bytes += piece;
  }
  return bytes;
}

std::string random_text(std::mt19937_64& random, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    const char32_t c = alphabet[random() % (std::size(alphabet) - 1)];  // no "\r" in a file
    text += utf8::encode(c).text();
  }
  return text;
}

// A file of lines around the long-form threshold, some far beyond it, with LF and CRLF.
Model model_file(std::mt19937_64& random, bool final_line_break) {
  Model model;
  model.final_line_break = final_line_break;
  constexpr std::size_t threshold = Lines::long_line_bytes;
  for (const std::size_t bytes : {std::size_t{12}, threshold + 5, 3 * threshold, std::size_t{0},
                                  threshold - 3, std::size_t{40}, 2 * threshold + 7}) {
    model.lines.push_back(random_text(random, bytes));
    model.crlf.push_back(random() % 2 == 0);
  }
  if (!final_line_break) {
    // An unterminated last line takes the terminator of the one above.
    model.crlf.back() = model.crlf[model.crlf.size() - 2];
  }
  return model;
}

// A model whose line ends with "\r" would read back with the "\r" taken for the terminator's.
std::string file_of(const Model& model) {
  return model.saved();
}

void expect_same(EditorState& state, const Model& model) {
  ASSERT_EQ(state.lines.size(), model.lines.size());
  ASSERT_EQ(state.cursor_row, model.row);
  ASSERT_EQ(state.cursor_col, model.col);
  const std::string line = state.lines.text_of(model.row);
  ASSERT_TRUE(line == model.lines[model.row]) << "line " << model.row << " differs";
  ASSERT_EQ(state.lines.locate_column(model.row, model.col).byte, model.byte());
}

void expect_whole_document(const EditorState& state, const Model& model) {
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    ASSERT_TRUE(state.lines.text_of(i) == model.lines[i]) << "line " << i << " differs";
    ASSERT_EQ(state.lines.terminator(i) == LineTerminator::CrLf, model.crlf[i]) << "line " << i;
  }
  const std::string saved = model.saved();
  EXPECT_TRUE(gathered(DocumentPieces(state.lines)) == saved) << "the pieces differ";
  EXPECT_EQ(state.lines.saved_size(), saved.size());
}

// Random keys at random places, mostly on the long lines, each checked against the model; the
// whole document and its saved bytes now and then, and the lines the keys' changes rebuild
// from the file, as a recovery does. Typing in one place long enough cuts a
// piece in two; deleting a piece's every character removes it.
TEST(LongLineEdits, RandomKeysMatchAPlainStringModel) {
  struct Case {
    std::string_view name;
    std::uint64_t seed;
    bool final_line_break;
  };
  const Case cases[] = {
      {"a file ending with a line break", 1, true},
      {"a file ending without one", 2, false},
      {"another mix", 3, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::mt19937_64 random(k.seed);
    Model model = model_file(random, k.final_line_break);
    EditorState state;
    state.lines = support::loaded_lines(file_of(model));
    Lines replayed = support::loaded_lines(file_of(model));
    const auto replay = [&replayed](const Change& change) {
      if (change.kind != Change::Kind::None) {
        ASSERT_TRUE(apply_change(replayed, change));
      }
    };
    expect_whole_document(state, model);
    for (int step = 0; step < 4000; ++step) {
      const std::uint64_t pick = random() % 100;
      if (pick < 3) {
        // Anywhere, also past a line's end, as after a scroll.
        model.row = random() % model.lines.size();
        model.col = random() % (model.length(model.row) + 3);
        state.cursor_row = model.row;
        state.cursor_col = model.col;
      } else if (pick < 45) {
        const char32_t c = alphabet[random() % std::size(alphabet)];
        model.type(c);
        ASSERT_NO_FATAL_FAILURE(replay(insert_char(state, c)));
      } else if (pick < 65) {
        model.backspace();
        ASSERT_NO_FATAL_FAILURE(replay(delete_backward(state)));
      } else if (pick < 68) {
        model.enter();
        ASSERT_NO_FATAL_FAILURE(replay(insert_line_break(state)));
      } else if (pick < 80) {
        model.left();
        move_left(state);
      } else if (pick < 92) {
        model.right();
        move_right(state);
      } else if (pick < 96) {
        model.up();
        move_up(state);
      } else {
        model.down();
        move_down(state, ~std::uint64_t{0});
      }
      ASSERT_NO_FATAL_FAILURE(expect_same(state, model)) << "step " << step;
      if (step % 500 == 0) {
        ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model)) << "step " << step;
        ASSERT_TRUE(replayed == state.lines) << "the replayed changes differ at step " << step;
      }
    }
    expect_whole_document(state, model);
    EXPECT_TRUE(replayed == state.lines) << "the replayed changes differ";
  }
}

// Long runs in one place: typing past the size at which a piece is cut, deleting the short last
// piece away, and splitting and joining long lines at their pieces' seams.
TEST(LongLineEdits, LongRunsInOnePlaceMatchTheModel) {
  std::mt19937_64 random(7);
  Model model;
  model.lines = {random_text(random, 2 * Lines::long_line_bytes + 100), "short"};
  model.crlf = {true, false};
  EditorState state;
  state.lines = support::loaded_lines(file_of(model));
  const auto both = [&](auto&& on_model, auto&& on_state) {
    on_model();
    on_state();
  };
  model.col = state.cursor_col = 1000;
  for (std::size_t i = 0; i < LongLine::piece_bytes / 12; ++i) {
    const char32_t c = alphabet[i % 6];
    both([&] { model.type(c); }, [&] { insert_char(state, c); });
  }
  ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model));
  model.col = state.cursor_col = model.length(0);
  for (int i = 0; i < 300; ++i) {
    both([&] { model.backspace(); }, [&] { delete_backward(state); });
  }
  ASSERT_NO_FATAL_FAILURE(expect_same(state, model));
  ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model));
  for (const std::uint64_t col : {std::uint64_t{0}, std::uint64_t{LongLine::piece_bytes / 3},
                                  std::uint64_t{LongLine::piece_bytes}, model.length(0)}) {
    model.row = state.cursor_row = 0;
    model.col = state.cursor_col = std::min(col, model.length(0));
    both([&] { model.enter(); }, [&] { insert_line_break(state); });
    ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model));
    both([&] { model.backspace(); }, [&] { delete_backward(state); });
    ASSERT_NO_FATAL_FAILURE(expect_same(state, model));
    ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model));
  }
  // A short line joined below a long one, and a long one below a short one.
  model.row = state.cursor_row = 1;
  model.col = state.cursor_col = 0;
  both([&] { model.backspace(); }, [&] { delete_backward(state); });
  both([&] { model.enter(); }, [&] { insert_line_break(state); });
  both([&] { model.enter(); }, [&] { insert_line_break(state); });
  model.row = state.cursor_row = 1;
  model.col = state.cursor_col = 0;
  both([&] { model.type(U'z'); }, [&] { insert_char(state, U'z'); });
  model.row = state.cursor_row = 2;
  model.col = state.cursor_col = 0;
  both([&] { model.backspace(); }, [&] { delete_backward(state); });
  ASSERT_NO_FATAL_FAILURE(expect_same(state, model));
  ASSERT_NO_FATAL_FAILURE(expect_whole_document(state, model));
}

}  // namespace
}  // namespace wrenix::document
