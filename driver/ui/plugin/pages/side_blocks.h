#pragma once
// Which GraphicSettings block of the sheet's record a page or dialog of a
// card side edits. Three rules, each from the sheet's active-page number (2
// "Graphics", 3 "Graphics(Back)"), the public dmDuplex (1 one-sided) and the
// private field "UseBack" (bit 0: a one-sided job prints the back; bit 1: a
// two-sided job exchanges the sides):
//   graphics page (also the colour and gamma dialogs): the page's own side,
//     exchanged when a one-sided job has bit 0 set or a two-sided job bit 1;
//   black data (the black-data and halftone dialogs' working copy): the
//     page's own side, exchanged when "UseBack" is not 0 and either is 2 or
//     the job is one-sided;
//   print areas (preview, editor launch, read-back): the page's own side;
//   layer pages: the graphics page's rule, an active page other than 2
//     counting as page 3.
// They differ on purpose: "UseBack" 2 in a one-sided job and 3 in a
// two-sided one give the black data the other side than the graphics page,
// and the print areas never follow "UseBack".
//
// Results: kFrontSide or kBackSide; nullopt for an active page other than 2
// and 3 (except for the layer pages) or a sheet without a private record. A sheet without a public
// DEVMODE counts as one-sided.
#include <optional>

#include "driver/settings/private_devmode.h"

namespace qvk::driver {

struct SheetContext;

inline constexpr uint32_t kFrontGraphicsPage = 2;
inline constexpr uint32_t kBackGraphicsPage = 3;

std::optional<int> GraphicsPageSide(const SheetContext* sheet);
// The graphics page rule for the page numbered `page_number` (2 or 3),
// whichever page the sheet shows: a page asks for its own side.
std::optional<int> GraphicsSideOfPage(const SheetContext* sheet, uint32_t page_number);
std::optional<int> BlackDataSide(const SheetContext* sheet);
std::optional<int> PrintAreaSide(const SheetContext* sheet);
std::optional<int> LayerPageSide(const SheetContext* sheet);

// The block of that side in the sheet's record (null when the rule gives none).
settings::GraphicSettings* GraphicsPageBlock(SheetContext* sheet);
settings::GraphicSettings* BlackDataBlock(SheetContext* sheet);
settings::BlackAreaRecord* PrintAreaRecord(SheetContext* sheet);

}  // namespace qvk::driver
