#include "driver/cardfm/screening/dot_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/cardfm/screening/screen_resources.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cardfm::screening {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct HandedOutCell {
  int result = -1;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t width = 0, height = 0;
  std::int32_t levels = 0, inRowX = 0, inRowY = 0, nextRowX = 0, nextRowY = 0;
  std::int32_t a[2] = {0, 0}, b[2] = {0, 0};
};

HandedOutCell BuildCell(std::int32_t index) {
  HandedOutCell out;
  std::uint8_t* cell = nullptr;
  out.result =
      BuildDotShapeCell(Ditherer(), index, 0, &cell, 0, &out.width, &out.height, &out.levels,
                        &out.inRowX, &out.inRowY, &out.nextRowX, &out.nextRowY, out.a, out.b);
  out.bytes.reset(cell);
  return out;
}

TEST(DotShapeCellTest, IndexTwoIsSixWideFiveHighWithItsLattice) {
  const HandedOutCell cell = BuildCell(2);
  ASSERT_EQ(cell.result, 1);
  EXPECT_EQ(cell.width, 6u);
  EXPECT_EQ(cell.height, 5u);
  EXPECT_EQ(cell.levels, 19);
  EXPECT_EQ(cell.inRowX, -2);
  EXPECT_EQ(cell.inRowY, 4);
  EXPECT_EQ(cell.nextRowX, 4);
  EXPECT_EQ(cell.nextRowY, 2);
  EXPECT_EQ(cell.a[0], 2);
  EXPECT_EQ(cell.a[1], 2);
  EXPECT_EQ(cell.b[0], -1);
  EXPECT_EQ(cell.b[1], 0);
  EXPECT_EQ(Bytes(cell.bytes.get(), cell.bytes.get() + 6), (Bytes{255, 18, 11, 255, 255, 255}));
}

TEST(DotShapeCellTest, EveryCellHoldsTwentyRanksOnceAndTenOutsidePositions) {
  struct Case {
    std::int32_t index;
    std::uint32_t width, height;
    LatticeStep inRow, nextRow, start;
  };
  for (const Case c :
       {Case{0, 5, 6, {-4, 2}, {2, 4}, {-2, -3}}, Case{1, 5, 6, {4, 2}, {2, 4}, {-2, -3}},
        Case{2, 6, 5, {-2, 4}, {4, 2}, {-3, -2}}}) {
    SCOPED_TRACE(c.index);
    const HandedOutCell cell = BuildCell(c.index);
    ASSERT_EQ(cell.result, 1);
    EXPECT_EQ(cell.width, c.width);
    EXPECT_EQ(cell.height, c.height);
    EXPECT_EQ(cell.inRowX, c.inRow.x);
    EXPECT_EQ(cell.inRowY, c.inRow.y);
    EXPECT_EQ(cell.nextRowX, c.nextRow.x);
    EXPECT_EQ(cell.nextRowY, c.nextRow.y);
    EXPECT_EQ(cell.b[0] - cell.a[0], c.start.x);
    EXPECT_EQ(cell.b[1] - cell.a[1], c.start.y);
    Bytes sorted(cell.bytes.get(), cell.bytes.get() + 30);
    std::sort(sorted.begin(), sorted.end());
    Bytes expected;
    for (std::uint8_t r = 0; r < 20; ++r) expected.push_back(r);
    expected.resize(30, kOutsideDot);
    EXPECT_EQ(sorted, expected);
  }
}

TEST(DotShapeCellTest, IndexOneIsIndexZeroUpsideDown) {
  const RankCell zero = DotShapeCellOf(0)->cell, one = DotShapeCellOf(1)->cell;
  for (std::uint32_t r = 0; r < 6; ++r) {
    EXPECT_TRUE(std::equal(one.entries.begin() + r * 5, one.entries.begin() + r * 5 + 5,
                           zero.entries.begin() + (5 - r) * 5));
  }
}

TEST(DotShapeCellTest, NullAddressesAndOtherIndicesWriteNothing) {
  std::uint8_t* cell = nullptr;
  std::uint32_t width = 77, height = 77;
  std::int32_t levels = 77, step = 77;
  const Ditherer d;
  EXPECT_EQ(BuildDotShapeCell(d, 0, 0, nullptr, 0, &width, &height, &levels, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(BuildDotShapeCell(d, 0, 0, &cell, 0, nullptr, &height, &levels, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(BuildDotShapeCell(d, 0, 0, &cell, 0, &width, nullptr, &levels, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(BuildDotShapeCell(d, 0, 0, &cell, 0, &width, &height, nullptr, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(BuildDotShapeCell(d, 3, 0, &cell, 0, &width, &height, &levels, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(BuildDotShapeCell(d, -1, 0, &cell, 0, &width, &height, &levels, &step, &step, &step,
                              &step, nullptr, nullptr),
            0);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(width, 77u);
  EXPECT_EQ(levels, 77);
  EXPECT_EQ(step, 77);
}

// --- banks ----------------------------------------------------------------------

TEST(BankMatrixTest, EveryBankAndNumberHandsOutFortyByFortyZeros) {
  for (const std::int32_t bank : {0, 1, 2}) {
    for (const std::int32_t number : {0, 255, 300, -1}) {
      std::uint8_t* matrix = nullptr;
      std::uint32_t width = 0, height = 0;
      ASSERT_EQ(GetBankMatrix40(Ditherer(), bank, 0, &matrix, 0, &width, &height, number), 1);
      std::unique_ptr<std::uint8_t[]> owned(matrix);
      EXPECT_EQ(width, 40u);
      EXPECT_EQ(height, 40u);
      EXPECT_EQ(Bytes(matrix, matrix + 1600), Bytes(1600, 0));
    }
  }
  std::uint8_t* matrix = nullptr;
  std::uint32_t width = 7, height = 7;
  EXPECT_EQ(GetBankMatrix40(Ditherer(), 3, 0, &matrix, 0, &width, &height, 0), 0);
  EXPECT_EQ(GetBankMatrix40(Ditherer(), 0, 0, nullptr, 0, &width, &height, 0), 0);
  std::uint8_t offered[1599];
  matrix = offered;
  EXPECT_EQ(GetBankMatrix40(Ditherer(), 0, 0, &matrix, sizeof offered, &width, &height, 0), 0);
  EXPECT_EQ(matrix, offered);
  EXPECT_EQ(width, 40u);
}

// --- resource matrices ----------------------------------------------------------

// The rows given for the three matrices of set 0.
const std::map<std::uint16_t, std::array<Bytes, 2>> kGivenRows = {
    {1072,
     {Bytes{2, 197, 49, 250, 14, 210, 61, 255, 2, 196, 49, 250, 14, 210, 61, 255},
      Bytes{129, 65, 179, 112, 142, 76, 192, 124, 130, 64, 179, 113, 141, 76, 192, 125}}},
    {1074,
     {Bytes{1, 162, 32, 136, 8, 170, 40, 130, 3, 163, 34, 139, 10, 172, 41, 128},
      Bytes{231, 95, 222, 87, 240, 104, 220, 85, 233, 98, 224, 90, 242, 105, 217, 84}}},
    {1073,
     {Bytes{195, 64, 249, 112, 204, 71, 254, 124, 198, 65, 250, 114, 206, 74, 255, 126},
      Bytes{62, 144, 17, 179, 48, 157, 28, 191, 60, 146, 18, 180, 50, 159, 30, 193}}},
};

Bytes FileBytes(std::uint16_t id) {
  std::ifstream in(std::string(QVK_SCREEN_MATRIX_DIR) + "/" + std::to_string(id) + ".dat",
                   std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ScreenMatrixResourceTest, SetZeroIsThreeDispersedSixteenBySixteenMatrices) {
  for (const auto& [id, rows] : kGivenRows) {
    SCOPED_TRACE(id);
    const Bytes m = FileBytes(id);
    ASSERT_EQ(m.size(), 256u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 16), rows[0]);
    EXPECT_EQ(Bytes(m.begin() + 16, m.begin() + 32), rows[1]);
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](std::uint8_t v) { return v < 128; }), 128);
    EXPECT_EQ(*std::min_element(m.begin(), m.end()) >= 1, true);
    // An 8 x 8 pattern twice across and down: every copy close to the first
    // (the given rows differ by up to 3).
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        EXPECT_LE(std::abs(m[y * 16 + x] - m[(y % 8) * 16 + x % 8]), 3) << x << "," << y;
      }
    }
    EXPECT_EQ(
        Bytes(EngineScreenMatrices().Find(id)->begin(), EngineScreenMatrices().Find(id)->end()), m)
        << "the engine holds the data file";
  }
}

// The matrices are resources of type "DAT", language 2052, of the module that
// holds the toolbox: this test program here, QVK7100FM in the package.
TEST(ScreenMatrixResourceTest, TheEngineModuleCarriesTheMatrices) {
  const process::Module engine = process::LoadLibraryFrom(u"QVK7100FM.dll", test::BinDir());
  ASSERT_TRUE(engine);
  const void* handle = process::ModuleHandleOfAddress(engine.GetProcAddress("ZStartJob"));
  ASSERT_NE(handle, nullptr);
  for (const std::uint16_t id : kScreenMatrixSets[0]) {
    const process::HRSRC resource =
        process::FindResourceExW(handle, process::ResourceName::Text(u"DAT"),
                                 process::ResourceName::Id(id), kScreenMatrixLanguage);
    ASSERT_NE(resource, nullptr) << id;
    const auto* bytes = static_cast<const std::uint8_t*>(
        process::LockResource(process::LoadResource(handle, resource)));
    EXPECT_EQ(Bytes(bytes, bytes + process::SizeofResource(handle, resource)), FileBytes(id)) << id;
  }
}

TEST(LoadScreenMatrixTest, ChannelOneHandsOutResource1074) {
  std::uint8_t* matrix = nullptr;
  std::uint32_t width = 0, height = 0, maximum = 0;
  ASSERT_EQ(LoadScreenMatrix(Ditherer(), 1, 0, &matrix, 0, &width, &height, &maximum), 1);
  std::unique_ptr<std::uint8_t[]> owned(matrix);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 16u);
  EXPECT_EQ(maximum, 255u);
  EXPECT_EQ(Bytes(matrix, matrix + 16), kGivenRows.at(1074)[0]);
  EXPECT_EQ(Bytes(matrix, matrix + 256), FileBytes(1074));
}

TEST(LoadScreenMatrixTest, ChannelsReadSetZeroInOrder) {
  for (std::int32_t channel = 0; channel < 3; ++channel) {
    const ThresholdMatrix m = *ScreenMatrix(EngineScreenMatrices(), channel);
    EXPECT_EQ(m.entries, FileBytes(kScreenMatrixSets[0][static_cast<std::size_t>(channel)]));
  }
  EXPECT_EQ(kScreenMatrixSets[0], (ScreenMatrixSet{1072, 1074, 1073}));
}

class MissingMatrices final : public ScreenMatrixSource {
 public:
  std::optional<std::span<const std::uint8_t>> Find(std::uint16_t id) const override {
    if (id == 1074) return std::span<const std::uint8_t>(shortMatrix);
    return std::nullopt;
  }
  Bytes shortMatrix = Bytes(255, 1);
};

TEST(LoadScreenMatrixTest, MissingResourceGivesZeroWithTheSizesSet) {
  const MissingMatrices source;
  for (const std::int32_t channel : {0, 1}) {
    std::uint8_t* matrix = nullptr;
    std::uint32_t width = 0, height = 0, maximum = 7;
    EXPECT_EQ(LoadScreenMatrix(source, channel, &matrix, 0, &width, &height, &maximum), 0);
    EXPECT_EQ(matrix, nullptr);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 16u);
    EXPECT_EQ(maximum, 7u);
  }
}

TEST(LoadScreenMatrixTest, NullAddressesOtherChannelsAndShortBuffers) {
  std::uint8_t offered[255];
  std::uint8_t* matrix = offered;
  std::uint32_t width = 7, height = 7, maximum = 7;
  const Ditherer d;
  EXPECT_EQ(LoadScreenMatrix(d, 0, 0, nullptr, 0, &width, &height, &maximum), 0);
  EXPECT_EQ(LoadScreenMatrix(d, 0, 0, &matrix, 0, nullptr, &height, &maximum), 0);
  EXPECT_EQ(LoadScreenMatrix(d, 0, 0, &matrix, 0, &width, nullptr, &maximum), 0);
  EXPECT_EQ(LoadScreenMatrix(d, 0, 0, &matrix, 0, &width, &height, nullptr), 0);
  EXPECT_EQ(LoadScreenMatrix(d, 3, 0, &matrix, 0, &width, &height, &maximum), 0);
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(LoadScreenMatrix(d, 2, 0, &matrix, sizeof offered, &width, &height, &maximum), 0);
  EXPECT_EQ(matrix, offered);
  EXPECT_EQ(maximum, 255u);
}

TEST(ScreenResourcesTest, TablesAgree) {
  EXPECT_EQ(ScreenMatrixSide(1060), 80);
  EXPECT_EQ(ScreenMatrixSide(1011), std::nullopt);
  std::set<std::uint16_t> in_sets;
  for (const ScreenMatrixSet& set : kScreenMatrixSets) {
    for (const std::uint16_t id : set) {
      EXPECT_TRUE(ScreenMatrixSide(id)) << id;
      in_sets.insert(id);
    }
  }
  for (const std::uint16_t id : kUnsetScreenMatrixIds) EXPECT_FALSE(in_sets.count(id)) << id;
  EXPECT_EQ(in_sets.size() + kUnsetScreenMatrixIds.size(), kScreenMatrixCount);
}

}  // namespace
}  // namespace qvk::cardfm::screening
