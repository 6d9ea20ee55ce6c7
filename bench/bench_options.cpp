/*
 * Google Benchmark takes the options it knows out of argv, so whatever is left after the program
 * name is reported as a usage error. The name from argv[0] is stored before that parsing because
 * the help and the error text both print it.
 */
#include "bench/bench_options.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "common/cli/command_line.h"

namespace qvk::bench {
namespace {

std::string& ProgramName() {
  static std::string name;
  return name;
}

std::string Usage() {
  return "usage: " + ProgramName() +
         " [--benchmark_filter=REGEX] [--benchmark_repetitions=N] "
         "[--benchmark_format=console|json|csv] ... (--help lists them all)\n";
}

void PrintHelp() {
  std::fputs(Usage().c_str(), stdout);
  benchmark::PrintDefaultHelp();
}

}  // namespace

std::optional<int> InitializeBenchmarks(int* argc, char** argv) {
  ProgramName() = std::filesystem::path(argv[0]).filename().string();
  // PrintHelp takes no arguments, so it can reach the name only through ProgramName(), which must
  // be set by now.
  benchmark::Initialize(argc, argv, &PrintHelp);  // --help prints and ends the program (0)
  if (*argc <= 1) return std::nullopt;
  return cli::UsageError(ProgramName().c_str(), "unknown option " + std::string(argv[1]), Usage());
}

int RunOnOneCore(int argc, char** argv) {
  const int core = KeepToOneCore();
  if (const auto code = InitializeBenchmarks(&argc, argv)) return *code;
  PrintCoreAndLoad(core);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qvk::bench
