/*
 * Tests an editable list of lines that starts as views into a loaded text and gives an edited line
 * a string of its own. The random test mirrors its edits in a plain vector of strings and a vector
 * of terminators, and requires all three to agree. The other tests cover equality, copies and
 * moves, references that callers keep, terminators, and runs of stored bytes. Those runs may serve
 * unchanged text only, so an edit has to interrupt them.
 */
#include "document/lines.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/state_fixture.hpp"
#include "document/text_fixture.hpp"
#include "support/loaded_document.hpp"

namespace wrenix::document {
namespace {

using support::loaded_lines;

// What stored_run promises, checked against the lines themselves: its bytes are its lines,
// each followed by its own terminator, and it stops before the last line.
void expect_sound_run(const Lines& lines, std::size_t first) {
  // The run may be empty, as it is for the last line or an edited one. The loop then adds nothing
  // and the bytes must be empty too.
  const Lines::StoredRun run = lines.stored_run(first);
  std::string joined;
  for (std::size_t i = first; i < first + run.lines; ++i) {
    joined += lines[i];
    joined += lines.terminator(i) == LineTerminator::CrLf ? "\r\n" : "\n";
  }
  EXPECT_EQ(run.bytes, joined) << "run from line " << first;
  if (run.lines > 0) {
    // Strictly less, because a run that reached lines.size() would include the last line, which
    // may have no terminator in the text.
    EXPECT_LT(first + run.lines, lines.size());
  }
}

// Puts a "\r" before every "\n", so "a\nb" becomes "a\r\nb". The input must hold no "\r" before a
// "\n", or that one would end up as part of the line's own text.
std::string crlf_from_lf(std::string_view text) {
  std::string crlf;
  for (char c : text) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return crlf;
}

// Each line's terminator by the rule in its plainest form: CRLF where its "\n" follows a
// "\r"; a last line without one takes that of the line above, LF when there is none.
std::vector<LineTerminator> reference_terminators(std::string_view text) {
  std::vector<LineTerminator> endings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // The test for i > 0 keeps a text that begins with "\n" from reading before its start.
      endings.push_back(i > 0 && text[i - 1] == '\r' ? LineTerminator::CrLf : LineTerminator::Lf);
    }
  }
  if (!text.empty() && !text.ends_with('\n')) {
    // For "a\r\nb" this adds a second CrLf for "b". For "a\r" nothing has been found yet, so the
    // single line gets Lf even though it ends in "\r".
    endings.push_back(endings.empty() ? LineTerminator::Lf : endings.back());
  }
  return endings;
}

TEST(Lines, FollowAListOfStringsThroughRandomEdits) {
  // Edits mostly near the previous one, as keys make them, and now and then anywhere, so
  // that the gap moves by small steps and long jumps, both ways, and widens. Texts of mixed
  // terminators take turns with texts of LF or CRLF only.
  std::mt19937 random(20240611);
  for (int round = 0; round < 9; ++round) {
    SCOPED_TRACE(round);
    std::string text = random_text(random, 4000);
    if (round % 3 != 0) {
      // Rounds 1 and 2 of each three lose every "\r" first. Round 1 is then pure LF, and round 2
      // can be turned into CRLF with exactly one "\r" before each "\n".
      std::erase(text, '\r');
    }
    if (round % 3 == 2) {
      text = crlf_from_lf(text);
    }
    Lines lines = loaded_lines(text);
    std::vector<std::string> model = reference_lines(text);
    std::vector<LineTerminator> endings = reference_terminators(text);
    ASSERT_EQ(texts_of(lines), model);

    std::size_t at = 0;
    for (int step = 0; step < 3000; ++step) {
      const int op = std::uniform_int_distribution<int>(0, 9)(random);
      // One step in ten jumps to any position. The others move forward by up to 2 and back by up
      // to 2, held within 0 and model.size(), so the position can stand one past the last line.
      if (op == 0 || model.empty()) {
        at = std::uniform_int_distribution<std::size_t>(0, model.size())(random);
      } else {
        at = std::min(at + std::uniform_int_distribution<std::size_t>(0, 2)(random), model.size());
        at -= std::min<std::size_t>(at, std::uniform_int_distribution<std::size_t>(0, 2)(random));
      }
      const std::string fresh = "n" + std::to_string(step);
      // Operations 0 to 4 insert, 5 and 6 erase, 7 appends, 8 and 9 drop the first character.
      // Inserting outweighs erasing, and an empty model always gets a line, since the other
      // operations need one.
      if (op <= 4 || model.empty()) {
        // The new line is LF in CRLF texts as well, so terminators soon differ between neighbours
        // and one that slips to the wrong line shows up.
        lines.insert(at, fresh, LineTerminator::Lf);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), fresh);
        endings.insert(endings.begin() + static_cast<std::ptrdiff_t>(at), LineTerminator::Lf);
      } else if (at == model.size()) {
        // One past the last line is a place to insert but not a line to erase or edit.
        continue;
      } else if (op <= 6) {
        lines.erase(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        endings.erase(endings.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (op == 7) {
        lines.edit(at) += "+";
        model[at] += "+";
      } else {
        // Erasing from position 0 is valid for an empty string too and leaves it empty.
        lines.edit(at).erase(0, 1);
        model[at].erase(0, 1);
      }
      ASSERT_EQ(lines.size(), model.size()) << "step " << step;
      for (std::size_t i = at >= 2 ? at - 2 : 0; i < std::min(at + 2, model.size()); ++i) {
        ASSERT_EQ(lines[i], model[i]) << "step " << step << ", line " << i;
        ASSERT_EQ(lines.terminator(i), endings[i]) << "step " << step << ", line " << i;
      }
    }
    EXPECT_EQ(texts_of(lines), model);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines.terminator(i), endings[i]) << "line " << i;
    }
    for (std::size_t first = 0; first < lines.size(); first += 7) {
      expect_sound_run(lines, first);
    }
  }
}

TEST(Lines, EqualWhenTheirTextsAndTerminatorsAreWhateverHoldsThem) {
  // Four lines: "one" with CRLF, "two" and an empty line with LF, and "four\r" with no final
  // break, its "\r" being part of the line.
  const std::string_view text = "one\r\ntwo\n\nfour\r";
  struct Case {
    std::string_view name;
    Lines a;
    Lines b;
    bool equal;
  };
  Lines edited_back = loaded_lines(text);
  // The text ends up as it was, but the line has been through edit, so equality has to compare
  // contents and not where they are held.
  edited_back.edit(1) += "!";
  edited_back.edit(1).pop_back();
  Lines line_changed = loaded_lines(text);
  line_changed.edit(2) = "three";
  Lines terminator_set_back = loaded_lines(text);
  terminator_set_back.set_terminator(0, LineTerminator::Lf);
  terminator_set_back.set_terminator(0, LineTerminator::CrLf);
  Lines terminator_changed = loaded_lines(text);
  terminator_changed.set_terminator(1, LineTerminator::CrLf);
  // In the case of the unterminated last line, both sides have the same texts and the same
  // terminators, as the last line takes LF from the one above. Only the final line break tells
  // them apart.
  const Case cases[] = {
      {"views and strings", loaded_lines("one\ntwo\n\nfour\n"), Lines({"one", "two", "", "four"}),
       true},
      {"an edit undone", edited_back, loaded_lines(text), true},
      {"a terminator set back", terminator_set_back, loaded_lines(text), true},
      {"a line changed", line_changed, loaded_lines(text), false},
      {"a terminator changed", terminator_changed, loaded_lines(text), false},
      {"CRLF and LF", loaded_lines("one\r\ntwo\r\n"), loaded_lines("one\ntwo\n"), false},
      {"one CRLF among LFs", loaded_lines("one\ntwo\r\nthree\n"), loaded_lines("one\ntwo\nthree\n"),
       false},
      {"the last line unterminated", loaded_lines("one\ntwo"), loaded_lines("one\ntwo\n"), false},
      {"a line fewer", loaded_lines("one\ntwo"), Lines({"one"}), false},
      {"an empty line is a line", Lines({""}), Lines(), false},
      {"an empty text has no lines", loaded_lines(""), Lines(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared both ways round, since the two sides may hold their lines differently and the
    // answer must not depend on which is on the left.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(Lines, CopiesAreIndependentAndMovesLeaveNothingBehind) {
  Lines original = loaded_lines("a\nb\nc\n");
  // Edited before the copy is made, so that the copy has an owned string to duplicate and not just
  // views. Sharing that string would turn "a1" into "a12" in the original.
  original.edit(0) += "1";
  Lines copy = original;
  copy.edit(0) += "2";
  copy.edit(2) = "z";
  copy.insert(1, "new", LineTerminator::Lf);
  EXPECT_EQ(texts_of(original), (std::vector<std::string>{"a1", "b", "c"}));
  EXPECT_EQ(texts_of(copy), (std::vector<std::string>{"a12", "new", "b", "z"}));

  Lines moved = std::move(copy);
  EXPECT_EQ(moved.size(), 4u);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_TRUE(copy.empty());  // what is left behind is an empty document, fit for reuse
  copy = original;
  EXPECT_EQ(copy, original);
}

TEST(Lines, AnEditedLineKeepsItsReferenceWhileOthersChange) {
  Lines lines = loaded_lines("first\nsecond\n");
  std::string& first = lines.edit(0);
  for (int i = 0; i < 5000; ++i) {
    lines.insert(1, "line " + std::to_string(i), LineTerminator::Lf);
    lines.edit(2) += ".";
  }
  first += " still here";
  EXPECT_EQ(lines[0], "first still here");
  EXPECT_EQ(lines.size(), 5002u);
}

TEST(Lines, StoredRunsServeTheFileTextStraightAndStopAtChanges) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t first;
    std::size_t edited;  // a line to edit first, or none
    std::string_view bytes;
  };
  constexpr std::size_t none = SIZE_MAX;
  const Case cases[] = {
      {"an unchanged LF file: all lines but the last", "a\nb\nc\n", 0, none, "a\nb\n"},
      {"from a later line", "a\nb\nc\n", 1, none, "b\n"},
      {"the last line is never in a run", "a\nb\nc\n", 2, none, ""},
      {"CRLF lines", "a\r\nb\r\nc", 0, none, "a\r\nb\r\n"},
      {"a CR of the line's own", "a\r\r\nb\r\nc", 0, none, "a\r\r\nb\r\n"},
      {"mixed terminators, each its own", "a\nb\r\nc\n\r\nd", 0, none, "a\nb\r\nc\n\r\n"},
      {"stops short of an edited line", "a\nb\nc\nd\n", 0, 2, "a\n"},
      {"an edited line has none", "a\nb\nc\nd\n", 2, 2, ""},
      {"resumes after an edited line", "a\nb\nc\nd\ne", 3, 2, "d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines = loaded_lines(c.text);
    if (c.edited != none) {
      lines.edit(c.edited) += "x";
    }
    EXPECT_EQ(lines.stored_run(c.first).bytes, c.bytes);
    expect_sound_run(lines, c.first);
  }
}

TEST(Lines, EachLineKeepsItsTerminatorThroughEdits) {
  using enum LineTerminator;
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<LineTerminator> terminators;
    bool final_line_break;
  };
  const Case cases[] = {
      {"mixed", "a\r\nb\nc\r\n", {CrLf, Lf, CrLf}, true},
      {"an empty line of each", "\n\r\n", {Lf, CrLf}, true},
      {"a CR of the line's own before LF", "a\r\r\nb\n", {CrLf, Lf}, true},
      {"no final break: the line above's", "a\r\nb", {CrLf, CrLf}, false},
      {"no final break, one line", "a\r", {Lf}, false},
      {"a CR alone at the end", "a\n\r", {Lf, Lf}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines = loaded_lines(c.text);
    std::vector<LineTerminator> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      found.push_back(lines.terminator(i));
    }
    EXPECT_EQ(found, c.terminators);
    EXPECT_EQ(lines.final_line_break(), c.final_line_break);
    // An edited line owns its text and must carry its terminator along.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines.edit(i) += "x";
      EXPECT_EQ(lines.terminator(i), c.terminators[i]) << "line " << i;
    }
    lines.set_terminator(0, c.terminators[0] == Lf ? CrLf : Lf);
    EXPECT_NE(lines.terminator(0), c.terminators[0]);
  }
}

TEST(Lines, TheFirstLineOfAnEmptyDocumentEndsIt) {
  Lines lines = loaded_lines("");
  // Without lines there is no final break. The first insertion has to turn it on, or the new line
  // would count as unterminated.
  EXPECT_FALSE(lines.final_line_break());
  lines.insert(0, "", LineTerminator::Lf);
  EXPECT_TRUE(lines.final_line_break());
}

TEST(Lines, StoredRunsComeFromTheFileTextItself) {
  const std::string_view text = "one\ntwo\nthree\nfour\n";
  const Lines lines = loaded_lines(text);
  const Lines::StoredRun run = lines.stored_run(0);
  EXPECT_EQ(run.lines, 3u);
  EXPECT_EQ(run.bytes.data(), lines[0].data());
}

}  // namespace
}  // namespace wrenix::document
