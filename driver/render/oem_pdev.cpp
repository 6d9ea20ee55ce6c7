/*
 * Creates, hands over and destroys the plug-in's state for a device context, and gathers the page
 * in it band by band. OemEnablePdev sets up the state, OemResetPdev moves the running part to a
 * successor, and OemDisablePdev frees it. In between, StoreBand appends each band to the page
 * buffer and advances the line count from which the mask position of the next band follows.
 * EmptyPageBuffer and RefillMask clear page and mask between sides, while FreePageBuffer gives the
 * memory back.
 */
#include "driver/render/oem_pdev.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_words.h"
#include "platform/gdi/surface.h"
#include "platform/text/format.h"

namespace qvk::driver {

namespace {

constexpr size_t kMessageChars = 1024;
constexpr uint32_t kPaletteEntryBytes = 4;

// The message is the show or hide word followed by the printer name between slashes. Without a
// private devmode the hide word is sent, and a null name leaves nothing between the slashes.
void TellStatusMonitor(const settings::PrivateDevmode* priv, const char16_t* printer_name) {
  char16_t message[kMessageChars] = {};
  const bool show = priv && priv->IsSmEnable != 0;
  const std::u16string format =
      std::u16string(show ? kShowStatusMonitorWord : kHideStatusMonitorWord) + u"/%s/";
  text::FormatInto(message, format.c_str(), printer_name ? printer_name : u"");
  SendStatusMonitorMessage(message, false);  // the answer does not matter here
}

}  // namespace

// Without a public devmode the orientation passed on is 0. The size starts at zero, so callers
// such as ReservePage check for an empty card.
CardSize CardRasterOf(const com::DEVOBJ* devobj) {
  settings::CardPageSize size{};
  const int orientation = devobj && devobj->pPublicDM ? devobj->pPublicDM->dmOrientation : 0;
  settings::GetCardPageSize(PrivateOf(devobj), 0, orientation, &size);
  return {static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
}

// Slots follow the order of kUnidrvHookIndices, not that of the table passed in. An index the
// table lacks leaves its slot null, and if an index occurs twice the later row wins.
void SaveUnidrvHooks(OemPdev* pdev, const gdi::DRVENABLEDATA* ded) {
  if (!pdev || !ded || !ded->pdrvfn) return;
  for (uint32_t row = 0; row < ded->c; ++row) {
    for (size_t slot = 0; slot < kUnidrvHookIndices.size(); ++slot) {
      if (kUnidrvHookIndices[slot] == ded->pdrvfn[row].iFunc)
        pdev->unidrv[slot] = ded->pdrvfn[row].pfn;
    }
  }
}

// The caller gets ownership and has to store the pointer in pdevOEM itself; OemDisablePdev deletes
// it from there.
OemPdev* OemEnablePdev(com::DEVOBJ* devobj, const char16_t* printer_name, gdi::GDIINFO* gdi_info,
                       gdi::DEVINFO* dev_info, const gdi::DRVENABLEDATA* ded) {
  auto* pdev = new (std::nothrow) OemPdev;
  if (!pdev) return nullptr;
  SaveUnidrvHooks(pdev, ded);
  RunningState& state = pdev->state;
  state.pageCounter = 1;
  for (double& scale : state.scale) scale = 1.0;
  state.startOrientation = devobj && devobj->pPublicDM ? devobj->pPublicDM->dmOrientation : 0;
  if (gdi_info && dev_info && gdi_info->cBitsPixel == 24) {
    // Must come before devicePalette is read from hpalDefault below, or the state would keep the
    // handle that this one replaces.
    dev_info->hpalDefault = gdi::EngCreatePalette(gdi::PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  if (dev_info) dev_info->flGraphicsCaps |= gdi::GCAPS_ICM;
  if (gdi_info) {
    const CardSize card = CardRasterOf(devobj);
    // Centres the physical area on the card: a raster 1000 wide and an area 980 wide give a margin
    // of 10. An odd difference loses its half pixel in the division.
    state.marginLeft = (card.width - gdi_info->szlPhysSize.cx) / 2;
    state.marginTop = (card.height - gdi_info->szlPhysSize.cy) / 2;
  }
  if (dev_info) state.devicePalette = dev_info->hpalDefault;
  state.capture = TextCapture{};
  TellStatusMonitor(PrivateOf(devobj), printer_name);
  return pdev;
}

void OemResetPdev(com::DEVOBJ* old_devobj, com::DEVOBJ* new_devobj) {
  if (!old_devobj || !new_devobj) return;
  spool::DevMode* old_public = old_devobj->pPublicDM;
  spool::DevMode* new_public = new_devobj->pPublicDM;
  auto* old_private = static_cast<settings::PrivateDevmode*>(old_devobj->pOEMDM);
  auto* new_private = static_cast<settings::PrivateDevmode*>(new_devobj->pOEMDM);
  const bool records = old_public && new_public && old_private && new_private;
  // Has to run while the new devmode still holds its own duplex setting; further down it is
  // overwritten with the old one and the difference would be gone.
  if (records && new_public->dmDuplex != old_public->dmDuplex) {
    settings::ApplyRibbonRules(new_public, old_public, new_private, old_private);
  }
  OemPdev* old_pdev = PdevOf(old_devobj);
  OemPdev* new_pdev = PdevOf(new_devobj);
  // With one and the same state on both sides, the move and the reset after it would wipe the
  // running document.
  if (!old_pdev || !new_pdev || old_pdev == new_pdev) return;

  // The device palette belongs to the engine's device of each state: the new
  // state keeps its own, which outlives the old device.
  const gdi::HPALETTE own_palette = new_pdev->state.devicePalette;
  const uint32_t old_flags = old_pdev->state.flags;
  new_pdev->state = std::move(old_pdev->state);
  new_pdev->state.devicePalette = own_palette;
  old_pdev->state = RunningState{};  // nothing of it is released twice

  // Copied, not moved, so the old state keeps its page and mask until it is disabled. The entry
  // points in unidrv are not carried over; the new state uses those it saved itself.
  new_pdev->pageData = old_pdev->pageData;
  new_pdev->kMask = old_pdev->kMask;

  if (records) {
    new_public->dmColor = old_public->dmColor;
    new_public->dmDuplex = old_public->dmDuplex;
    new_public->dmICMMethod = old_public->dmICMMethod;
    new_private->ColorMode = old_private->ColorMode;
    new_private->Duplex = old_private->Duplex;
    new_pdev->state.flags = old_flags;
    new_pdev->state.scale[1] = 1.0;
    new_pdev->state.scale[2] = 1.0;
  }
}

void OemDisablePdev(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  FreePageBuffer(pdev);
  pdev->kMask.clear();
  pdev->kMask.shrink_to_fit();
  delete pdev;
  // From here on PdevOf gives null for this device, so a second call returns early instead of
  // deleting twice.
  devobj->pdevOEM = nullptr;
}

bool AppendBand(OemPdev* pdev, const uint8_t* band, uint32_t bytes) {
  try {
    pdev->pageData.insert(pdev->pageData.end(), band, band + bytes);
    return true;
  } catch (const std::bad_alloc&) {
    // Drops the whole page collected so far, not just the band that did not fit.
    FreePageBuffer(pdev);
    return false;
  }
}

void FreePageBuffer(OemPdev* pdev) {
  if (!pdev) return;
  std::fill(pdev->pageData.begin(), pdev->pageData.end(), 0xFF);
  // Swapping with an empty vector gives the block back, which clear() would not do.
  std::vector<uint8_t>().swap(pdev->pageData);
  pdev->flush = OemPdev::FlushBuffers{};
  std::vector<uint8_t>().swap(pdev->state.paletteCopy);
  pdev->state.paletteCount = 0;
}

// Leaves firstBandSeen as it is: until that is zero again, StoreBand does not rebuild the palette
// released here.
void EmptyPageBuffer(OemPdev* pdev) {
  if (!pdev) return;
  pdev->pageData.clear();
  std::vector<uint8_t>().swap(pdev->state.paletteCopy);
  pdev->state.paletteCount = 0;
}

// Unlike the two functions above, needs a state that is not null.
void RefillMask(OemPdev* pdev) {
  std::fill(pdev->kMask.begin(), pdev->kMask.end(), kMaskFree);
  pdev->state.bandMaskOffset = 0;
}

namespace {

// A page's bands in one block from the first band on: the page is as tall
// as the card's longer side at most, unless it bleeds. Only a hint: without
// the block the page grows band by band.
void ReservePage(OemPdev* pdev, const gdi::BitmapInfoHeader& band, CardSize card) {
  const uint32_t lines = static_cast<uint32_t>(std::abs(band.biHeight));
  if (lines == 0 || card.width <= 0 || card.height <= 0) return;
  const size_t line_bytes = band.biSizeImage / lines;
  try {
    // A band of 6144 bytes and 32 lines has 192 bytes per line; on a card of 100 x 200 that
    // reserves 192 x 200 = 38400 bytes.
    pdev->pageData.reserve(line_bytes * size_t(std::max(card.width, card.height)));
  } catch (const std::exception&) {
  }
}

}  // namespace

bool BuildPaletteTable(OemPdev* pdev) {
  RunningState& state = pdev->state;
  const uint64_t bytes = uint64_t{state.paletteCount} * kPaletteEntryBytes;
  if (bytes > UINT32_MAX || state.paletteCount == 0) return false;
  std::vector<gdi::PALETTEENTRY> entries(state.paletteCount);
  if (gdi::GetPaletteEntries(state.devicePalette, 0, state.paletteCount, entries.data()) == 0)
    return false;
  // Zeroes the table first, as the loop writes only three of the four bytes of each entry.
  state.paletteCopy.assign(bytes, 0);
  for (uint32_t i = 0; i < state.paletteCount; ++i) {
    uint8_t* entry = state.paletteCopy.data() + i * kPaletteEntryBytes;
    entry[0] = entries[i].peBlue;
    entry[1] = entries[i].peGreen;
    entry[2] = entries[i].peRed;
  }
  uint8_t* last = state.paletteCopy.data() + (state.paletteCount - 1) * kPaletteEntryBytes;
  last[0] = last[1] = last[2] = 0xFF;
  return true;
}

HRESULT StoreBand(com::DEVOBJ* devobj, uint8_t* band, const gdi::BitmapInfoHeader* header,
                  uint32_t callback_id, uint8_t** result) {
  if (result) *result = nullptr;
  OemPdev* pdev = PdevOf(devobj);
  // A null band is accepted only when the header gives it no bytes.
  if (!pdev || !header || !result || (!band && header->biSizeImage != 0)) return E_FAIL;
  const CardSize card = CardRasterOf(devobj);
  RunningState& state = pdev->state;
  if (state.firstBandSeen == 0) {
    state.firstBandSeen = 1;
    state.band.pageWidth = static_cast<uint32_t>(header->biWidth);
    state.band.pageBits = header->biBitCount;
    state.bandFormat = callback_id;
    ReservePage(pdev, *header, card);
    if (callback_id != kBand24Bit) {
      state.paletteMode = 1;
      if (callback_id == kBand1Bit) {
        state.paletteCount = 2;
        state.paletteCopy = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
      } else if (callback_id == kBand4Bit || callback_id == kBand8Bit) {
        state.paletteCount = callback_id == kBand4Bit ? 16 : 256;
        if (!BuildPaletteTable(pdev)) return E_FAIL;
      }
    }
  }
  // A top-down band gives its height as a negative number.
  state.band.pageLines += static_cast<uint32_t>(std::abs(header->biHeight));
  state.band.pageBytesSoFar += header->biSizeImage;
  if (!AppendBand(pdev, band, header->biSizeImage)) return E_FAIL;
  // Points to the mask row after the lines stored so far: margin 7, 100 lines and a width of 1000
  // give 107000.
  state.bandMaskOffset = static_cast<uint32_t>(
      (state.marginTop + static_cast<int64_t>(state.band.pageLines)) * card.width);
  *result = com::kBandTaken;
  // Only after the band has been appended, since this overwrites the core driver's own buffer; the
  // next band is then drawn on white.
  if (header->biSizeImage) std::memset(band, 0xFF, header->biSizeImage);
  return S_OK;
}

}  // namespace qvk::driver
