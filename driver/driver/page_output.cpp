/*
 * Prints one rendered page on a card. OutputPage centres the page on a raster filled with 0xFF,
 * describes it in a page record, and then calls the engine in a fixed order: start page, output
 * strip, end page. PlacePageOnCard tests all sizes before it writes, so a page that does not fit
 * its buffers is refused before the engine hears of it. Once a page has been started it is also
 * ended, and the mask and the captured track texts are reset for the next page.
 */
#include "driver/driver/page_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "driver/cardfm/module/exports.h"

namespace qvk::driver {

namespace {

constexpr uint32_t kBytesPerPixel24 = 3;
constexpr uint32_t kBandFormatFirst = 1, kBandFormatLast = 6;
// A page larger than the card's print area bleeds: its edges fill the margins.
constexpr int32_t kBleedLong = 2016, kBleedShort = 1268;
// The page row and column whose pixels fill the margins of a bleeding page.
constexpr int32_t kBleedEdge = 2;
constexpr int16_t kPortrait = 1;

// An allocation of `bytes` filled with `fill`, or empty when it cannot be had.
std::vector<uint8_t> Buffer(size_t bytes, uint8_t fill) {
  try {
    return std::vector<uint8_t>(bytes, fill);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool IsBackSlot(const com::DEVOBJ* devobj, uint32_t page_number) {
  // Pages count from 1 and a dmDuplex of 1 means one-sided, so in a two-sided job pages 1, 2, 3
  // and 4 go front, back, front, back.
  return devobj->pPublicDM->dmDuplex != 1 && page_number % 2 == 0;
}

uint32_t RotateFlagOf(const spool::DevMode& dm, uint16_t use_back, uint16_t rotate180, uint32_t page_number) {
  // A portrait page gets the opposite flag to a landscape one, and in two-sided jobs use_back
  // picks which side is turned. With rotate180 at 0, a two-sided portrait job gives 1 for page 1
  // and 0 for page 2 when use_back is below 2, and 0 then 1 otherwise. A non-zero rotate180 flips
  // every answer.
  const uint32_t set = rotate180 != 0 ? 1 : 0;
  const uint32_t upright = set ? 0 : 1;
  if (dm.dmOrientation != kPortrait) return set;
  if (dm.dmDuplex == 1) return upright;
  const bool odd = page_number % 2 == 1;
  if (use_back < 2) return odd ? upright : set;
  return odd ? set : upright;
}

}  // namespace

settings::PageRecord BuildPageRecord(const com::DEVOBJ* devobj, const settings::JobRecord& job) {
  // The device, its private settings and its public devmode are read without a test, so the caller
  // must have checked all three, as OutputPage does.
  settings::PageRecord record{};
  const OemPdev* pdev = PdevOf(devobj);
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  const spool::DevMode& dm = *devobj->pPublicDM;
  const CardSize card = CardRasterOf(devobj);
  // The record describes the card upright whichever way the raster lies: a raster of 1000 by 600
  // gives Width 600 and Height 1000.
  const auto short_side = static_cast<uint16_t>(std::min(card.width, card.height));
  const auto long_side = static_cast<uint16_t>(std::max(card.width, card.height));
  record.Width = record.PlaneWidth = record.StripWidth = short_side;
  record.Height = record.PlaneHeight = long_side;
  record.Orientation = static_cast<uint8_t>(dm.dmOrientation & 0xFF);
  if (pdev->state.bandFormat == kBand1Bit || job.Graphic.printMode == 1) {
    record.PrintMode = 0;
  } else {
    record.PrintMode = static_cast<uint8_t>(priv->ColorMode - 1);
  }
  record.Graphic = job.Graphic;
  record.Copies = static_cast<uint16_t>(dm.dmCopies);
  record.RotateFlag = RotateFlagOf(dm, priv->UseBack, job.Graphic.rotate180, pdev->state.pageCounter);
  // The sizes are those of the record's arrays, so the private settings' arrays must be at least
  // as large.
  std::memcpy(record.TrackStartMarkers, priv->TrackStartMarkers, sizeof record.TrackStartMarkers);
  std::memcpy(record.TrackStartMarkerLengths, priv->TrackStartMarkerLengths, sizeof record.TrackStartMarkerLengths);
  std::memcpy(record.TrackEndMarkers, priv->TrackEndMarkers, sizeof record.TrackEndMarkers);
  std::memcpy(record.TrackEndMarkerLengths, priv->TrackEndMarkerLengths, sizeof record.TrackEndMarkerLengths);
  record.Coercivity = priv->Coercivity;
  return record;
}

int PlacePageOnCard(PixelSize pageSize, PixelSize cardSize, uint32_t bits, uint32_t pageStride, uint32_t cardStride,
                    const uint8_t* page, uint32_t pageBytes, uint8_t* card, uint32_t cardBytes) {
  if (bits != 24 && bits != 8) return 0;
  const int64_t bpp = bits / 8;
  const int64_t w = pageSize.width, h = pageSize.height, cw = cardSize.width, ch = cardSize.height;
  if (!page || !card || w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return 0;
  if (uint64_t(pageBytes) < uint64_t(h * w * bpp) || uint64_t(cardBytes) < uint64_t(cw * ch * bpp)) return 0;
  // A page row must hold its pixels, and every card row must fit its buffer.
  if (int64_t{pageStride} < w * bpp || uint64_t(cardStride) < uint64_t(cw * bpp) ||
      uint64_t(pageStride) * uint64_t(h - 1) + uint64_t(w * bpp) > pageBytes ||
      uint64_t(cardStride) * uint64_t(ch - 1) + uint64_t(cw * bpp) > cardBytes) {
    // The last row needs only its pixels and not a full stride: 10 rows of 100 pixels at 3 bytes
    // with a stride of 304 need 9 * 304 + 300 = 3036 bytes.
    return 0;
  }
  // In each direction either the margin or the crop is 0. On a card 1000 wide, a page of 900 gets
  // a margin of 50 and a page of 1036 loses 18 columns at the left. An odd difference leaves its
  // extra pixel at the right or the bottom.
  const int64_t margin_x = cw >= w ? (cw - w) / 2 : 0, crop_x = cw >= w ? 0 : (w - cw) / 2;
  const int64_t margin_y = ch >= h ? (ch - h) / 2 : 0, crop_y = ch >= h ? 0 : (h - ch) / 2;
  const int64_t copy_w = std::min(w, cw);
  const bool portrait = h >= w;
  const bool bleed = portrait ? (w > kBleedShort && h > kBleedLong) : (w > kBleedLong && h > kBleedShort);

  auto place_row = [&](int64_t card_row, int64_t page_row) {
    const uint8_t* from = page + page_row * pageStride + crop_x * bpp;
    uint8_t* to = card + card_row * cardStride + margin_x * bpp;
    std::memcpy(to, from, static_cast<size_t>(copy_w * bpp));
    // Side margins are filled only for a bleeding page whose stride is shorter than the card's;
    // otherwise the copy above is all that the row gets.
    if (!bleed || pageStride >= cardStride) return;
    const uint8_t* left = page + page_row * pageStride + kBleedEdge * bpp;
    const uint8_t* right = page + page_row * pageStride + (w - 1 - kBleedEdge) * bpp;
    uint8_t* row = card + card_row * cardStride;
    for (int64_t x = 0; x < margin_x; ++x) std::memcpy(row + x * bpp, left, static_cast<size_t>(bpp));
    for (int64_t x = margin_x + copy_w; x < cw; ++x) std::memcpy(row + x * bpp, right, static_cast<size_t>(bpp));
  };
  for (int64_t y = 0; y < ch; ++y) {
    // With 1000 page rows on 1036 card rows the margin is 18, so card row 0 maps to -18, row 18 to
    // 0 and row 1018 to 1000, which is past the end.
    const int64_t page_row = y - margin_y + crop_y;
    if (page_row >= 0 && page_row < h) {
      place_row(y, page_row);
    } else if (bleed) {
      // Rows above the page repeat page row 2, and rows below it repeat row h - 3. Without bleed
      // they keep what the caller put in the buffer.
      place_row(y, page_row < 0 ? kBleedEdge : h - 1 - kBleedEdge);
    }
  }
  return 1;
}

int OutputPage(com::DEVOBJ* devobj, const uint8_t* page, uint32_t pageBytes, const settings::JobRecord& job,
               int lastPage) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev || !PrivateOf(devobj) || !devobj->pPublicDM) return 0;
  RunningState& state = pdev->state;
  auto* start_page = reinterpret_cast<cardfm::ZStartPageFn>(state.engine.ZStartPage);
  auto* output_strip = reinterpret_cast<cardfm::ZOutputStripFn>(state.engine.ZOutputStrip);
  auto* end_page = reinterpret_cast<cardfm::ZEndPageFn>(state.engine.ZEndPage);
  // The strip function may be missing, unlike the other two; the page is then started and ended
  // without a strip.
  if (!start_page || !end_page || state.bandFormat < kBandFormatFirst || state.bandFormat > kBandFormatLast) return 0;

  const CardSize card = CardRasterOf(devobj);
  const uint32_t bits = state.band.pageBits;
  // Rows are padded to whole groups of 4 bytes: 1013 pixels at 24 bits are 3039 bytes and take
  // 3040.
  const uint32_t card_stride = ((uint32_t(card.width) * bits + 31) / 32) * 4;
  // The extra byte keeps the size above 0, so an empty vector can only mean that there was no
  // memory.
  std::vector<uint8_t> raster = Buffer(size_t{card_stride} * uint32_t(card.height) + 1, 0xFF);
  const uint32_t lines = state.band.pageLines;
  // With no lines the stride is 0, and PlacePageOnCard then refuses the page for its height.
  const uint32_t page_stride = lines ? pageBytes / lines : 0;
  int placed = raster.empty() ? 0
                              : PlacePageOnCard({int32_t(state.band.pageWidth), int32_t(lines)},
                                                {card.width, card.height}, bits, page_stride, card_stride, page,
                                                pageBytes, raster.data(), uint32_t(raster.size()));
  if (!placed) return 0;

  settings::PageRecord record = BuildPageRecord(devobj, job);
  const int slot = IsBackSlot(devobj, state.pageCounter) ? settings::kBackSlot : settings::kFrontSlot;
  for (int t = 0; t < settings::kTrackCount; ++t) {
    const auto& texts = state.capture.trackTexts[t];
    // The record borrows the text buffers, so the texts must stay unchanged until the engine is
    // done with the page; they are cleared after end_page.
    record.TrackTexts[t][slot] = texts.empty() ? nullptr : texts.data();
    record.TrackTextCounts[t][slot] = uint32_t(texts.size());
  }
  // Only the low 16 bits carry the engine's answer, so a result such as 0x10000 counts as failure.
  if ((start_page(&record) & 0xFFFF) == 0) return 0;

  int result = 1;
  if (state.bandFormat >= kBand24Bit && output_strip) {
    const bool landscape = card.width > card.height;
    const uint32_t line_width = uint32_t(landscape ? card.height : card.width);
    const uint32_t out_lines = uint32_t(landscape ? card.width : card.height);
    std::vector<uint8_t> strip = Buffer(size_t{out_lines} * card_stride + 1, 0);
    std::vector<uint8_t> mask_strip = Buffer(size_t{out_lines} * line_width + 1, kMaskFree);
    if (strip.empty() || mask_strip.empty()) {
      result = 0;
    } else {
      // First version: the card raster goes as it is, upright portrait only.
      std::memcpy(strip.data(), raster.data(), std::min(strip.size(), raster.size()));
      // The mask holds one byte per pixel. One that is too small for the card is not used, and the
      // strip's mask stays at kMaskFree throughout.
      if (pdev->kMask.size() >= size_t{out_lines} * line_width) {
        std::memcpy(mask_strip.data(), pdev->kMask.data(), size_t{out_lines} * line_width);
      }
      if ((output_strip(strip.data(), 0, out_lines, mask_strip.data()) & 0xFFFF) == 0) result = 0;
    }
  }
  std::fill(pdev->kMask.begin(), pdev->kMask.end(), kMaskFree);
  // Runs even when the strip failed, so that a started page is closed; the failure still reaches
  // the caller through result.
  state.pages.engineBytes += uint32_t(end_page(lastPage));
  for (auto& texts : state.capture.trackTexts) texts.clear();
  return result;
}

}  // namespace qvk::driver
