// The two previews the pages redraw most, each beside the same work done by
// SDL2's software surfaces in the same iteration:
//   colour_sample  DrawColorSamplePreview of the 190 x 160 8-bit sample
//                  (bitmap 1154 as "orbcolor.bmp"), brightness 20, contrast
//                  40, chroma 20, into its window: it runs at every move of
//                  a trackbar. SDL: SDL_LoadBMP of the file, the same
//                  palette adjustment, SDL_BlitSurface onto a 32-bit surface.
//   scaled_picture DrawImageScaled of a 2112 x 1324 picture into its
//                  192 x 123 preview window. SDL: SDL_BlitScaled of the
//                  picture (nearest pixel) onto a 32-bit surface.
// Times are the thread's CPU time; x_sdl is the median time of ours over the
// median time of SDL's; load_1min is the load average when the benchmark
// ended. The process keeps to one core. What ours draws is pinned by a
// checksum of the window's pixels.
#define SDL_MAIN_HANDLED  // the program has its own main
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "driver/shared/color_adjust/adjust_pixel_color.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/cimage.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/system/byte_order.h"
#include "platform/system/host_root.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"
#include "tools/cardprint/sample_card.h"

namespace {

using namespace qvk;
using bench::Median;
using bench::ThreadCpuSeconds;

constexpr uint16_t kSampleBitmap = 1154;
constexpr int32_t kSampleWidth = 190, kSampleHeight = 160;
constexpr pages::ColorSettings kTrackbars{20, 40, 20, 0};
constexpr int32_t kPictureWidth = 2112, kPictureHeight = 1324;
constexpr int32_t kPreviewWidth = 192, kPreviewHeight = 123;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint64_t kSampleChecksum =
    0xc7f3e3a632a6f0b7ull;  // of the window's pixels (0: not pinned)
constexpr uint64_t kPictureChecksum = 0x8942b74b32c43a89ull;

// A window of the preview's size and a draw-item record over its DC.
struct PreviewWindow {
  PreviewWindow(int32_t width, int32_t height) {
    window = ui::CreateWindowExW(0, ui::kStaticClass, u"", ui::WS_POPUP, 0, 0, width, height,
                                 nullptr, 0);
    item.itemAction = ui::ODA_DRAWENTIRE;
    item.hwndItem = window;
    item.hDC = ui::GetDC(window);
    item.rcItem = ui::GetClientRect(window);
  }
  ~PreviewWindow() {
    ui::ReleaseDC(window, item.hDC);
    ui::DestroyWindow(window);
  }
  uint64_t Checksum() const {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < item.rcItem.bottom; ++y)
      for (int32_t x = 0; x < item.rcItem.right; ++x) {
        const gdi::COLORREF c = gdi::GetPixel(item.hDC, x, y);
        bytes.insert(bytes.end(), {gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)});
      }
    return bench::Fnv1a(bytes);
  }
  ui::HWND window = nullptr;
  ui::DRAWITEMSTRUCT item;
};

// False, with a message, when the pixels are not the pinned ones.
bool Pinned(const char* name, uint64_t checksum, uint64_t pinned) {
  if (pinned == 0) {
    std::fprintf(stderr, "%s: checksum 0x%016llx (not pinned)\n", name,
                 static_cast<unsigned long long>(checksum));
    return true;
  }
  if (checksum == pinned) return true;
  std::fprintf(stderr, "%s: checksum 0x%016llx, pinned 0x%016llx\n", name,
               static_cast<unsigned long long>(checksum), static_cast<unsigned long long>(pinned));
  return false;
}

// The sample file as the colour dialog writes it: a file header before the
// resource's packed DIB. Its host path; empty when the bitmap is missing.
std::string WriteSampleFile() {
  const process::Module library = process::LoadLibraryW(uirc::kLibraryFile);
  if (!library) return {};
  const void* module = process::ModuleHandleOfAddress(
      reinterpret_cast<const void*>(library.Proc<int(void*, uint32_t, void*)>("DllMain")));
  const auto dib = process::ResourceBytes(module, process::ResourceName::Id(kSampleBitmap),
                                          process::ResourceName::Id(process::RT_BITMAP));
  if (dib.size() < sizeof(gdi::BitmapInfoHeader)) return {};
  gdi::BitmapInfoHeader header;
  std::memcpy(&header, dib.data(), sizeof header);
  const uint32_t colors = header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount;
  std::vector<uint8_t> file = {'B', 'M'};
  sys::AppendLE32(file, static_cast<uint32_t>(kFileHeaderSize + dib.size()));
  sys::AppendLE32(file, 0);
  sys::AppendLE32(file, kFileHeaderSize + header.biSize + 4 * colors);
  file.insert(file.end(), dib.begin(), dib.end());
  const std::u16string path = files::GetTempPathW() + u"orbcolor.bmp";
  if (!files::WriteFileBytes(path, file)) return {};
  const auto host = files::HostPath(path);
  return host ? host->string() : std::string();
}

// Times ours and the peer one after the other in every iteration.
void Measure(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& peer) {
  std::vector<double> own, sdl;
  for (auto _ : state) {
    const double seconds = ThreadCpuSeconds(ours);
    state.SetIterationTime(seconds);
    own.push_back(seconds);
    sdl.push_back(ThreadCpuSeconds(peer));
  }
  state.counters["sdl_us"] = Median(sdl) * 1e6;
  state.counters["x_sdl"] = Median(own) / Median(sdl);
  state.counters["load_1min"] = qvk::bench::LoadAverage();
}

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

void BM_ColourSample(benchmark::State& state) {
  bench::UseFreshHostRoot();
  const std::string sample = WriteSampleFile();
  if (sample.empty()) return state.SkipWithError("no sample bitmap (is QVK7100RC built?)");
  PreviewWindow preview(kSampleWidth, kSampleHeight);
  const auto draw = [&] {
    pages::DrawColorSamplePreview(nullptr, preview.item.hDC, kTrackbars, &preview.item, nullptr);
  };
  draw();
  if (!Pinned("colour_sample", preview.Checksum(), kSampleChecksum))
    return state.SkipWithError("the preview's pixels changed");
  const Surface target(
      SDL_CreateRGBSurfaceWithFormat(0, kSampleWidth, kSampleHeight, 32, SDL_PIXELFORMAT_XRGB8888));
  const auto peer = [&] {
    const Surface loaded(SDL_LoadBMP(sample.c_str()));
    if (!loaded || !loaded->format->palette) return;
    SDL_Palette* palette = loaded->format->palette;
    for (int i = 0; i < palette->ncolors; ++i) {
      SDL_Color& c = palette->colors[i];
      if (c.r == 255 && c.g == 255 && c.b == 255) continue;
      uint8_t bgr[3] = {c.b, c.g, c.r};
      pages::AdjustPixelColor(bgr, 1, static_cast<int8_t>(kTrackbars.brightness),
                              static_cast<int8_t>(kTrackbars.contrast),
                              static_cast<int8_t>(kTrackbars.saturation));
      c.b = bgr[0], c.g = bgr[1], c.r = bgr[2];
    }
    SDL_SetPaletteColors(palette, palette->colors, 0, palette->ncolors);
    SDL_BlitSurface(loaded.get(), nullptr, target.get(), nullptr);
    benchmark::DoNotOptimize(target->pixels);
  };
  Measure(state, draw, peer);
  pages::FreeSampleDib();
}

void BM_ScaledPicture(benchmark::State& state) {
  bench::UseFreshHostRoot();
  const cardprint::CardSide side =
      cardprint::MakeSampleSide(kPictureWidth, kPictureHeight, "QVK7100 SAMPLE");
  gdi::CImage picture;
  if (!picture.Create(kPictureWidth, kPictureHeight, 24))
    return state.SkipWithError("no picture bitmap");
  for (int32_t y = 0; y < kPictureHeight; ++y) {
    std::memcpy(picture.GetPixelAddress(0, y), side.bgr.data() + size_t(y) * kPictureWidth * 3,
                size_t(kPictureWidth) * 3);
  }
  PreviewWindow preview(kPreviewWidth, kPreviewHeight);
  const auto draw = [&] {
    pages::DrawImageScaled(preview.item.hDC, 0, 0, kPreviewWidth, kPreviewHeight, picture);
  };
  draw();
  if (!Pinned("scaled_picture", preview.Checksum(), kPictureChecksum))
    return state.SkipWithError("the preview's pixels changed");
  std::vector<uint8_t> bgr = side.bgr;
  const Surface source(SDL_CreateRGBSurfaceWithFormatFrom(
      bgr.data(), kPictureWidth, kPictureHeight, 24, kPictureWidth * 3, SDL_PIXELFORMAT_BGR24));
  const Surface target(SDL_CreateRGBSurfaceWithFormat(0, kPreviewWidth, kPreviewHeight, 32,
                                                      SDL_PIXELFORMAT_XRGB8888));
  const auto peer = [&] {
    SDL_Rect to{0, 0, kPreviewWidth, kPreviewHeight};
    SDL_BlitScaled(source.get(), nullptr, target.get(), &to);
    benchmark::DoNotOptimize(target->pixels);
  };
  Measure(state, draw, peer);
}

BENCHMARK(BM_ColourSample)->Name("colour_sample")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledPicture)->Name("scaled_picture")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return qvk::bench::RunOnOneCore(argc, argv); }
