/*
 * Regenerates each set of artwork in memory and compares it with the files in a folder named by a
 * build-time macro, so a change to the drawing code fails until the stored files are regenerated.
 * Two further tests look inside the bitmaps, at their size, colour depth and pixel colours. They
 * read the generator's bytes directly, pick files by index and so depend on the generator's order.
 */
#include "tools/uirc_art/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qvk::art {
namespace {

// The files of `folder` are the generator's `files`, byte for byte.
void ExpectCheckedIn(const std::filesystem::path& folder, const std::vector<ArtFile>& files,
                     const std::string& command) {
  for (const auto& file : files) {
    // Binary mode matters: text mode on Windows would translate line endings and break the byte
    // comparison.
    std::ifstream in(folder / file.name, std::ios::binary);
    ASSERT_TRUE(in) << file.name;
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    // Comparing inside EXPECT_TRUE keeps gtest from printing the byte vectors; the message gives
    // the command to run instead.
    EXPECT_TRUE(stored == file.bytes) << file.name << " differs: run " << command << " " << folder;
  }
}

// The checked-in artwork is this generator's output, byte for byte.
TEST(ArtTest, CheckedInArtIsTheGeneratorsOutput) {
  const auto files = MakeArt();
  // The comparison walks only the generated list, so this count is what notices a picture dropped
  // from the generator.
  EXPECT_EQ(files.size(), 11u + 53u + 9u);
  ExpectCheckedIn(QVK_UIRC_ART_DIR, files, "uirc_art");
}

TEST(ArtTest, CheckedInUtilityIconsAreTheGeneratorsOutput) {
  const auto files = MakeUtilityArt();
  EXPECT_EQ(files.size(), 4u);
  ExpectCheckedIn(QVK_UTILITY_ART_DIR, files, "uirc_art --utility");
}

TEST(ArtTest, CheckedInAreaEditorPicturesAreTheGeneratorsOutput) {
  const auto files = MakeAreaEditorArt();
  EXPECT_EQ(files.size(), 3u);
  ExpectCheckedIn(QVK_AREA_ART_DIR, files, "uirc_art --area");
}

TEST(ArtTest, CheckedInSetupWizardPicturesAreTheGeneratorsOutput) {
  const auto files = MakeSetupWizardArt();
  EXPECT_EQ(files.size(), 6u);
  ExpectCheckedIn(QVK_SETUPWIZARD_ART_DIR, files, "uirc_art --setupwizard");
}

// The removal pages' pictures: 150 x 150 pixels, 24 bits, each its own.
TEST(ArtTest, TheRemovalPicturesAreSquaresOfTheirSizeAndDiffer) {
  constexpr size_t kBmpHeaders = 54;
  const auto files = MakeSetupWizardArt();
  ASSERT_EQ(files.size(), 6u);
  // BMP rows are padded to a multiple of 4 bytes: 150 pixels take 450 bytes, stored as 452.
  const size_t stride = (kRemovalPictureSide * 3 + 3) / 4 * 4;
  for (size_t i = 3; i < 6; ++i) {
    const std::vector<uint8_t>& bmp = files[i].bytes;
    ASSERT_EQ(bmp.size(), kBmpHeaders + stride * kRemovalPictureSide) << files[i].name;
    // Byte 28 is the low byte of the field, 14 bytes into the info header that follows the 14-byte
    // file header.
    EXPECT_EQ(bmp[28], 24) << files[i].name;  // biBitCount
  }
  EXPECT_EQ(files[3].name, "bitmap_138.bmp");
  EXPECT_NE(files[3].bytes, files[4].bytes);
  EXPECT_NE(files[4].bytes, files[5].bytes);
}

// Only the logo is near-black (every channel at most 15), and it is pure black.
TEST(ArtTest, TheSampleCardsOnlyNearBlackPixelsAreItsPureBlackLogo) {
  constexpr size_t kBmpHeaders = 54;
  const struct {
    size_t index;
    uint32_t width, height;
  } cards[] = {{0, 1056, 661}, {1, 661, 1056}};
  const auto files = MakeAreaEditorArt();
  for (const auto& card : cards) {
    const std::vector<uint8_t>& bmp = files[card.index].bytes;
    const size_t stride = (card.width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), kBmpHeaders + stride * card.height);
    size_t near_black = 0, black = 0, coloured = 0;
    for (uint32_t y = 0; y < card.height; ++y) {
      for (uint32_t x = 0; x < card.width; ++x) {
        // Row order does not matter here, since pixels are only counted.
        const uint8_t* p = &bmp[kBmpHeaders + y * stride + x * 3];
        if (p[0] <= 15 && p[1] <= 15 && p[2] <= 15) ++near_black;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++black;
        if (p[0] == 160 && p[1] == 222 && p[2] == 250) ++coloured;  // the ground, blue first
      }
    }
    const double r = std::min(card.width, card.height) * kAreaLogoRadius;
    // Pure black pixels are counted in both totals, so equality means that no other near-black
    // pixel exists.
    EXPECT_EQ(near_black, black) << files[card.index].name;
    // With a short side of 661, r is 33.05, so the count must lie between 1092 and 4369; a full
    // disc of that radius covers about 3432.
    EXPECT_GT(black, size_t(r * r));  // a logo of some size
    EXPECT_LT(black, size_t(4 * r * r));
    EXPECT_GT(coloured, size_t(card.width) * card.height / 4);
  }
}

TEST(ArtTest, CheckedInEncodingToolIconIsTheGeneratorsOutput) {
  const std::filesystem::path folder = QVK_ENCODING_ART_DIR;
  for (const auto& file : MakeEncodingToolArt()) {
    std::ifstream in(folder / file.name, std::ios::binary);
    ASSERT_TRUE(in) << file.name;
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    EXPECT_TRUE(stored == file.bytes) << file.name << " differs: run uirc_art --encoding " << folder;
  }
}

}  // namespace
}  // namespace qvk::art
