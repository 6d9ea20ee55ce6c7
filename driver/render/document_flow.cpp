#include "driver/render/document_flow.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/cardfm/module/exports.h"
#include "driver/render/job_record.h"
#include "driver/render/oem_pdev.h"
#include "driver/render/page_accounting.h"
#include "driver/render/page_output.h"
#include "driver/render/render_plugin.h"
#include "driver/render/ribbon_check.h"
#include "driver/render/sharpen.h"
#include "driver/render/text_capture.h"
#include "driver/shared/helpers/system_helpers.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/process/module.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::driver {

using gdi::kFalse;
using gdi::kTrue;

namespace {

// A module path of the plug-in's folder, as GetModuleFileNameW fills it.
constexpr size_t kPathChars = sys::kMaxPath;
constexpr float kSharpnessScale = 10.0f;
// The temporary spool file of the (dormant) replay: never opened.
constexpr uint64_t kNoTemporarySpoolFile = 0;

com::DEVOBJ* DeviceOf(gdi::SURFOBJ* surface) {
  return surface ? static_cast<com::DEVOBJ*>(surface->dhpdev) : nullptr;
}

// `file` in the plug-in's own folder: the plug-in module's path (the
// program's without a module handle) cut after its last separator. Empty
// when the path does not fit.
std::u16string PluginFolderFile(std::u16string_view file) {
  const void* module = PluginModule().module;
  const std::filesystem::path own =
      module ? process::ModulePathOfAddress(module).value_or(std::filesystem::path())
             : process::ProgramPath();
  std::u16string path = text::ToUtf16(own.string());
  if (path.empty() || path.size() >= kPathChars) return {};
  StripFileName(path);
  path += file;
  return path.size() < kPathChars ? path : std::u16string();
}

bool HasPageData(const OemPdev& pdev) { return !pdev.pageData.empty(); }

bool LoadLibraries(com::DEVOBJ* devobj) {
  return LoadFormatEngine(devobj) && LoadColorLibrary(devobj);
}

// The side block whose sharpness applies to the page being flushed: by the
// page number's parity in a two-sided job; a one-sided job prints every side
// with the front block, as its job record and colour balance do.
const settings::GraphicSettings& SharpenBlockOf(const com::DEVOBJ* devobj, const OemPdev& pdev) {
  const settings::PrivateDevmode& priv = *PrivateOf(devobj);
  const bool two_sided = devobj->pPublicDM && devobj->pPublicDM->dmDuplex > 1;
  const bool back = two_sided && pdev.state.pageCounter % 2 == 0;
  return priv.Graphic[back ? settings::kBackSide : settings::kFrontSide];
}

}  // namespace

void SharpenHeldPage(com::DEVOBJ* devobj) {
  OemPdev* held = PdevOf(devobj);
  if (!held || !PrivateOf(devobj)) return;
  OemPdev& pdev = *held;
  const int16_t sharpness = SharpenBlockOf(devobj, pdev).sharpness;
  if (sharpness == 0 || pdev.pageData.size() > size_t{INT32_MAX}) return;
  // In place: a second page-sized buffer would be fresh memory to touch.
  uint8_t* page = pdev.pageData.data();
  const auto bytes = static_cast<int>(pdev.pageData.size());
  const BandHeader& band = pdev.state.band;
  SharpenImage(kSharpenRadius, static_cast<float>(sharpness) / kSharpnessScale, page, bytes,
               static_cast<int>(band.pageWidth), static_cast<int>(band.pageLines), &page, bytes,
               band.pageBits);
}

namespace {

// A page's first band starts everything of the page afresh.
void ResetPage(OemPdev& pdev) {
  RunningState& state = pdev.state;
  state.firstBandSeen = 0;
  state.paletteMode = 0;
  state.bandFormat = 0;
  state.band = BandHeader{};
  EmptyPageBuffer(&pdev);
  state.bytesSent = 0;
}

void AllocateMask(const com::DEVOBJ* devobj, OemPdev& pdev) {
  const CardSize card = CardRasterOf(devobj);
  if (card.width <= 0 || card.height <= 0) return;
  try {
    pdev.kMask.assign(size_t(card.width) * size_t(card.height), kMaskFree);
  } catch (const std::bad_alloc&) {
    pdev.kMask.clear();  // no mask: the hooks mark nothing
  }
  pdev.state.bandMaskOffset = 0;
}

void ReleaseMask(OemPdev& pdev) {
  std::vector<uint8_t>().swap(pdev.kMask);
  pdev.state.bandMaskOffset = 0;
}

void UnloadLibraries(OemPdev& pdev) {
  pdev.state.engine = FormatEngine{};  // frees the module
  pdev.state.colorLibrary = ColorLibrary{};
}

// Ends the engine's document and job when they are still open: after a last
// side that brought no band, or a last flush that could not send its side.
void EndOpenEngineDocument(com::DEVOBJ* devobj, OemPdev& pdev) {
  RunningState& state = pdev.state;
  if (!(state.flags & kEngineDocumentOpen)) return;
  if (auto* end_doc = reinterpret_cast<cardfm::ZEndDocFn>(state.engine.ZEndDoc)) {
    AddEngineBytes(devobj, static_cast<uint32_t>(end_doc()));
  }
  if (auto* end_job = reinterpret_cast<cardfm::ZEndJobFn>(state.engine.ZEndJob)) {
    if (end_job() == 0) state.flags |= kSideNotSent;  // its extra copies did not all go
  }
  state.flags &= ~kEngineDocumentOpen;
}

}  // namespace

void KeepDocumentName(const char16_t* name, char16_t (&kept)[kDocumentNameChars + 1]) {
  const std::u16string_view all = name ? std::u16string_view(name) : std::u16string_view();
  const size_t separator = all.size() > 1 ? all.find_last_of(u"\\:/") : all.npos;
  const std::u16string_view file =
      separator == all.npos || separator == 0 ? all : all.substr(separator + 1);
  const size_t count = std::min(file.size(), kDocumentNameChars);
  std::copy_n(file.begin(), count, kept);
  kept[count] = 0;
}

gdi::BOOL IsDriverTestToolActive(const char16_t* name) {
  // Here no rendering process has windows: the module of the active window's
  // top-level ancestor is the calling program, as it is on Windows without an
  // active window or with a 64-KB-aligned instance.
  if (!name) return kFalse;
  // The program's Windows file name ("NAME.exe" for the program NAME).
  const std::u16string file = process::ModuleWindowsFileName(process::ProgramPath());
  return text::EqualsIgnoreCase(file, name) ? kTrue : kFalse;
}

gdi::BOOL LoadFormatEngine(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return kFalse;
  FormatEngine& engine = pdev->state.engine;
  if (engine.module) return kTrue;
  const std::u16string path = PluginFolderFile(kFormatEngineFile);
  if (path.empty()) return kFalse;
  process::Module module = process::LoadLibraryW(path);
  if (!module) return kFalse;
  engine.module = std::move(module);
  const process::Module& m = engine.module;
  engine.ZStartDoc = m.GetProcAddress("ZStartDoc");
  engine.ZStartPage = m.GetProcAddress("ZStartPage");
  engine.ZOutputStrip = m.GetProcAddress("ZOutputStrip");
  engine.ZAbortJob = m.GetProcAddress("ZAbortJob");
  engine.ZEndPage = m.GetProcAddress("ZEndPage");
  engine.ZEndDoc = m.GetProcAddress("ZEndDoc");
  engine.ZGetLastError = m.GetProcAddress("ZGetLastError");
  engine.ZStartJob = m.GetProcAddress("ZStartJob");
  engine.ZEndJob = m.GetProcAddress("ZEndJob");
  return kTrue;
}

gdi::BOOL LoadColorLibrary(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return kFalse;
  ColorLibrary& library = pdev->state.colorLibrary;
  if (!library.module) {
    const std::u16string path = PluginFolderFile(kColorLibraryFile);
    if (path.empty()) return kFalse;
    library.module = process::LoadLibraryW(path);
    if (!library.module) return kFalse;
  }
  const process::Module& m = library.module;
  library.GrayAdjustmentN = m.GetProcAddress("GrayAdjustmentN");
  library.GrayAdjustmentTRC = m.GetProcAddress("GrayAdjustmentTRC");
  library.StartRGBProfile = m.GetProcAddress("StartRGBProfile");
  library.ApplyRGBProfile = m.GetProcAddress("ApplyRGBProfile");
  library.EndRGBProfile = m.GetProcAddress("EndRGBProfile");
  return kTrue;
}

gdi::BOOL DrvStartDoc(gdi::SURFOBJ* pso, const char16_t* pwszDocName, uint32_t dwJobId) {
  com::DEVOBJ* devobj = DeviceOf(pso);
  OemPdev* pdev = PdevOf(devobj);
  auto* unidrv = UnidrvOf<gdi::DrvStartDocFn>(pso, gdi::INDEX_DrvStartDoc);
  if (!pdev) return unidrv ? unidrv(pso, pwszDocName, dwJobId) : kFalse;
  if (pdev->kMask.empty()) AllocateMask(devobj, *pdev);
  RunningState& state = pdev->state;
  if (state.flags & kDocumentStarted) return kTrue;
  state.jobId = dwJobId;
  if (pwszDocName) KeepDocumentName(pwszDocName, state.documentName);
  BeginDocumentPages(devobj);
  state.flags |= kDocumentStarted;
  if (!CheckRibbonAtJobStart(devobj, dwJobId)) return kFalse;  // the job was deleted
  return unidrv ? unidrv(pso, pwszDocName, dwJobId) : kFalse;
}

gdi::BOOL DrvStartPage(gdi::SURFOBJ* pso) {
  if (pso && pso->pvBits && pso->cjBits)
    std::fill_n(static_cast<uint8_t*>(pso->pvBits), pso->cjBits, uint8_t{0xFF});
  com::DEVOBJ* devobj = DeviceOf(pso);
  OemPdev* pdev = PdevOf(devobj);
  auto* unidrv = UnidrvOf<gdi::DrvStartPageFn>(pso, gdi::INDEX_DrvStartPage);
  if (!pdev) return unidrv ? unidrv(pso) : kFalse;
  RunningState& state = pdev->state;
  if (HasPageData(*pdev)) {
    if (state.pageCounter == 1 && !LoadLibraries(devobj)) return kFalse;  // the side stays held
    SharpenHeldPage(devobj);
    FlushPage(devobj, 0);  // a failed flush fails the document at its end
  }
  if (state.pageCounter >= 1 && state.band.pageLines > 0) {
    RefillMask(pdev);
    ResetCapture(pdev);
    // Every page starts from an empty page buffer and band header, also one
    // that only turns: what the previous side left cannot be reused.
    ResetPage(*pdev);
  }
  BeginPage(devobj);
  return unidrv ? unidrv(pso) : kFalse;
}

gdi::BOOL DrvSendPage(gdi::SURFOBJ* pso) {
  auto* unidrv = UnidrvOf<gdi::DrvSendPageFn>(pso, gdi::INDEX_DrvSendPage);
  return unidrv ? unidrv(pso) : kFalse;
}

gdi::BOOL DrvEndDoc(gdi::SURFOBJ* pso, uint32_t flags) {
  com::DEVOBJ* devobj = DeviceOf(pso);
  OemPdev* pdev = PdevOf(devobj);
  auto* unidrv = UnidrvOf<gdi::DrvEndDocFn>(pso, gdi::INDEX_DrvEndDoc);
  if (!pdev) return unidrv ? unidrv(pso, flags) : kFalse;
  RunningState& state = pdev->state;
  const bool held = HasPageData(*pdev);
  const bool engine_open = (state.flags & kEngineDocumentOpen) != 0;
  if (held) {
    if (state.pageCounter == 1 && !LoadLibraries(devobj)) return kFalse;
    SharpenHeldPage(devobj);
    FlushPage(devobj, 1);
  }
  // The engine's document ends with the document, whatever the last side did.
  EndOpenEngineDocument(devobj, *pdev);
  if (held || engine_open) {
    FinishSegments(devobj);
    FreePageLists(devobj);
    UnloadLibraries(*pdev);
    FreePageBuffer(pdev);
    ResetCapture(pdev);
  }
  ReleaseMask(*pdev);
  const gdi::BOOL ended = unidrv ? unidrv(pso, flags) : kFalse;
  // A cut document must not end as a printed one: the job is aborted.
  if (state.flags & kSideNotSent) {
    state.flags &= ~kSideNotSent;
    sys::SetLastError(kSideNotSentRefused);
    return kFalse;
  }
  return ended;
}

gdi::BOOL FlushPage(com::DEVOBJ* pdevobj, int last_page) {
  OemPdev* pdev = PdevOf(pdevobj);
  if (!pdev || !HasPageData(*pdev)) return kFalse;
  RunningState& state = pdev->state;
  FormatEngine& engine = state.engine;
  RestoreSavedAreas(pdevobj);
  auto job = std::make_unique<settings::JobRecord>();
  BuildJobRecord(job.get(), pdevobj);

  bool started_job = false;
  size_t first = std::min<size_t>(state.bytesSent, pdev->pageData.size());
  if (state.pageCounter == 1) {
    auto* start_job = reinterpret_cast<cardfm::ZStartJobFn>(engine.ZStartJob);
    auto* start_doc = reinterpret_cast<cardfm::ZStartDocFn>(engine.ZStartDoc);
    // Both are looked at first, so that a job is never started without its document.
    if (!start_job || !start_doc) return kFalse;
    start_job();
    started_job = true;
    AddEngineBytes(pdevobj, static_cast<uint32_t>(start_doc(&job->Document, pdevobj->hPrinter,
                                                            kNoTemporarySpoolFile)));
    state.flags |= kEngineDocumentOpen;
    ResetSegments(pdevobj);
    AppendSegment(pdevobj);
    first = 0;
  }
  const size_t end =
      std::max(first, std::min<size_t>(state.band.pageBytesSoFar, pdev->pageData.size()));
  state.bytesSent = state.band.pageBytesSoFar;

  // The page output ends the side it sent (ZEndPage once) and aborts one it
  // could not send, so that no blank card goes out.
  const bool sent = OutputPage(pdevobj, pdev->pageData.data() + first,
                               static_cast<uint32_t>(end - first), *job, last_page) != 0;
  if (!sent) {
    state.flags |= kSideNotSent;
    if (started_job) EndOpenEngineDocument(pdevobj, *pdev);
    return kFalse;
  }
  if (last_page != 1) return kTrue;
  auto* end_doc = reinterpret_cast<cardfm::ZEndDocFn>(engine.ZEndDoc);
  auto* end_job = reinterpret_cast<cardfm::ZEndJobFn>(engine.ZEndJob);
  if (!end_doc) return kFalse;  // the document's end ends the job
  AddEngineBytes(pdevobj, static_cast<uint32_t>(end_doc()));
  if (!end_job) {
    state.flags &= ~kEngineDocumentOpen;  // ended: never a second ZEndDoc
    return kFalse;
  }
  if (end_job() == 0) state.flags |= kSideNotSent;  // its extra copies did not all go
  FinishSegments(pdevobj);
  state.flags &= ~kEngineDocumentOpen;
  return kTrue;
}

}  // namespace qvk::driver
