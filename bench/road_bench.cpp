// The whole road of the main job on one core: the built-in sample card
// description (tools/appprint/sample/card.json) printed as appprint prints
// it, through the core-driver stand-in, zp380 and the format engine, into a
// spooled job (description read, drawn band by band, colour work, engine,
// stream written). Per card side, with its split:
//   drawing    the core driver's drawing of the page with the graphics
//              engine alone (the sources made, DrawBand over every band);
//   colour     the plug-in's colour work, timed on its own: the flush's
//              sharpening and the page pipeline (tone curves, colour balance,
//              ICC, channel gain, black limits) of every side as the
//              plug-in holds it, into an engine that takes the strip;
//   engine     the format engine's calls on the road, timed inside them:
//              the road printed once more with the timing engine
//              (bench/timed_engine) in the engine's place, which forwards
//              every call to the real engine and counts its CPU time;
//   handoffs   the rest of the road: the module loads, the hooks' marking,
//              the bands kept in the page buffer, the strip and mask handed
//              on, the job spooled (the road less the other three).
// BM_RoadFurtherSide: the marginal side, a 10-side job against a 1-side job.
// Each iteration runs the measurements in turn; the counters are the
// fastest runs' CPU milliseconds per side.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "driver/render/document_flow.h"
#include "driver/render/oem_pdev.h"
#include "driver/settings/private_devmode.h"
#include "platform/gdi/surface.h"
#include "platform/process/module.h"
#include "platform/spool/devmode.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/host_root.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/drawing.h"
#include "tools/appprint/card_description.h"

namespace {

using namespace qvk;
namespace fs = std::filesystem;

constexpr char16_t kQueue[] = u"Bench Printer";
constexpr char16_t kPort[] = u"USB001";  // the spooled job stays; each run deletes it

fs::path BinDir() { return process::OwnModuleFolder(); }

// The plug-in's folder with the timing engine in the engine's place: the
// plug-in, the profiles and the colour library copied beside it.
fs::path TimedEngineFolder() {
  static const fs::path folder = [] {
    const fs::path dir = BinDir() / "timed_engine";
    fs::copy_file(BinDir() / "zp380.so", dir / "zp380.so", fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(BinDir())) {
      if (entry.path().extension() == ".dat" || entry.path().filename() == "QVK7100CL.so")
        fs::copy_file(entry.path(), dir / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return folder;
}

// The timing engine's count of CPU time inside the engine's calls. The
// bench holds the module loaded, so that the count outlives the documents
// that load and unload it.
class EngineTime {
 public:
  EngineTime() {
    module_ = dlopen((TimedEngineFolder() / "QVK7100FM.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_) read_ = reinterpret_cast<uint64_t (*)()>(dlsym(module_, "TimedEngineNanoseconds"));
    if (!read_) throw std::runtime_error("the timing engine cannot be loaded");
  }
  double Milliseconds() const { return double(read_()) / 1e6; }

 private:
  void* module_ = nullptr;
  uint64_t (*read_)() = nullptr;
};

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
  // More sides than the sample has repeat its sides in turn.
  unidrv::Document document = whole;
  document.pages.clear();
  for (size_t i = 0; i < sides; ++i) document.pages.push_back(whole.pages[i % whole.pages.size()]);
  return document;
}

// Prints the document and deletes its job.
void Print(const unidrv::Document& document, const fs::path& plugin_folder) {
  unidrv::PrintOptions options;
  options.pluginFolder = plugin_folder;
  const auto result = unidrv::PrintDocument(document, options);
  if (!result.ok) throw std::runtime_error("printing failed: " + result.error);
  spool::PrinterHandle printer = nullptr;
  spool::OpenPrinter(kQueue, &printer);
  spool::SetJob(printer, result.jobId, spool::JOB_CONTROL_DELETE);
  spool::ClosePrinter(printer);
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

constexpr bool kLandscape = true;  // the sample's orientation
constexpr int32_t kPageWidth = kLandscape ? unidrv::kPageLongSide : unidrv::kPageShortSide;
constexpr int32_t kPageLines = kLandscape ? unidrv::kPageShortSide : unidrv::kPageLongSide;

// Draws every side band by band; `pages`, when given, receives each side's
// bands one after the other, as the plug-in's page buffer holds them.
void Draw(const unidrv::Document& document, std::vector<std::vector<uint8_t>>* pages = nullptr) {
  const unidrv::DrawCalls calls = unidrv::EngineCalls();
  gdi::Surface band = gdi::Surface::Create(kPageWidth, unidrv::kDefaultBandLines, gdi::BMF_24BPP);
  for (const auto& page : document.pages) {
    const unidrv::PageSources sources = unidrv::PrepareSources(page);
    if (pages) pages->emplace_back();
    for (int32_t top = 0; top < kPageLines; top += unidrv::kDefaultBandLines) {
      std::memset(band.so()->pvBits, 0xFF, size_t(band.so()->cjBits));
      unidrv::DrawBand(calls, page, sources, band.so(), kPageWidth, kPageLines, top);
      if (pages) {
        const auto* bits = static_cast<const uint8_t*>(band.so()->pvBits);
        const int32_t lines = std::min(unidrv::kDefaultBandLines, kPageLines - top);
        pages->back().insert(pages->back().end(), bits,
                             bits + size_t(lines) * size_t(band.so()->lDelta));
      }
    }
    benchmark::DoNotOptimize(band.so()->pvBits);
  }
}

// An engine that takes every call and does nothing.
int TakePage(const settings::PageRecord*) { return 1; }
int TakeStrip(const uint8_t*, int, uint32_t, uint8_t*) { return 1; }
int TakeCall() { return 1; }
int TakeEndPage(int) { return 1; }
int TakeStartDoc(const settings::DocumentRecord*, spool::PrinterHandle, uint64_t) { return 1; }

// A document's plug-in state holding one drawn side after the other, as the
// road holds them: the flush buffers of the first side serve the next.
class HeldDocument {
 public:
  HeldDocument() {
    devobj_.pPublicDM = &public_dm_;
    devobj_.pOEMDM = &private_dm_;
    devobj_.pdevOEM = &pdev_;
    driver::FormatEngine& engine = pdev_.state.engine;
    engine.ZStartJob = engine.ZEndDoc = engine.ZEndJob = engine.ZAbortJob =
        reinterpret_cast<void*>(&TakeCall);
    engine.ZStartDoc = reinterpret_cast<void*>(&TakeStartDoc);
    engine.ZStartPage = reinterpret_cast<void*>(&TakePage);
    engine.ZOutputStrip = reinterpret_cast<void*>(&TakeStrip);
    engine.ZEndPage = reinterpret_cast<void*>(&TakeEndPage);
  }
  // The side as the bands left it at its flush: its settings, its page.
  void Hold(const std::vector<uint8_t>& dev_mode, const std::vector<uint8_t>& page,
            uint32_t number) {
    if (dev_mode.size() < sizeof public_dm_ + sizeof private_dm_)
      throw std::runtime_error("the sample's settings are too short");
    std::memcpy(&public_dm_, dev_mode.data(), sizeof public_dm_);
    std::memcpy(&private_dm_, dev_mode.data() + sizeof public_dm_, sizeof private_dm_);
    driver::RunningState& state = pdev_.state;
    state.pageCounter = number;
    state.bandFormat = driver::kBand24Bit;
    state.bytesSent = 0;
    state.band.pageWidth = uint32_t(kPageWidth);
    state.band.pageLines = uint32_t(kPageLines);
    state.band.pageBits = 24;
    state.band.pageBytesSoFar = uint32_t(page.size());
    pdev_.pageData.assign(page.begin(), page.end());
    const driver::CardSize card = driver::CardRasterOf(&devobj_);
    pdev_.kMask.assign(size_t(card.width) * size_t(card.height), driver::kMaskFree);
  }
  // The flush's colour work: sharpening, then the page pipeline.
  void Flush(int last) {
    driver::SharpenHeldPage(&devobj_);
    if (!driver::FlushPage(&devobj_, last)) throw std::runtime_error("the side was not flushed");
  }

 private:
  spool::DevMode public_dm_{};
  settings::PrivateDevmode private_dm_{};
  driver::OemPdev pdev_;
  com::DEVOBJ devobj_;
};

// The document's sides drawn once; their colour work timed on a fresh
// plug-in state, as a new document has it.
class HeldSides {
 public:
  explicit HeldSides(const unidrv::Document& document) : document_(document) {
    Draw(document, &pages_);
  }
  double FlushAll() const {
    HeldDocument held;
    double ms = 0;
    for (size_t i = 0; i < pages_.size(); ++i) {
      const auto& page = document_.pages[i];
      held.Hold(page.devMode.empty() ? document_.devMode : page.devMode, pages_[i],
                uint32_t(i + 1));
      ms += Milliseconds([&] { held.Flush(i + 1 == pages_.size() ? 1 : 0); });
    }
    return ms;
  }

 private:
  const unidrv::Document& document_;
  std::vector<std::vector<uint8_t>> pages_;
};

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
  const HeldSides held(document);
  static const EngineTime engine_time;
  Fastest road, engine, colour, drawing;
  for (auto _ : state) {
    state.SetIterationTime(road.Take(Milliseconds([&] { Print(document, BinDir()); })) / 1000);
    const double engine_before = engine_time.Milliseconds();
    Print(document, TimedEngineFolder());
    engine.Take(engine_time.Milliseconds() - engine_before);
    colour.Take(held.FlushAll());
    drawing.Take(Milliseconds([&] { Draw(document); }));
  }
  const double per_side = double(sides);
  state.counters["road_ms"] = road.ms / per_side;
  state.counters["engine_ms"] = engine.ms / per_side;
  state.counters["colour_ms"] = colour.ms / per_side;
  state.counters["drawing_ms"] = drawing.ms / per_side;
  state.counters["handoffs_ms"] = (road.ms - engine.ms - colour.ms - drawing.ms) / per_side;
}
BENCHMARK(BM_Road)->ArgName("sides")->Arg(1)->Arg(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// What each further side of a job costs: a job of kMany sides and one of a
// single side printed in turn in each iteration, their fastest runs' CPU
// time apart, per further side. What a job pays once (the module loads,
// the transform or its table, the job's start and end) drops out.
constexpr size_t kMany = 10;
void BM_RoadFurtherSide(benchmark::State& state) {
  const unidrv::Document many = SampleDocument(kMany);
  unidrv::Document one = many;
  one.pages.resize(1);
  Fastest single, all;
  for (auto _ : state) {
    const double one_ms = single.Take(Milliseconds([&] { Print(one, BinDir()); }));
    const double many_ms = all.Take(Milliseconds([&] { Print(many, BinDir()); }));
    state.SetIterationTime(std::max(0.0, many_ms - one_ms) / double(kMany - 1) / 1000);
  }
  state.counters["one_side_ms"] = single.ms;
  state.counters["ten_sides_ms"] = all.ms;
  state.counters["further_side_ms"] = (all.ms - single.ms) / double(kMany - 1);
}
BENCHMARK(BM_RoadFurtherSide)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One core: the figures are those of one side's work, not of a spread.
  qvk::bench::KeepToOneCore();
  if (const auto code = qvk::bench::InitializeBenchmarks(&argc, argv)) return *code;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
