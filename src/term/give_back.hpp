#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wrenix::term {

// What gives the terminal back to the shell: the default colours, xterm's metaSendsEscape as
// it was before the run, the cursor shown and standing at the start of a fresh line below
// the frame (column 0 of the last row, then CR LF), so that the prompt and later output never
// print over the frame. Built without allocating, so that a crash handler can use it.
class GiveBackBytes {
 public:
  // rows: the terminal's height; 0 leaves out the move to the last row.
  explicit GiveBackBytes(std::uint16_t rows);
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  void append(std::string_view text);
  void append(char byte);

  std::array<char, 64> bytes_{};
  std::size_t size_ = 0;
};

// How long the end of a run waits for the terminal to take these bytes: a terminal that
// stopped reading (a stalled connection, a stopped screen or tmux client) delays the end by
// no more than this, and loses only these bytes.
inline constexpr std::chrono::milliseconds give_back_patience{1000};

}  // namespace wrenix::term
