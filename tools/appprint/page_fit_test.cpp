// Items outside their page are found as the core driver would draw them;
// the sample card's items all fit its page.
#include "tools/appprint/page_fit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver/settings/private_devmode.h"
#include "platform/spool/devmode.h"
#include "tools/appprint/card_description.h"

namespace qvk::appprint {
namespace {

// Makes room for the public and the private part, but sets only the orientation, the one DEVMODE
// field the page check reads. The private bytes stay zero.
std::vector<uint8_t> DevModeOf(int16_t orientation) {
  std::vector<uint8_t> bytes(sizeof(spool::DevMode) + settings::kPrivateDevmodeSize, 0);
  spool::DevMode dm{};
  dm.dmOrientation = orientation;
  std::memcpy(bytes.data(), &dm, sizeof dm);
  return bytes;
}

// The document and its page get the same orientation, so a case does not depend on which of the
// two is used. There is no background, which leaves the item alone to decide the result.
unidrv::Document OnePage(int16_t orientation, unidrv::DrawItem item) {
  unidrv::Document document;
  document.devMode = DevModeOf(orientation);
  document.pages.push_back({DevModeOf(orientation), nullptr, {std::move(item)}});
  return document;
}

// Each case puts one item alone on a page and says whether it is reported and, if so, whether it
// lies wholly outside. Several sit right at a limit: a rect 2112 wide fits at x 0, but at x 1 it
// ends at 2113 and is reported. The rect covering y 2000 to 2200 crosses the bottom of a portrait
// page, 2112 high, and lies entirely below a landscape page, 1324 high.
TEST(PageFit, ItemsReachingPastAnEdgeAreFound) {
  constexpr int16_t kLandscape = spool::DMORIENT_LANDSCAPE, kPortrait = spool::DMORIENT_PORTRAIT;
  const struct {
    const char* name;
    int16_t orientation;
    unidrv::DrawItem item;
    bool outside, wholly;
  } cases[] = {
      {"rect inside", kLandscape, unidrv::DrawRect{0, 0, 2112, 1324, 0}, false, false},
      {"rect one past the right", kLandscape, unidrv::DrawRect{1, 0, 2112, 10, 0}, true, false},
      {"rect past the bottom of a portrait page", kPortrait, unidrv::DrawRect{0, 2000, 10, 200, 0},
       true, false},
      {"the same rect on a landscape page", kLandscape, unidrv::DrawRect{0, 2000, 10, 200, 0}, true,
       true},
      {"image left of the page", kLandscape, unidrv::DrawImage{{}, -20, 5, 10, 10}, true, true},
      {"thin line on the edge", kLandscape, unidrv::DrawLine{0, 0, 2111, 0, 1, 0}, false, false},
      {"wide line on the edge", kLandscape, unidrv::DrawLine{0, 0, 2111, 0, 8, 0}, true, false},
      {"text inside", kLandscape, unidrv::DrawText{u"Card", 100, 100, u"Liberation Sans", 12, 0},
       false, false},
      {"text running past the right", kLandscape,
       unidrv::DrawText{u"QVK7100 SAMPLE CARD", 1160, 110, u"Liberation Sans", 20, 0}, true, false},
      // Its cell starts on the page; its ink lies below it.
      {"a 1000-point glyph below a landscape page", kLandscape,
       unidrv::DrawText{u"W", 100, 100, u"Liberation Sans", 1000, 0}, true, true},
      {"a space reaching past the right inks nothing", kLandscape,
       unidrv::DrawText{u" ", 2100, 100, u"Liberation Sans", 100, 0}, false, false},
  };
  for (const auto& c : cases) {
    const auto found = ItemsOutsidePage(OnePage(c.orientation, c.item));
    // An ASSERT leaves the test at the first wrong count, so the lines below do not index an empty
    // vector.
    ASSERT_EQ(found.size(), c.outside ? 1u : 0u) << c.name;
    // For an item that fits there is no entry to look at, and the case's wholly value goes unused.
    if (!c.outside) continue;
    EXPECT_EQ(found[0].wholly, c.wholly) << c.name;
    EXPECT_EQ(found[0].side, 1u);
    EXPECT_EQ(found[0].item, 1u);
  }
}

// A side whose items are all wholly outside its page puts no ink on the
// card; one item on the page, or a background, does.
TEST(PageFit, SidesWithItemsButNoInkOnTheCardAreNamed) {
  // Starts at y 1400, below the 1324 lines of a landscape page; on a portrait page it would fit,
  // so the orientation matters here.
  const unidrv::DrawItem below = unidrv::DrawRect{0, 1400, 10, 10, 0};
  const unidrv::DrawItem on = unidrv::DrawRect{0, 0, 10, 10, 0};
  const std::vector<uint8_t> landscape = DevModeOf(spool::DMORIENT_LANDSCAPE);
  unidrv::Document document;
  document.devMode = landscape;
  // One pixel is enough: CheckPageFit asks only whether there is a background, not what it shows.
  const auto black = std::make_shared<const gdi::Image>(gdi::Image{1, 1, 3, {0, 0, 0}});
  document.pages = {
      {landscape, nullptr, {below, below}},  // 1: nothing on the card
      {landscape, nullptr, {below, on}},     // 2
      {landscape, nullptr, {}},              // 3: no items at all
      {landscape, black, {below}},           // 4: its background
      {landscape, nullptr, {below}},         // 5: nothing on the card
  };
  const PageFit fit = CheckPageFit(document);
  EXPECT_EQ(fit.sidesWithoutInk, (std::vector<size_t>{1, 5}));
  // Items outside are reported even on sides that do get ink: two on side 1 and one each on sides
  // 2, 4 and 5.
  EXPECT_EQ(fit.outside.size(), 5u);
  EXPECT_EQ(DescribeSidesWithoutInk(fit.sidesWithoutInk),
            "sides 1 and 5 put no ink on the card: every item lies outside the page");
  // The lists given directly cover the wordings the document above does not reach: a single side,
  // three sides and none.
  EXPECT_EQ(DescribeSidesWithoutInk({2}),
            "side 2 puts no ink on the card: every item lies outside the page");
  EXPECT_EQ(DescribeSidesWithoutInk({1, 2, 3}),
            "sides 1, 2 and 3 put no ink on the card: every item lies outside the page");
  EXPECT_EQ(DescribeSidesWithoutInk({}), "");
}

// Checks the fixed start and end of the line but not the extent between them, which depends on the
// ink of the font's glyphs.
TEST(PageFit, TheWarningNamesTheItemAndThePage) {
  const auto found = ItemsOutsidePage(
      OnePage(spool::DMORIENT_LANDSCAPE,
              unidrv::DrawText{u"QVK7100 SAMPLE CARD", 1160, 110, u"Liberation Sans", 20, 0}));
  ASSERT_EQ(found.size(), 1u);
  const std::string line = Describe(found[0]);
  // rfind from position 0 can match only at the very start, so a result of 0 means that the line
  // begins with this text.
  EXPECT_EQ(line.rfind("side 1, item 1 (text \"QVK7100 SAMPLE CARD\") covers x ", 0), 0u) << line;
  EXPECT_NE(line.find("partly outside the 2112 x 1324 page, only what falls inside is printed"),
            std::string::npos)
      << line;
  // The text starts on the page at x 1160, so it is the right edge past 2112 that makes it partly
  // outside.
  EXPECT_GT(found[0].right, 2112);
}

TEST(PageFit, TheSampleCardFitsItsPage) {
  std::string error;
  const auto description = ReadCardDescription(QVK_APPPRINT_SAMPLE, &error);
  ASSERT_TRUE(description) << error;
  const auto document =
      BuildDocument(*description, DevModeOf(spool::DMORIENT_PORTRAIT),
                    std::filesystem::path(QVK_APPPRINT_SAMPLE).parent_path(), &error);
  ASSERT_TRUE(document) << error;
  // ADD_FAILURE does not end the test, so one run names every item that sticks out.
  for (const auto& outside : ItemsOutsidePage(*document)) ADD_FAILURE() << Describe(outside);
}

}  // namespace
}  // namespace qvk::appprint
