#include "driver/render/text_capture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/render/mask_marking.h"
#include "driver/settings/job_records.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/surface.h"

namespace qvk::driver {

namespace {

using gdi::BOOL;

constexpr size_t kRecordChars = 256;  // characters of one TrackTextRecord
constexpr int kBytesPerPixel = 3;
constexpr int kNoTrack = -1;

bool CaptureOn(const settings::PrivateDevmode& priv) {
  for (uint32_t length : priv.TrackStartMarkerLengths) {
    if (length != 0) return true;
  }
  return false;
}

// A marker's length, within its field.
size_t MarkerLength(uint32_t length) { return std::min<size_t>(length, settings::kPathChars); }

// The characters of a glyph-index string: each glyph's handle looked up in
// the font's glyph set; an unknown glyph gives 0.
std::u16string GlyphsToUnicode(gdi::STROBJ* pstro, gdi::FONTOBJ* pfo) {
  std::u16string text;
  const uint32_t handle_count = gdi::FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
  if (handle_count == 0 || !pstro->pwszOrg) return text;
  std::vector<gdi::HGLYPH> handles(handle_count);
  gdi::FONTOBJ_cGetAllGlyphHandles(pfo, handles.data());
  const gdi::FD_GLYPHSET* set = gdi::FONTOBJ_pfdg(pfo);
  text.assign(pstro->cGlyphs, u'\0');
  for (uint32_t i = 0; i < pstro->cGlyphs; ++i) {
    const uint32_t index = pstro->pwszOrg[i];
    if (index >= handle_count || !set) continue;
    const gdi::HGLYPH handle = handles[index];
    for (uint32_t r = 0; r < set->cRuns && set->awcrun; ++r) {
      const gdi::WCRUN& run = set->awcrun[r];
      const gdi::HGLYPH* end = run.phg ? run.phg + run.cGlyphs : nullptr;
      const gdi::HGLYPH* found = run.phg ? std::find(run.phg, end, handle) : nullptr;
      if (found && found != end) {
        text[i] = char16_t(run.wcLow + (found - run.phg));
        break;
      }
    }
  }
  return text;
}

// The string's text: one character per glyph, characters past its end read as 0.
std::u16string TextOf(gdi::STROBJ* pstro, gdi::FONTOBJ* pfo) {
  if (pstro->flAccel & gdi::SO_GLYPHINDEX_TEXTOUT) return GlyphsToUnicode(pstro, pfo);
  std::u16string text(pstro->cGlyphs, u'\0');
  for (uint32_t i = 0; pstro->pwszOrg && i < pstro->cGlyphs && pstro->pwszOrg[i] != u'\0'; ++i) {
    text[i] = pstro->pwszOrg[i];
  }
  return text;
}

// The scan of one string over the capture state of the device.
class Scanner {
 public:
  Scanner(const settings::PrivateDevmode& priv, TextCapture& capture, const std::u16string& text)
      : priv_(priv), capture_(capture), text_(text) {}

  // The track whose start marker the text has at `at` (compared over the
  // characters left), made current; kNoTrack when none.
  int MatchStartMarker(size_t at) {
    const size_t left = text_.size() - at;
    for (int t = 0; t < settings::kTrackCount; ++t) {
      const size_t length = MarkerLength(priv_.TrackStartMarkerLengths[t]);
      if (length == 0) continue;
      const size_t compared = std::min(length, left);
      if (std::equal(text_.begin() + ptrdiff_t(at), text_.begin() + ptrdiff_t(at + compared),
                     priv_.TrackStartMarkers[t])) {
        capture_.currentTrack = t;
        return t;
      }
    }
    return kNoTrack;
  }
  bool EndMarkerAt(size_t at) const {
    const int t = capture_.currentTrack;
    const size_t length = MarkerLength(priv_.TrackEndMarkerLengths[t]);
    if (length == 0) return false;
    const size_t compared = std::min(length, text_.size() - at);
    return std::equal(text_.begin() + ptrdiff_t(at), text_.begin() + ptrdiff_t(at + compared),
                      priv_.TrackEndMarkers[t]);
  }
  size_t StartLength() const {
    return MarkerLength(priv_.TrackStartMarkerLengths[capture_.currentTrack]);
  }
  size_t EndLength() const {
    return MarkerLength(priv_.TrackEndMarkerLengths[capture_.currentTrack]);
  }

  // Appends `count` characters from `at` (0 past the end of the text). An
  // open capture grows no further than the longest capture a record can take
  // and one more character, so that it still fails as too long.
  void AppendCapture(size_t at, size_t count) {
    std::u16string& buffer = capture_.buffers[capture_.currentTrack];
    const size_t limit = StartLength() + kRecordChars + EndLength() + 1;
    for (size_t i = 0; i < count && buffer.size() < limit; ++i) {
      buffer.push_back(at + i < text_.size() ? text_[at + i] : u'\0');
    }
  }
  void ClearCapture() { std::u16string().swap(capture_.buffers[capture_.currentTrack]); }

  // The characters between the markers as a record of the current track.
  bool StoreTrackText() {
    std::u16string& buffer = capture_.buffers[capture_.currentTrack];
    const size_t start = StartLength(), end = EndLength();
    if (buffer.size() < start + end || buffer.size() - start - end > kRecordChars) return false;
    settings::TrackTextRecord record{};
    const size_t length = buffer.size() - start - end;
    std::copy_n(buffer.begin() + ptrdiff_t(start), length, record.Text);
    record.Length = uint32_t(length);
    capture_.trackTexts[capture_.currentTrack].push_back(record);
    ClearCapture();
    return true;
  }

 private:
  const settings::PrivateDevmode& priv_;
  TextCapture& capture_;
  const std::u16string& text_;
};

// The horizontal extent of glyphs first .. end − 1: left at the first glyph's
// position, right at the next glyph's, or past the last glyph's advance.
std::optional<std::pair<int32_t, int32_t>> GetCaptureSpan(size_t first, size_t end,
                                                          gdi::STROBJ* pstro, gdi::FONTOBJ* pfo) {
  if (!pfo) return std::nullopt;
  uint32_t count = 0;
  gdi::GLYPHPOS* positions = nullptr;
  gdi::STROBJ_vEnumStart(pstro);
  gdi::STROBJ_bEnumPositionsOnly(pstro, &count, &positions);
  if (!positions || count == 0 || first >= count) return std::nullopt;
  const int32_t left = positions[first].ptl.x;
  if (end < count) return std::pair{left, positions[end].ptl.x};
  gdi::POINTQF advance;
  gdi::STROBJ_vEnumStart(pstro);
  if (!gdi::STROBJ_bGetAdvanceWidths(pstro, count - 1, 1, &advance)) return std::nullopt;
  return std::pair{left, positions[count - 1].ptl.x + int32_t(advance.x >> gdi::kQuadFixShift)};
}

// Page rows, inclusive.
struct PageRows {
  int32_t top = 0, bottom = 0;
};

// The rows a captured span keeps saved: the string's whole height where its
// background rectangle gives it (the bands after this one save the rest of
// it, as they draw it again), else the clip bounds' rows; within `limit`.
PageRows RowsOf(const gdi::STROBJ& string, const gdi::CLIPOBJ& clip, int32_t lines_stored,
                PageRows limit) {
  const gdi::RECTL& whole = string.rclBkGround;
  const gdi::RECTL& rows = whole.bottom > whole.top ? whole : clip.rclBounds;
  return {std::max(rows.top + lines_stored, limit.top),
          std::min(rows.bottom + lines_stored, limit.bottom)};
}

// A captured span as an area of the page: its columns within the clip bounds, over `rows`.
SavedArea AreaOf(std::pair<int32_t, int32_t> span, const gdi::CLIPOBJ& clip, PageRows rows) {
  SavedArea area;
  area.left = std::max(clip.rclBounds.left, span.first);
  area.right = std::min(clip.rclBounds.right, span.second);
  area.top = rows.top;
  area.bottom = rows.bottom;
  return area;
}

// The string as the hook met it on the page.
ScannedString ScannedOf(const gdi::STROBJ& string, std::u16string text, uint32_t lines_stored) {
  const auto lines = int32_t(lines_stored);
  ScannedString scanned;
  scanned.text = std::move(text);
  scanned.left = string.rclBkGround.left;
  scanned.right = string.rclBkGround.right;
  scanned.top = string.rclBkGround.top + lines;
  scanned.bottom = string.rclBkGround.bottom + lines;
  if (string.pgp && string.cGlyphs > 0) {
    scanned.x = string.pgp[0].ptl.x;
    scanned.y = string.pgp[0].ptl.y + lines;
  }
  scanned.bandTop = lines_stored;
  return scanned;
}

// True when an earlier band of the page scanned this very string: one drawn
// string is one captured string, however many bands it crosses. The same
// text drawn again, elsewhere or within one band, is another string.
bool ScannedInEarlierBand(const TextCapture& capture, const ScannedString& string) {
  return std::any_of(capture.scanned.begin(), capture.scanned.end(), [&](const auto& earlier) {
    return earlier.bandTop != string.bandTop && earlier.text == string.text &&
           earlier.left == string.left && earlier.right == string.right &&
           earlier.top == string.top && earlier.bottom == string.bottom && earlier.x == string.x &&
           earlier.y == string.y;
  });
}

// Step 1 of the hook: the capture of the string's stripe text. `card_rows`:
// the page rows that lie on the card.
void CaptureText(OemPdev& pdev, const settings::PrivateDevmode& priv, gdi::STROBJ* pstro,
                 gdi::FONTOBJ* pfo, gdi::CLIPOBJ* pco, PageRows card_rows) {
  TextCapture& capture = pdev.state.capture;
  ScannedString scanned = ScannedOf(*pstro, TextOf(pstro, pfo), pdev.state.band.pageLines);
  if (ScannedInEarlierBand(capture, scanned)) return;
  capture.scanned.push_back(std::move(scanned));
  const bool glyph_indices = (pstro->flAccel & gdi::SO_GLYPHINDEX_TEXTOUT) != 0;
  const bool open = !capture.buffers[capture.currentTrack].empty();
  if (open && !glyph_indices && capture.buffers[capture.currentTrack].size() >= kRecordChars)
    return;
  const std::u16string& text = capture.scanned.back().text;
  const int32_t lines = int32_t(pdev.state.band.pageLines);
  Scanner scan(priv, capture, text);
  auto add_area = [&](std::vector<SavedArea>& list, size_t first, size_t end) {
    if (!pco) return;
    if (auto span = GetCaptureSpan(first, end, pstro, pfo))
      list.push_back(AreaOf(*span, *pco, RowsOf(*pstro, *pco, lines, card_rows)));
  };

  bool capturing = !capture.buffers[capture.currentTrack].empty();
  size_t span_start = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (!capturing) {
      if (scan.MatchStartMarker(at) == kNoTrack) {
        ++at;
        continue;
      }
      const size_t length = scan.StartLength();
      scan.AppendCapture(at, length);
      span_start = at;
      at += length;
      capturing = true;
      continue;
    }
    if (scan.MatchStartMarker(at) != kNoTrack) {
      // A start marker inside an open capture starts it again.
      scan.ClearCapture();
      capture.pending.clear();
      const size_t length = scan.StartLength();
      scan.AppendCapture(at, length);
      span_start = at;
      at += length;
      continue;
    }
    if (scan.EndMarkerAt(at)) {
      const size_t length = scan.EndLength();
      scan.AppendCapture(at, length);
      if (scan.StoreTrackText()) {
        if (pco) {
          std::move(capture.pending.begin(), capture.pending.end(),
                    std::back_inserter(capture.confirmed));
          capture.pending.clear();
          add_area(capture.confirmed, span_start, at + length);
        }
        at += length;
        capturing = false;
        continue;
      }
    }
    scan.AppendCapture(at, 1);
    ++at;
  }
  if (capturing && !text.empty()) add_area(capture.pending, span_start, text.size());
}

bool WantsSaving(const SavedArea& area, int32_t x, int32_t page_row) {
  return x >= area.left && x <= area.right && page_row >= area.top && page_row <= area.bottom;
}

// Keeps the pixel as it was before the string was drawn, the first time only.
void SavePixel(SavedArea& area, int32_t x, int32_t page_row, const uint8_t* pixel) {
  const size_t width = size_t(area.right - area.left + 1);
  const size_t count = width * size_t(area.bottom - area.top + 1);
  if (area.pixels.empty()) {
    area.pixels.assign(count * kBytesPerPixel + 1, 0);
    area.saved.assign(count, 0);
  }
  const size_t index = size_t(page_row - area.top) * width + size_t(x - area.left);
  if (area.saved[index]) return;
  area.saved[index] = 1;
  std::memcpy(&area.pixels[index * kBytesPerPixel], pixel, kBytesPerPixel);
}

uint8_t* PixelAt(gdi::SURFOBJ* pso, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(pso->pvScan0) + ptrdiff_t(y) * pso->lDelta +
         ptrdiff_t(x) * kBytesPerPixel;
}

// The pixels a drawing hook looks at: the clip bounds on the surface and on
// the card raster, as band rows and surface columns (right and bottom
// exclusive).
struct HookPixels {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

HookPixels HookPixelsOf(com::DEVOBJ* devobj, const gdi::SURFOBJ* pso, const gdi::RECTL& bounds) {
  const OemPdev& pdev = *PdevOf(devobj);
  const CardSize card = CardRasterOf(devobj);
  const int32_t lines = int32_t(pdev.state.band.pageLines);
  return {
      std::max({bounds.left, 0, -pdev.state.marginLeft}),
      std::max({bounds.top, 0, -(pdev.state.marginTop + lines)}),
      std::min({bounds.right, pso->sizlBitmap.cx, card.width - pdev.state.marginLeft}),
      std::min({bounds.bottom, pso->sizlBitmap.cy, card.height - pdev.state.marginTop - lines})};
}

// The surface's pixels under `at` as they are before a string is drawn, so
// that the captured spans among them can be saved once the string is drawn.
class PixelsBefore {
 public:
  PixelsBefore(gdi::SURFOBJ* pso, const HookPixels& at) : at_(at) {
    row_bytes_ = at.right > at.left ? size_t(at.right - at.left) * kBytesPerPixel : 0;
    if (!row_bytes_ || at.bottom <= at.top) return;
    pixels_.resize(row_bytes_ * size_t(at.bottom - at.top));
    for (int32_t y = at.top; y < at.bottom; ++y) {
      std::memcpy(&pixels_[size_t(y - at.top) * row_bytes_], PixelAt(pso, at.left, y), row_bytes_);
    }
  }
  bool empty() const { return pixels_.empty(); }
  const uint8_t* At(int32_t x, int32_t y) const {
    return &pixels_[size_t(y - at_.top) * row_bytes_ + size_t(x - at_.left) * kBytesPerPixel];
  }

 private:
  HookPixels at_;
  size_t row_bytes_ = 0;
  std::vector<uint8_t> pixels_;
};

// Keeps the pixel at band row `y` as it was before the string for every
// captured span that covers it.
void SaveUnderSpans(TextCapture& capture, const PixelsBefore& before, int32_t x, int32_t y,
                    int32_t lines) {
  for (auto* list : {&capture.pending, &capture.confirmed}) {
    for (SavedArea& area : *list) {
      if (WantsSaving(area, x, y + lines)) SavePixel(area, x, y + lines, before.At(x, y));
    }
  }
}

bool HasSpans(const TextCapture& capture) {
  return !capture.pending.empty() || !capture.confirmed.empty();
}

// Step 2 of the hook where the string is not marked (no black panel, the
// monochrome mode, white text): the string drawn as it came. Its captured
// spans are saved all the same: stripe text is never printed, whatever the
// ribbon or the colour mode.
BOOL DrawAndSaveSpans(com::DEVOBJ* devobj, gdi::SURFOBJ* pso, gdi::STROBJ* pstro, gdi::FONTOBJ* pfo,
                      gdi::CLIPOBJ* pco, gdi::RECTL* prclExtra, gdi::RECTL* prclOpaque,
                      gdi::BRUSHOBJ* pboFore, gdi::BRUSHOBJ* pboOpaque, gdi::POINTL* pptlOrg,
                      gdi::MIX mix) {
  OemPdev* pdev = PdevOf(devobj);
  const bool saves = pdev && pco && pso->iBitmapFormat == gdi::BMF_24BPP && gdi::HasPixels(pso) &&
                     HasSpans(pdev->state.capture);
  if (!saves) {
    return gdi::EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                           mix);
  }
  const HookPixels at = HookPixelsOf(devobj, pso, pco->rclBounds);
  const PixelsBefore before(pso, at);
  const BOOL result = gdi::EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                                      pboOpaque, pptlOrg, mix);
  if (!result || before.empty()) return result;
  const int32_t lines = int32_t(pdev->state.band.pageLines);
  for (int32_t y = at.top; y < at.bottom; ++y) {
    for (int32_t x = at.left; x < at.right; ++x)
      SaveUnderSpans(pdev->state.capture, before, x, y, lines);
  }
  return result;
}

// Step 2 of the hook: the string drawn in a marker colour, so that its own
// pixels can be told apart, then given the fore colour and marked as text.
BOOL DrawAndMark(com::DEVOBJ* devobj, const settings::GraphicSettings& side, gdi::SURFOBJ* pso,
                 gdi::STROBJ* pstro, gdi::FONTOBJ* pfo, gdi::CLIPOBJ* pco, gdi::RECTL* prclExtra,
                 gdi::RECTL* prclOpaque, gdi::BRUSHOBJ* pboFore, gdi::BRUSHOBJ* pboOpaque,
                 gdi::POINTL* pptlOrg, gdi::MIX mix) {
  OemPdev& pdev = *PdevOf(devobj);
  const gdi::RECTL whole{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  const gdi::RECTL bounds = pco ? pco->rclBounds : whole;
  const int32_t lines = int32_t(pdev.state.band.pageLines);
  const HookPixels at = HookPixelsOf(devobj, pso, bounds);

  const std::optional<uint32_t> marker = FindMarkerColor(pso, bounds, kTextMarkerSearchStart);
  gdi::BRUSHOBJ marked = *pboFore;
  if (!marker) {
    return DrawAndSaveSpans(devobj, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                            pptlOrg, mix);
  }
  if (!marked.pvRbrush) marked.pvRbrush = gdi::BRUSHOBJ_pvGetRbrush(pboFore);
  marked.iSolidColor = *marker;
  const PixelsBefore before(pso, at);
  const BOOL result = gdi::EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, &marked,
                                      pboOpaque, pptlOrg, mix);
  if (!result || before.empty()) return result;

  TextCapture& capture = pdev.state.capture;
  const uint32_t fore = pboFore->iSolidColor & kColorMask;
  const MaskMarker marker_pen(devobj, MarkKind::Text, MarkRule::Set, side.blackForText);
  const bool mark = fore == 0 || IsDark(side, fore);
  const uint8_t fore_pixel[3] = {uint8_t(fore), uint8_t(fore >> 8), uint8_t(fore >> 16)};
  for (int32_t y = at.top; y < at.bottom; ++y) {
    for (int32_t x = at.left; x < at.right; ++x) {
      SaveUnderSpans(capture, before, x, y, lines);
      uint8_t* pixel = PixelAt(pso, x, y);
      const uint32_t value =
          uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
      if (value != *marker) continue;
      if (mark) marker_pen.Mark(x, y);
      std::memcpy(pixel, fore_pixel, kBytesPerPixel);
    }
  }
  return result;
}

}  // namespace

BOOL DrvTextOut(gdi::SURFOBJ* pso, gdi::STROBJ* pstro, gdi::FONTOBJ* pfo, gdi::CLIPOBJ* pco,
                gdi::RECTL* prclExtra, gdi::RECTL* prclOpaque, gdi::BRUSHOBJ* pboFore,
                gdi::BRUSHOBJ* pboOpaque, gdi::POINTL* pptlOrg, gdi::MIX mix) {
  auto* devobj = pso ? static_cast<com::DEVOBJ*>(pso->dhpdev) : nullptr;
  OemPdev* pdev = PdevOf(devobj);
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  if (pdev && priv && pstro && CaptureOn(*priv)) {
    const CardSize card = CardRasterOf(devobj);
    const PageRows card_rows = card.height > 0 ? PageRows{std::max(0, -pdev->state.marginTop),
                                                          card.height - pdev->state.marginTop}
                                               : PageRows{0, std::numeric_limits<int32_t>::max()};
    CaptureText(*pdev, *priv, pstro, pfo, pco, card_rows);
  }

  const settings::GraphicSettings* side = pdev ? SideSettingsOf(devobj) : nullptr;
  const bool draws_marked = side && side->blackPanelAvailable != 0 && side->printMode != 1 &&
                            pboFore && (pboFore->iSolidColor & kColorMask) != kWhite &&
                            pso->iBitmapFormat == gdi::BMF_24BPP && gdi::HasPixels(pso);
  if (!draws_marked) {
    return DrawAndSaveSpans(devobj, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                            pptlOrg, mix);
  }
  return DrawAndMark(devobj, *side, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                     pptlOrg, mix);
}

void RestoreSavedAreas(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  TextCapture& capture = pdev->state.capture;
  const RunningState& state = pdev->state;
  const int64_t lines = state.band.pageLines, width = state.band.pageWidth;
  const int64_t stride = lines ? int64_t(pdev->pageData.size()) / lines : 0;
  const CardSize card = CardRasterOf(devobj);
  const bool has_mask = pdev->kMask.size() >= size_t(card.width) * size_t(card.height);
  // Latest area first: where areas overlap, the earliest saving of a pixel
  // (before any captured text covered it) is what stays.
  for (auto it = capture.confirmed.rbegin(); it != capture.confirmed.rend(); ++it) {
    const SavedArea& area = *it;
    if (area.pixels.empty()) continue;
    const int64_t area_width = int64_t(area.right) - area.left + 1;
    // Only pixels that were saved, and only on the page.
    for (int64_t y = std::max<int64_t>(area.top, 0); y < std::min<int64_t>(area.bottom, lines);
         ++y) {
      for (int64_t x = std::max<int64_t>(area.left, 0); x < std::min<int64_t>(area.right, width);
           ++x) {
        const size_t index = size_t((y - area.top) * area_width + (x - area.left));
        if (!area.saved[index]) continue;
        const int64_t at = y * stride + x * kBytesPerPixel;
        if (at + kBytesPerPixel > int64_t(pdev->pageData.size())) continue;
        std::memcpy(&pdev->pageData[size_t(at)], &area.pixels[index * kBytesPerPixel],
                    kBytesPerPixel);
        const int64_t row = state.marginTop + y, column = state.marginLeft + x;
        if (has_mask && row >= 0 && row < card.height && column >= 0 && column < card.width) {
          pdev->kMask[size_t(row * card.width + column)] |= kMaskFree;
        }
      }
    }
  }
  capture.confirmed.clear();
}

void ClearPageCapture(OemPdev* pdev) {
  if (!pdev) return;
  TextCapture& capture = pdev->state.capture;
  for (auto& texts : capture.trackTexts) texts.clear();
  capture.pending.clear();
  capture.confirmed.clear();
  capture.scanned.clear();
}

void ResetCapture(OemPdev* pdev) {
  if (!pdev) return;
  ClearPageCapture(pdev);
  for (auto& buffer : pdev->state.capture.buffers) std::u16string().swap(buffer);
}

}  // namespace qvk::driver
