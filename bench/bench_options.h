#pragma once
// A benchmark program's command line, answered as every program of ours
// answers: --help lists Google Benchmark's options and exits 0; an option it
// does not know is named, with the usage, and the program exits 2.
#include <optional>

namespace qvk::bench {

// Runs benchmark::Initialize; nullopt: go on and run the benchmarks.
std::optional<int> InitializeBenchmarks(int* argc, char** argv);

// A bench's whole run on the core it starts on: the options read, the line
// naming the core and the load average, the benchmarks; the exit code.
int RunOnOneCore(int argc, char** argv);

}  // namespace qvk::bench
