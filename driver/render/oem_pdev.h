#pragma once
// The rendering plug-in's state of one device context (OemPdev): the core
// driver's own entry points it passes calls on to, the page buffer that
// ImageProcessing fills band by band, the black-panel mask, and the running
// state of the document that ResetPDEV hands from one state to its successor.
// OemEnablePdev gives null when the state cannot be allocated; OemResetPdev
// always succeeds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/render/colour_memo.h"
#include "driver/settings/job_records.h"
#include "driver/settings/private_devmode.h"
#include "platform/com/print_oem.h"
#include "platform/gdi/ddi.h"
#include "platform/process/module.h"

namespace qvk::driver {

// The DDI functions whose core-driver implementation the state keeps.
inline constexpr std::array<uint32_t, 24> kUnidrvHookIndices = {
    gdi::INDEX_DrvRealizeBrush,
    gdi::INDEX_DrvStrokePath,
    gdi::INDEX_DrvFillPath,
    gdi::INDEX_DrvStrokeAndFillPath,
    gdi::INDEX_DrvBitBlt,
    gdi::INDEX_DrvCopyBits,
    gdi::INDEX_DrvStretchBlt,
    gdi::INDEX_DrvTextOut,
    gdi::INDEX_DrvQueryFontData,
    gdi::INDEX_DrvLineTo,
    gdi::INDEX_DrvSendPage,
    gdi::INDEX_DrvStartPage,
    gdi::INDEX_DrvEndDoc,
    gdi::INDEX_DrvStartDoc,
    gdi::INDEX_DrvGetGlyphMode,
    gdi::INDEX_DrvStartBanding,
    gdi::INDEX_DrvNextBand,
    gdi::INDEX_DrvIcmCreateColorTransform,
    gdi::INDEX_DrvIcmDeleteColorTransform,
    gdi::INDEX_DrvIcmCheckBitmapBits,
    gdi::INDEX_DrvStretchBltROP,
    gdi::INDEX_DrvAlphaBlend,
    gdi::INDEX_DrvTransparentBlt,
    gdi::INDEX_DrvQueryDeviceSupport,
};

// State flags.
inline constexpr uint32_t kDocumentStarted = 0x40;
inline constexpr uint32_t kEngineDocumentOpen = 0x8000;
// A side of the document did not reach the job whole: DrvEndDoc fails.
inline constexpr uint32_t kSideNotSent = 0x10000;

// The mask byte of a pixel that nothing has marked.
inline constexpr uint8_t kMaskFree = 0xF0;
// ImageProcessing's callback ids of the band formats; 5 is 24 bits per pixel.
inline constexpr uint32_t kBand1Bit = 1, kBand4Bit = 2, kBand8Bit = 3, kBand24Bit = 5;
inline constexpr size_t kDocumentNameChars = 64;

struct BandHeader {
  uint32_t pageWidth = 0;
  uint32_t pageLines = 0;
  uint16_t pageBits = 0;
  uint32_t pageBytesSoFar = 0;
};

// A span of captured stripe text whose pixels go back into the page at the flush.
struct SavedArea {
  std::vector<uint8_t> pixels;  // blue, green, red per pixel; empty until the first pixel is saved
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive; rows count from the page's top
  std::vector<uint8_t>
      saved;  // per pixel 1 once saved: a later string drawn over it keeps the first saving
};

// A string the text hook scanned on this page, where it lies on the page:
// the core driver draws a string once in every band it touches, and only
// its first drawing is captured.
struct ScannedString {
  std::u16string text;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // its background rectangle on the page
  int32_t x = 0, y = 0;                              // its first glyph's origin on the page
  uint32_t bandTop = 0;                              // the page row of the band that scanned it
};

struct TextCapture {
  int32_t currentTrack = 0;
  std::array<std::u16string, settings::kTrackCount> buffers;  // the open capture per track
  std::array<std::vector<settings::TrackTextRecord>, settings::kTrackCount> trackTexts;
  std::vector<SavedArea> pending;
  std::vector<SavedArea> confirmed;
  std::vector<ScannedString> scanned;
};

// A card size as the page records keep it (16 bytes).
struct RecordedCardSize {
  int64_t width = 0;
  int64_t height = 0;
};

// One card side as its page start saw it.
struct PageLayoutRecord {
  RecordedCardSize card;    // at the first page's orientation
  int16_t orientation = 0;  // dmOrientation
  int16_t paperSize = 0;    // dmPaperSize
  uint16_t x = 0, y = 0;    // placement, for the replay only
  uint32_t angle = 0;       // 0, 90, 180 or 270, for the replay only
  double scale = 0;         // for the replay only
  uint32_t rotate180 = 0;
};

// The stretch of printer data the format engine produced for one side.
struct SpoolSegmentRecord {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t reserved = 0;
  RecordedCardSize card;  // the first page's card size
  int16_t orientation = 0;
  uint16_t paperSize = 0;  // PrivateDevmode::PaperSize
  uint32_t rotate180 = 0;
};

// The page counting and spool segments of the document.
struct PageAccounting {
  uint32_t engineBytes = 0;
  uint32_t sidesOnSheet = 0;
  uint32_t sheets = 0;
  uint32_t replaySwitches = 0;
  RecordedCardSize firstCard;                   // of the document's first page
  std::vector<PageLayoutRecord> layoutRecords;  // as they are appended
  std::vector<SpoolSegmentRecord> segmentRecords;
};

// The format engine, loaded by file name at the first flush.
struct FormatEngine {
  process::Module module;
  void* ZStartDoc = nullptr;
  void* ZStartPage = nullptr;
  void* ZOutputStrip = nullptr;
  void* ZAbortJob = nullptr;
  void* ZEndPage = nullptr;
  void* ZEndDoc = nullptr;
  void* ZGetLastError = nullptr;
  void* ZStartJob = nullptr;
  void* ZEndJob = nullptr;
};

struct ColorLibrary {
  process::Module module;
  void* GrayAdjustmentN = nullptr;
  void* GrayAdjustmentTRC = nullptr;
  void* StartRGBProfile = nullptr;
  void* ApplyRGBProfile = nullptr;
  void* EndRGBProfile = nullptr;
};

// Everything from the state flags to the end of the state: what ResetPDEV
// carries over whole, owned things included.
struct RunningState {
  uint32_t flags = 0;
  uint32_t bandMaskOffset = 0;
  BandHeader band;
  uint32_t paletteCount = 0;
  gdi::HPALETTE devicePalette = nullptr;  // owned by the engine's device
  std::vector<uint8_t> paletteCopy;       // 4 bytes per entry: blue, green, red, unused
  uint32_t firstBandSeen = 0;
  uint32_t paletteMode = 0;
  uint32_t bandFormat = 0;
  uint32_t jobId = 0;
  char16_t documentName[kDocumentNameChars + 1] = {};
  PageAccounting pages;
  uint32_t pageCounter = 0;
  uint32_t bytesSent = 0;
  uint32_t jobTotalPages = 0;
  int16_t startOrientation = 0;
  double scale[3] = {0, 0, 0};
  int32_t marginLeft = 0;
  int32_t marginTop = 0;
  TextCapture capture;
  FormatEngine engine;
  ColorLibrary colorLibrary;
};

struct OemPdev {
  std::array<gdi::PFN, kUnidrvHookIndices.size()> unidrv{};  // in the order of kUnidrvHookIndices
  std::vector<uint8_t> pageData;
  std::vector<uint8_t> kMask;
  RunningState state;
  // Working memory of a side's flush, kept from side to side of a document
  // so that the sides after the first reuse blocks already in place.
  struct FlushBuffers {
    std::vector<uint8_t> cardRaster, strip, maskStrip;
    std::vector<uint8_t> tilePixels, tileMasks;  // turned lines gathered
    std::optional<ColourMemo> colours;           // emptied for each side
  } flush;

  // The core driver's entry point for `index` as its shape; null when none.
  template <typename Function>
  Function* Unidrv(uint32_t index) const {
    for (size_t i = 0; i < kUnidrvHookIndices.size(); ++i) {
      if (kUnidrvHookIndices[i] == index) return reinterpret_cast<Function*>(unidrv[i]);
    }
    return nullptr;
  }
};

// The OemPdev of a device object, or null.
inline OemPdev* PdevOf(const com::DEVOBJ* devobj) {
  return devobj ? static_cast<OemPdev*>(devobj->pdevOEM) : nullptr;
}
// The OemPdev behind a surface (its dhpdev is the device object).
inline OemPdev* PdevOf(const gdi::SURFOBJ* surface) {
  return surface ? PdevOf(static_cast<const com::DEVOBJ*>(surface->dhpdev)) : nullptr;
}
// The core driver's entry point of `index` for the device behind a surface.
template <typename Function>
Function* UnidrvOf(const gdi::SURFOBJ* surface, uint32_t index) {
  const OemPdev* pdev = PdevOf(surface);
  return pdev ? pdev->Unidrv<Function>(index) : nullptr;
}
inline const settings::PrivateDevmode* PrivateOf(const com::DEVOBJ* devobj) {
  return devobj ? static_cast<const settings::PrivateDevmode*>(devobj->pOEMDM) : nullptr;
}

// Keeps the core driver's entry points of the 24 hooked indices; other rows are ignored.
void SaveUnidrvHooks(OemPdev* pdev, const gdi::DRVENABLEDATA* ded);

// The body of EnablePDEV.
OemPdev* OemEnablePdev(com::DEVOBJ* devobj, const char16_t* printer_name, gdi::GDIINFO* gdi_info,
                       gdi::DEVINFO* dev_info, const gdi::DRVENABLEDATA* ded);
// The body of ResetPDEV: the old state's running state moves to the new one,
// which gets copies of the page data and the mask.
void OemResetPdev(com::DEVOBJ* old_devobj, com::DEVOBJ* new_devobj);
// The body of DisablePDEV.
void OemDisablePdev(com::DEVOBJ* devobj);

// The card raster's width and height at the public DEVMODE's orientation.
struct CardSize {
  int32_t width = 0;
  int32_t height = 0;
};
CardSize CardRasterOf(const com::DEVOBJ* devobj);

// The page buffer: bands appended, and released (filled with 0xFF first)
// together with the flush buffers.
bool AppendBand(OemPdev* pdev, const uint8_t* band, uint32_t bytes);
void FreePageBuffer(OemPdev* pdev);
// Empties the page buffer for the next side of the document, keeping its
// block, and releases the palette copy.
void EmptyPageBuffer(OemPdev* pdev);
// Every mask byte free again and the band's mask offset back to the card's
// top: the next side starts unmarked.
void RefillMask(OemPdev* pdev);
// Fills the palette copy with palette-count entries of the device palette,
// blue, green, red, the last one white. False when it cannot.
bool BuildPaletteTable(OemPdev* pdev);

// The body of ImageProcessing: keeps the band in the page buffer and gives
// the core driver a white band back.
HRESULT StoreBand(com::DEVOBJ* devobj, uint8_t* band, const gdi::BitmapInfoHeader* header,
                  uint32_t callback_id, uint8_t** result);

}  // namespace qvk::driver
