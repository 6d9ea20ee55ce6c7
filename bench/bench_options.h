#pragma once
// A benchmark program's command line, answered as every program of ours
// answers: --help lists Google Benchmark's options and exits 0; an option it
// does not know is named, with the usage, and the program exits 2.
#include <optional>

namespace qvk::bench {

// Runs benchmark::Initialize; nullopt: go on and run the benchmarks.
std::optional<int> InitializeBenchmarks(int* argc, char** argv);

}  // namespace qvk::bench
