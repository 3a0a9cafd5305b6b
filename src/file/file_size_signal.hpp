#pragma once

namespace wrenix::file {

// Makes a write beyond the file-size limit fail with EFBIG, reported like any failed save,
// instead of killing the editor with the unsaved edits. Called once at start-up.
void ignore_file_size_signal();

}  // namespace wrenix::file
