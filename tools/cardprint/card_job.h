#pragma once
// Prints card sides through the format engine as the rendering plug-in does:
// a spooler job on a print queue of the simulated machine, the engine loaded
// by file name, its Z functions called in the plug-in's order, and the job's
// data read back as the printer's stream.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/cardfm/module/exports.h"
#include "driver/settings/private_devmode.h"
#include "platform/process/module.h"
#include "tools/cardprint/sample_card.h"

namespace qvk::cardprint {

// One loaded format engine.
class Engine {
 public:
  // Loads "QVK7100FM.dll" (or another build of the engine) from `folder`;
  // Loaded() tells whether it worked.
  explicit Engine(const std::filesystem::path& folder,
                  std::u16string_view file_name = u"QVK7100FM.dll");
  bool Loaded() const;
  const std::string& Error() const { return error_; }

  cardfm::ZStartJobFn startJob = nullptr;
  cardfm::ZStartDocFn startDoc = nullptr;
  cardfm::ZStartPageFn startPage = nullptr;
  cardfm::ZOutputStripFn outputStrip = nullptr;
  cardfm::ZEndPageFn endPage = nullptr;
  cardfm::ZEndDocFn endDoc = nullptr;
  cardfm::ZEndJobFn endJob = nullptr;
  cardfm::ZGetLastErrorFn getLastError = nullptr;

 private:
  process::Module module_;
  std::string error_;
};

struct CardJob {
  std::u16string printerName = u"QVK7100 Card Printer";
  std::u16string documentName = u"cardprint";
  std::vector<CardSide> sides;  // front, then the back of a two-sided card
  uint16_t ribbon = 0;
  uint8_t ribbonMode = 0;
  uint16_t copies = 1;
  int16_t collate = 0;
  bool compress = false;
  uint16_t resolution = 600;
  bool monochrome = false;  // the monochrome plane path (grey sides, halftoned K)
  int16_t ditherMethod = 3;
  bool laminator = false;
  uint32_t profileCode = 257;
  // Special layers: when set, every side carries each layer of its ribbon
  // over the whole card at `layerValue`.
  bool layersUsed = false;
  uint8_t layerValue = 0xFF;
  std::array<std::u16string, 3> tracks;  // stripe text of the front side
  bool keepJob = true;                   // leave the job in the queue once its data is read back
  // Changes to the settings record beyond the choices above (tests).
  std::function<void(settings::PrivateDevmode&)> adjustSettings;
};

struct PrintResult {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> stream;  // the job's data as the printer receives it
  uint32_t engineBytes = 0;     // the byte counts the engine reported
  double engineSeconds = 0;     // time spent in the engine, from ZStartJob to ZEndJob
};

// The settings record a job starts from: the driver's defaults with the
// job's choices applied.
settings::PrivateDevmode JobSettings(const CardJob& job);

// Creates the print queue when the simulated machine does not have it.
bool EnsurePrintQueue(const std::u16string& name, std::string* error);

PrintResult PrintCard(Engine& engine, const CardJob& job);

// A grey side for the monochrome path from a colour side (one byte a pixel).
CardSide ToGrey(const CardSide& side);

}  // namespace qvk::cardprint
