// wrenix_screen_bench --inputs=DIR [--quick] [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "screen_benchmarks.hpp"

int main(int argc, char** argv) {
  using namespace wrenix::bench;
  std::filesystem::path inputs;
  bool quick = false;
  std::vector<char*> rest;
  // Starts at 0 so that the program name stays first in rest, where Initialize expects it.
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--inputs=")) {
      inputs = argument.substr(9);
    } else if (argument == "--quick") {
      quick = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (inputs.empty()) {
    std::cerr << "Usage: " << argv[0] << " --inputs=DIR [--quick] [benchmark flags]\n";
    return 2;
  }
  int rest_count = static_cast<int>(rest.size());
  // Removes the flags it knows and lowers rest_count, so whatever is left besides the name is a
  // mistake and ends the run with 2.
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) {
    return 2;
  }
  const InputSet set = input_set(quick);
  // These calls list the benchmarks in the order they will run; timing starts in
  // RunSpecifiedBenchmarks.
  register_frame_benchmarks(inputs, set);
  register_decode_benchmarks(inputs, set);
  // Before the turns, which edit the huge document too.
  register_save_benchmarks(inputs, set);
  register_turn_benchmarks(inputs, set);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
