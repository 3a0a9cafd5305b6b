#pragma once

#include <string>
#include <string_view>

namespace wrenix::utf8 {

// `text` as a message may carry it to a terminal: every byte of a control character (C0,
// DEL, C1 as a raw byte or as UTF-8), of every bidirectional control (U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and every byte that is not part of valid UTF-8 as "\xhh", a
// backslash as "\\", everything else as it is. A file name can then neither move the cursor,
// set colours or the window title, reorder the rest of the line, nor be mistaken for another
// name.
std::string escaped(std::string_view text);

}  // namespace wrenix::utf8
