#include "platform/system/byte_order.h"

#include <gtest/gtest.h>

#include <array>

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

}  // namespace
}  // namespace qvk::sys
