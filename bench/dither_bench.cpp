// Every dithering method over one card side's plane (1324 x 2112) of
// photo-like content; items are pixels. Method 7 writes nothing and has no
// row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_options.h"
#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/dither/dither_test_planes.h"

namespace {

constexpr std::uint32_t kWidth = 1324;
constexpr std::uint32_t kHeight = 2112;

const std::vector<std::uint8_t>& CardPlane() {
  // Built on the first call and shared by all later runs; BM_DitherPlane first calls this before
  // its loop, so generating the plane is not timed.
  static const std::vector<std::uint8_t> plane =
      qvk::cardfm::testplanes::PhotoLikePlane(kWidth, kHeight, kWidth, 7);
  return plane;
}

void BM_DitherPlane(benchmark::State& state) {
  const auto method = static_cast<std::int32_t>(state.range(0));
  std::vector<std::uint8_t> source = CardPlane();
  std::vector<std::uint8_t> destination(source.size());
  const qvk::cardfm::Ditherer ditherer;
  for (auto _ : state) {
    // Without a fresh copy, the second iteration would dither the first one's leftovers; the pause
    // keeps the copying out of the figure.
    if (method == 1) {  // error diffusion writes into its source
      state.PauseTiming();
      source = CardPlane();
      state.ResumeTiming();
    }
    ditherer.DitherPlane(method, source.data(), destination.data(), kHeight, kWidth, kWidth);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  // The cast comes first so the product is 64-bit: at 2,796,288 pixels a pass, 1536 passes already
  // exceed 32 bits.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
// DenseRange includes both ends, so the two ranges give 1 to 6, then 8 and 9.
BENCHMARK(BM_DitherPlane)
    ->ArgName("method")
    ->DenseRange(1, 6)
    ->DenseRange(8, 9)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const auto code = qvk::bench::InitializeBenchmarks(&argc, argv)) return *code;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
