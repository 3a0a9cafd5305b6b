#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pty/pty_program.hpp"

namespace wrenix::bench {

enum class EditorKind { Wrenix, Vim, Nano };

// How to run one editor and how to tell when it has finished drawing.
struct Editor {
  EditorKind kind = EditorKind::Wrenix;
  std::string name;
  std::vector<std::string> command;  // the file's path goes after these
  // "NAME=value" entries for its environment, besides the harness's.
  std::vector<std::string> environment;
  std::string quit;  // the keys that end it without saving
  // Keys to send once the first frame is there, before any measurement (vim's insert mode).
  std::string prepare;
  // Whether the editor pauses after each key before it draws (wrenix's 25 ms).
  bool pauses_after_key = false;
  // Rows of text the editor shows at 80x24.
  int text_rows = 0;
};

// wrenix keeps its journal in the state folder the harness gives each program it starts.
Editor wrenix_editor(const std::string& binary);
// wrenix with its journal off: its state folder cannot be made.
Editor wrenix_without_journal(const std::string& binary);
Editor vim_editor();
Editor nano_editor();

// The first frame is complete once the file's first line is on the screen and, for wrenix,
// the cursor has been shown after it; the others are taken to be done when their output
// then stops for a while.
Completion first_frame(const Editor& editor, const std::string& first_line);
// A key's frame: for wrenix, the cursor shown again after it; for the others, output that
// then stops for a while.
Completion key_frame(const Editor& editor);

}  // namespace wrenix::bench
