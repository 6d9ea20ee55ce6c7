/*
 * Checks the settings access of the property pages against a private record and a public DEVMODE
 * that the fixture owns. The fixture makes a context on a heap of its own, fills both records with
 * defaults and points the context at them, so a test can change a record directly and read it
 * through the bridge, or write through the bridge and look at the record. The display row lookups
 * need no context and are tested without the fixture.
 */
#include "driver/ui/plugin/sheet/feature_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/settings/settings.h"

namespace qvk::driver {
namespace {

class FeatureBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    heap_ = sys::HeapCreate(0, 0, 0);
    context_ = NewSheetContext(heap_);
    ASSERT_TRUE(context_);
    settings::BuildPrivateFieldTable(&context_->fieldTable);
    record_ = std::make_unique<settings::PrivateDevmode>();
    ASSERT_EQ(settings::SetPrivateDefaults(nullptr, record_.get()), S_OK);
    settings::SetPublicDefaults(nullptr, &dm_);
    context_->privateDm = record_.get();
    context_->publicDm = &dm_;
  }
  // The live blocks are counted after the context is released and before the heap goes, so a block
  // that the bridge left on this heap fails the test.
  void TearDown() override {
    FreeSheetContext(context_);
    EXPECT_EQ(sys::HeapLiveBlocks(heap_), 0u);
    sys::HeapDestroy(heap_);
  }

  sys::HANDLE_HEAP heap_ = nullptr;
  SheetContext* context_ = nullptr;
  std::unique_ptr<settings::PrivateDevmode> record_;
  spool::DevMode dm_{};
};

TEST_F(FeatureBridgeTest, PrivateFieldsAreReadWholeOrNotAtAll) {
  // The field is 17296 bytes, twice 8648; asking for one half is refused like any other wrong
  // size.
  auto both = std::make_unique<uint8_t[]>(17296);
  ASSERT_EQ(GetPrivateField(context_, "Graphic", both.get(), 17296), S_OK);
  EXPECT_EQ(std::memcmp(both.get(), record_->Graphic, 17296), 0);
  // The 0xAB pattern would show a copy made before the size was checked.
  std::memset(both.get(), 0xAB, 8648);
  EXPECT_EQ(GetPrivateField(context_, "Graphic", both.get(), 8648),
            static_cast<HRESULT>(0x8007007A));
  EXPECT_EQ(both[0], 0xAB);  // nothing copied
  uint32_t value = 0;
  EXPECT_EQ(GetPrivateField(context_, "NoSuchField", &value, 4), E_INVALIDARG);
  EXPECT_EQ(GetPrivateField(context_, "IsSmEnable", &value, 4), S_OK);
  EXPECT_EQ(value, 1u);
  context_->privateDm = nullptr;
  EXPECT_EQ(GetPrivateField(context_, "IsSmEnable", &value, 4), E_FAIL);
  EXPECT_EQ(SetPrivateField(context_, "IsSmEnable", &value, 4), E_FAIL);
}

TEST_F(FeatureBridgeTest, PrivateFieldWritesMatchTheFirstThirtyCharacters) {
  const uint32_t off = 0;
  EXPECT_EQ(SetPrivateField(context_, "IsSmEnable", &off, sizeof(off)), S_OK);
  EXPECT_EQ(record_->IsSmEnable, 0u);
  EXPECT_EQ(SetPrivateField(context_, "IsSmEnable", &off, 2), static_cast<HRESULT>(0x8007007A));
  // This name has 19 characters, fewer than thirty, so its extra letters still count and no field
  // matches.
  EXPECT_EQ(SetPrivateField(context_, "IsSmEnableButLonger", &off, 4), E_INVALIDARG);
  EXPECT_EQ(SetPrivateField(nullptr, "IsSmEnable", &off, 4), E_FAIL);
}

TEST_F(FeatureBridgeTest, PublicReadsPutOutOfRangeValuesBack) {
  const struct {
    uint32_t flag;
    int16_t spool::DevMode::*field;
    int16_t stored;
    uint16_t read;
  } cases[] = {
      {spool::DM_COPIES, &spool::DevMode::dmCopies, 0, 1},
      {spool::DM_COPIES, &spool::DevMode::dmCopies, 999, 999},
      {spool::DM_ORIENTATION, &spool::DevMode::dmOrientation, 3, 2},
      {spool::DM_DUPLEX, &spool::DevMode::dmDuplex, 4, 1},
      {spool::DM_SCALE, &spool::DevMode::dmScale, 24, 100},
      {spool::DM_PAPERSIZE, &spool::DevMode::dmPaperSize, 300, 300},
  };
  // A read also repairs the record: a stored duplex of 4 reads as 1, and dmDuplex holds 1
  // afterwards.
  for (const auto& c : cases) {
    dm_.*c.field = c.stored;
    uint16_t value = 0;
    EXPECT_EQ(GetPublicField(context_, c.flag, &value), S_OK);
    EXPECT_EQ(value, c.read) << c.flag;
    EXPECT_EQ(static_cast<uint16_t>(dm_.*c.field), c.read) << c.flag;
  }
  uint16_t untouched = 77;
  // S_OK does not mean the output was written, so a caller has to preset it.
  EXPECT_EQ(GetPublicField(context_, spool::DM_PRINTQUALITY, &untouched), S_OK);  // write only
  EXPECT_EQ(untouched, 77);
}

TEST_F(FeatureBridgeTest, PublicWritesStoreTheirFieldOnly) {
  const std::u16string long_name(40, u'F');
  const uint32_t fields = dm_.dmFields;
  EXPECT_EQ(
      SetPublicField(context_, spool::DM_FORMNAME, reinterpret_cast<uintptr_t>(long_name.c_str())),
      S_OK);
  // 31 characters and the terminating zero fill the 32 places of dmFormName.
  EXPECT_EQ(std::u16string(dm_.dmFormName), std::u16string(31, u'F'));
  EXPECT_EQ(SetPublicField(context_, spool::DM_MEDIATYPE, 3), S_OK);
  // Media type 3 is stored as 256 + 3 = 259.
  EXPECT_EQ(dm_.dmMediaType, 259u);
  EXPECT_EQ(SetPublicField(context_, spool::DM_COPIES, 5), S_OK);
  EXPECT_EQ(dm_.dmCopies, 5);
  EXPECT_EQ(dm_.dmFields, fields);
  // This flag value stores no number but adds the three form bits to dmFields, which the single
  // writes above left alone.
  EXPECT_EQ(SetPublicField(context_, 0x7FFF, 0), S_OK);
  EXPECT_EQ(dm_.dmFields,
            fields | spool::DM_FORMNAME | spool::DM_PAPERLENGTH | spool::DM_PAPERWIDTH);
  EXPECT_EQ(SetPublicField(context_, 0x40000, 1), E_FAIL);
}

TEST(DisplayRowTest, KeywordsFindTheirRowsAndOthersTheDefault) {
  EXPECT_EQ(FindFeatureRow("Duplex").stringId, 64745);
  EXPECT_EQ(FindFeatureRow("RESDLL").type, 2);
  EXPECT_EQ(FindOptionRow("600dpi").stringId, 110);
  EXPECT_EQ(FindOptionRow("Color").stringId, 113);  // no row: the default
  EXPECT_STREQ(FindOptionRow("color").keyword, "");
}

}  // namespace
}  // namespace qvk::driver
