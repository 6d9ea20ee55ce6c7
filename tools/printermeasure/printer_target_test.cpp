// The printer profile is built from what the printer measures: the table
// checked in beside it must be what printing the target gives now.
#include "tools/printermeasure/printer_target.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/testing/host_root_fixture.h"

namespace qvk::printermeasure {
namespace {

class PrinterTargetTest : public qvk::test::HostRootTest {
 protected:
  cardprint::Engine engine_{qvk::test::BinDir()};
};

TEST_F(PrinterTargetTest, TheCheckedInMeasurementsAreWhatThePrinterMeasures) {
  ASSERT_TRUE(engine_.Loaded()) << engine_.Error();
  std::string error;
  const auto measured = MeasurePrinter(engine_, &error);
  ASSERT_TRUE(measured) << error;
  ASSERT_EQ(measured->size(), size_t(colorprofiles::kMeasuredPatches));
  // The card's white and the three inks at full: white is the reference,
  // black has no light left.
  EXPECT_NEAR(measured->back().L, 100.0, 0.01);
  EXPECT_NEAR(measured->front().L, 0.0, 0.01);
  std::ifstream in(QVK_PRINTER_MEASUREMENTS, std::ios::binary);
  std::stringstream held;
  held << in.rdbuf();
  EXPECT_TRUE(held.str() == MeasurementsTable(*measured))
      << "run printer_measure " QVK_PRINTER_MEASUREMENTS " and rebuild the profiles";
}

TEST(PrinterTarget, EveryPatchHasItsOwnCellOfItsColour) {
  const cardprint::CardSide side = TargetSide();
  // The last patch is white, the first black; the target's first row runs
  // through blue.
  EXPECT_EQ(PatchColour(0), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(PatchColour(1), (std::array<uint8_t, 3>{0, 0, 15}));
  EXPECT_EQ(PatchColour(colorprofiles::kMeasuredPatches - 1),
            (std::array<uint8_t, 3>{255, 255, 255}));
  const uint8_t* second = &side.bgr[(8 * size_t{side.width} + 16 + 8) * 3];
  EXPECT_EQ(second[0], 15);
  EXPECT_EQ(second[1], 0);
  EXPECT_EQ(second[2], 0);
}

}  // namespace
}  // namespace qvk::printermeasure
