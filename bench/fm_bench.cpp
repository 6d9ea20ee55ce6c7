// The format engine on a synthetic 1324 x 2112 side (photo-like content,
// black text marked for K, white margins), loaded by file name and driven
// through its exports into a simulated print queue. After each engine run the
// same loop times lzo1x_1_compress alone on the side's four panel planes and
// reports the ratio (x_lzo: the median engine time per side over the
// compressor's median time; the reference's runs are paused out of the
// iterations, so that the CPU column is the engine's runs alone);
// each configuration's stream is pinned by its CRC, so that speed work cannot
// change a byte.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "platform/process/module.h"
#include "platform/system/host_root.h"
#include "tools/cardprint/card_job.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace {

using namespace qvk;
using cardprint::CardJob;

struct Config {
  const char* name;
  uint32_t crc;  // of the stream
  void (*apply)(CardJob&);
};

// Pinned stream CRCs (0: not pinned; the run then prints the value).
const Config kConfigs[] = {
    {"ymck_raw", 0x01b07343, [](CardJob&) {}},
    {"ymck_lzo", 0xe36f2dc9, [](CardJob& j) { j.compress = true; }},
    {"ribbon28_two_layers", 0x4aa40286,
     [](CardJob& j) {
       j.ribbon = 28;
       j.layersUsed = true;
       j.compress = true;
     }},
    {"copies3", 0x5229220c,
     [](CardJob& j) {
       j.copies = 3;
       j.compress = true;
     }},
    {"dpi1200", 0x8e0a5534,
     [](CardJob& j) {
       j.resolution = 1200;
       j.compress = true;
     }},
};

std::filesystem::path BinDir() { return process::OwnModuleFolder(); }

using qvk::bench::UseFreshHostRoot;

cardprint::Engine& TheEngine() {
  static cardprint::Engine engine(BinDir());
  return engine;
}

CardJob BaseJob(uint16_t resolution = 600) {
  CardJob job;
  job.keepJob = false;  // the queue stays empty from one run to the next
  job.resolution = resolution;
  job.sides.push_back(cardprint::MakeSampleSide(1324, 2112u * resolution / 600, "QVK7100 SAMPLE"));
  return job;
}

// The four panel planes of a side, as the printer decodes them from a raw stream.
std::vector<std::vector<uint8_t>> PanelPlanes(const CardJob& job) {
  CardJob raw = job;
  raw.keepJob = false;
  raw.compress = false;
  raw.copies = 1;
  raw.ribbon = 0;
  raw.layersUsed = false;
  const auto result = cardprint::PrintCard(TheEngine(), raw);
  std::vector<std::vector<uint8_t>> planes;
  for (const auto& item : printersim::DecodeStream(result.stream).items) {
    if (item.kind == printersim::ItemKind::Panel) planes.push_back(item.panel.plane);
  }
  return planes;
}

// One pass of lzo1x_1_compress over the planes, in seconds.
class LzoAlone {
 public:
  explicit LzoAlone(std::vector<std::vector<uint8_t>> planes)
      : planes_(std::move(planes)), work_(LZO1X_1_MEM_COMPRESS) {
    lzo_init();
  }
  double Seconds() {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& plane : planes_) {
      out_.resize(plane.size() + plane.size() / 16 + 67);
      lzo_uint length = out_.size();
      lzo1x_1_compress(plane.data(), plane.size(), out_.data(), &length, work_.data());
      benchmark::DoNotOptimize(out_.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  std::vector<std::vector<uint8_t>> planes_;
  std::vector<uint8_t> work_;
  std::vector<uint8_t> out_;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

void RunJob(benchmark::State& state, const char* name, const CardJob& job, uint32_t pinned) {
  UseFreshHostRoot();
  if (!TheEngine().Loaded()) {
    state.SkipWithError(TheEngine().Error().c_str());
    return;
  }
  const auto first = cardprint::PrintCard(TheEngine(), job);
  if (!first.ok) {
    state.SkipWithError(first.error.c_str());
    return;
  }
  const uint32_t crc = Crc(first.stream);
  if (pinned == 0) std::fprintf(stderr, "%s: stream CRC 0x%08x (not pinned)\n", name, crc);
  if (pinned != 0 && crc != pinned) {
    std::fprintf(stderr, "%s: stream CRC 0x%08x, pinned 0x%08x\n", name, crc, pinned);
    state.SkipWithError("the stream's bytes changed");
    return;
  }
  // The compressor alone runs beside every engine run, so that both see the
  // same machine.
  LzoAlone lzo_alone(PanelPlanes(job));
  lzo_alone.Seconds();
  std::vector<double> engine_per_side, lzo_per_run;
  for (auto _ : state) {
    auto result = cardprint::PrintCard(TheEngine(), job);
    state.SetIterationTime(result.engineSeconds);
    engine_per_side.push_back(result.engineSeconds / static_cast<double>(job.sides.size()));
    benchmark::DoNotOptimize(result.stream.data());
    // The reference is left out of the iteration's CPU time, which is then
    // the engine's run alone.
    state.PauseTiming();
    lzo_per_run.push_back(lzo_alone.Seconds());
    state.ResumeTiming();
  }
  // Medians: a shared machine's stray slow runs would otherwise decide.
  const double lzo = Median(lzo_per_run);
  state.counters["lzo_ms"] = lzo * 1000;
  state.counters["x_lzo"] = Median(engine_per_side) / lzo;
  state.counters["stream_MB"] = static_cast<double>(first.stream.size()) / 1e6;
  state.counters["crc"] = crc;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(job.sides[0].width) *
                          job.sides[0].height * static_cast<int64_t>(job.sides.size()));
}

void BM_Config(benchmark::State& state, const Config* config) {
  CardJob job = BaseJob(config->name == std::string("dpi1200") ? 1200 : 600);
  config->apply(job);
  RunJob(state, config->name, job, config->crc);
}

// The monochrome plane path, with each dither method.
void BM_Monochrome(benchmark::State& state) {
  CardJob job = BaseJob();
  job.monochrome = true;
  job.compress = true;
  job.ditherMethod = static_cast<int16_t>(state.range(0));
  job.sides[0] = cardprint::ToGrey(job.sides[0]);
  static const std::map<int, uint32_t> pinned = {
      {1, 0xcf9e2e16}, {2, 0x74b65e7c}, {3, 0x562ee813}, {4, 0xb62aa6a2}, {5, 0x739cb5d1},
      {6, 0x2363961f}, {7, 0xf4ab13d7}, {8, 0x9d3a2a31}, {9, 0xadccbd0a},
  };
  const auto it = pinned.find(static_cast<int>(state.range(0)));
  const std::string name = "monochrome_dither/" + std::to_string(state.range(0));
  RunJob(state, name.c_str(), job, it == pinned.end() ? 0 : it->second);
}

// Peak memory of one whole job in a process of its own (cardprint); the
// figure includes the few megabytes this process holds when it starts it.
void BM_CardprintPeakMemory(benchmark::State& state) {
  UseFreshHostRoot();
  const std::string cardprint = (BinDir() / "cardprint").string();
  const std::string out = std::string(std::getenv("QVK_HOST_ROOT")) + "/peak.prn";
  long peak_kb = 0;
  for (auto _ : state) {
    char* const args[] = {const_cast<char*>(cardprint.c_str()), const_cast<char*>("--compress"),
                          const_cast<char*>("--out"), const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, cardprint.c_str(), nullptr, nullptr, args, environ) != 0) {
      state.SkipWithError("cardprint cannot be started");
      return;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cardprint failed");
      return;
    }
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

void RegisterAll() {
  // First, while this process is still small: a child's peak counts the
  // pages it shared with its parent until its exec.
  benchmark::RegisterBenchmark("BM_CardprintPeakMemory", BM_CardprintPeakMemory)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  for (const Config& config : kConfigs) {
    benchmark::RegisterBenchmark((std::string("BM_Print/") + config.name).c_str(), BM_Config,
                                 &config)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
  }
  benchmark::RegisterBenchmark("BM_Print/monochrome_dither", BM_Monochrome)
      ->DenseRange(1, 9)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->MinTime(0.3);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  if (const auto code = qvk::bench::InitializeBenchmarks(&argc, argv)) return *code;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
