#include "platform/system/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qvk::sys {
namespace {

TEST(ByteOrder, StoresLowByteFirst) {
  std::array<uint8_t, 6> bytes{};
  StoreLE16(bytes.data(), 0x0351);
  StoreLE32(bytes.data() + 2, 0x12345678);
  EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0x51, 0x03, 0x78, 0x56, 0x34, 0x12}));
}

TEST(ByteOrder, LoadsWhatWasStoredAtAnyAlignment) {
  std::array<uint8_t, 7> bytes{0xAA, 0xFE, 0xDC, 0xBA, 0x98, 0x01, 0x80};
  EXPECT_EQ(LoadLE32(bytes.data() + 1), 0x98BADCFEu);
  EXPECT_EQ(LoadLE16(bytes.data() + 5), 0x8001u);
}

TEST(ByteOrder, BigEndianFieldsPutTheHighByteFirst) {
  std::array<uint8_t, 7> bytes{};
  StoreBE16(bytes.data() + 1, 0x0351);
  StoreBE32(bytes.data() + 3, 0x12345678);
  EXPECT_EQ(bytes, (std::array<uint8_t, 7>{0, 0x03, 0x51, 0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(LoadBE16(bytes.data() + 1), 0x0351u);
  EXPECT_EQ(LoadBE32(bytes.data() + 3), 0x12345678u);
  EXPECT_EQ(LoadLE32(bytes.data() + 3), 0x78563412u);
}

TEST(ByteOrder, AppendsLowByteFirstAfterWhatIsThere) {
  std::vector<uint8_t> bytes{0xEE};
  AppendLE16(bytes, 0xBEEF);
  AppendLE32(bytes, 0x80706050);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEE, 0xEF, 0xBE, 0x50, 0x60, 0x70, 0x80}));
  EXPECT_EQ(LoadLE16(bytes.data() + 1), 0xBEEFu);
  EXPECT_EQ(LoadLE32(bytes.data() + 3), 0x80706050u);
}

}  // namespace
}  // namespace qvk::sys
