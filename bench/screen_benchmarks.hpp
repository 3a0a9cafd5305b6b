#pragma once

#include <filesystem>

#include "input_set.hpp"

namespace wrenix::bench {

// Each registers its Google Benchmark cases on the files that wrenix_make_inputs wrote.
void register_frame_benchmarks(const std::filesystem::path& inputs, const InputSet& set);
void register_decode_benchmarks(const std::filesystem::path& inputs, const InputSet& set);
void register_save_benchmarks(const std::filesystem::path& inputs, const InputSet& set);
void register_turn_benchmarks(const std::filesystem::path& inputs, const InputSet& set);

}  // namespace wrenix::bench
