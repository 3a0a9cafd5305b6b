#pragma once

#include <filesystem>

namespace wrenix::fuzz {

// The one directory a fuzz run may write to: made on first use (in memory under /dev/shm
// where there is one, so that a save's fsync costs nothing), removed when the run ends.
const std::filesystem::path& scratch_dir();

// Removes whatever the last input left in the scratch directory.
void empty_scratch_dir();

}  // namespace wrenix::fuzz
