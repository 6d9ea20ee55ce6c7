#pragma once
// The core printer driver: prints a Document through a rendering plug-in into
// a print queue's job.
//
// As on Windows: the plug-in module is loaded by file name and asked through
// DllGetClassObject for its object; the core driver publishes its helper
// (whose DrvWriteSpoolBuf writes into the job), reads GetInfo's signature and
// version, takes the plug-in's DevMode size and defaults, its hook table
// (EnableDriver) and its per-device state (EnablePDEV), then frames the job
// with DrvStartDoc, per page DrvStartPage, DrvStartBanding, the drawing calls
// of each band, DrvNextBand (which hands the finished band to
// ImageProcessing) and DrvSendPage, and DrvEndDoc. A page with other settings
// than the one before enables a new device, hands the state over with
// ResetPDEV and disables the old one. Every DDI call goes to the plug-in's
// hook where it has one, else to the core driver's own implementation, which
// draws with the graphics engine. At the end: DisablePDEV, DisableDriver, the
// last Release, and the module is freed when DllCanUnloadNow allows it.
// Here: the device is a 600-dpi card page of 1324 x 2112 pixels (2112 x 1324
// in landscape), 24 bits per pixel, rendered top-down in bands; a band the
// plug-in does not take goes to the spool through FilterGraphics.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/unidrv/card_page.h"
#include "platform/unidrv/document.h"

namespace qvk::unidrv {

inline constexpr char16_t kRenderPluginFile[] = u"zp380.dll";
inline constexpr int32_t kDefaultBandLines = 256;

struct PrintOptions {
  std::filesystem::path pluginFolder;  // empty: this library's own folder
  std::u16string pluginFile = kRenderPluginFile;
  int32_t bandLines = kDefaultBandLines;
  int32_t printableWidth = 0;   // 0: the whole page
  int32_t printableHeight = 0;  // 0: the whole page
  // A file that receives a copy of the job's data once the document is
  // rendered and before the job ends (and may leave the queue); empty for
  // none.
  std::filesystem::path jobCopy;
  // Told the job's id once the spooler gave it, as an application learns it
  // from StartDoc, so that it can watch its job while the document's end
  // waits for the printer; none when empty.
  std::function<void(uint32_t job_id)> jobStarted;
};

// A drawing item of the document: its page and its index in the page's
// items; no item for the page's background.
struct ItemPlace {
  size_t page = 0;
  std::optional<size_t> item;
};

struct PrintResult {
  bool ok = false;
  uint32_t jobId = 0;
  std::string error;  // what failed, when !ok
  // As GDI's StartDoc leaves it: the last error the plug-in's DrvStartDoc set
  // when it failed (ERROR_SUCCESS when it set none).
  uint32_t startDocError = 0;
  // Likewise of EndDoc: the last error the plug-in's DrvEndDoc set when it
  // failed (the job was then aborted).
  uint32_t endDocError = 0;
  std::optional<ItemPlace> failedItem;  // the item whose drawing call failed
  // How the job left EndDocPrinter (spool::EndedJobStatus): JOB_STATUS_PRINTED
  // when it went to the printer, else the status it is kept with.
  uint32_t jobStatus = 0;
  // Why the job's copy was not made ("job data no longer available",
  // "cannot be written: ..."); empty when it was, or none was asked for.
  std::string jobCopyError;
};

// Prints `document`. Each page's pictures are let go once the page is drawn
// and no later page shows them, so that a caller who moves the document in
// lends the memory of a decoded photo to the output of its side.
PrintResult PrintDocument(Document document, const PrintOptions& options = {});

}  // namespace qvk::unidrv
