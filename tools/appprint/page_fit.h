#pragma once
// Which items of a document fall partly or wholly outside their page (the
// card side the core driver draws on: 2112 x 1324 device pixels landscape,
// 1324 x 2112 portrait). The core driver clips them; the caller warns.
#include <optional>
#include <string>
#include <vector>

#include "platform/unidrv/document.h"

namespace qvk::appprint {

struct ItemOutside {
  size_t side = 0;                                   // 1-based
  size_t item = 0;                                   // 1-based, in the side's drawing order
  std::string what;                                  // "text \"QVK7100\"", "image", "rect", "line"
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the item's extent (right, bottom exclusive)
  int32_t pageWidth = 0, pageHeight = 0;
  bool wholly = false;  // nothing of it is on the page
};

struct PageFit {
  std::vector<ItemOutside> outside;     // in side and drawing order
  std::vector<size_t> sidesWithoutInk;  // 1-based: sides with items, none of them on the page
};

// Texts are measured by the ink of their glyphs, laid out as the core driver
// lays them out; a text whose font cannot be opened is not drawn and not
// reported. A side with a background always puts ink on the card.
PageFit CheckPageFit(const unidrv::Document& document);
std::vector<ItemOutside> ItemsOutsidePage(const unidrv::Document& document);

// "side 2 puts no ink on the card: every item lies outside the page" ("sides
// 1 and 2 put ..."); empty for no side.
std::string DescribeSidesWithoutInk(const std::vector<size_t>& sides);

// "side 1, item 2 (text "QVK7100 SAMPLE CARD") covers x 1160 to 2301, y 110 to 280:
// partly outside the 2112 x 1324 page, only what falls inside is printed"
std::string Describe(const ItemOutside& outside);

}  // namespace qvk::appprint
