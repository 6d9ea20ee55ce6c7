/*
 * Describes each ribbon code by name, panel mask and special-layer class, and adjusts a settings
 * record to fit its ribbon. ApplyRibbonRules works on a copy: it settles layersUsed, applies the
 * simplex or duplex rules, then the rules for a changed ribbon, and writes the copy back at the
 * end. The order matters, because later steps overwrite switches set by earlier ones.
 */
#include "driver/settings/ribbons.h"

#include <cstring>

namespace qvk::settings {

// Indexed by ribbon code, in step with RibbonPanelTable. Names are not unique: codes 0 and 29 are
// both YMCK, so a name cannot be turned back into a code.
const std::array<std::u16string_view, kRibbonCount> RibbonNames = {
    u"YMCK",          u"YMCKK",         u"YMCK-Half",   u"YMCKK-Half", u"YMCKO",    u"YMCKH",
    u"YMCFK",         u"YMCKI",         u"YMCKIKI",     u"YMCKU",      u"K-Only",   u"YMCKT",
    u"YMCKOK",        u"YMCKO-HALF",    u"YMCKO-Thick", u"YMCPgKO",    u"YMCKOKO",  u"YMCPsKO",
    u"YMCUKO",        u"YMCKOO",        u"YMCKO300",    u"YMCKO300E",  u"YMCKO500", u"YMCKO350",
    u"YMCS",          u"YMCSK",         u"YMCKS",       u"White",      u"YMCKSI",   u"YMCK",
    u"WHITE SPECIAL", u"BLACK SPECIAL", u"YMCWK",       u"W-Only",
};

// Each entry combines the kPanel bits: YMCS is 0x2007, that is S (0x2000) with Y, M and C (0x0007)
// and no K.
const std::array<uint32_t, kRibbonCount> RibbonPanelTable = {
    0x000F, 0x000F, 0x000F, 0x000F, 0x001F, 0x002F, 0x040F, 0x008F, 0x008F, 0x010F, 0x0008, 0x020F,
    0x001F, 0x001F, 0x001F, 0x005F, 0x001F, 0x005F, 0x011F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F,
    0x2007, 0x200F, 0x200F, 0x0008, 0x208F, 0x000F, 0x0008, 0x0008, 0x400F, 0x0008,
};

std::u16string_view RibbonName(int code) {
  return code >= 0 && code < kRibbonCount ? RibbonNames[static_cast<size_t>(code)] : u"";
}

// An unknown code yields 0, so every panel test on the result fails.
uint32_t RibbonPanelMask(int code) {
  return code >= 0 && code < kRibbonCount ? RibbonPanelTable[static_cast<size_t>(code)] : 0;
}

// Decided by code, not by panel mask. Results 0 to 4 are indexes into GraphicSettings::layers; -1
// means no special layer.
int GetRibbonClass(int code) {
  switch (code) {
    case kRibbonYmckh:
      return kLayerH;
    case kRibbonYmcki:
      return kLayerI;
    case kRibbonYmcs:
    case kRibbonYmcsk:
    case kRibbonYmcks:
      return kLayerS;
    case kRibbonYmcfk:
      return kLayerF;
    case kRibbonYmcwk:
      return kLayerW;
    case kRibbonYmcksi:
      // This ribbon carries both S and I. The value equals kLayerCount, so it must not be used to
      // index layers.
      return 5;
    default:
      return -1;
  }
}

namespace {

// The switch settings a side can be put in.
struct SidePanels {
  uint16_t printMode;
  uint16_t blackPanelAvailable;
  uint32_t colorPanelsAvailable;
  uint16_t blackByYmc;
  uint16_t blackByK;
  uint16_t blackByYmcK;
};
// Values follow the field order of SidePanels. Each preset turns on exactly one of the three
// blackBy switches.
constexpr SidePanels kMonoK{1, 1, 0, 0, 1, 0};
constexpr SidePanels kColourYmc{0, 0, 1, 1, 0, 0};
constexpr SidePanels kColourK{0, 1, 1, 0, 1, 0};

void Set(GraphicSettings& side, const SidePanels& p) {
  side.printMode = p.printMode;
  side.blackPanelAvailable = p.blackPanelAvailable;
  side.colorPanelsAvailable = p.colorPanelsAvailable;
  side.blackByYmc = p.blackByYmc;
  side.blackByK = p.blackByK;
  side.blackByYmcK = p.blackByYmcK;
}

bool IsMonoRibbon(int r) { return r == kRibbonKOnly || r == kRibbonWhite; }
bool IsSingleSetRibbon(int r) { return r == kRibbonYmcs || IsMonoRibbon(r); }
// Ribbons whose special layer goes on the back in split mode (H, F, SK, WK).
bool LayerOnBack(int r) {
  return r == kRibbonYmckh || r == kRibbonYmcfk || r == kRibbonYmcsk || r == kRibbonYmcwk;
}

// Sets layersUsed on the side that carries the ribbon's special layer.
void SetLayerSide(PrivateDevmode& rec, int r, uint32_t value) {
  // The other side's layersUsed is left as it was.
  rec.Graphic[LayerOnBack(r) ? kBackSide : kFrontSide].layersUsed = value;
}

void ApplySimplex(PrivateDevmode& rec, int r) {
  auto& front = rec.Graphic[kFrontSide];
  // The presets below must come after these two lines, since they switch off the panel the ribbon
  // lacks.
  front.blackPanelAvailable = 1;
  front.colorPanelsAvailable = 1;
  if (IsMonoRibbon(r)) Set(front, kMonoK);
  if (r == kRibbonYmcs) Set(front, kColourYmc);
}

void ApplySplitDuplex(PrivateDevmode& rec, int r, int c) {
  auto& front = rec.Graphic[kFrontSide];
  // With its second K panel this ribbon can still print the front's black by K; the others compose
  // it from YMC, leaving K to the back.
  if (r == kRibbonYmckk) {
    front.blackPanelAvailable = 1;
    front.blackByYmc = 0;
    front.blackByK = 1;
  } else {
    Set(front, kColourYmc);
  }
  Set(rec.Graphic[kBackSide], kMonoK);
  if (c != -1) SetLayerSide(rec, r, 0);
}

void ApplyFullDuplex(PrivateDevmode& rec, int r, int c, const PrivateDevmode& previous) {
  rec.Graphic[kFrontSide].blackPanelAvailable = 1;
  rec.Graphic[kBackSide].blackPanelAvailable = 1;
  rec.Graphic[kBackSide].colorPanelsAvailable = 1;
  // Staying in full duplex returns here, so the black choices already in the record are kept.
  if (previous.RibbonMode != 1) return;
  // Leaving split mode: both sides print colour with black by K again.
  for (auto& side : rec.Graphic) {
    side.printMode = 0;
    side.blackByYmc = 0;
    side.blackByK = 1;
    side.blackByYmcK = 0;
  }
  // Undoes the 0 that ApplySplitDuplex stored on the same side.
  if (c != -1) SetLayerSide(rec, r, 1);
}

void ApplyDuplex(PrivateDevmode& rec, int r, int c, const PrivateDevmode& previous) {
  // These ribbons give both sides the same preset, and RibbonMode is not consulted.
  if (IsSingleSetRibbon(r)) {
    for (auto& side : rec.Graphic) Set(side, r == kRibbonYmcs ? kColourYmc : kMonoK);
    return;
  }
  rec.Graphic[kFrontSide].colorPanelsAvailable = 1;
  if (rec.RibbonMode == 1) {
    ApplySplitDuplex(rec, r, c);
  } else {
    ApplyFullDuplex(rec, r, c, previous);
  }
}

void ApplyRibbonChange(PrivateDevmode& rec, int r) {
  if (r == kRibbonYmckk) {
    rec.RibbonMode = 1;
    Set(rec.Graphic[kBackSide], kMonoK);
  }
  if (RibbonPanelMask(r) & kPanelY) {
    for (auto& side : rec.Graphic) Set(side, kColourK);
  }
}

}  // namespace

// `check` is only tested for null and never read. On false the record is untouched. If `previous`
// is `record`, neither a ribbon change nor leaving split mode can be detected, so those steps do
// not run.
bool ApplyRibbonRules(const spool::DevMode* dm, const void* check, PrivateDevmode* record,
                      const PrivateDevmode* previous) {
  if (!dm || !check || !record || !previous) return false;
  // Work on a copy: `previous` may be `record` itself.
  PrivateDevmode rec;
  std::memcpy(&rec, record, sizeof(rec));
  const int r = rec.Ribbon;
  const int c = GetRibbonClass(r);
  const bool ribbon_changed = r != previous->Ribbon;

  if (c == -1) {
    for (auto& side : rec.Graphic) side.layersUsed = 0;
  } else if (ribbon_changed) {
    // Only on a change, so a layer switched off later stays off while the ribbon remains the same.
    for (auto& side : rec.Graphic) side.layersUsed = 1;
  }
  // The public DEVMODE decides, not the record's own Duplex field; any value other than simplex
  // counts as duplex.
  if (dm->dmDuplex == spool::DMDUP_SIMPLEX) {
    ApplySimplex(rec, r);
  } else {
    ApplyDuplex(rec, r, c, *previous);
  }
  if (ribbon_changed) ApplyRibbonChange(rec, r);

  std::memcpy(record, &rec, sizeof(rec));
  return true;
}

}  // namespace qvk::settings
