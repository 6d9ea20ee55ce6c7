#include "tools/uirc_art/art.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qvk::art {
namespace {

// The checked-in artwork is this generator's output, byte for byte.
TEST(ArtTest, CheckedInArtIsTheGeneratorsOutput) {
  const std::filesystem::path folder = QVK_UIRC_ART_DIR;
  const auto files = MakeArt();
  EXPECT_EQ(files.size(), 11u + 53u + 9u);
  for (const auto& file : files) {
    std::ifstream in(folder / file.name, std::ios::binary);
    ASSERT_TRUE(in) << file.name;
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    EXPECT_TRUE(stored == file.bytes) << file.name << " differs: run uirc_art " << folder;
  }
}

TEST(ArtTest, CheckedInUtilityIconsAreTheGeneratorsOutput) {
  const std::filesystem::path folder = QVK_UTILITY_ART_DIR;
  const auto files = MakeUtilityArt();
  EXPECT_EQ(files.size(), 4u);
  for (const auto& file : files) {
    std::ifstream in(folder / file.name, std::ios::binary);
    ASSERT_TRUE(in) << file.name;
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    EXPECT_TRUE(stored == file.bytes) << file.name << " differs: run uirc_art --utility " << folder;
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
