// The key decoder on a long paste: a megabyte of text arriving at once.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "screen_benchmarks.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::bench {
namespace {

constexpr std::size_t paste_size = 1'000'000;

// The file's lines repeated up to the paste's size, cut after a line.
std::string paste_from(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string lines = text.str();
  std::string paste;
  while (paste.size() < paste_size) {
    paste += lines;
  }
  paste.resize(paste.rfind('\n', paste_size) + 1);
  return paste;
}

void decode_paste(benchmark::State& bench, const std::string& paste) {
  std::size_t keys = 0;
  for (auto _ : bench) {
    const term::DecodeResult result = term::decode_keys(paste, false);
    keys += result.events.size();
    benchmark::DoNotOptimize(result.events.data());
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * paste.size()));
  bench.counters["keys"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kAvgIterations);
}

}  // namespace

void register_decode_benchmarks(const std::filesystem::path& inputs, const InputSet& set) {
  for (const Input& input : {set.screen_ascii, set.screen_multi_byte}) {
    const std::string name =
        "decode/paste_1MB/" + std::string(input.script == Script::Ascii ? "ascii" : "multi_byte");
    benchmark::RegisterBenchmark(name.c_str(), decode_paste, paste_from(inputs / input.name))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace wrenix::bench
