// Card sides composed from their panels: known ink levels give the colours
// the printer lays down; the back is its own picture; specials are left out.
#include "tools/printersim/decoder/card_sides.h"

#include <gtest/gtest.h>

#include "tools/printersim/decoder/stream_fixture.h"

namespace qvk::printersim {
namespace {

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

Bgr PixelAt(const gdi::Image& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.data() + y * image.RowBytes() + x * 3;
  return {p[0], p[1], p[2]};
}

std::vector<uint8_t> CardStart() { return Frame(1, std::vector<uint8_t>(8, 0)); }
std::vector<uint8_t> BackStart() { return Frame(3, std::vector<uint8_t>(8, 0)); }
std::vector<uint8_t> CardEnd() {
  return Concat({Frame(5, std::vector<uint8_t>(8, 0)), ClosingFrame()});
}

// One row of eight pixels, each a case of the table below.
constexpr uint16_t kWidth = 8;
struct InkCase {
  uint8_t yellow, magenta, cyan, black;
  Bgr expected;
};
constexpr InkCase kInks[kWidth] = {
    {0, 0, 0, 0, {255, 255, 255}},                         // no ink: the white card
    {255, 0, 0, 0, {0, 255, 255}},                         // yellow takes blue
    {0, 255, 0, 0, {255, 0, 255}},                         // magenta takes green
    {0, 0, 255, 0, {255, 255, 0}},                         // cyan takes red
    {255, 255, 0, 0, {0, 0, 255}},                         // yellow and magenta: red
    {255, 255, 255, 0, {0, 0, 0}},                         // all three: black
    {0, 0, 128, 255, {0, 0, 0}},                           // full black covers the colour
    {64, 0, 0, 128, {(191 * 127 + 127) / 255, 127, 127}},  // half black darkens it
};

std::vector<uint8_t> Levels(uint8_t InkCase::*ink) {
  std::vector<uint8_t> row;
  for (const auto& c : kInks) row.push_back(c.*ink);
  return row;
}

TEST(CardSides, PanelLevelsComposeToTheColoursThePrinterLaysDown) {
  const auto stream = Concat(
      {CardStart(), Frame(2, PanelPayload("Yellow", kWidth, 1, Levels(&InkCase::yellow), false)),
       Frame(2, PanelPayload("Magenta", kWidth, 1, Compress(Levels(&InkCase::magenta)), true)),
       Frame(2, PanelPayload("Cyan", kWidth, 1, Levels(&InkCase::cyan), false)),
       Frame(2, PanelPayload("HeatSeal", kWidth, 1, std::vector<uint8_t>(kWidth, 255), false)),
       Frame(2, PanelPayload("Black", kWidth, 1, Levels(&InkCase::black), false)), CardEnd()});
  const auto decoded = DecodeStream(stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const auto sides = ComposeSides(decoded);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(SideFileName(sides[0]), "card1_front.png");
  ASSERT_EQ(sides[0].image.width, kWidth);
  ASSERT_EQ(sides[0].image.height, 1u);
  for (uint32_t x = 0; x < kWidth; ++x)
    EXPECT_EQ(PixelAt(sides[0].image, x, 0), kInks[x].expected) << x;
  EXPECT_EQ(sides[0].drawn, (std::vector<std::string>{"Yellow", "Magenta", "Cyan", "Black"}));
  EXPECT_EQ(sides[0].leftOut, std::vector<std::string>{"HeatSeal"});
}

TEST(CardSides, TheBackAndTheNextCardAreSidesOfTheirOwn) {
  const std::vector<uint8_t> full(4, 255);
  const auto stream =
      Concat({CardStart(), Frame(2, PanelPayload("Cyan", 2, 2, full, false)), BackStart(),
              Frame(2, PanelPayload("Black2", 2, 2, full, false)), CardEnd(), CardStart(),
              Frame(2, PanelPayload("Magenta", 2, 2, full, false)), CardEnd()});
  const auto decoded = DecodeStream(stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const auto sides = ComposeSides(decoded);
  ASSERT_EQ(sides.size(), 3u);
  const struct {
    const char* file;
    Bgr colour;
  } expected[] = {{"card1_front.png", {255, 255, 0}},
                  {"card1_back.png", {0, 0, 0}},
                  {"card2_front.png", {255, 0, 255}}};
  for (size_t i = 0; i < sides.size(); ++i) {
    EXPECT_EQ(SideFileName(sides[i]), expected[i].file);
    EXPECT_EQ(PixelAt(sides[i].image, 1, 1), expected[i].colour) << expected[i].file;
  }
}

TEST(CardSides, ABandLiesAtItsTopCountedFromThePlanesFarEnd) {
  // A half-panel colour band of one row with top 1 in a plane of four rows
  // covers row 4 - 1 - 1 = 2.
  const auto stream =
      Concat({CardStart(), Frame(2, PanelPayload("Yellow", 2, 1, {255, 255}, false, 1)),
              Frame(2, PanelPayload("Black", 2, 4, std::vector<uint8_t>(8, 0), false)), CardEnd()});
  const auto sides = ComposeSides(DecodeStream(stream));
  ASSERT_EQ(sides.size(), 1u);
  ASSERT_EQ(sides[0].image.height, 4u);
  for (uint32_t row = 0; row < 4; ++row) {
    const Bgr expected = row == 2 ? Bgr{0, 255, 255} : Bgr{255, 255, 255};
    EXPECT_EQ(PixelAt(sides[0].image, 0, row), expected) << row;
  }
}

TEST(CardSides, ASideOfSpecialPanelsOnlyIsNoPicture) {
  const auto stream =
      Concat({CardStart(), Frame(2, PanelPayload("White", 2, 2, std::vector<uint8_t>(4, 9), false)),
              CardEnd()});
  EXPECT_TRUE(ComposeSides(DecodeStream(stream)).empty());
}

}  // namespace
}  // namespace qvk::printersim
