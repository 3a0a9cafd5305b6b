#pragma once

#include <cstdint>
#include <span>

namespace wrenix::term {

// How the editor answers a signal.
enum class SignalClass : std::uint8_t {
  Ending,    // through the main loop: unsaved edits kept, terminal restored, default action
  Stop,      // the terminal given back, then the process stops
  Continue,  // the terminal taken again and the screen redrawn
  Resize,    // the next frame is drawn at the new size
  Ignored,   // a write to a closed terminal, or beyond the file-size limit, fails instead
  Crash,     // the crash guard restores the terminal, then the process dies as it would have
};

struct HandledSignal {
  int signal;
  SignalClass kind;
};

// Every signal the editor handles, each once. The signals the main loop answers come in the
// order it answers them when several arrive together: the ending ones first, so that nothing
// delays keeping the edits. Every signal whose default action ends the process is here, the
// real-time ones too.
std::span<const HandledSignal> handled_signals();

}  // namespace wrenix::term
