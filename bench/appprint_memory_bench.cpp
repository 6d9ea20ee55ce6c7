// Peak memory of appprint printing one card in a process of its own: the
// built-in sample card, and a card whose one text item is a "W" at 1000 pt
// (the description's largest size), placed so that the glyph covers the
// card and runs off it. The glyph is rendered only when its string needs it
// and drawn clipped to the card: its peak stays within kGlyphCardExtraMB of
// the sample's, or the benchmark fails.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "platform/process/module.h"
#include "platform/spool/printers.h"

extern char** environ;

namespace {

using namespace qvk;
namespace fs = std::filesystem;

constexpr char16_t kQueue[] = u"Bench Printer";
constexpr char16_t kPort[] = u"USB001";  // no printer answers: the job stays in the queue
constexpr int kExitPrinted = 0, kExitKeptInQueue = 3;  // appprint's results for a rendered job
// What the 1000-pt card may take beyond the sample card: one glyph of about
// 8000 x 6000 pixels at a byte per pixel, and the drawing's copies of the
// card beneath it.
constexpr double kGlyphCardExtraMB = 160;

fs::path BinDir() { return process::OwnModuleFolder(); }

fs::path HostRoot() { return fs::path(std::getenv("QVK_HOST_ROOT")); }

void InstallQueue() {
  spool::PrinterInfo2 info;
  info.printerName = kQueue;
  info.portName = kPort;
  spool::AddPrinter(info);  // already there on the runs after the first
}

fs::path GlyphCard() {
  const fs::path card = HostRoot() / "glyph_1000pt.json";
  std::ofstream(card) << R"({"printer": "Bench Printer",
    "settings": {"orientation": "landscape", "color": true},
    "sides": [{"items": [{"text": "W", "at": [-200, -1500], "font": "Arial", "size": 1000,
                          "color": "#000000"}]}]})";
  return card;
}

// appprint's peak resident memory in MB printing `card`, or a negative value when it failed.
double AppPrintPeakMB(const fs::path& card) {
  const std::string appprint = (BinDir() / "appprint").string();
  const std::string printer = "Bench Printer";
  char* const args[] = {const_cast<char*>(appprint.c_str()), const_cast<char*>(card.c_str()),
                        const_cast<char*>("--printer"), const_cast<char*>(printer.c_str()),
                        nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, appprint.c_str(), &quiet, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (started != 0) return -1;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) ||
      (WEXITSTATUS(status) != kExitPrinted && WEXITSTATUS(status) != kExitKeptInQueue))
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double SamplePeakMB() {
  static const double peak = AppPrintPeakMB(QVK_APPPRINT_SAMPLE);
  return peak;
}

void BM_AppPrintPeakMemory_Sample(benchmark::State& state) {
  bench::UseFreshHostRoot();
  InstallQueue();
  double peak = 0;
  for (auto _ : state) peak = std::max(peak, AppPrintPeakMB(QVK_APPPRINT_SAMPLE));
  if (peak < 0) state.SkipWithError("appprint failed on the sample card");
  state.counters["peak_MB"] = peak;
}

void BM_AppPrintPeakMemory_Glyph1000pt(benchmark::State& state) {
  bench::UseFreshHostRoot();
  InstallQueue();
  const fs::path card = GlyphCard();
  double peak = 0;
  for (auto _ : state) peak = std::max(peak, AppPrintPeakMB(card));
  state.counters["peak_MB"] = peak;
  state.counters["over_sample_MB"] = peak - SamplePeakMB();
  if (peak < 0 || SamplePeakMB() < 0) {
    state.SkipWithError("appprint failed");
  } else if (peak - SamplePeakMB() > kGlyphCardExtraMB) {
    state.SkipWithError("the 1000-pt glyph's peak memory is past its bound");
  }
}

}  // namespace

// First, while this process is still small: a child's peak counts the pages
// it shared with its parent until its exec.
BENCHMARK(BM_AppPrintPeakMemory_Sample)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppPrintPeakMemory_Glyph1000pt)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
