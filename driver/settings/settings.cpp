/*
 * Fills, repairs and converts the private settings record and writes the public DEVMODE defaults.
 * Private defaults start from a zeroed record, and values derived from others, such as card areas
 * and track markers, are set after their sources. Conversion lays the caller's bytes over a fresh
 * default record and stamps the current header on it, leaving the values as they came; range
 * repair is a separate call, ValidatePrivateDevmode.
 */
#include "driver/settings/settings.h"

#include <algorithm>
#include <cstring>

#include "driver/settings/card_forms.h"
#include "driver/settings/job_records.h"
#include "platform/text/text.h"

namespace qvk::settings {

namespace {

// One row per colour style: brightness, contrast, saturation, sharpness. The default style is a
// row index and picks {0, 0, 0, 3}.
constexpr int16_t kStyleValues[3][4] = {{20, 40, 20, 3}, {0, 0, 0, 3}, {0, 0, 0, 3}};
constexpr uint16_t kDefaultStyle = 1;

struct LayerDefault {
  uint8_t value;
  uint16_t coverageSource;
};
// By family: H, I, S, F, W.
constexpr LayerDefault kLayerDefaults[kLayerCount] = {
    {255, 1}, {255, 0}, {255, 1}, {180, 1}, {255, 0}};

constexpr char16_t kTrackPrefix[] = u"~";
constexpr const char16_t* kStartSentinels[3] = {u"%", u";", u"#"};
constexpr const char16_t* kEndSentinels[3] = {u"?", u"?", u"?"};

void WriteHeader(PrivateDevmode& record) {
  record.header = {kPrivateDevmodeSize, kPrivateSignature, kPrivateVersion};
}

Rect16 WholeCard(const CardPageSize& card) {
  return {0, 0, static_cast<int16_t>(card.width), static_cast<int16_t>(card.height)};
}

void SetLayerDefaults(LayerRecord& layer, const LayerDefault& d) {
  layer.value = d.value;
  layer.coverageSource = d.coverageSource;
  layer.coverageColor = 1;
  layer.ditherMethod = 1;
}

// Fields that default to 0 are left as the clearing made them.
void SetGraphicDefaults(GraphicSettings& g, const CardPageSize& card) {
  g.halftoneMethod = 3;
  g.colorStyle = kDefaultStyle;
  // The copy comes first because the four current values below are read from the record's own row
  // for the default style.
  std::memcpy(g.styleValues, kStyleValues, sizeof(g.styleValues));
  g.brightness = g.styleValues[kDefaultStyle][0];
  g.contrast = g.styleValues[kDefaultStyle][1];
  g.saturation = g.styleValues[kDefaultStyle][2];
  g.sharpness = g.styleValues[kDefaultStyle][3];
  g.optionLevel = 10;
  g.blackPanelAvailable = 1;
  g.blackByK = 1;
  for (auto& region : g.regions) region = {0, 0, 1, 1};
  g.blackArea = WholeCard(card);
  g.blackForText = 1;
  g.blackForFigures = 1;
  g.blackForMonoImages = 1;
  for (auto& area : g.areas) area = {0, 0, 1, 1};
  // Must follow the loop, which gives this first area the one-pixel rectangle too.
  g.areas[0] = WholeCard(card);
  g.colorPanelsAvailable = 1;
  g.halftoneDensity = 12;
  g.layersUsed = 1;
  for (int i = 0; i < kLayerCount; ++i) SetLayerDefaults(g.layers[i], kLayerDefaults[i]);
  g.optionCode = 257;
  g.printArea.orientation = spool::DMORIENT_LANDSCAPE;
}

void BuildTrackMarkers(PrivateDevmode& record) {
  for (int t = 0; t < kTrackCount; ++t) {
    BuildTrackStartMarker(record, t);
    BuildTrackEndMarker(record, t);
  }
}

// Width and length are replaced together: 510 by 1000 becomes 540 by 856, although 510 is in
// range. The 0 by 0 of a cleared record is out of range as well, which is how SetPrivateDefaults
// gets its custom size.
void RepairCustomSize(PrivateDevmode& record) {
  if (!IsCustomSizeInRange(record.CustomWidth, record.CustomLength)) {
    record.CustomWidth = kDefaultCustomWidth;
    record.CustomLength = kDefaultCustomLength;
  }
}

// A value out of range takes the fallback and is not clamped: a brightness of 150 becomes 0, not
// 100. The int64_t bounds let signed and unsigned fields of up to 32 bits be compared by value, so
// an unsigned 0xFFFFFFFF is not taken for -1.
template <typename T, typename U>
void Repair(T& value, int64_t low, int64_t high, U fallback) {
  if (value < low || value > high) value = static_cast<T>(fallback);
}

// x and y within the raster; an extent below `min_extent` or above the
// raster becomes the raster's.
void RepairRect(Rect16& r, const CardPageSize& card, int min_extent) {
  const int64_t cx = card.width;
  const int64_t cy = card.height;
  Repair(r.y, 0, cy - 1, 0);
  Repair(r.x, 0, cx - 1, 0);
  Repair(r.width, min_extent, cx, cx);
  Repair(r.height, min_extent, cy, cy);
}

void ValidateGraphic(GraphicSettings& g, const CardPageSize& card) {
  Repair(g.brightness, -100, 100, 0);
  Repair(g.contrast, -100, 100, 0);
  Repair(g.saturation, -100, 100, 0);
  Repair(g.optionFlag, 0, 1, 0);
  Repair(g.optionLevel, 0, 22, 10);
  // The caller's bytes may lack a terminator; a path that fills the whole field loses its last
  // character.
  g.optionPath[kPathChars - 1] = 0;
  Repair(g.blackPanelAvailable, 0, 1, 1);
  // These fallbacks differ from the defaults: a bad blackByK becomes 0 and a bad blackByYmcK 1,
  // while SetGraphicDefaults sets blackByK to 1 and leaves blackByYmcK at 0.
  Repair(g.blackByK, 0, 1, 0);
  Repair(g.blackByYmc, 0, 1, 0);
  Repair(g.blackByYmcK, 0, 1, 1);

  RepairRect(g.blackArea, card, 0);
  for (int i = 0; i < 3; ++i) {
    Repair(g.regionOn[i], 0, 1, 0);
    RepairRect(g.regions[i], card, 0);
  }
  Repair(g.areaListOn, 0, 1, 0);
  // An area needs at least one pixel: a width of 0 becomes the card's width, whereas blackArea and
  // the regions may keep it.
  for (auto& area : g.areas) RepairRect(area, card, 1);

  Repair(g.extraImage1On, 0, 1, 0);
  Repair(g.extraImage2On, 0, 1, 0);
  Repair(g.extraImageOption, 0, 1, 0);
  Repair(g.extraImage2Top, 0, int64_t{card.height} - 1, 0);
  Repair(g.extraImage1Top, 0, int64_t{card.height} - 1, 0);
  Repair(g.extraImage2Left, 0, int64_t{card.width} - 1, 0);
  Repair(g.extraImage1Left, 0, int64_t{card.width} - 1, 0);
  g.extraImage2Path[kPathChars - 1] = 0;
  g.extraImage1Path[kPathChars - 1] = 0;
}

// Rectangles are set and repaired against the landscape raster, so PrintResolution must be in the
// record before this call.
CardPageSize LandscapeCard(const PrivateDevmode& record) {
  CardPageSize card{};
  GetCardPageSize(&record, record.PaperSize, spool::DMORIENT_LANDSCAPE, &card);
  return card;
}

}  // namespace

// With the defaults, track 0 gets "~%" and length 2. The length is measured in the field after the
// copy, so a marker that was cut gets its cut length. `track` indexes the arrays unchecked.
void BuildTrackStartMarker(PrivateDevmode& record, int track) {
  const std::u16string start = std::u16string(text::View(record.TrackPrefix)) +
                               std::u16string(text::View(record.StartSentinels[track]));
  text::CopyBounded(record.TrackStartMarkers[track], start);
  record.TrackStartMarkerLengths[track] =
      static_cast<uint32_t>(text::View(record.TrackStartMarkers[track]).size());
}

void BuildTrackEndMarker(PrivateDevmode& record, int track) {
  text::CopyBounded(record.TrackEndMarkers[track], text::View(record.EndSentinels[track]));
  record.TrackEndMarkerLengths[track] =
      static_cast<uint32_t>(text::View(record.TrackEndMarkers[track]).size());
}

bool IsCustomSizeInRange(int64_t width, int64_t length) {
  return width >= kMinCustomWidth && width <= kMaxCustomWidth && length >= kMinCustomLength &&
         length <= kMaxCustomLength;
}

int GetCardPageSize(const PrivateDevmode* record, uint16_t /*paper*/, int orientation,
                    CardPageSize* out) {
  // The result is 0 here and on success alike, so it does not tell a caller whether `out` was
  // written.
  if (!record || !out) return 0;
  // Whole-number division: 300 gives 0 and is raised to 1, 900 gives 1, and 1200 gives 2 and so a
  // long side of 4224. The short side does not scale.
  const uint32_t factor = std::max<uint32_t>(1, record->PrintResolution / kBaseResolution);
  const uint32_t long_side = kCardLongSide * factor;
  if (orientation == spool::DMORIENT_PORTRAIT) {
    *out = {kCardShortSide, long_side, {0, 0, 0, 0}};
  } else if (orientation == spool::DMORIENT_LANDSCAPE) {
    *out = {long_side, kCardShortSide, {0, 0, 0, 0}};
  }
  return 0;
}

HRESULT SetPrivateDefaults(spool::PrinterHandle /*printer*/, PrivateDevmode* record) {
  if (!record) return E_PENDING;
  std::memset(record, 0, sizeof(*record));
  WriteHeader(*record);
  // Set before LandscapeCard, which reads it to size the default rectangles.
  record->PrintResolution = kBaseResolution;
  const CardPageSize card = LandscapeCard(*record);
  for (auto& side : record->Graphic) SetGraphicDefaults(side, card);

  record->ColorMode = 2;
  record->Unit = 1;
  record->RibbonHVal = 255;
  record->AutoRbCheck = 1;
  record->IsSmEnable = 1;
  record->IsMnlEjectCrd = 1;
  record->PrinterRibbonMask = kDefaultRibbonMask;
  record->SupportedRibbonMask = kDefaultRibbonMask;
  record->DuplexUnitPresent = 1;
  record->LockedOrientation = spool::DMORIENT_LANDSCAPE;
  record->LayerRibbonMask = kDefaultLayerRibbonMask;
  record->DuplexValue = 1;
  record->PrinterProfileCode = 258;
  record->ColorManagement = 1;
  record->PictureProfileCode = 264;
  record->Coercivity = 1;

  text::CopyBounded(record->TrackPrefix, kTrackPrefix);
  for (int t = 0; t < 3; ++t) {
    text::CopyBounded(record->StartSentinels[t], kStartSentinels[t]);
    text::CopyBounded(record->EndSentinels[t], kEndSentinels[t]);
  }
  BuildTrackMarkers(*record);
  RepairCustomSize(*record);
  return S_OK;
}

HRESULT ValidatePrivateDevmode(PrivateDevmode* record, const spool::DevMode* /*dm*/) {
  if (!record) return E_PENDING;
  Repair(record->PaperSize, 0, 3, 0);
  Repair(record->Duplex, 0, 3, 0);
  Repair(record->UseBack, 0, 3, 0);
  Repair(record->ColorMode, 1, 2, 2);
  Repair(record->Unit, 0, 2, 0);

  // PrintResolution is taken as it stands; a value of 0 still gives the 2112 by 1324 raster.
  const CardPageSize card = LandscapeCard(*record);
  for (auto& side : record->Graphic) ValidateGraphic(side, card);

  record->Password[std::size(record->Password) - 1] = 0;
  Repair(record->Changed, 0, 1, 0);
  RepairCustomSize(*record);
  return S_OK;
}

// The size must match exactly, so a shorter or longer record with the right signature is not
// current until ConvertPrivateDevmode has rebuilt it.
bool IsCurrentRecord(const PrivateDevmode& record) {
  return record.header.dwSize == kPrivateDevmodeSize &&
         record.header.dwSignature == kPrivateSignature &&
         record.header.dwVersion == kPrivateVersion;
}

// `out` is read before it is written: its header must already hold a signature and size, and it
// needs room for a whole record. The result is built apart, so `in` and `out` may be the same
// record. True is also returned when `in` was turned down and `out` got the defaults.
bool ConvertPrivateDevmode(spool::PrinterHandle printer, const PrivateDevmode* in,
                           PrivateDevmode* out) {
  if (!in || !out) return false;
  // A record too short to state its signature is no record of ours; nothing
  // is read past the size it states. The record in may sit at any address of
  // the caller's buffer, so its header is copied out before it is read.
  uint32_t in_size = 0;
  std::memcpy(&in_size, in, sizeof in_size);
  spool::OemDmExtraHeader in_header;
  if (in_size >= sizeof in_header) std::memcpy(&in_header, in, sizeof in_header);
  if (in_size < sizeof in_header || in_header.dwSignature != out->header.dwSignature) {
    SetPrivateDefaults(printer, out);
    return true;
  }
  const size_t count =
      std::min<size_t>({in_header.dwSize, out->header.dwSize, size_t{kPrivateDevmodeSize}});
  // The part that the smaller record does not hold takes the defaults.
  PrivateDevmode result;
  SetPrivateDefaults(printer, &result);
  // With a stated size of 100, bytes 0 to 99 come from `in` and the rest stay at their defaults.
  std::memcpy(&result, in, count);
  // The copy brought along the size and version of `in`; they are replaced so that IsCurrentRecord
  // holds for the result.
  WriteHeader(result);
  std::memcpy(out, &result, sizeof(result));
  return true;
}

int SetPublicDefaults(spool::PrinterHandle printer, spool::DevMode* dm) {
  if (!dm) return 0;
  dm->dmOrientation = spool::DMORIENT_LANDSCAPE;
  dm->dmColor = spool::DMCOLOR_COLOR;
  dm->dmPrintQuality = kBaseResolution;
  dm->dmYResolution = kBaseResolution;
  // dmScale and dmDitherType are filled in although dmFields below does not carry their bits.
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDuplex = spool::DMDUP_SIMPLEX;
  dm->dmCollate = 0;
  dm->dmICMMethod = spool::DMICMMETHOD_DRIVER;
  dm->dmMediaType = 0;
  dm->dmDitherType = spool::DMDITHER_NONE;
  // 0x281BD03, as the driver reports for DC_FIELDS.
  dm->dmFields = spool::DM_ORIENTATION | spool::DM_PAPERSIZE | spool::DM_COPIES |
                 spool::DM_PRINTQUALITY | spool::DM_COLOR | spool::DM_DUPLEX |
                 spool::DM_YRESOLUTION | spool::DM_COLLATE | spool::DM_FORMNAME |
                 spool::DM_ICMMETHOD | spool::DM_MEDIATYPE;
  // When no form is selected, the name and index are still written, since dmFields already marks
  // both as set.
  if (!SelectForm(printer, kDefaultFormName, dm)) {
    text::CopyBounded(dm->dmFormName, kDefaultFormName);
    dm->dmPaperSize = kCustomFormIndex;
    dm->dmPaperWidth = 0;
    dm->dmPaperLength = 0;
  }
  return 0;
}

}  // namespace qvk::settings
