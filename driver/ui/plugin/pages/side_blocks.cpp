/*
 * Finds which card side, and so which settings block, a page or dialog works on. FactsOf gathers
 * the page's own side, whether the job is one-sided and "UseBack"; each rule keeps or exchanges
 * that side, and the block functions turn it into a pointer into the sheet's own private record.
 * Nothing is remembered between calls, so a changed page, duplex setting or "UseBack" counts from
 * the next call.
 */
#include "driver/ui/plugin/pages/side_blocks.h"

#include "driver/ui/plugin/sheet/feature_bridge.h"

namespace qvk::driver {
namespace {

constexpr int16_t kOneSided = 1;  // DMDUP_SIMPLEX

struct SideFacts {
  int ownSide;
  bool oneSided;
  uint16_t useBack;
};

std::optional<SideFacts> FactsOf(const SheetContext* sheet, uint32_t page_number) {
  // A result implies a private record, which is why the block functions below use privateDm
  // without testing it again.
  if (!sheet || !sheet->privateDm) return std::nullopt;
  if (page_number != kFrontGraphicsPage && page_number != kBackGraphicsPage) return std::nullopt;
  return SideFacts{page_number == kFrontGraphicsPage ? settings::kFrontSide : settings::kBackSide,
                   PublicField(sheet, spool::DM_DUPLEX, kOneSided) == kOneSided,
                   sheet->privateDm->UseBack};
}

std::optional<SideFacts> FactsOf(const SheetContext* sheet) {
  return sheet ? FactsOf(sheet, sheet->pageIndex) : std::nullopt;
}

int Other(int side) {
  return side == settings::kFrontSide ? settings::kBackSide : settings::kFrontSide;
}

}  // namespace

std::optional<int> GraphicsPageSide(const SheetContext* sheet) {
  return sheet ? GraphicsSideOfPage(sheet, sheet->pageIndex) : std::nullopt;
}

std::optional<int> GraphicsSideOfPage(const SheetContext* sheet, uint32_t page_number) {
  const auto facts = FactsOf(sheet, page_number);
  if (!facts) return std::nullopt;
  // With "UseBack" 1, a one-sided job on page 2 gets the back side (1 & 1 is 1), while a two-sided
  // one keeps the front (1 & 2 is 0).
  const bool exchanged = facts->oneSided ? (facts->useBack & 1) != 0 : (facts->useBack & 2) != 0;
  return exchanged ? Other(facts->ownSide) : facts->ownSide;
}

std::optional<int> LayerPageSide(const SheetContext* sheet) {
  if (!sheet) return std::nullopt;
  return GraphicsSideOfPage(
      sheet, sheet->pageIndex == kFrontGraphicsPage ? kFrontGraphicsPage : kBackGraphicsPage);
}

std::optional<int> BlackDataSide(const SheetContext* sheet) {
  const auto facts = FactsOf(sheet);
  if (!facts) return std::nullopt;
  // With "UseBack" 3, a one-sided job exchanges the sides and a two-sided one keeps them.
  const bool exchanged = facts->useBack != 0 && (facts->useBack == 2 || facts->oneSided);
  return exchanged ? Other(facts->ownSide) : facts->ownSide;
}

std::optional<int> PrintAreaSide(const SheetContext* sheet) {
  const auto facts = FactsOf(sheet);
  if (!facts) return std::nullopt;
  return facts->ownSide;
}

settings::GraphicSettings* GraphicsPageBlock(SheetContext* sheet) {
  const auto side = GraphicsPageSide(sheet);
  return side ? &sheet->privateDm->Graphic[*side] : nullptr;
}

settings::GraphicSettings* BlackDataBlock(SheetContext* sheet) {
  const auto side = BlackDataSide(sheet);
  return side ? &sheet->privateDm->Graphic[*side] : nullptr;
}

settings::BlackAreaRecord* PrintAreaRecord(SheetContext* sheet) {
  const auto side = PrintAreaSide(sheet);
  return side ? &sheet->privateDm->Graphic[*side].printArea : nullptr;
}

}  // namespace qvk::driver
