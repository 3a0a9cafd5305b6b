/*
 * Plays scripted keys to an editor in a pseudo-terminal and records what each one cost. A Session
 * starts the editor, waits for its first frame, then runs the saves, the key script and the memory
 * reading in that order, because each step relies on where the one before left the cursor and the
 * document. Keys go through press, which waits for a complete frame before the next may be sent.
 * The remaining functions measure the yardsticks: a bare terminal round trip, a plain command and
 * the pause that is subtracted from key times.
 */
#include "pty/sessions.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace wrenix::bench {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view type_key = "x";
constexpr std::string_view backspace_key = "\x7f";
constexpr std::string_view enter_key = "\r";
constexpr std::string_view ctrl_up_key = "\x1b[1;5A";
constexpr std::string_view ctrl_down_key = "\x1b[1;5B";
constexpr std::string_view ctrl_x_key = "\x18";
constexpr std::string_view ctrl_s_key = "\x13";
// keys() counts this many Rights before it walks on to the line's end, so the first line needs at
// least as many characters.
constexpr int byte_repetitions = 5;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string first_line_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start of the line as the screen shows it: short enough to fit beside any gutter.
std::string visible_prefix(const std::string& line) {
  // Steps back from the middle of a UTF-8 character. With three-byte characters, byte 20 is the
  // last of the seventh, so the end moves from 20 to 18 and six whole characters remain.
  std::size_t end = std::min<std::size_t>(line.size(), 20);
  while (end > 0 && end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0u) == 0x80u) {
    --end;
  }
  return line.substr(0, end);
}

// Counts the bytes that do not continue a UTF-8 character, so "é" counts once; keys() presses
// Right once for each.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
}

// Keeps references to the editor, the plan and the samples, which must outlive it. The editor
// starts in the constructor, so run() is good for one call.
class Session {
 public:
  Session(const Editor& editor, const SessionPlan& plan, Samples& samples)
      : editor_(editor),
        plan_(plan),
        samples_(samples),
        program_(command(editor, plan), 80, 24, editor.environment) {}

  void run() {
    const std::string first_line = first_line_of(plan_.file);
    const Output start = program_.read(first_frame(editor_, visible_prefix(first_line)));
    if (!start.complete) {
      throw std::runtime_error(editor_.name + " showed no first frame of " + plan_.label + ":\n" +
                               program_.screen().describe());
    }
    // Ends at the last byte's arrival, so the quiet wait that confirms the frame is not counted.
    record("start", seconds(start.last - program_.started()));
    // Before any other key, so that the document is saved unedited or with the one character.
    if (editor_.kind == EditorKind::Wrenix && plan_.save_repetitions > 0) {
      // Typed once, before the loop, so the first save is the one that has the edit to write.
      if (plan_.types_before_saving) {
        press(type_key);
      }
      for (int i = 0; i < plan_.save_repetitions; ++i) {
        // Ctrl+X gets its own frame before the clock for Ctrl+S starts, so only the second key is
        // timed.
        press(ctrl_x_key);
        record(plan_.types_before_saving ? "save_after_typing" : "save",
               key_seconds(press(ctrl_s_key)));
      }
    }
    // line_keys takes precedence, and key_repetitions is then the number of its rounds.
    if (plan_.line_keys) {
      line_keys();
    } else if (plan_.key_repetitions > 0) {
      keys(char_count(first_line));
    }
    // Read before quitting, while the process still has its memory figures in /proc.
    record("peak_rss", static_cast<double>(program_.peak_rss()));
    program_.quit(editor_.quit, milliseconds(60'000));
  }

 private:
  // Static, as it runs in the initializer list, before program_ exists.
  static std::vector<std::string> command(const Editor& editor, const SessionPlan& plan) {
    std::vector<std::string> argv = editor.command;
    argv.push_back(plan.file);
    return argv;
  }

  // Gives names such as "key/type/vim/LABEL". The rows in main.cpp spell out the same names, and a
  // measurement not found under its name is left out of the table, so change both together.
  void record(const std::string& what, double value) {
    samples_.add(what + "/" + editor_.name + "/" + plan_.label, value);
  }

  // Up is ESC O A in application mode and ESC [ A otherwise, by the mode at the time of the call.
  std::string arrow(char final_byte) const {
    return std::string(program_.application_cursor_keys() ? "\x1bO" : "\x1b[") + final_byte;
  }

  struct Pressed {
    Clock::time_point sent;
    Output output;
  };

  Pressed press(std::string_view key) {
    const Clock::time_point sent = Clock::now();
    program_.send(key);
    Output output = program_.read(key_frame(editor_));
    if (!output.complete) {
      throw std::runtime_error(editor_.name + " drew no frame for a key on " + plan_.label);
    }
    return {sent, std::move(output)};
  }

  // The pause is taken off only for editors that make one: a last byte after 27.5 ms with a pause
  // of 25.1 ms gives 2.4 ms.
  double key_seconds(const Pressed& pressed) const {
    const Clock::duration pause = editor_.pauses_after_key ? plan_.pause : Clock::duration{};
    return seconds(pressed.output.last - pressed.sent - pause);
  }

  // One press yields three samples: the time to the last byte, the time to the first, and the size
  // of the answer.
  void timed(const std::string& name, std::string_view key) {
    const Pressed pressed = press(key);
    const Clock::duration pause = editor_.pauses_after_key ? plan_.pause : Clock::duration{};
    record("key/" + name, key_seconds(pressed));
    record("first_byte/" + name, seconds(pressed.output.first - pressed.sent - pause));
    record("bytes/" + name, static_cast<double>(pressed.output.bytes.size()));
  }

  void counted(const std::string& name, std::string_view key) {
    record("bytes/" + name, static_cast<double>(press(key).output.bytes.size()));
  }

  // The cursor starts at the first line's first character.
  void keys(std::size_t first_line_chars) {
    // press throws if no frame follows, so these keys must make the editor draw.
    if (!editor_.prepare.empty()) {
      press(editor_.prepare);
    }
    // Built after the preparing keys, which may have changed the cursor key mode.
    const std::string right = arrow('C');
    const std::string down = arrow('B');
    const std::string up = arrow('A');
    for (int i = 0; i < byte_repetitions; ++i) {
      counted("right", right);
    }
    // Starts at the Rights already pressed: on a line of 12 characters, 5 were counted and 7
    // remain.
    for (std::size_t i = byte_repetitions; i < first_line_chars; ++i) {
      press(right);
    }
    // At the end of the first line.
    for (int i = 0; i < byte_repetitions; ++i) {
      counted("type_at_line_end", type_key);
      press(backspace_key);
    }
    // Each pair undoes itself, so every round meets the same text with the cursor in the same
    // place.
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("type", type_key);
      timed("backspace", backspace_key);
    }
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("enter", enter_key);
      timed("backspace_join", backspace_key);
    }
    for (int i = 0; i < byte_repetitions; ++i) {
      counted("down", down);
      press(up);
    }
    // The same two keys halfway down the pane, with rows above and below.
    const int middle_row = editor_.text_rows / 2;
    // With 23 text rows this is 11 Downs, to the twelfth row, with 11 rows on either side.
    for (int i = 0; i < middle_row; ++i) {
      press(down);
    }
    for (int i = 0; i < byte_repetitions; ++i) {
      counted("enter_in_the_middle", enter_key);
      counted("backspace_join_in_the_middle", backspace_key);
    }
    for (int i = 0; i < middle_row; ++i) {
      press(up);
    }
    // Counts from 1 because the cursor is already on the first row: 22 Downs reach row 23.
    for (int i = 1; i < editor_.text_rows; ++i) {
      press(down);
    }
    // On the last row of text: Down scrolls.
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("down_at_last_row", down);
      if (editor_.kind == EditorKind::Wrenix) {
        press(ctrl_up_key);
      }
    }
    if (editor_.kind == EditorKind::Wrenix) {
      for (int i = 0; i < plan_.key_repetitions; ++i) {
        timed("ctrl_down", ctrl_down_key);
        press(ctrl_up_key);
      }
    }
  }

  // The cursor starts on the first line; the second is the one measured, entered a few
  // characters from its start, as Down from the first line brings it there.
  void line_keys() {
    const std::string right = arrow('C');
    const std::string left = arrow('D');
    const std::string down = arrow('B');
    const std::string up = arrow('A');
    // Fits in the short first line that main.cpp writes, "above", so Down enters the next line at
    // its fourth character.
    for (int i = 0; i < 3; ++i) {
      press(right);
    }
    // Up leaves the measured line each round, so every Down enters it anew.
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("line_down", down);
      timed("line_up", up);
    }
    press(down);
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("line_right", right);
      timed("line_left", left);
    }
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("line_type", type_key);
      timed("line_backspace", backspace_key);
    }
    // Enter splits the line near its start, so nearly all of it moves to a new line, and Backspace
    // joins it again.
    for (int i = 0; i < plan_.key_repetitions; ++i) {
      timed("line_enter", enter_key);
      timed("line_backspace_join", backspace_key);
    }
  }

  const Editor& editor_;
  const SessionPlan& plan_;
  Samples& samples_;
  PtyProgram program_;
};

}  // namespace

void run_session(const Editor& editor, const SessionPlan& plan, Samples& samples) {
  // The temporary is destroyed with this statement, also on an exception, so no editor is left
  // running into the next session.
  Session(editor, plan, samples).run();
}

void run_pty_round_trip(int repetitions, Samples& samples) {
  // With the terminal's own echo off, a byte returns only by way of cat; "ready" is printed after
  // stty, so no key is sent before the mode is set.
  PtyProgram program({"/bin/sh", "-c", "stty raw -echo && echo ready && exec cat"}, 80, 24);
  const Completion ready{
      .done = [](const e2e::VirtualScreen&,
                 std::string_view bytes) { return bytes.find("ready") != std::string_view::npos; },
      .quiet = milliseconds(100)};
  program.read(ready);
  const Completion echoed{
      .done = [](const e2e::VirtualScreen&, std::string_view bytes) { return !bytes.empty(); },
      .quiet = milliseconds(5)};
  for (int i = 0; i < repetitions; ++i) {
    const Clock::time_point sent = Clock::now();
    program.send("x");
    const Output output = program.read(echoed);
    samples.add("key/round_trip/pty", seconds(output.last - sent));
  }
  program.quit("\x04", milliseconds(2000));
}

double time_command(const std::vector<std::string>& argv) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  // execv wants pointers to mutable characters, hence the copy, which must stay unchanged until
  // the child has started.
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Only standard output is discarded; the command's error messages still show.
    const int null_device = open("/dev/null", O_WRONLY);
    dup2(null_device, STDOUT_FILENO);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = seconds(Clock::now() - start);
  // A command that could not be started exits with 127 and ends here too, so a failed run never
  // becomes a sample.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
  return elapsed;
}

Clock::duration measured_pause(Samples& samples) {
  std::vector<Clock::duration> pauses;
  for (int i = 0; i < 41; ++i) {
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(milliseconds(25));
    pauses.push_back(Clock::now() - start);
    samples.add("pause", seconds(pauses.back()));
  }
  std::sort(pauses.begin(), pauses.end());
  // The median of 41, the element at index 20, so a few long oversleeps do not shift what is
  // subtracted from the key times.
  return pauses[pauses.size() / 2];
}

}  // namespace wrenix::bench
