// wrenix_pty_bench --wrenix=PATH --inputs=DIR [--quick] [--line-keys-only] [--micro=JSON]...
//
// Runs wrenix, vim and nano (those installed) in pseudo-terminals of 80x24 on the files that
// wrenix_make_inputs wrote, times cat and cp on them, reads the micro-benchmarks' JSON
// reports, and prints one table of everything with each goal's verdict.

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input_set.hpp"
#include "pty/benchmark_json.hpp"
#include "pty/editors.hpp"
#include "pty/report.hpp"
#include "pty/sessions.hpp"

namespace wrenix::bench {
namespace {

struct Options {
  std::string wrenix;
  std::filesystem::path inputs;
  bool quick = false;
  // Only the keys on a long line against a short one, for a quick look at them alone.
  bool line_keys_only = false;
  std::vector<std::string> micro_reports;
};

// The parts one after another.
std::string joined(std::initializer_list<std::string_view> parts) {
  // In C++20 std::string has no operator+ for a std::string_view, so names that mix strings, views
  // and literals are put together here.
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

std::string line_label(std::size_t bytes) {
  return "line_of_" + std::to_string(bytes) + "_bytes";
}

// Drops the last extension: an input named big.txt gets the label big. Labels end the sample names
// that the sessions and the cat and cp timings use, so the report rows must build theirs with this
// same function. The micro-benchmarks' names carry the full file name instead.
std::string label_of(const Input& input) {
  return std::filesystem::path(input.name).stem().string();
}

std::string path_of(const Options& options, const Input& input) {
  return (options.inputs / input.name).string();
}

// Goes to stderr so that stdout carries nothing but the table; std::endl flushes, so the line is
// visible before the long measurement that follows it.
void progress(const std::string& text) {
  std::cerr << text << std::endl;
}

std::vector<Editor> installed_editors(const Options& options) {
  std::vector<Editor> editors{wrenix_editor(options.wrenix),
                              wrenix_without_journal(options.wrenix)};
  if (access("/usr/bin/vim", X_OK) == 0) {
    editors.push_back(vim_editor());
  }
  if (access("/usr/bin/nano", X_OK) == 0) {
    editors.push_back(nano_editor());
  }
  return editors;
}

// For each start-up input, records its size, times cat on it and then opens it afresh in each
// editor, one session per repetition. The goals that compare with cat or with the file size find
// their samples only for inputs in set.start_up.
void measure_start_up(const Options& options, const InputSet& set,
                      const std::vector<Editor>& editors, Clock::duration pause, Samples& samples) {
  for (const Input& input : set.start_up) {
    const std::string path = path_of(options, input);
    // Files of 64 MiB (67,108,864 bytes) or more get 3 repetitions, or 2 with --quick; smaller
    // ones get 5 either way.
    const int repetitions = input.size >= (std::size_t{64} << 20) ? (options.quick ? 2 : 3) : 5;
    time_command({"/bin/cat", path});  // into the page cache, as for everyone after
    samples.add("file_size/" + label_of(input), static_cast<double>(input.size));
    for (int i = 0; i < repetitions; ++i) {
      samples.add("start/cat/" + label_of(input), time_command({"/bin/cat", path}));
    }
    for (const Editor& editor : editors) {
      progress("start-up: " + editor.name + " on " + input.name);
      for (int i = 0; i < repetitions; ++i) {
        run_session(editor, {.file = path, .label = label_of(input), .pause = pause}, samples);
      }
    }
  }
}

// Runs one session per editor and file, with the key repetitions inside it, so the huge file is
// loaded once per editor rather than once per key.
void measure_keys(const Options& options, const InputSet& set, const std::vector<Editor>& editors,
                  Clock::duration pause, Samples& samples) {
  const int key_repetitions = options.quick ? 15 : 40;
  for (const Input& input : {set.hundred_lines, set.huge}) {
    for (const Editor& editor : editors) {
      progress("keys: " + editor.name + " on " + input.name);
      run_session(editor,
                  {.file = path_of(options, input),
                   .label = label_of(input),
                   .key_repetitions = key_repetitions,
                   .pause = pause},
                  samples);
    }
  }
}

// A line of `bytes` ASCII words between two short lines.
std::string write_line_between_short_ones(const Options& options, std::size_t bytes,
                                          const std::string& label) {
  const std::string path = (options.inputs / (label + ".txt")).string();
  std::ofstream out(path, std::ios::binary);
  out << "above\n";
  const std::string words = "alpha beta wren editor line ";
  std::string line;
  line.reserve(bytes);
  while (line.size() < bytes) {
    line += words.substr(0, bytes - line.size());
  }
  out << line << "\nbelow\n";
  return path;
}

constexpr std::size_t hundred_megabytes = 100'000'000;

// wrenix only: the other editors' cost on a long line is not what these rows compare.
void measure_line_keys(const Options& options, Clock::duration pause, Samples& samples) {
  const int key_repetitions = options.quick ? 15 : 40;
  const Editor wrenix = wrenix_editor(options.wrenix);
  for (const auto& [bytes, label] : {std::pair{std::size_t{100}, line_label(100)},
                                     std::pair{hundred_megabytes, line_label(hundred_megabytes)}}) {
    const std::string path = write_line_between_short_ones(options, bytes, label);
    progress("keys on a line of " + std::to_string(bytes) + " bytes");
    run_session(wrenix,
                {.file = path,
                 .label = label,
                 .key_repetitions = key_repetitions,
                 .line_keys = true,
                 .pause = pause},
                samples);
    std::filesystem::remove(path);
  }
}

// The sessions that save the huge file's copy go by a name of their own, so that their
// start-ups and peak memory do not count among the file's.
std::string saved_label(const InputSet& set) {
  return label_of(set.huge) + "_copy";
}

// The same, saved while its times are still recent.
std::string fresh_label(const InputSet& set) {
  return saved_label(set) + "_fresh";
}

// A save reads the file once more to compare its hash where the file's times were at most
// two whole seconds old when they were recorded (another program's write in the same step of
// a coarse clock would otherwise go unseen). A user's file is older than that; a copy just
// made, or just saved by the session before, is not. Past this wait it is as a user's would be.
constexpr std::chrono::milliseconds past_recent_times{3100};

// cp and sync, then wrenix's keyed saves of the copy by turns, so that the disk's and the
// machine's moods fall on all alike: unedited at once (the save reads the copy again), then,
// each after the copy has aged, unedited and after one typed character.
void measure_saves(const Options& options, const InputSet& set, Clock::duration pause,
                   Samples& samples) {
  progress("saves of " + set.huge.name + ", by turns with cp");
  const std::string path = path_of(options, set.huge);
  const std::string copy = path + ".copy";
  const std::string huge = label_of(set.huge);
  const Editor wrenix = wrenix_editor(options.wrenix);
  const int repetitions = options.quick ? 3 : 5;
  for (int i = 0; i < repetitions; ++i) {
    const double cp = time_command({"/bin/cp", path, copy});
    samples.add("save/cp/" + huge, cp);
    // What a save that survives a crash adds: the copy flushed to the disk.
    samples.add("save/cp_and_fsync/" + huge, cp + time_command({"/bin/sync", copy}));
    run_session(wrenix,
                {.file = copy,
                 .label = fresh_label(set),
                 .save_repetitions = 1,
                 .types_before_saving = false,
                 .pause = pause},
                samples);
    for (const bool typed : {false, true}) {
      std::this_thread::sleep_for(past_recent_times);
      run_session(wrenix,
                  {.file = copy,
                   .label = saved_label(set),
                   .save_repetitions = 1,
                   .types_before_saving = typed,
                   .pause = pause},
                  samples);
    }
    std::filesystem::remove(copy);
  }
}

// The second argument of each row is a sample name and has to match, character for character, the
// name under which the measurement was added. Renaming a sample means changing it in the measuring
// code, in these rows and in the goals.
void start_up_rows(Report& report, const InputSet& set, const std::vector<Editor>& editors) {
  report.heading("Start-up to the last byte of the first complete frame (80x24)");
  for (const Input& input : set.start_up) {
    for (const Editor& editor : editors) {
      report.measured(label_of(input) + ": " + editor.name,
                      "start/" + editor.name + "/" + label_of(input), Unit::Seconds);
    }
    report.measured(label_of(input) + ": cat FILE >/dev/null", "start/cat/" + label_of(input),
                    Unit::Seconds);
  }
  report.heading("Peak resident set (VmHWM) just before quitting");
  for (const Input& input : set.start_up) {
    for (const Editor& editor : editors) {
      report.measured(label_of(input) + ": " + editor.name,
                      "peak_rss/" + editor.name + "/" + label_of(input), Unit::Mebibytes);
    }
  }
}

// These names are the middle part of the samples key/NAME/EDITOR/LABEL, so they must be spelled as
// the samples are.
constexpr std::string_view pty_keys[] = {"type",           "backspace",        "enter",
                                         "backspace_join", "down_at_last_row", "ctrl_down"};

// Reports key times for the small and the huge file, so that the two can be compared, but byte
// counts for the hundred-line file alone. The byte rows cover more keys than pty_keys, among them
// the edits in the middle of the pane.
void key_rows(Report& report, const InputSet& set, const std::vector<Editor>& editors) {
  report.heading(
      "Key to the last byte of its frame through the pty (wrenix less its measured pause)");
  report.measured("bare pty round trip through a raw cat", "key/round_trip/pty", Unit::Seconds);
  for (const Input& input : {set.hundred_lines, set.huge}) {
    for (const std::string_view key : pty_keys) {
      for (const Editor& editor : editors) {
        report.measured(label_of(input) + ": " + std::string(key) + ": " + editor.name,
                        "key/" + std::string(key) + "/" + editor.name + "/" + label_of(input),
                        Unit::Seconds);
      }
    }
    for (const Editor& editor : editors) {
      report.measured(label_of(input) + ": type, to the first byte: " + editor.name,
                      "first_byte/type/" + editor.name + "/" + label_of(input), Unit::Seconds);
    }
  }
  report.heading("Bytes written for one key (80x24, " + label_of(set.hundred_lines) + ")");
  for (const std::string_view key :
       {"type_at_line_end", "right", "down", "type", "backspace", "enter", "backspace_join",
        "enter_in_the_middle", "backspace_join_in_the_middle", "down_at_last_row", "ctrl_down"}) {
    for (const Editor& editor : editors) {
      report.measured(
          std::string(key) + ": " + editor.name,
          "bytes/" + std::string(key) + "/" + editor.name + "/" + label_of(set.hundred_lines),
          Unit::Bytes);
    }
  }
}

void line_key_rows(Report& report) {
  report.heading(
      "Keys on a 100-byte line and on a 100 MB one, between two short lines, "
      "through the pty (wrenix less its measured pause)");
  for (const char* key : {"line_down", "line_up", "line_right", "line_left", "line_type",
                          "line_backspace", "line_enter", "line_backspace_join"}) {
    for (const std::size_t bytes : {std::size_t{100}, hundred_megabytes}) {
      report.measured(joined({key + 5, ": ", line_label(bytes)}),
                      joined({"key/", key, "/wrenix/", line_label(bytes)}), Unit::Seconds);
    }
  }
}

void save_rows(Report& report, const InputSet& set) {
  const std::string huge = label_of(set.huge);
  report.heading("Saving " + huge + " (the keyed saves by turns with cp, on its copy)");
  report.measured("wrenix: Ctrl+X Ctrl+S to the frame that reports it, unedited",
                  "save/wrenix/" + saved_label(set), Unit::Seconds);
  report.measured("wrenix: the same after one character typed at the first line's start",
                  "save_after_typing/wrenix/" + saved_label(set), Unit::Seconds);
  report.measured("wrenix: unedited, the copy's times recent (the save reads it again)",
                  "save/wrenix/" + fresh_label(set), Unit::Seconds);
  report.measured("wrenix in process, unedited",
                  "micro/save/unedited/" + set.huge.name + "/iterations:1", Unit::Seconds);
  report.measured("wrenix in process, one character typed in the middle line",
                  "micro/save/one_edit_in_the_middle/" + set.huge.name + "/iterations:1",
                  Unit::Seconds);
  report.measured("cp FILE COPY", "save/cp/" + huge, Unit::Seconds);
  report.measured("cp FILE COPY, then sync COPY", "save/cp_and_fsync/" + huge, Unit::Seconds);
}

// Takes its rows from the samples present rather than from a list, so the reports must have been
// read before this runs. The prefix with its slash leaves out the micro_bytes_per_cell_byte/
// samples, which are ratios and not seconds.
void micro_rows(Report& report, const Samples& samples) {
  report.heading("Micro-benchmarks (Google Benchmark repetitions; turns: time per turn)");
  for (const std::string& name : samples.names_starting_with("micro/")) {
    // Cuts off the six characters of "micro/": micro/save/x is shown as save/x.
    report.measured(name.substr(6), name, Unit::Seconds);
  }
}

// In a ratio goal the first sample name is divided by the second and the last argument is the
// limit. With 1.0 / 3, a vim start-up of 3 s allows wrenix 1 s; with 5, a cat of 0.2 s allows it
// the same 1 s.
void goal_rows(Report& report, const InputSet& set) {
  const std::string huge = label_of(set.huge);
  const std::string small = label_of(set.hundred_lines);
  report.heading("Goals");
  report.ratio_at_most("start-up " + huge + ": wrenix / vim", "start/wrenix/" + huge,
                       "start/vim/" + huge, 1.0 / 3);
  report.ratio_at_most("start-up " + huge + ": wrenix / cat", "start/wrenix/" + huge,
                       "start/cat/" + huge, 5);
  report.ratio_at_most("peak RSS " + huge + ": wrenix / vim", "peak_rss/wrenix/" + huge,
                       "peak_rss/vim/" + huge, 1);
  for (const char* pair : {"type_and_backspace", "enter_and_backspace_join",
                           "down_at_last_row_and_ctrl_up", "ctrl_down_and_ctrl_up"}) {
    for (const char* place : {"first_line", "middle"}) {
      // Turn samples come from the micro-benchmarks, so the full file name goes into them, while
      // the row's label uses the short one. The limit of 1.5 lets a turn of 2 ms on the small file
      // take 3 ms on the huge one.
      const std::string turn = joined({"micro/turn/", pair, "/"});
      report.ratio_at_most(
          joined({"turn in process, ", pair, " at ", place, ": ", huge, " / ", small}),
          joined({turn, set.huge.name, "/", place}),
          joined({turn, set.hundred_lines.name, "/", place}), 1.5);
    }
  }
  for (const char* key : {"type", "enter", "backspace_join", "down_at_last_row", "ctrl_down"}) {
    // The prefix ends in a slash, so adding a label completes the sample name for either file.
    const std::string name = joined({"key/", key, "/wrenix/"});
    report.ratio_at_most(joined({"pty key ", key, ": ", huge, " / ", small}), name + huge,
                         name + small, 1.5);
  }
  // vim has no Ctrl+Down; its Down at the last row scrolls the same one line.
  for (const std::string_view key :
       {"type", "enter", "backspace_join", "down_at_last_row", "ctrl_down"}) {
    const std::string_view vim_key = key == "ctrl_down" ? "down_at_last_row" : key;
    for (const std::string& document : {small, huge}) {
      report.ratio_at_most(joined({"pty key ", key, " ", document, ": wrenix / vim"}),
                           joined({"key/", key, "/wrenix/", document}),
                           joined({"key/", vim_key, "/vim/", document}), 1);
    }
  }
  const std::string huge_multi_byte = label_of(set.huge_multi_byte);
  report.ratio_at_most("start-up " + huge_multi_byte + " / " + huge + ": wrenix",
                       "start/wrenix/" + huge_multi_byte, "start/wrenix/" + huge, 1.3);
  // Both samples are in bytes, so the ratio needs no conversion: a file of 1000 MiB allows a peak
  // of 1150 MiB. The file size is recorded in measure_start_up, so this input has to be in
  // set.start_up.
  report.ratio_at_most("peak RSS " + huge_multi_byte + ": wrenix / file size",
                       "peak_rss/wrenix/" + huge_multi_byte, "file_size/" + huge_multi_byte, 1.15);
  // Byte goals are absolute limits rather than ratios, and they use the hundred-line file, as the
  // byte rows do.
  report.at_most("bytes for a character typed at a line's end",
                 "bytes/type_at_line_end/wrenix/" + small, 24, Unit::Bytes);
  report.at_most("bytes for Right", "bytes/right/wrenix/" + small, 20, Unit::Bytes);
  report.at_most("bytes for Down", "bytes/down/wrenix/" + small, 20, Unit::Bytes);
  report.at_most("bytes for Enter in the middle of the pane",
                 "bytes/enter_in_the_middle/wrenix/" + small, 300, Unit::Bytes);
  report.at_most("bytes for Backspace joining in the middle of the pane",
                 "bytes/backspace_join_in_the_middle/wrenix/" + small, 300, Unit::Bytes);
  // Shared by both in-process save goals: if cp and sync together take 3 s, the limit of 2 allows
  // each save 6 s.
  const std::string cp_and_sync = "save/cp_and_fsync/" + huge;
  report.ratio_at_most("save " + huge + " in process, unedited: wrenix / cp and sync",
                       "micro/save/unedited/" + set.huge.name + "/iterations:1", cp_and_sync, 2);
  report.ratio_at_most("save " + huge + " in process, one edit in the middle: wrenix / cp and sync",
                       "micro/save/one_edit_in_the_middle/" + set.huge.name + "/iterations:1",
                       cp_and_sync, 2);
}

// Saves at the disk's pace and frames of every script quick to draw and cheap to send.
void save_and_frame_goal_rows(Report& report, const InputSet& set) {
  report.heading("Goals: saves at the disk's pace, frames of every script");
  const std::string huge = label_of(set.huge);
  for (const auto& [save, what] : {std::pair{"save", "unedited"},
                                   std::pair{"save_after_typing", "after one typed character"}}) {
    report.ratio_at_most(
        joined({"save ", huge, ", Ctrl+X Ctrl+S ", what, ": wrenix / cp and sync"}),
        joined({save, "/wrenix/", saved_label(set)}), "save/cp_and_fsync/" + huge, 1.25);
  }
  for (const auto& [frame, limit] : {std::pair{"every_row_changes/500x200/multi_byte", 2e-3},
                                     std::pair{"first_frame/500x200/multi_byte", 2e-3},
                                     std::pair{"every_row_changes/500x200/ascii", 1e-3},
                                     std::pair{"first_frame/500x200/ascii", 1e-3}}) {
    report.at_most(std::string("frame ") + frame, std::string("micro/frame/") + frame, limit,
                   Unit::Seconds);
  }
  // Text bytes against the ASCII frame's: the cost of the moves that follow characters of
  // disputed width, which CJK needs none of.
  for (const auto& [script, limit] : {std::pair{"cjk", 1.1}, std::pair{"ambiguous", 1.35}}) {
    report.ratio_at_most(
        joined({"first frame 80x24, bytes per byte of its cells: ", script, " / ascii"}),
        joined({"micro_bytes_per_cell_byte/frame/first_frame/80x24/", script}),
        "micro_bytes_per_cell_byte/frame/first_frame/80x24/ascii", limit);
  }
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--wrenix=")) {
      options.wrenix = argument.substr(9);
    } else if (argument.starts_with("--inputs=")) {
      options.inputs = argument.substr(9);
    } else if (argument == "--line-keys-only") {
      options.line_keys_only = true;
    } else if (argument.starts_with("--micro=")) {
      options.micro_reports.emplace_back(argument.substr(8));
    } else if (argument == "--quick") {
      options.quick = true;
    } else {
      throw std::runtime_error("unknown argument " + std::string(argument));
    }
  }
  if (options.wrenix.empty() || options.inputs.empty()) {
    throw std::runtime_error(
        "Usage: wrenix_pty_bench --wrenix=PATH --inputs=DIR [--quick] [--line-keys-only] "
        "[--micro=JSON]...");
  }
  return options;
}

}  // namespace
}  // namespace wrenix::bench

int main(int argc, char** argv) {
  using namespace wrenix::bench;
  try {
    const Options options = parse(argc, argv);
    const InputSet set = input_set(options.quick);
    const std::vector<Editor> editors = installed_editors(options);
    // The least timer slack, inherited by every program started: wrenix's pause then
    // overshoots its 25 ms by little and by much the same as the pause measured here, which
    // is subtracted from its key times.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Samples samples;
    const Clock::duration pause = measured_pause(samples);
    run_pty_round_trip(options.quick ? 20 : 50, samples);
    if (options.line_keys_only) {
      measure_line_keys(options, pause, samples);
      Report report(samples);
      line_key_rows(report);
      std::cout << report.table();
      return 0;
    }
    measure_start_up(options, set, editors, pause, samples);
    measure_keys(options, set, editors, pause, samples);
    measure_line_keys(options, pause, samples);
    measure_saves(options, set, pause, samples);
    for (const std::string& report : options.micro_reports) {
      read_benchmark_json(report, samples);
    }
    Report report(samples);
    report.measured("the 25 ms pause as this machine sleeps it", "pause", Unit::Seconds);
    start_up_rows(report, set, editors);
    key_rows(report, set, editors);
    line_key_rows(report);
    save_rows(report, set);
    micro_rows(report, samples);
    goal_rows(report, set);
    save_and_frame_goal_rows(report, set);
    std::cout << report.table();
  } catch (const std::exception& error) {
    std::cerr << "wrenix_pty_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
