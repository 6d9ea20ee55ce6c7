// Text drawn band by band as the core driver draws a card side (the sources
// made, DrawBand over every band of a landscape side, the engine's calls):
// 50 items of 200 "W" each,
//   huge_on_card   at 1000 points, the first glyphs' ink over the whole card;
//   huge_off_card  at 1000 points, every glyph's ink below the card;
//   mixed_on_card  at 1000 points, "MW" a hundred times: two huge glyphs on
//                  each band (whole glyphs rendered again for every item and
//                  band took minutes for five such items);
//   small          at 10 points, the same items in ordinary text.
// A glyph at 1000 points (some 7000 pixels square) is rasterised in tiles:
// its cost is to follow the card's pixels it covers, not its size. Each
// iteration draws the four in turn; the counters are the fastest runs' CPU
// milliseconds per side (the thread's), the huge runs' against the small
// one's (ratio_on, ratio_off, ratio_mixed), and the load average when the
// bench ended.
// The process keeps to one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "platform/gdi/surface.h"
#include "platform/unidrv/card_page.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/drawing.h"

namespace {

using namespace qvk;

constexpr int kItems = 50;
constexpr int kCharacters = 200;
constexpr int32_t kPageWidth = unidrv::kPageLongSide;  // landscape
constexpr int32_t kPageLines = unidrv::kPageShortSide;

unidrv::Page TextPage(double points, int32_t y, std::u16string_view pair = u"WW") {
  std::u16string text;
  for (int i = 0; i < kCharacters / 2; ++i) text += pair;
  unidrv::Page page;
  for (int i = 0; i < kItems; ++i)
    page.items.push_back(unidrv::DrawText{text, 0, y, u"Arial", points, 0});
  return page;
}

// The CPU milliseconds of one side drawn band by band.
double DrawSide(const unidrv::Page& page) {
  return 1e3 * bench::ThreadCpuSeconds([&] {
    const unidrv::DrawCalls calls = unidrv::EngineCalls();
    gdi::Surface band =
        gdi::Surface::Create(kPageWidth, unidrv::kDefaultBandLines, gdi::BMF_24BPP);
    const unidrv::PageSources sources = unidrv::PrepareSources(page);
    for (int32_t top = 0; top < kPageLines; top += unidrv::kDefaultBandLines) {
      std::memset(band.so()->pvBits, 0xFF, size_t(band.so()->cjBits));
      if (unidrv::DrawBand(calls, page, sources, band.so(), kPageWidth, kPageLines, top)) {
        std::fprintf(stderr, "text_bench: a text item could not be drawn\n");
        std::exit(1);
      }
    }
    benchmark::DoNotOptimize(band.so()->pvBits);
  });
}

void TextSide(benchmark::State& state) {
  // At 1000 points the ink of a glyph placed at row 0 begins some 1500 rows
  // down: row -1500 puts it on the card, row 100 wholly below it.
  const unidrv::Page on_card = TextPage(1000, -1500);
  const unidrv::Page off_card = TextPage(1000, 100);
  const unidrv::Page mixed = TextPage(1000, -1500, u"MW");
  const unidrv::Page small = TextPage(10, 100);
  double on = std::numeric_limits<double>::max(), off = on, two = on, little = on;
  for (auto _ : state) {
    on = std::min(on, DrawSide(on_card));
    off = std::min(off, DrawSide(off_card));
    two = std::min(two, DrawSide(mixed));
    little = std::min(little, DrawSide(small));
  }
  state.counters["huge_on_card_ms"] = on;
  state.counters["huge_off_card_ms"] = off;
  state.counters["mixed_on_card_ms"] = two;
  state.counters["small_ms"] = little;
  state.counters["ratio_on"] = on / little;
  state.counters["ratio_off"] = off / little;
  state.counters["ratio_mixed"] = two / little;
  state.counters["load_1min"] = qvk::bench::LoadAverage();
}
BENCHMARK(TextSide)->Name("text_side")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qvk::bench::UseFreshHostRoot();
  return qvk::bench::RunOnOneCore(argc, argv);
}
