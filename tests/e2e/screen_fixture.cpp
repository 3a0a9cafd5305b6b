/*
 * Reads expected screens from text files, compares them cell by cell with a VirtualScreen, and
 * writes a screen out in the same format. The reader only sorts lines into three blocks; row and
 * column counts are checked in the comparison, which knows the screen's size. Text rows are split
 * into terminal cells first, while colour rows hold one letter per column. A failed comparison
 * appends the actual screen in fixture form.
 */
#include "e2e/screen_fixture.hpp"

#include <utf8proc.h>

#include <fstream>
#include <stdexcept>

namespace wrenix::e2e {
namespace {

// Caps the lines listed, not the count reported.
constexpr int mismatches_shown = 12;

// The fixture row cut into cells the way a terminal places it: a wide character fills two (the
// second left empty), a zero-width one joins the cell before it.
std::vector<std::string> cells_of(const std::string& row) {
  // A row of "a", a wide character and "b" gives four cells: "a", the wide character, an empty one
  // and "b". An "e" followed by a combining accent gives one cell holding both.
  std::vector<std::string> cells;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(row.data());
  auto left = static_cast<utf8proc_ssize_t>(row.size());
  while (left > 0) {
    utf8proc_int32_t code_point = 0;
    const auto length = utf8proc_iterate(bytes, left, &code_point);
    // Invalid UTF-8 gives a negative length, which would move the pointer backwards if it were not
    // stopped here.
    if (length <= 0) {
      throw std::runtime_error("screen fixture: invalid UTF-8 in row \"" + row + "\"");
    }
    const std::string character(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    const int width = utf8proc_charwidth(code_point);
    // A zero-width character at the start of a row has no cell to join and gets its own.
    if (width == 0 && !cells.empty()) {
      cells.back() += character;
    } else {
      cells.push_back(character);
      if (width == 2) {
        cells.emplace_back();
      }
    }
    bytes += length;
    left -= length;
  }
  return cells;
}

int color_of(char letter) {
  if (letter == support::default_color_letter) {
    return default_color;
  }
  // A letter's position in color_letters is its colour number, so the third letter means colour 2.
  // Letters not in the list stand for other_color.
  const auto index = support::color_letters.find(letter);
  return index == std::string_view::npos ? other_color : static_cast<int>(index);
}

std::string describe_cell(const std::string& text, char fg, char bg) {
  return "'" + text + "' fg " + fg + " bg " + bg;
}

}  // namespace

ScreenPicture read_screen_fixture(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error("cannot read screen fixture " + path);
  }
  ScreenPicture fixture;
  // Points at the block named by the last heading. It is null until the first one, so a row before
  // any heading is rejected as unexpected.
  std::vector<std::string>* block = nullptr;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    if (line == "text" || line == "fg" || line == "bg") {
      block = line == "text" ? &fixture.text : line == "fg" ? &fixture.fg : &fixture.bg;
    } else if (block != nullptr && line.size() >= 2 && line.front() == '|' && line.back() == '|') {
      // Strips the frame: "|ab|" gives "ab" and "||" an empty row. The size check above keeps a
      // lone '|' from serving as both ends.
      block->push_back(line.substr(1, line.size() - 2));
    } else {
      std::string message = "screen fixture " + path + ": unexpected line \"";
      message.append(line).append("\"");
      throw std::runtime_error(message);
    }
  }
  // A missing block is simply left empty here; screen_matches then reports the wrong number of
  // rows.
  return fixture;
}

testing::AssertionResult screen_matches(const VirtualScreen& screen,
                                        const ScreenPicture& expected) {
  const auto rows = static_cast<size_t>(screen.rows());
  const auto cols = static_cast<size_t>(screen.cols());
  // The shape is checked before the contents, here for rows and below for columns, so the indexing
  // in the loops stays within bounds.
  if (expected.text.size() != rows || expected.fg.size() != rows || expected.bg.size() != rows) {
    return testing::AssertionFailure() << "the fixture does not have " << rows << " rows";
  }
  std::string mismatches;
  int count = 0;
  for (size_t row = 0; row < rows; ++row) {
    const auto text = cells_of(expected.text[row]);
    if (text.size() != cols || expected.fg[row].size() != cols || expected.bg[row].size() != cols) {
      return testing::AssertionFailure()
             << "fixture row " << row << " does not have " << cols << " cells";
    }
    for (size_t col = 0; col < cols; ++col) {
      const auto actual = screen.cell(static_cast<int>(col), static_cast<int>(row));
      const char fg = expected.fg[row][col];
      const char bg = expected.bg[row][col];
      const bool same = actual.text == text[col] && actual.fg == color_of(fg) &&
                        actual.bg == color_of(bg) && !actual.has_attributes;
      // The count goes up for each differing cell, even past the cap: 20 differences give 12 lines
      // and "20 cells differ".
      if (!same && count++ < mismatches_shown) {
        mismatches += "row " + std::to_string(row) + ", col " + std::to_string(col) +
                      ": expected " + describe_cell(text[col], fg, bg) + ", got " +
                      describe_cell(actual.text, color_letter(actual.fg), color_letter(actual.bg)) +
                      (actual.has_attributes ? " with a text attribute" : "") + "\n";
      }
    }
  }
  if (count == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << count << " cells differ:\n"
                                     << mismatches << "the screen:\n"
                                     << fixture_text(screen);
}

std::string fixture_text(const VirtualScreen& screen) {
  std::string text = "text\n";
  std::string fg = "fg\n";
  std::string bg = "bg\n";
  for (int row = 0; row < screen.rows(); ++row) {
    text.append("|").append(screen.row_text(row)).append("|\n");
    fg += '|';
    bg += '|';
    for (int col = 0; col < screen.cols(); ++col) {
      const auto cell = screen.cell(col, row);
      // Each column adds one letter, the second half of a wide character included, so an 80-column
      // row is 82 characters long with its frame.
      fg += color_letter(cell.fg);
      bg += color_letter(cell.bg);
    }
    fg += "|\n";
    bg += "|\n";
  }
  return text + fg + bg;
}

}  // namespace wrenix::e2e
