// The whole road of the main job on one core: the built-in sample card
// description (tools/appprint/sample/card.json) printed as appprint prints
// it, through the core-driver stand-in, zp380 and the format engine, into a
// spooled job (description read, drawn band by band, colour work, engine,
// stream written). Per card side, with its split:
//   drawing    the core driver's drawing of the page with the graphics
//              engine alone (DrawBand over every band);
//   colour     the plug-in's colour work (ICC, tone curves, colour balance,
//              sharpening): the road with the queue's settings less the same
//              road with those steps off;
//   engine     the format engine: the road less the same road with the
//              recording engine of the plug-in's tests in its place;
//   handoffs   the rest of the road without the engine and the colour steps:
//              the bands handed to ImageProcessing and kept in the page
//              buffer, the placement and turn, the strip and mask to the
//              engine, the module loads and the spool.
// Each iteration runs the four measurements in turn; the counters are the
// fastest runs' CPU milliseconds per side.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "bench/bench_support.h"
#include "driver/ui/settings/private_devmode.h"
#include "platform/gdi/surface.h"
#include "platform/process/module.h"
#include "platform/spool/devmode.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/drawing.h"
#include "tools/appprint/card_description.h"

namespace {

using namespace qvk;
namespace fs = std::filesystem;

constexpr char16_t kQueue[] = u"Bench Printer";
constexpr char16_t kPort[] = u"USB001";  // the spooled job stays; each run deletes it

fs::path BinDir() { return process::OwnModuleFolder(); }

// The plug-in beside the recording engine and the colour library stand-in.
fs::path FolderWithoutEngine() {
  static const fs::path folder = [] {
    const fs::path dir = fs::path(std::getenv("QVK_HOST_ROOT")) / "no_engine";
    fs::create_directories(dir);
    fs::copy_file(BinDir() / "zp380.so", dir / "zp380.so", fs::copy_options::overwrite_existing);
    for (const char* file : {"QVK7100FM.so", "QVK7100CL.so"}) {
      fs::copy_file(BinDir() / "recording_engine_with_color_library" / file, dir / file,
                    fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return folder;
}

// The sample with `sides` of its sides (1: the front, 2: the card).
unidrv::Document SampleDocument(size_t sides) {
  bench::UseFreshHostRoot();
  static const unidrv::Document whole = [] {
    spool::PrinterInfo2 info;
    info.printerName = kQueue;
    info.portName = kPort;
    spool::AddPrinter(info);
    spool::PrinterHandle printer = nullptr;
    spool::OpenPrinter(kQueue, &printer);
    const auto base = appprint::QueueDevMode(printer);
    spool::ClosePrinter(printer);
    std::string error;
    auto description = appprint::ReadCardDescription(QVK_APPPRINT_SAMPLE, &error);
    if (!description) throw std::runtime_error(error);
    description->printer = kQueue;
    auto document = appprint::BuildDocument(*description, base,
                                            fs::path(QVK_APPPRINT_SAMPLE).parent_path(), &error);
    if (!document) throw std::runtime_error(error);
    return std::move(*document);
  }();
  unidrv::Document document = whole;
  document.pages.resize(sides);
  return document;
}

// The colour steps off in every DEVMODE of the document.
void TurnColourStepsOff(unidrv::Document* document) {
  const auto off = [](std::vector<uint8_t>& dev_mode) {
    if (dev_mode.size() < sizeof(spool::DevMode) + sizeof(settings::PrivateDevmode)) return;
    auto* record =
        reinterpret_cast<settings::PrivateDevmode*>(dev_mode.data() + sizeof(spool::DevMode));
    record->ColorManagement = 0;
    for (auto& side : record->Graphic) {
      side.brightness = side.contrast = side.saturation = side.sharpness = 0;
      side.gammaMode = 0;
    }
  };
  off(document->devMode);
  for (auto& page : document->pages) off(page.devMode);
}

// Prints the document; with `stream`, the job's data is read before the job goes.
void Print(const unidrv::Document& document, const fs::path& plugin_folder,
           std::vector<uint8_t>* stream = nullptr) {
  unidrv::PrintOptions options;
  options.pluginFolder = plugin_folder;
  const auto result = unidrv::PrintDocument(document, options);
  if (!result.ok) throw std::runtime_error("printing failed: " + result.error);
  if (stream) *stream = spool::ReadJobData(kQueue, result.jobId).value_or(std::vector<uint8_t>{});
  spool::PrinterHandle printer = nullptr;
  spool::OpenPrinter(kQueue, &printer);
  spool::SetJob(printer, result.jobId, spool::JOB_CONTROL_DELETE);
  spool::ClosePrinter(printer);
}

// The split is only worth its name when the colour steps do change the side.
void CheckColourStepsMatter(const unidrv::Document& document, const unidrv::Document& colour_off) {
  std::vector<uint8_t> on, off;
  Print(document, BinDir(), &on);
  Print(colour_off, BinDir(), &off);
  if (on.empty() || on == off)
    throw std::runtime_error("turning the colour steps off changed nothing");
}

void Draw(const unidrv::Document& document) {
  const unidrv::DrawCalls calls = unidrv::EngineCalls();
  const bool landscape = true;  // the sample's orientation
  const int32_t width = landscape ? unidrv::kPageLongSide : unidrv::kPageShortSide;
  const int32_t height = landscape ? unidrv::kPageShortSide : unidrv::kPageLongSide;
  gdi::Surface band = gdi::Surface::Create(width, unidrv::kDefaultBandLines, gdi::BMF_24BPP);
  for (const auto& page : document.pages) {
    const unidrv::PageSources sources = unidrv::PrepareSources(page);
    for (int32_t top = 0; top < height; top += unidrv::kDefaultBandLines) {
      std::memset(band.so()->pvBits, 0xFF, size_t(band.so()->cjBits));
      unidrv::DrawBand(calls, page, sources, band.so(), width, height, top);
    }
    benchmark::DoNotOptimize(band.so()->pvBits);
  }
}

// The process's CPU time of one run in milliseconds (all its threads, on the
// one core), less disturbed by other work on the machine than wall time.
double Milliseconds(const std::function<void()>& run) {
  timespec start{}, end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  run();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
}

// Every measurement's fastest run: the split subtracts whole roads, and the
// fastest runs are the ones least disturbed.
struct Fastest {
  double ms = std::numeric_limits<double>::infinity();
  double Take(double run) {
    ms = std::min(ms, run);
    return run;
  }
};

void BM_Road(benchmark::State& state) {
  const size_t sides = size_t(state.range(0));
  const unidrv::Document document = SampleDocument(sides);
  unidrv::Document colour_off = document;
  TurnColourStepsOff(&colour_off);
  CheckColourStepsMatter(document, colour_off);
  Fastest road, without_engine, without_colour, drawing;
  for (auto _ : state) {
    state.SetIterationTime(road.Take(Milliseconds([&] { Print(document, BinDir()); })) / 1000);
    without_engine.Take(Milliseconds([&] { Print(document, FolderWithoutEngine()); }));
    without_colour.Take(Milliseconds([&] { Print(colour_off, FolderWithoutEngine()); }));
    drawing.Take(Milliseconds([&] { Draw(document); }));
  }
  const double per_side = double(sides);
  state.counters["road_ms"] = road.ms / per_side;
  state.counters["engine_ms"] = (road.ms - without_engine.ms) / per_side;
  state.counters["colour_ms"] = (without_engine.ms - without_colour.ms) / per_side;
  state.counters["drawing_ms"] = drawing.ms / per_side;
  state.counters["handoffs_ms"] = (without_colour.ms - drawing.ms) / per_side;
}
BENCHMARK(BM_Road)->ArgName("sides")->Arg(1)->Arg(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One core: the figures are those of one side's work, not of a spread.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
