// The rendering plug-in's colour work on one photo-like 1324 x 2112 side (the
// sample side of cardprint): sharpening (sharpness 3), the ICC transform
// (system sRGB to the package's printer profile, one pixel at a time as
// TransformPixel does it, in runs, and in runs that remember the side's
// colours), the tone curves, the colour balance,
// and all of them together as the page pipeline runs them (whole_side with
// the process's built transform, whole_side_with_build with a transform
// built for the side inside the timed work, as a fresh process paid for it
// before the kept table; whole_side_table_hit with the transform obtained as
// a fresh process obtains it, from the kept table of its output, and
// whole_side_table_miss where that table is first made).
// Every iteration
// also times Little CMS's own cmsDoTransform of the whole side between the
// same profiles and reports the ratio (x_lcms: the median time of the work
// over the median time of that transform; x_lcms_built: over Little CMS's
// own build of the transform and that conversion). Each result's bytes are pinned
// by a checksum, so that speed work cannot change a byte.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "driver/render/colour_memo.h"
#include "driver/render/colour_table.h"
#include "driver/render/icc_transform.h"
#include "driver/render/oem_pdev.h"
#include "driver/render/sharpen.h"
#include "driver/render/tone_curves.h"
#include "driver/settings/settings.h"
#include "platform/files/paths.h"
#include "platform/system/host_root.h"
#include "tools/cardprint/sample_card.h"

namespace {

using namespace qvk;

constexpr uint32_t kWidth = 1324, kHeight = 2112;
constexpr float kStrength = 0.3f;  // sharpness 3
constexpr uint8_t kBlack = 0, kWhite = 255;

using qvk::bench::Fnv1a;
using qvk::bench::Median;
using qvk::bench::Seconds;
using qvk::bench::UseFreshHostRoot;

// A device whose front side has colour balance, common gamma and colour
// management from the system sRGB to the standard printer profile.
struct Device {
  Device() {
    settings::SetPublicDefaults(nullptr, &publicDm);
    settings::SetPrivateDefaults(nullptr, privateDm.get());
    publicDm.dmDuplex = 1;
    settings::GraphicSettings& front = privateDm->Graphic[settings::kFrontSide];
    front.brightness = 8;
    front.contrast = 12;
    front.saturation = 20;
    front.gammaMode = driver::kGammaCommon;
    front.gammaRgb = 15;
    privateDm->ColorManagement = driver::kColorManagementOn;
    privateDm->PictureProfileCode = driver::kProfilePictureSrgb;
    privateDm->PrinterProfileCode = driver::kProfilePrinterStandard;
    privateDm->RenderingIntent = INTENT_PERCEPTUAL;
    pdev.state.pageCounter = 1;
    devobj.pPublicDM = &publicDm;
    devobj.pOEMDM = privateDm.get();
    devobj.pdevOEM = &pdev;
  }
  spool::DevMode publicDm{};
  std::unique_ptr<settings::PrivateDevmode> privateDm =
      std::make_unique<settings::PrivateDevmode>();
  driver::OemPdev pdev;
  com::DEVOBJ devobj;
};

const cardprint::CardSide& Side() {
  static const cardprint::CardSide side =
      cardprint::MakeSampleSide(kWidth, kHeight, "QVK7100 SAMPLE");
  return side;
}

struct Transform {
  explicit Transform(com::DEVOBJ* devobj) {
    driver::CreateIccTransform(devobj, &transform, &picture);
  }
  ~Transform() {
    if (transform) cmsDeleteTransform(transform);
    if (picture) cmsCloseProfile(picture);
  }
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
};

bool IsBlackOrWhite(const uint8_t* p) {
  return (p[0] == kBlack && p[1] == kBlack && p[2] == kBlack) ||
         (p[0] == kWhite && p[1] == kWhite && p[2] == kWhite);
}

// In place, as the plug-in sharpens its held page: a second side-sized
// buffer would be fresh memory to touch, which the plug-in does not pay.
void Sharpen(std::vector<uint8_t>& side) {
  uint8_t* target = side.data();
  const int bytes = static_cast<int>(side.size());
  driver::SharpenImage(driver::kSharpenRadius, kStrength, side.data(), bytes, kWidth, kHeight,
                       &target, bytes, 24);
}

void Curves(std::vector<uint8_t>& side, const driver::ToneCurves& curves) {
  for (size_t i = 0; i < side.size(); i += 3) {
    uint8_t* p = &side[i];
    if (!IsBlackOrWhite(p)) curves.ApplyToneCurves(p[2], p[1], p[0], true);
  }
}

void Balance(std::vector<uint8_t>& side, com::DEVOBJ* devobj) {
  const driver::SideAdjustment balance(devobj);
  for (size_t i = 0; i < side.size(); i += 3) balance.Apply(side[i + 2], side[i + 1], side[i]);
}

void IccPerPixel(std::vector<uint8_t>& side, const Transform& t) {
  for (size_t i = 0; i < side.size(); i += 3) {
    uint8_t* p = &side[i];
    if (!IsBlackOrWhite(p)) driver::TransformPixel(t.transform, t.picture, &p[2], &p[1], &p[0]);
  }
}

// The pixels of each line that are converted, gathered into one run, through
// TransformPixels or, as the page pipeline converts them, a transform that
// remembers the side's colours.
void IccRuns(std::vector<uint8_t>& side, const Transform& t, bool remembering = false) {
  driver::RememberingTransform remembered(t.transform, t.picture);
  std::vector<uint8_t> run(kWidth * 3);
  std::vector<uint32_t> at(kWidth);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* line = side.data() + static_cast<size_t>(y) * kWidth * 3;
    uint32_t n = 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t* p = line + x * 3;
      if (IsBlackOrWhite(p)) continue;
      std::copy_n(p, 3, &run[n * 3]);
      at[n++] = x;
    }
    if (remembering) {
      remembered.Apply(run.data(), n);
    } else {
      driver::TransformPixels(t.transform, t.picture, run.data(), n);
    }
    for (uint32_t i = 0; i < n; ++i) std::copy_n(&run[i * 3], 3, line + at[i] * 3);
  }
}

// The page pipeline's order: the whole side sharpened, then per pixel the
// tone curves and the balance, then the ICC transform of the pixels that are
// neither black nor white; a colour met before on the side is looked up, and
// the colours of a line still to be converted go through `convert` (the
// transform in one call, or the kept table of its output) at the line's end.
// The line's colours are looked up first, then the others worked out.
template <typename ConvertLine>
void WholeSideThrough(std::vector<uint8_t>& side, const driver::ToneCurves& curves,
                      com::DEVOBJ* devobj, const ConvertLine& convert) {
  Sharpen(side);
  const driver::SideAdjustment balance(devobj);
  driver::ColourMemo colours;
  driver::PendingConversions pending;
  std::vector<driver::ColourMemo::Miss> misses(kWidth);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* line = side.data() + static_cast<size_t>(y) * kWidth * 3;
    const uint32_t missed = colours.FindRun(line, 3, kWidth, line, misses.data());
    for (uint32_t i = 0; i < missed; ++i) {
      const uint32_t x = misses[i].at, key = misses[i].key;
      uint8_t* p = line + x * 3;
      driver::ColourMemo::ColourOf(key, p);
      if (!IsBlackOrWhite(p)) curves.ApplyToneCurves(p[2], p[1], p[0], true);
      balance.Apply(p[2], p[1], p[0]);
      if (IsBlackOrWhite(p)) {
        colours.Keep(key, p);
      } else {
        pending.Add(x, key);
      }
    }
    if (!pending.empty()) convert(pending, line, colours);
  }
}

void WholeSide(std::vector<uint8_t>& side, const driver::ToneCurves& curves, com::DEVOBJ* devobj,
               const Transform& t) {
  WholeSideThrough(side, curves, devobj, [&](auto& pending, uint8_t* line, auto& colours) {
    pending.Convert(t.transform, t.picture, line, colours);
  });
}

// WholeSide with the colours served by the kept table of the transform's
// output, as the page pipeline looks them up: the memo keeps what the tone
// curves, the balance and the table make of each colour.
void WholeSideByTable(std::vector<uint8_t>& side, const driver::ToneCurves& curves,
                      com::DEVOBJ* devobj, const driver::ColourTable& table) {
  WholeSideThrough(side, curves, devobj, [&](auto& pending, uint8_t* line, auto& colours) {
    pending.Convert(table, line, colours);
  });
}

// The transform as a fresh process obtains it (nothing kept in the process),
// with the kept table present (a hit) or first made (a miss: the table
// removed before, made, written and mapped inside the timed work).
std::shared_ptr<const driver::IccTransform> FreshTransform(com::DEVOBJ* devobj, bool miss) {
  driver::ReleaseIccTransforms();
  if (miss) {
    std::error_code ignored;
    std::filesystem::remove_all(*files::HostPath(driver::ColourTableFolder()), ignored);
  }
  return driver::SharedIccTransform(devobj);
}

void WholeSideFresh(std::vector<uint8_t>& side, const driver::ToneCurves& curves,
                    com::DEVOBJ* devobj, bool miss) {
  const auto shared = FreshTransform(devobj, miss);
  if (shared && shared->table) WholeSideByTable(side, curves, devobj, *shared->table);
}

using Work = std::function<void(std::vector<uint8_t>&, Device&, const driver::ToneCurves&,
                                const Transform&)>;

struct Case {
  const char* name;
  uint64_t checksum;  // of the side after the work (0: not pinned; the run prints it)
  Work work;
};

const Case kCases[] = {
    {"sharpen", 0x5a0ec94112fb8f92ull, [](auto& s, auto&, auto&, auto&) { Sharpen(s); }},
    {"icc_per_pixel", 0x647e96e5b81998deull,
     [](auto& s, auto&, auto&, auto& t) { IccPerPixel(s, t); }},
    {"icc_runs", 0x647e96e5b81998deull, [](auto& s, auto&, auto&, auto& t) { IccRuns(s, t); }},
    {"icc_remembered", 0x647e96e5b81998deull,
     [](auto& s, auto&, auto&, auto& t) { IccRuns(s, t, true); }},
    {"curves", 0xa38eec49af18ad08ull, [](auto& s, auto&, auto& c, auto&) { Curves(s, c); }},
    {"balance", 0xd1095184732c025dull,
     [](auto& s, auto& d, auto&, auto&) { Balance(s, &d.devobj); }},
    {"whole_side", 0x417eff772f056404ull,
     [](auto& s, auto& d, auto& c, auto& t) { WholeSide(s, c, &d.devobj, t); }},
    {"whole_side_with_build", 0x417eff772f056404ull,
     [](auto& s, auto& d, auto& c, auto&) {
       const Transform built(&d.devobj);
       WholeSide(s, c, &d.devobj, built);
     }},
    {"whole_side_table_hit", 0x417eff772f056404ull,
     [](auto& s, auto& d, auto& c, auto&) { WholeSideFresh(s, c, &d.devobj, false); }},
    {"whole_side_table_miss", 0x417eff772f056404ull,
     [](auto& s, auto& d, auto& c, auto&) { WholeSideFresh(s, c, &d.devobj, true); }},
};

void BM_Colour(benchmark::State& state, const Case* c) {
  UseFreshHostRoot();
  Device device;
  const Transform transform(&device.devobj);
  if (!transform.transform) {
    state.SkipWithError("no ICC transform (are the profiles beside the benchmark?)");
    return;
  }
  driver::ToneCurves curves;
  curves.SetGamma(driver::GammaOfSetting(device.privateDm->Graphic[settings::kFrontSide].gammaRgb));

  std::vector<uint8_t> side = Side().bgr;
  c->work(side, device, curves, transform);
  const uint64_t checksum = Fnv1a(side);
  if (c->checksum == 0)
    std::fprintf(stderr, "%s: checksum 0x%016llx (not pinned)\n", c->name,
                 (unsigned long long)checksum);
  if (c->checksum != 0 && checksum != c->checksum) {
    std::fprintf(stderr, "%s: checksum 0x%016llx, pinned 0x%016llx\n", c->name,
                 (unsigned long long)checksum, (unsigned long long)c->checksum);
    state.SkipWithError("the side's bytes changed");
    return;
  }
  std::vector<uint8_t> lcms_out(Side().bgr.size());
  const auto lcms_side = [&](cmsHTRANSFORM t) {
    cmsDoTransform(t, Side().bgr.data(), lcms_out.data(), kWidth * kHeight);
    benchmark::DoNotOptimize(lcms_out.data());
  };
  std::vector<double> own, lcms, lcms_built;
  for (auto _ : state) {
    side = Side().bgr;
    const double seconds = Seconds([&] { c->work(side, device, curves, transform); });
    state.SetIterationTime(seconds);
    own.push_back(seconds);
    benchmark::DoNotOptimize(side.data());
    lcms.push_back(Seconds([&] { lcms_side(transform.transform); }));
    // Little CMS's own build of the transform and its conversion of the side.
    lcms_built.push_back(Seconds([&] {
      const Transform built(&device.devobj);
      lcms_side(built.transform);
    }));
  }
  state.counters["lcms_ms"] = Median(lcms) * 1000;
  state.counters["x_lcms"] = Median(own) / Median(lcms);
  state.counters["x_lcms_built"] = Median(own) / Median(lcms_built);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_Colour/") + c.name).c_str(), BM_Colour, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
  }
  if (const auto code = qvk::bench::InitializeBenchmarks(&argc, argv)) return *code;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
