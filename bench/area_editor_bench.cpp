// One frame of a drag in the print-area editor's preview pane (390 x 280,
// the built-in card, 31 areas, the first selected and moved by its inside):
// the frame composed on the work surface from the background scaled once,
// copied to the pane, the labels told, as each mouse move does it.
//   move_frame/1  Defined: the other areas shaded, the moved one outlined
//   move_frame/2  Undefined: the pane shaded, the areas copied back
// Times are the thread's CPU time; the process keeps to one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/dialogs/dialog.h"
#include "utilitytool/area/dialog/card_panes.h"

namespace {

using qvk::area::CardPanes;
using qvk::gdi::POINT;
using qvk::gdi::RECT;

constexpr int kAreas = 31;

// A dialog holding the two panes at the editor's size (223 x 140 units).
qvk::ui::HWND PaneDialog() {
  qvk::ui::DialogTemplate dialog;
  dialog.style = qvk::ui::WS_POPUP;
  dialog.cx = 500;
  dialog.cy = 160;
  constexpr uint32_t kOwnerDrawn = qvk::ui::WS_CHILD | qvk::ui::WS_VISIBLE | qvk::ui::BS_OWNERDRAW;
  dialog.items = {{kOwnerDrawn, 0, 0, 0, 223, 140, qvk::area::kPreviewPane, u"BUTTON", u""},
                  {kOwnerDrawn, 0, 250, 0, 223, 140, qvk::area::kResultsPane, u"BUTTON", u""}};
  return qvk::ui::CreateDialogIndirectParamW(
      dialog, nullptr,
      [](qvk::ui::HWND, qvk::ui::UINT, qvk::ui::WPARAM, qvk::ui::LPARAM) -> intptr_t { return 0; },
      0);
}

void MoveFrame(benchmark::State& state) {
  qvk::ui::HWND dialog = PaneDialog();
  auto panes = std::make_unique<CardPanes>(dialog);
  std::vector<RECT> areas;
  for (int i = 0; i < kAreas; ++i) {
    const int32_t x = 10 + (i % 8) * 45, y = 10 + (i / 8) * 65;
    areas.push_back({x, y, x + 35, y + 50});
  }
  panes->Open(areas, static_cast<int32_t>(state.range(0)), qvk::area::kLandscape, u"");
  panes->state().PressOnPreview({20, 20});  // the first area, by its inside
  int32_t step = 0;
  for (auto _ : state) {
    step = (step + 1) % 100;
    panes->state().MoveOnPreview({20 + step, 20 + step / 2}, true);
  }
  panes.reset();
  qvk::ui::DestroyWindow(dialog);
}
BENCHMARK(MoveFrame)->Name("move_frame")->Arg(1)->Arg(2)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  qvk::bench::UseFreshHostRoot();
  const int core = qvk::bench::KeepToOneCore();
  if (const auto code = qvk::bench::InitializeBenchmarks(&argc, argv)) return *code;
  std::printf("core %d\n", core);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
