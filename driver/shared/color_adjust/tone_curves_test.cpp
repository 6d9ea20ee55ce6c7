/*
 * Checks sample entries of the gamma tables: those of a new object, those built from settings, and
 * those set per channel. Exact bytes are expected, so a change of precision or rounding shows up.
 */
#include "driver/shared/color_adjust/tone_curves.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qvk::driver {
namespace {

// Lists only chosen entries, since each setting has its own telling points on the curve.
struct TableCase {
  int16_t setting;
  std::vector<std::pair<int, int>> entries;  // in -> out
};

TEST(ToneCurves, DefaultTablesHaveGamma123) {
  const ToneCurves curves;
  const std::pair<int, int> expected[] = {{0, 0}, {64, 82}, {128, 145}, {200, 209}, {255, 255}};
  for (const ToneCurves::Table* table :
       {&curves.RedTable(), &curves.GreenTable(), &curves.BlueTable(), &curves.CommonTable()}) {
    for (const auto& [in, out] : expected) EXPECT_EQ((*table)[in], out) << in;
  }
}

// A gamma above 1 brightens (64 becomes 118 at 1.8) and one below 1 darkens (128 becomes 8 at
// 0.2).
TEST(ToneCurves, SettingsBecomeGammaTables) {
  const TableCase cases[] = {
      {100, {{64, 118}, {128, 173}, {255, 254}}},               // 1.8: 255 lands a hair below 255
      {-100, {{128, 8}, {200, 75}}},                            // 0.2
      {0, {{0, 0}, {1, 1}, {77, 77}, {254, 254}, {255, 255}}},  // 1.0: the identity
  };
  for (const TableCase& c : cases) {
    ToneCurves curves;
    curves.SetGamma(GammaOfSetting(c.setting));
    for (const auto& [in, out] : c.entries)
      EXPECT_EQ(curves.CommonTable()[in], out) << c.setting << ": " << in;
  }
  EXPECT_FLOAT_EQ(GammaOfSetting(-100), 0.2f);
  EXPECT_FLOAT_EQ(GammaOfSetting(0), 1.0f);
  EXPECT_FLOAT_EQ(GammaOfSetting(100), 1.8f);
}

TEST(ToneCurves, ChannelGammaBuildsEachChannelAndRefusesZero) {
  ToneCurves curves;
  const ToneCurves::Table before = curves.GreenTable();
  // Only green is invalid, yet red and blue must keep their old tables too.
  curves.SetChannelGamma(1.0f, 0.0f, 1.0f);
  EXPECT_EQ(curves.RedTable(), before);
  EXPECT_EQ(curves.GreenTable(), before);
  EXPECT_EQ(curves.BlueTable(), before);
  // Three different gammas on the same input 128 reveal swapped channels.
  curves.SetChannelGamma(1.8f, 0.2f, 1.0f);
  uint8_t r = 128, g = 128, b = 128;
  curves.ApplyToneCurves(r, g, b, false);
  EXPECT_EQ(r, 173);
  EXPECT_EQ(g, 8);
  EXPECT_EQ(b, 128);
  r = g = b = 64;
  curves.ApplyToneCurves(r, g, b, true);  // the common table keeps its 1.23
  EXPECT_EQ(r, 82);
  EXPECT_EQ(g, 82);
  EXPECT_EQ(b, 82);
}

}  // namespace
}  // namespace qvk::driver
