#include "term/frame_writer.hpp"

namespace wrenix::term {

void write_frame_diff(const Grid&, const Grid&, FrameWriterState&, std::string&) {}  // placeholder

}  // namespace wrenix::term
