#include "driver/render/page_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "driver/cardfm/module/exports.h"
#include "driver/render/icc_transform.h"
#include "driver/render/page_accounting.h"
#include "driver/render/tone_curves.h"
#include "platform/system/system.h"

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

// `buffer` holding `bytes`, bytes it gains filled with `fill`; false, and
// the buffer released, when the memory cannot be had.
bool Resize(std::vector<uint8_t>& buffer, size_t bytes, uint8_t fill) {
  try {
    buffer.resize(bytes, fill);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(buffer);
    return false;
  }
}

// A page of the card's size in the card's row layout is already the card
// raster: placing it would copy it unchanged.
bool IsCardRaster(PixelSize page, CardSize card, uint32_t page_stride, uint32_t card_stride,
                  uint32_t page_bytes) {
  return page.width == card.width && page.height == card.height && page_stride == card_stride &&
         uint64_t{page_bytes} >= uint64_t{card_stride} * uint64_t(card.height);
}

bool IsBackSlot(const com::DEVOBJ* devobj, uint32_t page_number) {
  return devobj->pPublicDM->dmDuplex != 1 && page_number % 2 == 0;
}

uint32_t RotateFlagOf(const spool::DevMode& dm, uint16_t use_back, uint16_t rotate180,
                      uint32_t page_number) {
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
  settings::PageRecord record{};
  const OemPdev* pdev = PdevOf(devobj);
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  const spool::DevMode& dm = *devobj->pPublicDM;
  const CardSize card = CardRasterOf(devobj);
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
  record.RotateFlag =
      RotateFlagOf(dm, priv->UseBack, job.Graphic.rotate180, pdev->state.pageCounter);
  std::memcpy(record.TrackStartMarkers, priv->TrackStartMarkers, sizeof record.TrackStartMarkers);
  std::memcpy(record.TrackStartMarkerLengths, priv->TrackStartMarkerLengths,
              sizeof record.TrackStartMarkerLengths);
  std::memcpy(record.TrackEndMarkers, priv->TrackEndMarkers, sizeof record.TrackEndMarkers);
  std::memcpy(record.TrackEndMarkerLengths, priv->TrackEndMarkerLengths,
              sizeof record.TrackEndMarkerLengths);
  record.Coercivity = priv->Coercivity;
  return record;
}

int PlacePageOnCard(PixelSize page_size, PixelSize card_size, uint32_t bits, uint32_t page_stride,
                    uint32_t card_stride, const uint8_t* page, uint32_t page_bytes, uint8_t* card,
                    uint32_t card_bytes) {
  if (bits != 24 && bits != 8) return 0;
  const int64_t bpp = bits / 8;
  const int64_t w = page_size.width, h = page_size.height, cw = card_size.width,
                ch = card_size.height;
  if (!page || !card || w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return 0;
  if (uint64_t(page_bytes) < uint64_t(h * w * bpp) ||
      uint64_t(card_bytes) < uint64_t(cw * ch * bpp))
    return 0;
  // A page row must hold its pixels, and every card row must fit its buffer.
  if (int64_t{page_stride} < w * bpp || uint64_t(card_stride) < uint64_t(cw * bpp) ||
      uint64_t(page_stride) * uint64_t(h - 1) + uint64_t(w * bpp) > page_bytes ||
      uint64_t(card_stride) * uint64_t(ch - 1) + uint64_t(cw * bpp) > card_bytes) {
    return 0;
  }
  const int64_t margin_x = cw >= w ? (cw - w) / 2 : 0, crop_x = cw >= w ? 0 : (w - cw) / 2;
  const int64_t margin_y = ch >= h ? (ch - h) / 2 : 0, crop_y = ch >= h ? 0 : (h - ch) / 2;
  const int64_t copy_w = std::min(w, cw);
  const bool portrait = h >= w;
  const bool bleed =
      portrait ? (w > kBleedShort && h > kBleedLong) : (w > kBleedLong && h > kBleedShort);

  auto place_row = [&](int64_t card_row, int64_t page_row) {
    const uint8_t* from = page + page_row * page_stride + crop_x * bpp;
    uint8_t* to = card + card_row * card_stride + margin_x * bpp;
    std::memcpy(to, from, static_cast<size_t>(copy_w * bpp));
    if (!bleed || page_stride >= card_stride) return;
    const uint8_t* left = page + page_row * page_stride + kBleedEdge * bpp;
    const uint8_t* right = page + page_row * page_stride + (w - 1 - kBleedEdge) * bpp;
    uint8_t* row = card + card_row * card_stride;
    for (int64_t x = 0; x < margin_x; ++x)
      std::memcpy(row + x * bpp, left, static_cast<size_t>(bpp));
    for (int64_t x = margin_x + copy_w; x < cw; ++x)
      std::memcpy(row + x * bpp, right, static_cast<size_t>(bpp));
  };
  for (int64_t y = 0; y < ch; ++y) {
    const int64_t page_row = y - margin_y + crop_y;
    if (page_row >= 0 && page_row < h) {
      place_row(y, page_row);
    } else if (bleed) {
      place_row(y, page_row < 0 ? kBleedEdge : h - 1 - kBleedEdge);
    }
  }
  return 1;
}

namespace {

// Where the pixels and mask bytes of one output line come from: the first
// pixel's address and the step to the next, which turn and reading order give.
struct LineSource {
  const uint8_t* pixel;
  ptrdiff_t pixelStep;
  const uint8_t* mask;
  ptrdiff_t maskStep;
};

// The page as the engine reads it: line width and line count, and each line's
// source. A landscape raster (W > H) turns 90 degrees counter-clockwise: output
// row y, column x is raster column W-1-y of row x. With the rotate flag the
// upright page is read backwards from its last pixel.
class ReadingOrder {
 public:
  ReadingOrder(const uint8_t* raster, uint32_t stride, const uint8_t* mask, CardSize card,
               bool rotate)
      : raster_(raster),
        stride_(stride),
        mask_(mask),
        card_(card),
        rotate_(rotate),
        landscape_(card.width > card.height) {}
  uint32_t lineWidth() const { return uint32_t(landscape_ ? card_.height : card_.width); }
  uint32_t lines() const { return uint32_t(landscape_ ? card_.width : card_.height); }
  // A turned line steps a raster row per pixel.
  bool turned() const { return landscape_; }
  // From a turned line's first pixel and mask byte to the next line's: a
  // raster column, backwards unless the page is read rotated.
  ptrdiff_t turnedLinePixelStep() const {
    return rotate_ ? ptrdiff_t{kBytesPerPixel24} : -ptrdiff_t{kBytesPerPixel24};
  }
  ptrdiff_t turnedLineMaskStep() const { return rotate_ ? 1 : -1; }

  LineSource Line(uint32_t y) const {
    const ptrdiff_t w = card_.width, h = card_.height, stride = stride_, yy = y;
    const ptrdiff_t bpp = kBytesPerPixel24;
    ptrdiff_t row, column, pixel_step, mask_step;
    if (landscape_) {
      row = rotate_ ? h - 1 : 0;
      column = rotate_ ? yy : w - 1 - yy;
      pixel_step = rotate_ ? -stride : stride;
      mask_step = rotate_ ? -w : w;
    } else {
      row = rotate_ ? h - 1 - yy : yy;
      column = rotate_ ? w - 1 : 0;
      pixel_step = rotate_ ? -bpp : bpp;
      mask_step = rotate_ ? -1 : 1;
    }
    return {raster_ + row * stride + column * bpp, pixel_step, mask_ + row * w + column, mask_step};
  }

 private:
  const uint8_t* raster_;
  uint32_t stride_;
  const uint8_t* mask_;
  CardSize card_;
  bool rotate_;
  bool landscape_;
};

// Turned lines read a tile of lines at a time: for each raster row the
// tile's pixels lie side by side, so the raster is read in runs instead of a
// row stride per pixel.
class TurnedTiles {
 public:
  static constexpr uint32_t kLines = 32;

  // The gathered lines go to buffers kept from side to side.
  TurnedTiles(std::vector<uint8_t>& pixels, std::vector<uint8_t>& masks)
      : pixels_(pixels), masks_(masks) {}

  // Lines first .. first + count - 1 of `order` as plain lines.
  void Gather(const ReadingOrder& order, uint32_t first, uint32_t count) {
    const uint32_t width = order.lineWidth();
    pixels_.resize(size_t{kLines} * width * kBytesPerPixel24);
    masks_.resize(size_t{kLines} * width);
    LineSource sources[kLines];
    for (uint32_t k = 0; k < count; ++k) sources[k] = order.Line(first + k);
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t k = 0; k < count; ++k) {
        const LineSource& from = sources[k];
        std::memcpy(&pixels_[(size_t{k} * width + x) * kBytesPerPixel24],
                    from.pixel + ptrdiff_t{x} * from.pixelStep, kBytesPerPixel24);
        masks_[size_t{k} * width + x] = from.mask[ptrdiff_t{x} * from.maskStep];
      }
    }
    width_ = width;
  }
  LineSource Line(uint32_t k) const {
    return {&pixels_[size_t{k} * width_ * kBytesPerPixel24], kBytesPerPixel24,
            &masks_[size_t{k} * width_], 1};
  }

 private:
  std::vector<uint8_t>& pixels_;
  std::vector<uint8_t>& masks_;
  uint32_t width_ = 0;
};

bool IsBlack(uint8_t r, uint8_t g, uint8_t b) { return (r | g | b) == 0; }
bool IsWhite(uint8_t r, uint8_t g, uint8_t b) { return (r & g & b) == 0xFF; }

// Every pixel of a 24-bit page once through the colour steps, line by line.
class PixelPipeline {
 public:
  PixelPipeline(com::DEVOBJ* devobj, const settings::JobRecord& job, const ToneCurves& curves,
                const IccTransform* colour)
      : balance_(devobj),
        transform_(colour ? colour->transform : nullptr),
        picture_(colour ? colour->picture : nullptr),
        table_(colour ? colour->table.get() : nullptr) {
    const settings::GraphicSettings& graphic = job.Graphic;
    const settings::PrivateDevmode& priv = *PrivateOf(devobj);
    const bool mono_k = graphic.printMode == 1 && graphic.blackPanelAvailable == 1;
    steps_.limitR = graphic.blackLimitR;
    steps_.limitG = graphic.blackLimitG;
    steps_.limitB = graphic.blackLimitB;
    if (graphic.gammaMode == kGammaCommon) {
      steps_.gammaR = steps_.gammaG = steps_.gammaB = curves.CommonTable().data();
    } else if (graphic.gammaMode == kGammaPerChannel) {
      steps_.gammaR = curves.RedTable().data();
      steps_.gammaG = curves.GreenTable().data();
      steps_.gammaB = curves.BlueTable().data();
    }
    steps_.balance = balance_.changesPixels();
    steps_.convert =
        priv.ColorManagement == kColorManagementOn && !mono_k && colour && colour->converts();
    if (priv.ChannelGainOn == 1) steps_.gain = ChannelGainTable().data();
    steps_.gray = mono_k;
    steps_.darkenMarked = PdevOf(devobj)->state.pageCounter % 2 == 0 && priv.RibbonMode == 1;
    // Where the table is the only step that changes colours, a lookup in it
    // costs what a lookup in the memo costs.
    const bool transform_step = steps_.convert && !table_;
    if (steps_.gammaR || steps_.balance || transform_step) {
      // The memo's memory is the previous side's, emptied.
      std::optional<ColourMemo>& kept = PdevOf(devobj)->flush.colours;
      if (kept) {
        kept->Clear();
      } else {
        kept.emplace();
      }
      colours_ = &*kept;
    }
  }
  uint32_t bytesPerPixel() const { return steps_.gray ? 1 : kBytesPerPixel24; }

  // True when no step needs the line: no memo (the table, if any, is the
  // only step that changes colours), no channel gain and no grey. Each pixel
  // then goes from where it lies to where it goes in one step (PixelSteps),
  // as Run would take it.
  bool pixelByPixel() const { return !colours_ && !steps_.gain && !steps_.gray; }

  // The pixel-by-pixel steps: the mask byte a pixel takes and the colour it
  // becomes, as Run makes them without a memo.
  class PixelSteps {
   public:
    explicit PixelSteps(const PixelPipeline& pipeline)
        : limitR_(pipeline.steps_.limitR),
          limitG_(pipeline.steps_.limitG),
          limitB_(pipeline.steps_.limitB),
          table_(pipeline.steps_.convert ? pipeline.table_ : nullptr) {}
    void operator()(const uint8_t* pixel, const uint8_t* mask, uint8_t* out,
                    uint8_t* mask_out) const {
      const uint8_t b = pixel[0], g = pixel[1], r = pixel[2];
      *mask_out = MaskOf(r, g, b, *mask, limitR_, limitG_, limitB_);
      if (IsNearWhite(r, g, b)) {
        out[0] = out[1] = out[2] = 0xFF;
      } else if (table_ && !IsBlack(r, g, b)) {
        table_->Convert(pixel, out);
      } else {
        out[0] = b, out[1] = g, out[2] = r;
      }
    }

    // Asks for the table's entry of a pixel still to come: the entries of a
    // line lie far apart in the table.
    void Prefetch(const uint8_t* pixel) const {
      if (table_) table_->Prefetch(pixel);
    }

   private:
    uint16_t limitR_, limitG_, limitB_;
    const ColourTable* table_;
  };

  // A colour line is worked on where it goes (`out`); a grey one keeps its
  // colours beside until they become grey at the end. The near-white step,
  // the gamma, the balance and the colour transform make each pixel's colour
  // from its colour alone: a colour met before on the side is looked up.
  void Run(const LineSource& source, uint32_t width, uint8_t* out, uint8_t* mask_out) {
    const Steps s = steps_;  // held apart from the bytes the loops write
    if (s.gray) line_.resize(size_t{width} * kBytesPerPixel24);
    uint8_t* line = s.gray ? line_.data() : out;
    const uint8_t* pixel = source.pixel;
    const uint8_t* mask = source.mask;
    for (uint32_t x = 0; x < width; ++x, pixel += source.pixelStep, mask += source.maskStep)
      mask_out[x] = MaskOf(pixel[2], pixel[1], pixel[0], *mask, s.limitR, s.limitG, s.limitB);
    // The line's colours kept in the memo first, then the others worked out.
    misses_.resize(width);
    uint32_t missed = width;
    if (colours_) {
      missed = colours_->FindRun(source.pixel, source.pixelStep, width, line, misses_.data());
    } else {
      pixel = source.pixel;
      for (uint32_t x = 0; x < width; ++x, pixel += source.pixelStep)
        misses_[x] = {x, ColourMemo::KeyOf(pixel)};
    }
    for (uint32_t i = 0; i < missed; ++i) {
      const uint32_t x = misses_[i].at, key = misses_[i].key;
      uint8_t colour[kBytesPerPixel24];
      ColourMemo::ColourOf(key, colour);
      uint8_t b = colour[0], g = colour[1], r = colour[2];
      uint8_t* kept = line + size_t{x} * kBytesPerPixel24;
      if (IsNearWhite(r, g, b)) r = g = b = 0xFF;
      if (s.gammaR && !IsBlack(r, g, b) && !IsWhite(r, g, b)) {
        r = s.gammaR[r];
        g = s.gammaG[g];
        b = s.gammaB[b];
      }
      if (s.balance) balance_.Apply(r, g, b);
      kept[0] = b, kept[1] = g, kept[2] = r;
      if (s.convert && !IsBlack(r, g, b) && !IsWhite(r, g, b)) {
        // With a memo, the table's entries too are read at the line's end,
        // a few ahead of their use.
        if (colours_) {
          pending_.Add(x, key);
          continue;
        }
        table_->Convert(kept, kept);
      }
      if (colours_) {
        colours_->Keep(key, kept);
      }
    }
    if (!pending_.empty()) {
      if (table_) {
        pending_.Convert(*table_, line, *colours_);
      } else {
        pending_.Convert(transform_, picture_, line, *colours_);
      }
    }
    if (!s.gain && !s.gray) return;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* kept = line + size_t{x} * kBytesPerPixel24;
      uint8_t b = kept[0], g = kept[1], r = kept[2];
      if (s.gain && !IsBlack(r, g, b) && !IsWhite(r, g, b)) {
        r = s.gain[r];
        g = s.gain[g];
        b = s.gain[b];
      }
      if (s.gray) {
        if (s.darkenMarked && (mask_out[x] & 0x0F) != 0) r = g = b = 0;
        out[x] = uint8_t((601u * g + 306u * r + 117u * b) >> 10);
      } else {
        kept[0] = b, kept[1] = g, kept[2] = r;
      }
    }
  }

 private:
  static constexpr uint8_t kNearWhite = 251;
  static bool IsNearWhite(uint8_t r, uint8_t g, uint8_t b) {
    return r >= kNearWhite && g >= kNearWhite && b >= kNearWhite;
  }
  // A pixel above the black limits loses its marks, unless it is marked 0x0F.
  static uint8_t MaskOf(uint8_t r, uint8_t g, uint8_t b, uint8_t mask, uint16_t limit_r,
                        uint16_t limit_g, uint16_t limit_b) {
    return r > limit_r && g > limit_g && b > limit_b && mask != 0x0F ? kMaskFree : mask;
  }

  // The side's steps, read once: a null table is a step not taken.
  struct Steps {
    uint16_t limitR = 0, limitG = 0, limitB = 0;
    const uint8_t *gammaR = nullptr, *gammaG = nullptr, *gammaB = nullptr;
    const uint8_t* gain = nullptr;
    bool balance = false, convert = false, gray = false, darkenMarked = false;
  };

  const SideAdjustment balance_;  // the side's, read once
  cmsHTRANSFORM transform_;
  cmsHPROFILE picture_;
  const ColourTable* table_;  // in the transform's place where it was had
  Steps steps_;
  ColourMemo* colours_ = nullptr;  // the side's, when a step changes colours
  PendingConversions pending_;
  std::vector<ColourMemo::Miss> misses_;
  std::vector<uint8_t> line_;
};

// How many raster rows ahead a tile's runs are asked for.
constexpr uint32_t kRowsAhead = 6;
// How many pixels of a line ahead their table entries are asked for.
constexpr uint32_t kPixelsAhead = 8;

// Every pixel of the page from where it lies straight to where it goes in
// the strip, through `steps`. Turned lines go a tile at a time, a raster row
// of the tile (pixels side by side) after another, so that the raster is
// read in runs while each of the tile's lines is written in order.
void RunPixelByPixel(const ReadingOrder& order, const PixelPipeline::PixelSteps& steps,
                     uint8_t* strip, size_t out_row, uint8_t* mask_strip) {
  const uint32_t width = order.lineWidth(), lines = order.lines();
  if (!order.turned()) {
    for (uint32_t y = 0; y < lines; ++y) {
      const LineSource source = order.Line(y);
      uint8_t* out = strip + y * out_row;
      uint8_t* mask_out = mask_strip + size_t{y} * width;
      const uint8_t* pixel = source.pixel;
      const uint8_t* mask = source.mask;
      for (uint32_t x = 0; x < width; ++x, pixel += source.pixelStep, mask += source.maskStep) {
        if (x + kPixelsAhead < width) steps.Prefetch(pixel + kPixelsAhead * source.pixelStep);
        steps(pixel, mask, out + size_t{x} * kBytesPerPixel24, mask_out + x);
      }
    }
    return;
  }
  const ptrdiff_t next_pixel = order.turnedLinePixelStep(), next_mask = order.turnedLineMaskStep();
  for (uint32_t first = 0; first < lines; first += TurnedTiles::kLines) {
    const uint32_t count = std::min(TurnedTiles::kLines, lines - first);
    const LineSource source = order.Line(first);
    // The tile's run of a raster row lies a row stride from the last one,
    // too far for the processor to fetch it ahead by itself: it is asked
    // for a few rows early.
    const ptrdiff_t run_end = ptrdiff_t(count - 1) * next_pixel;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = source.pixel + ptrdiff_t{x} * source.pixelStep;
      const uint8_t* mask = source.mask + ptrdiff_t{x} * source.maskStep;
      if (x + kRowsAhead < width) {
        const uint8_t* ahead = pixel + ptrdiff_t{kRowsAhead} * source.pixelStep;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + run_end);
        __builtin_prefetch(mask + ptrdiff_t{kRowsAhead} * source.maskStep);
      }
      uint8_t* out = strip + first * out_row + size_t{x} * kBytesPerPixel24;
      uint8_t* mask_out = mask_strip + size_t{first} * width + x;
      for (uint32_t k = 0; k < count;
           ++k, pixel += next_pixel, mask += next_mask, out += out_row, mask_out += width) {
        if (k + kPixelsAhead < count) steps.Prefetch(pixel + kPixelsAhead * next_pixel);
        steps(pixel, mask, out, mask_out);
      }
    }
  }
}

void SetUpToneCurves(ToneCurves& curves, const settings::GraphicSettings& graphic) {
  if (graphic.gammaMode == kGammaCommon) curves.SetGamma(GammaOfSetting(graphic.gammaRgb));
  if (graphic.gammaMode == kGammaPerChannel) {
    curves.SetChannelGamma(GammaOfSetting(graphic.gammaR), GammaOfSetting(graphic.gammaG),
                           GammaOfSetting(graphic.gammaB));
  }
}

// Sends the side's pixels in one strip. False when the strip buffers cannot
// be had or the engine refuses the strip.
bool SendStrip(com::DEVOBJ* devobj, const settings::JobRecord& job,
               const settings::PageRecord& record, const uint8_t* raster, uint32_t card_stride,
               cardfm::ZOutputStripFn output_strip) {
  OemPdev* pdev = PdevOf(devobj);
  const CardSize card = CardRasterOf(devobj);
  std::vector<uint8_t> free_mask;
  const uint8_t* mask = pdev->kMask.data();
  if (pdev->kMask.size() < size_t(card.width) * size_t(card.height)) {
    free_mask = Buffer(size_t(card.width) * size_t(card.height), kMaskFree);  // nothing was marked
    if (free_mask.empty()) return false;
    mask = free_mask.data();
  }
  const ReadingOrder order(raster, card_stride, mask, card, record.RotateFlag != 0);
  const uint32_t width = order.lineWidth(), lines = order.lines();
  ToneCurves curves;
  SetUpToneCurves(curves, job.Graphic);
  // The page's transform (flags 0, the settings' profiles and intent) is the
  // one built for the first page of the process that used the same profile
  // files and intent, not one created here and deleted at the page's end:
  // its output is the same, and a build costs as much as converting a side.
  // Its output is served from the table of every pixel's conversion that the
  // first process to use the profiles made and kept (colour_table.h).
  std::shared_ptr<const IccTransform> colour;
  if (PrivateOf(devobj)->ColorManagement == kColorManagementOn) colour = SharedIccTransform(devobj);
  PixelPipeline pipeline(devobj, job, curves, colour.get());
  const size_t out_row = size_t{width} * pipeline.bytesPerPixel();
  // The pipeline writes every pixel and mask byte of the strips; the byte
  // past their end stays as allocated.
  std::vector<uint8_t>& strip = pdev->flush.strip;
  std::vector<uint8_t>& mask_strip = pdev->flush.maskStrip;
  if (!Resize(strip, size_t{lines} * out_row + 1, 0) ||
      !Resize(mask_strip, size_t{lines} * width + 1, kMaskFree) || !output_strip)
    return false;
  const auto run = [&](const LineSource& line, uint32_t y) {
    pipeline.Run(line, width, strip.data() + y * out_row, mask_strip.data() + size_t{y} * width);
  };
  if (pipeline.pixelByPixel()) {
    RunPixelByPixel(order, PixelPipeline::PixelSteps(pipeline), strip.data(), out_row,
                    mask_strip.data());
  } else if (!order.turned()) {
    for (uint32_t y = 0; y < lines; ++y) run(order.Line(y), y);
  } else {
    TurnedTiles tiles(pdev->flush.tilePixels, pdev->flush.tileMasks);
    for (uint32_t first = 0; first < lines; first += TurnedTiles::kLines) {
      const uint32_t count = std::min(TurnedTiles::kLines, lines - first);
      tiles.Gather(order, first, count);
      for (uint32_t k = 0; k < count; ++k) run(tiles.Line(k), first + k);
    }
  }
  return (output_strip(strip.data(), 0, lines, mask_strip.data()) & 0xFFFF) != 0;
}

// The captured stripe texts go in the slot of the side being sent. The engine
// encodes only the front slot; text on the back of a two-sided card is said
// so (without its characters) rather than lost silently.
void AttachTrackTexts(const com::DEVOBJ* devobj, settings::PageRecord& record) {
  const RunningState& state = PdevOf(devobj)->state;
  const int slot =
      IsBackSlot(devobj, state.pageCounter) ? settings::kBackSlot : settings::kFrontSlot;
  size_t records = 0;
  for (int t = 0; t < settings::kTrackCount; ++t) {
    const auto& texts = state.capture.trackTexts[t];
    record.TrackTexts[t][slot] = texts.empty() ? nullptr : texts.data();
    record.TrackTextCounts[t][slot] = uint32_t(texts.size());
    records += texts.size();
  }
  if (slot == settings::kBackSlot && records > 0) {
    sys::OutputDebugStringA(kBackStripeTextRefused);
  }
}

}  // namespace

int OutputPage(com::DEVOBJ* devobj, const uint8_t* page, uint32_t page_bytes,
               const settings::JobRecord& job, int last_page) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev || !PrivateOf(devobj) || !devobj->pPublicDM) return 0;
  RunningState& state = pdev->state;
  auto* start_page = reinterpret_cast<cardfm::ZStartPageFn>(state.engine.ZStartPage);
  auto* output_strip = reinterpret_cast<cardfm::ZOutputStripFn>(state.engine.ZOutputStrip);
  auto* end_page = reinterpret_cast<cardfm::ZEndPageFn>(state.engine.ZEndPage);
  auto* abort_side = reinterpret_cast<cardfm::ZAbortJobFn>(state.engine.ZAbortJob);
  auto* last_error = reinterpret_cast<cardfm::ZGetLastErrorFn>(state.engine.ZGetLastError);
  if (!start_page || !end_page || state.bandFormat < kBandFormatFirst ||
      state.bandFormat > kBandFormatLast)
    return 0;

  const CardSize card = CardRasterOf(devobj);
  const uint32_t bits = state.band.pageBits;
  const uint32_t card_stride = ((uint32_t(card.width) * bits + 31) / 32) * 4;
  const uint32_t lines = state.band.pageLines;
  const uint32_t page_stride = lines ? page_bytes / lines : 0;
  const PixelSize page_size{int32_t(state.band.pageWidth), int32_t(lines)};
  const uint8_t* raster = nullptr;
  if (page && (bits == 24 || bits == 8) &&
      IsCardRaster(page_size, card, page_stride, card_stride, page_bytes)) {
    raster = page;
  } else {
    std::vector<uint8_t>& card_raster = pdev->flush.cardRaster;
    if (Resize(card_raster, size_t{card_stride} * uint32_t(card.height) + 1, 0xFF)) {
      std::fill(card_raster.begin(), card_raster.end(), uint8_t{0xFF});
      if (PlacePageOnCard(page_size, {card.width, card.height}, bits, page_stride, card_stride,
                          page, page_bytes, card_raster.data(), uint32_t(card_raster.size())))
        raster = card_raster.data();
    }
  }
  const bool placed = raster != nullptr;
  bool sent = placed;

  // A side that cannot be placed is not started, so that no blank card goes
  // out; only the back of a two-sided card is started and ended without
  // pixels, which ends the card whose front is already out.
  const bool back_of_card = IsBackSlot(devobj, state.pageCounter);
  bool started = false;
  if (placed || back_of_card) {
    settings::PageRecord record = BuildPageRecord(devobj, job);
    if (placed) AttachTrackTexts(devobj, record);
    if ((start_page(&record) & 0xFFFF) == 0) return 0;
    started = true;
    if (placed && state.bandFormat >= kBand24Bit) {
      sent = SendStrip(devobj, job, record, raster, card_stride, output_strip);
    }
  }
  RefillMask(pdev);
  if (started && (sent || back_of_card)) {
    AddEngineBytes(devobj,
                   uint32_t(end_page(last_page)));  // a failed back sends the card's end alone
    // The engine counts what the printer took; a block it could not write
    // leaves the side cut, and the document must not end as a printed one.
    if (last_error && last_error() == cardfm::kSideNotSentError) state.flags |= kSideNotSent;
  } else if (started && abort_side) {
    abort_side();  // the side's panel files go without being sent
  }
  for (auto& texts : state.capture.trackTexts) texts.clear();
  EndPage(devobj);
  return placed && sent ? 1 : 0;
}

}  // namespace qvk::driver
