// The data of the screen matrix resources outside set 0, as the resource
// table lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "driver/cardfm/screening/screen_resources.h"

namespace qvk::cardfm::matrices {
namespace {

namespace screening = qvk::cardfm::screening;

// Reads the .dat files of the matrices outside set 0 and checks them against the resource table
// and against set tables written out here. The tests go from the outside in: which files exist,
// which id and side each set channel has, how the values are spread, and whether the values form
// dots. A file that cannot be opened reads as an empty vector, which the size checks then report.
std::vector<std::uint8_t> ReadMatrix(std::uint16_t id) {
  std::ifstream in(std::filesystem::path(QVK_MATRIX_DATA_DIR) / (std::to_string(id) + ".dat"),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool InSetZero(std::uint16_t id) {
  const auto& set = screening::kScreenMatrixSets[screening::kLoadedScreenMatrixSet];
  return std::find(set.begin(), set.end(), id) != set.end();
}

// The sets as the format engine's documentation tables them: id and side
// per channel 0, 1, 2.
struct Member {
  std::uint16_t id;
  std::uint16_t side;
};
// The row number is the set number, so the order of rows counts. One matrix may serve several
// sets: 1042 is channel 0 of sets 7 and 9.
const std::array<std::array<Member, 3>, 20> kTabledSets = {{
    {{{1072, 16}, {1074, 16}, {1073, 16}}},    {{{1025, 208}, {1027, 348}, {1029, 348}}},
    {{{1026, 208}, {1030, 348}, {1028, 348}}}, {{{1023, 200}, {1009, 200}, {1024, 200}}},
    {{{1010, 200}, {1022, 200}, {1019, 200}}}, {{{1035, 52}, {1031, 204}, {1036, 204}}},
    {{{1008, 200}, {1027, 348}, {1029, 348}}}, {{{1042, 52}, {1040, 40}, {1041, 40}}},
    {{{1061, 68}, {1041, 40}, {1064, 68}}},    {{{1042, 52}, {1041, 40}, {1064, 68}}},
    {{{1045, 52}, {1043, 40}, {1044, 40}}},    {{{1032, 204}, {1050, 240}, {1031, 204}}},
    {{{1032, 204}, {1049, 240}, {1065, 240}}}, {{{1055, 52}, {1051, 208}, {1052, 208}}},
    {{{1063, 136}, {1051, 208}, {1052, 208}}}, {{{1056, 52}, {1053, 280}, {1054, 280}}},
    {{{1045, 52}, {1057, 280}, {1058, 280}}},  {{{1060, 80}, {1043, 40}, {1044, 40}}},
    {{{1035, 52}, {1031, 204}, {1032, 204}}},  {{{1068, 52}, {1066, 120}, {1067, 120}}},
}};
// Ids that none of the sets above uses. Sets 1 to 19 name 41 different ids, which with these 14
// make the 55 files the next test counts.
const std::array<Member, 14> kTabledUnset = {{{1013, 208},
                                              {1014, 208},
                                              {1015, 348},
                                              {1016, 348},
                                              {1017, 348},
                                              {1018, 348},
                                              {1033, 260},
                                              {1034, 204},
                                              {1037, 52},
                                              {1038, 260},
                                              {1039, 260},
                                              {1069, 16},
                                              {1070, 24},
                                              {1071, 24}}};

TEST(ResourceMatrixTest, FiftyFiveMatricesOutsideSetZeroOneFileEach) {
  int present = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QVK_MATRIX_DATA_DIR)) {
    // The file name without its extension is the id. std::stoi throws on a name that does not
    // start with a number, so a stray file of that kind fails the test.
    const std::uint16_t id = static_cast<std::uint16_t>(std::stoi(entry.path().stem().string()));
    EXPECT_TRUE(screening::ScreenMatrixSide(id).has_value()) << id;
    EXPECT_FALSE(InSetZero(id)) << id << " belongs to set 0, which the screening toolbox holds";
    ++present;
  }
  EXPECT_EQ(present, 55);
}

TEST(ResourceMatrixTest, EverySetMemberHasItsTabledSide) {
  // Starts at 1 because the files of set 0 are not in this folder.
  for (std::size_t set = 1; set < kTabledSets.size(); ++set) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const Member& member = kTabledSets[set][channel];
      EXPECT_EQ(screening::kScreenMatrixSets[set][channel], member.id)
          << "set " << set << " channel " << channel;
      EXPECT_EQ(ReadMatrix(member.id).size(), static_cast<std::size_t>(member.side) * member.side)
          << "set " << set << " channel " << channel << " id " << member.id;
    }
  }
  for (const Member& member : kTabledUnset)
    EXPECT_EQ(ReadMatrix(member.id).size(), static_cast<std::size_t>(member.side) * member.side)
        << member.id;
}

TEST(ResourceMatrixTest, EntriesRunFromOneTo255WithOnePercentOf255) {
  for (const screening::ScreenMatrixResource& resource : screening::kScreenMatrixResources) {
    if (InSetZero(resource.id)) continue;
    const std::vector<std::uint8_t> m = ReadMatrix(resource.id);
    // Asserted first, since the minimum of an empty matrix would be read through the end iterator.
    ASSERT_EQ(m.size(), static_cast<std::size_t>(resource.side) * resource.side) << resource.id;
    EXPECT_EQ(*std::min_element(m.begin(), m.end()), 1) << resource.id;
    // 255 is the top value of a byte. The tolerance allows 0.7 to 1.3 percent of such entries: 2
    // or 3 of the 256 in a matrix of side 16, 19 to 35 of the 2704 in one of side 52.
    const double no_dots =
        static_cast<double>(std::count(m.begin(), m.end(), 255)) / static_cast<double>(m.size());
    EXPECT_NEAR(no_dots, 0.01, 0.003) << resource.id;
  }
}

TEST(ResourceMatrixTest, EachMatrixIsAClusteredDotScreen) {
  // A quarter coverage makes dots of several pixels, not scattered single
  // ones: nearly every inked position has an inked neighbour.
  for (const screening::ScreenMatrixResource& resource : screening::kScreenMatrixResources) {
    if (InSetZero(resource.id)) continue;
    const std::vector<std::uint8_t> m = ReadMatrix(resource.id);
    const std::size_t side = resource.side;
    // Entries 1 to 63 count as inked, about a quarter of the range. The coordinates wrap because
    // the matrix repeats as a tile, so a dot cut by one edge goes on at the opposite one.
    auto inked = [&](std::size_t x, std::size_t y) { return m[(y % side) * side + x % side] < 64; };
    std::size_t ink = 0, clustered = 0;
    for (std::size_t y = 0; y < side; ++y)
      for (std::size_t x = 0; x < side; ++x) {
        if (!inked(x, y)) continue;
        ++ink;
        // Adds 1 if at least one of the four direct neighbours is inked; diagonals do not count.
        // Adding side - 1 steps back by one without going below zero: at x = 0 and side 16 it
        // gives column 15.
        clustered +=
            inked(x + 1, y) || inked(x + side - 1, y) || inked(x, y + 1) || inked(x, y + side - 1);
      }
    // Without any inked position the ratio is 0 / 0, a NaN, and the comparison fails as well.
    EXPECT_GT(static_cast<double>(clustered) / static_cast<double>(ink), 0.95)
        << "id " << resource.id;
  }
}

}  // namespace
}  // namespace qvk::cardfm::matrices
