/*
 * Prints one card by driving an engine library against a spooler job, and hands back the data the
 * engine wrote to that job. Engine loads the library and looks up its entry points; PrintCard
 * refuses to go on unless they are all there. PrintCard then makes sure of the queue, starts the
 * spooler job, and derives the engine's records from the CardJob through JobSettings, DocumentOf
 * and PageOf. The engine calls are nested: job, document, then start, strip and end for each side.
 * The spooler job outlasts them, because its data is read back before it is ended.
 */
#include "tools/cardprint/card_job.h"

#include <chrono>
#include <cstring>
#include <type_traits>

#include "driver/settings/job_records.h"
#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "platform/spool/error_text.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::cardprint {
namespace {

// The layer each ribbon's special panels take, as the engine reads them.
std::vector<int> LayersOfRibbon(uint16_t ribbon) {
  switch (ribbon) {
    case 5:
      return {settings::kLayerH};
    case 7:
      return {settings::kLayerI};
    case 24:
    case 25:
    case 26:
      return {settings::kLayerS};
    case 6:
      return {settings::kLayerF};
    case 32:
      return {settings::kLayerW};
    case 28:
      return {settings::kLayerS, settings::kLayerI};
    // A ribbon not listed has no special layer, so ApplyChoices leaves its layer records at their
    // defaults.
    default:
      return {};
  }
}

void ApplyChoices(const CardJob& job, settings::GraphicSettings& gs) {
  // Monochrome is 1 here but 0 in DocumentRecord::IsColor and PageRecord::PrintMode; keep the
  // three in step when changing one.
  gs.printMode = job.monochrome ? 1 : 0;
  gs.halftoneMethod = static_cast<uint16_t>(job.ditherMethod);
  gs.layersUsed = job.layersUsed ? 1 : 0;
  // Only the layers that belong to the job's ribbon are touched; ribbon 28 has two, and both get
  // the same value.
  for (int layer : LayersOfRibbon(job.ribbon)) {
    settings::LayerRecord& record = gs.layers[layer];
    record.coverageSource = job.layersUsed ? 1 : 0;
    record.value = job.layerValue;
  }
}

// Draws on two sources. UseBack, CardType, CardIn and BlankPageTransfer come from the finished
// settings, so a change made by adjustSettings reaches them; ribbon, resolution and compression
// come straight from the job, so such a change does not show in this record.
settings::DocumentRecord DocumentOf(const CardJob& job, const settings::PrivateDevmode& pdm) {
  settings::DocumentRecord doc{};
  text::CopyBounded(doc.DocName, 65, job.documentName);
  text::CopyBounded(doc.UserName, u"cardprint");
  doc.Duplex = job.sides.size() > 1 ? 2 : 1;
  doc.IsColor = job.monochrome ? 0 : 1;
  doc.Copies = job.copies;
  doc.Collate = job.collate;
  doc.UseBack = pdm.UseBack;
  doc.Ribbon = job.ribbon;
  doc.RibbonMode = job.ribbonMode;
  doc.CardType = pdm.CardType;
  doc.CardIn = pdm.CardIn;
  // The one laminator choice drives three fields, which therefore agree in each record.
  doc.LaminatorSides = job.laminator ? 1 : 0;
  doc.LaminatorPresent = job.laminator ? 1 : 0;
  doc.ParallelMode = job.laminator ? 1 : 0;
  doc.PrintResolution = job.resolution;
  text::CopyBounded(doc.DeviceName, 64, job.printerName);
  doc.CompressMode = job.compress ? 1 : 0;
  doc.BlankPageTransfer = pdm.BlankPageTransfer;
  doc.ProfileCode = job.profileCode;
  return doc;
}

settings::PageRecord PageOf(const CardJob& job, const settings::PrivateDevmode& pdm,
                            const CardSide& side, int number) {
  settings::PageRecord page{};
  // Page, plane and strip share one width because PrintCard sends a side as a single strip of its
  // full size.
  page.Width = page.PlaneWidth = page.StripWidth = static_cast<uint16_t>(side.width);
  page.Height = page.PlaneHeight = static_cast<uint16_t>(side.height);
  page.Orientation = 1;
  page.PrintMode = job.monochrome ? 0 : 1;
  // number counts from 1, so in a two-sided job side 2 takes the back's settings; a lone side uses
  // the front's.
  const bool back = job.sides.size() > 1 && number % 2 == 0;
  page.Graphic = pdm.Graphic[back ? settings::kBackSide : settings::kFrontSide];
  page.Copies = job.copies;
  page.RotateFlag = 1;
  page.Coercivity = pdm.Coercivity;
  return page;
}

// Closes the handle on whichever return PrintCard takes. A copy would close the same handle a
// second time, so keep it a single local.
struct Spooled {
  spool::PrinterHandle printer = nullptr;
  uint32_t jobId = 0;
  ~Spooled() {
    if (printer) spool::ClosePrinter(printer);
  }
};

}  // namespace

Engine::Engine(const std::filesystem::path& folder, std::u16string_view file_name)
    : module_(process::LoadLibraryW(file_name, folder)) {
  // A failed load does not throw: the reason stays in error_, and PrintCard passes it on through
  // Error().
  if (!module_) {
    error_ = "cannot load " + text::ToUtf8(file_name) + " from " + folder.string();
    return;
  }
  // The cardfm types are function pointers while Proc is given the function type itself, hence
  // remove_pointer_t.
  startJob = module_.Proc<std::remove_pointer_t<cardfm::ZStartJobFn>>("ZStartJob");
  startDoc = module_.Proc<std::remove_pointer_t<cardfm::ZStartDocFn>>("ZStartDoc");
  startPage = module_.Proc<std::remove_pointer_t<cardfm::ZStartPageFn>>("ZStartPage");
  outputStrip = module_.Proc<std::remove_pointer_t<cardfm::ZOutputStripFn>>("ZOutputStrip");
  endPage = module_.Proc<std::remove_pointer_t<cardfm::ZEndPageFn>>("ZEndPage");
  endDoc = module_.Proc<std::remove_pointer_t<cardfm::ZEndDocFn>>("ZEndDoc");
  endJob = module_.Proc<std::remove_pointer_t<cardfm::ZEndJobFn>>("ZEndJob");
  getLastError = module_.Proc<std::remove_pointer_t<cardfm::ZGetLastErrorFn>>("ZGetLastError");
  // One missing export is enough to make the whole engine unusable; the message does not say which
  // one it was.
  if (!Loaded()) error_ = text::ToUtf8(file_name) + " lacks a Z export";
}

bool Engine::Loaded() const {
  return startJob && startDoc && startPage && outputStrip && endPage && endDoc && endJob &&
         getLastError;
}

// Layers three sources, the later ones winning: the private defaults, the job's own choices, then
// the caller's adjustSettings. Moving adjustSettings up would let the job's choices overwrite it.
settings::PrivateDevmode JobSettings(const CardJob& job) {
  settings::PrivateDevmode pdm{};
  settings::SetPrivateDefaults(nullptr, &pdm);
  pdm.Ribbon = job.ribbon;
  pdm.RibbonMode = job.ribbonMode;
  pdm.PrintResolution = job.resolution;
  pdm.CompressMode = job.compress ? 1 : 0;
  for (auto& gs : pdm.Graphic) ApplyChoices(job, gs);
  if (job.adjustSettings) job.adjustSettings(pdm);
  return pdm;
}

bool EnsurePrintQueue(const std::u16string& name, std::string* error) {
  spool::PrinterHandle printer = nullptr;
  // A queue that opens is used as it is, without a look at its port or driver. Any failure to
  // open, not only a missing queue, leads to the attempt to add it.
  if (spool::OpenPrinter(name, &printer)) {
    spool::ClosePrinter(printer);
    return true;
  }
  spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = u"USB001";
  info.driverName = u"TL450 Card Driver";
  if (spool::AddPrinter(info)) return true;
  if (error) *error = "cannot create the print queue " + text::ToUtf8(name);
  return false;
}

// Before the spooler job starts, a failure returns at once. After that, a refused side only leaves
// the loop, so endDoc, endJob and EndDocPrinter still run and close what was opened.
PrintResult PrintCard(Engine& engine, const CardJob& job) {
  PrintResult result;
  if (!engine.Loaded()) {
    result.error = engine.Error();
    return result;
  }
  if (job.sides.empty() || job.sides.size() > 2) {
    result.error = "a card has one or two sides";
    return result;
  }
  if (!EnsurePrintQueue(job.printerName, &result.error)) return result;
  Spooled spooled;
  if (!spool::OpenPrinter(job.printerName, &spooled.printer)) {
    result.error = "cannot open the print queue";
    return result;
  }
  spooled.jobId = spool::StartDocPrinter(spooled.printer, {job.documentName, u"", u"RAW"});
  if (spooled.jobId == 0) {
    result.error = "the spooler refused the document";
    return result;
  }
  const settings::PrivateDevmode pdm = JobSettings(job);
  const settings::DocumentRecord doc = DocumentOf(job, pdm);
  // The engine may write into the K mask (the monochrome path halftones into
  // it): each side gets a copy, made before the engine's time starts.
  std::vector<std::vector<uint8_t>> masks;
  for (const CardSide& side : job.sides) masks.push_back(side.kMask);
  const auto started = std::chrono::steady_clock::now();
  engine.startJob();
  result.engineBytes += static_cast<uint32_t>(engine.startDoc(&doc, spooled.printer, 0));
  // Declared outside the loop because the page record holds pointers into these vectors; they stay
  // valid until the engine has ended the job.
  std::vector<settings::TrackTextRecord> tracks[3];
  bool sides_ok = true;
  for (size_t i = 0; i < job.sides.size(); ++i) {
    const CardSide& side = job.sides[i];
    settings::PageRecord page = PageOf(job, pdm, side, static_cast<int>(i + 1));
    // Track texts go with the first side only, and an empty track is left out of the page record.
    if (i == 0) {
      for (int t = 0; t < 3; ++t) {
        if (job.tracks[t].empty()) continue;
        settings::TrackTextRecord record{};
        // Length counts characters, not bytes, and stops at 256: a track of 300 characters gives
        // Length 256, and 512 bytes are copied.
        record.Length = static_cast<uint32_t>(std::min<size_t>(job.tracks[t].size(), 256));
        std::memcpy(record.Text, job.tracks[t].data(), record.Length * sizeof(char16_t));
        tracks[t].push_back(record);
        page.TrackTexts[t][settings::kFrontSlot] = tracks[t].data();
        page.TrackTextCounts[t][settings::kFrontSlot] = 1;
      }
    }
    // Zero means refusal. The page was not started, so the loop is left without calling endPage.
    if (engine.startPage(&page) == 0) {
      result.error = "ZStartPage refused the side (engine error " +
                     std::to_string(engine.getLastError()) + ")";
      sides_ok = false;
      break;
    }
    // Unlike a refused start, a refused strip leaves a page open, so endPage still runs below
    // before the loop is left.
    if (engine.outputStrip(side.bgr.data(), 0, side.height, masks[i].data()) == 0) {
      result.error = "ZOutputStrip refused the side (engine error " +
                     std::to_string(engine.getLastError()) + ")";
      sides_ok = false;
    }
    // The argument is 1 only for the job's last side: for two sides the calls pass 0, then 1.
    result.engineBytes += static_cast<uint32_t>(engine.endPage(i + 1 == job.sides.size() ? 1 : 0));
    if (!sides_ok) break;
  }
  engine.endDoc();
  engine.endJob();
  result.engineSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Read before the job ends: a queue whose port reaches a printer prints the
  // job as it ends, and a printed job leaves the queue.
  auto data = spool::ReadJobData(job.printerName, spooled.jobId);
  if (!spool::EndDocPrinter(spooled.printer)) {
    result.error = "the spooler did not take the end of job " + std::to_string(spooled.jobId) +
                   " (" + spool::DescribeError(sys::GetLastError()) + ")";
    return result;
  }
  // Checked only now, so that a failed read does not keep the spooler job from being ended.
  if (!data) {
    result.error = "the job's data cannot be read back";
    return result;
  }
  result.stream = std::move(*data);
  // The result is not checked, since a job that was printed may already have left the queue.
  if (!job.keepJob) spool::SetJob(spooled.printer, spooled.jobId, spool::JOB_CONTROL_DELETE);
  // After a refused side the stream still holds what was read back, so callers must look at ok
  // before using it.
  result.ok = sides_ok;
  return result;
}

// Gives one byte for each pixel in place of three, so the source must hold 3 x width x height
// bytes. The size and the K mask are carried over unchanged.
CardSide ToGrey(const CardSide& side) {
  CardSide grey{side.width, side.height, {}, side.kMask};
  grey.bgr.resize(size_t{side.width} * side.height);
  for (size_t i = 0; i < grey.bgr.size(); ++i) {
    const uint8_t* p = &side.bgr[3 * i];
    // The weights, for blue, green and red in that order, add up to 1024, so the shift by 10
    // divides by their sum. White stays 255 and cannot overflow the byte; pure green gives 601 *
    // 255 >> 10 = 149.
    grey.bgr[i] = static_cast<uint8_t>((117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10);
  }
  return grey;
}

}  // namespace qvk::cardprint
