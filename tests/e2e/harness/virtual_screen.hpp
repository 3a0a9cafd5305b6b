#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace wrenix::e2e {

// A colour as the tests name it: one of the sixteen palette entries, or one of these two.
inline constexpr int default_color = -1;
inline constexpr int other_color = -2;  // RGB or a palette entry above 15

struct ScreenCell {
  std::string text;  // " " for a blank cell, "" for the right half of a wide character
  int fg = default_color;
  int bg = default_color;
  bool has_attributes = false;  // bold, underline, italic, blink, reverse, strike or a font
};

struct CursorState {
  int col = 0;
  int row = 0;
  bool visible = true;
  bool operator==(const CursorState&) const = default;
};

// A terminal emulator (libvterm) fed with everything the program under test writes.
class VirtualScreen {
 public:
  VirtualScreen(int cols, int rows);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int cols, int rows);
  // What the emulator answers to queries (device attributes, cursor reports), as a terminal would.
  std::string take_replies();

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  ScreenCell cell(int col, int row) const;
  // The row as UTF-8; a wide character appears once, a blank cell as a space.
  std::string row_text(int row) const;
  CursorState cursor() const;
  bool title_was_set() const { return recorded_.title_was_set; }
  // The rows scrolled off the top, oldest first, without blanks at their ends.
  const std::vector<std::string>& scrollback() const { return recorded_.scrollback; }
  // Whether text written now would take the terminal's default colours.
  bool pen_has_default_colors() const;
  // Every row, framed, plus the cursor: for failure messages.
  std::string describe() const;

 private:
  // What libvterm's callbacks record; its address is their user pointer.
  struct Recorded {
    bool cursor_visible = true;
    bool title_was_set = false;
    std::string replies;
    std::vector<std::string> scrollback;
  };

  VTerm* vterm_;
  VTermScreen* screen_;
  int cols_;
  int rows_;
  Recorded recorded_;
};

}  // namespace wrenix::e2e
