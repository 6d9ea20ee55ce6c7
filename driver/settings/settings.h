#pragma once
// Defaults, validation and conversion of the private settings record, the
// public DEVMODE defaults, and the card raster size of a side. A null record
// makes a routine return at once with the result given beside it.
#include <cstdint>

#include "driver/settings/private_devmode.h"
#include "platform/spool/devmode.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"
#include "platform/unidrv/card_page.h"

namespace qvk::settings {

// The card raster at 600 dpi: short and long side in pixels.
inline constexpr uint32_t kCardShortSide = uint32_t{unidrv::kPageShortSide};
inline constexpr uint32_t kCardLongSide = uint32_t{unidrv::kPageLongSide};
inline constexpr uint16_t kBaseResolution = uint16_t{unidrv::kDeviceDpi};

// The custom card size, in 0.1 mm.
inline constexpr uint32_t kDefaultCustomWidth = 540;
inline constexpr uint32_t kDefaultCustomLength = 856;
inline constexpr uint32_t kMinCustomWidth = 5000 / 10;
inline constexpr uint32_t kMaxCustomWidth = 6000 / 10;
inline constexpr uint32_t kMinCustomLength = 8000 / 10;
inline constexpr uint32_t kMaxCustomLength = 9500 / 10;
bool IsCustomSizeInRange(int64_t width, int64_t length);

inline constexpr char16_t kDefaultFormName[] = u"CR80-Extra(56.0 x 89.4 mm)";
inline constexpr char16_t kUserDefinedFormName[] = u"User Defined";

inline constexpr uint64_t kDefaultRibbonMask = 0x1170004E7ull;
inline constexpr uint64_t kDefaultLayerRibbonMask = 0x1170000E0ull;

struct CardPageSize {
  uint32_t width;
  uint32_t height;
  uint16_t margin[4];
};
static_assert(sizeof(CardPageSize) == 16);

// The card raster of a side at the record's PrintResolution: the long side
// is 2112 times PrintResolution / 600, at least once, so that no resolution
// gives an empty raster. Orientation 1 (portrait) gives {1324, long},
// 2 (landscape) {long, 1324}; margins 0. Any other orientation leaves `out`
// as it was. `paper` is not read. Returns 0.
int GetCardPageSize(const PrivateDevmode* record, uint16_t paper, int orientation,
                    CardPageSize* out);

// The stripe markers of track `track` (0 to 2) from their parts: the start
// marker is the start characters (TrackPrefix) followed by the track's start
// sentinel, the end marker its end sentinel; each cut to its field (259
// characters) and its length the characters it holds.
void BuildTrackStartMarker(PrivateDevmode& record, int track);
void BuildTrackEndMarker(PrivateDevmode& record, int track);

// Writes every default into the 34216 bytes of `record`. `printer` is not
// read. S_OK, or E_PENDING without a record.
HRESULT SetPrivateDefaults(spool::PrinterHandle printer, PrivateDevmode* record);

// Repairs the fields with a valid range in place. `dm` is not read.
// S_OK, or E_PENDING without a record.
HRESULT ValidatePrivateDevmode(PrivateDevmode* record, const spool::DevMode* dm);

// Copies `in` to `out` when both carry the same signature (the smaller of the
// two recorded sizes, the rest from the defaults) and writes out's header;
// otherwise, or when `in` states a size below its header's, writes the
// defaults into `out`. Nothing of `in` past its stated size is read. False
// when either is missing.
bool ConvertPrivateDevmode(spool::PrinterHandle printer, const PrivateDevmode* in,
                           PrivateDevmode* out);

// True when the header is that of a whole record of this layout.
bool IsCurrentRecord(const PrivateDevmode& record);

// Writes the public defaults: landscape, colour, 600 dpi, one copy, simplex,
// the default card form (its index and size from `printer`'s forms when a
// printer is given, else index 256 and size 0) and their dmFields. Returns 0.
int SetPublicDefaults(spool::PrinterHandle printer, spool::DevMode* dm);

}  // namespace qvk::settings
