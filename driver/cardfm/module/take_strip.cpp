#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/frame/panel_files.h"
#include "driver/cardfm/module/engine_print_path.h"
#include "driver/cardfm/module/strip_masks.h"
#include "driver/cardfm/separation/separation.h"

namespace qvk::cardfm {
namespace {

SeparationInput InputOf(const JobContext& job, const settings::GraphicSettings& gs,
                        const uint8_t* strip, uint32_t line_count, uint8_t* mask_strip) {
  SeparationInput in;
  in.strip = strip;
  in.maskStrip = mask_strip;
  in.lineCount = line_count;
  in.width = job.pageWidth;
  in.planeWidth = job.planeWidth;
  in.planeHeight = job.planeHeight;
  in.stripWidth = job.stripWidth;
  in.rowLength = job.rowLength;
  in.ribbon = job.documentRecord.Ribbon;
  in.ribbonMode = job.documentRecord.RibbonMode;
  in.duplex = job.documentRecord.Duplex;
  in.blackPanelAvailable = static_cast<int16_t>(gs.blackPanelAvailable);
  in.halftoneMethod = static_cast<int16_t>(gs.halftoneMethod);
  in.blackByK = static_cast<int16_t>(gs.blackByK);
  in.blackByYmcK = static_cast<int16_t>(gs.blackByYmcK);
  in.blackByYmc = static_cast<int16_t>(gs.blackByYmc);
  // The black test reads the front settings' limits, on a back side too.
  in.blackLimitR = job.frontSettings.blackLimitR;
  in.blackLimitG = job.frontSettings.blackLimitG;
  in.blackLimitB = job.frontSettings.blackLimitB;
  return in;
}

}  // namespace

bool EnginePrintPath::TakeStrip(JobContext& job, const uint8_t* strip, int, uint32_t line_count,
                                uint8_t* mask_strip) {
  if (line_count == 0) return true;
  const settings::GraphicSettings gs = job.SideSettings();
  StripMasks masks;
  if (!masks.Build(job, gs, line_count)) return false;
  SeparationInput in = InputOf(job, gs, strip, line_count, mask_strip);
  in.firstLayer = masks.FirstLayer();
  in.secondLayer = masks.SecondLayer();
  in.protectedArea = masks.ProtectedArea();
  in.printArea = masks.PrintArea();
  PanelFileRows rows(job);
  const bool monochrome =
      static_cast<int16_t>(gs.printMode) == 1 && static_cast<int16_t>(gs.blackPanelAvailable) == 1;
  if (!monochrome) {
    SeparateColour(in, job.marks, job.stripBuffer.get(), rows);
    return true;
  }
  // Error diffusion writes into its source: it works on a copy, never on
  // the caller's strip.
  const size_t strip_bytes = size_t{job.stripWidth} * line_count;
  std::unique_ptr<uint8_t[]> source(new (std::nothrow) uint8_t[strip_bytes]);
  if (!source) return false;
  std::copy_n(strip, strip_bytes, source.get());
  const Ditherer ditherer;
  SeparateMonochrome(
      in, job.marks, source.get(), job.stripBuffer.get(), rows,
      [&](int32_t method, uint8_t* src, uint8_t* dst, uint32_t height, uint32_t dst_row,
          uint32_t src_row) { ditherer.DitherPlane(method, src, dst, height, dst_row, src_row); });
  return true;
}

}  // namespace qvk::cardfm
