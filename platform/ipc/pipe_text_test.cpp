#include "platform/ipc/pipe_text.h"

#include <gtest/gtest.h>

namespace qvk::ipc {
namespace {

TEST(PipeTextTest, LittleEndianUnitsUpToTheFirstNul) {
  EXPECT_EQ(Utf16LeBytes(u"I\u4e2d"), (std::vector<uint8_t>{0x49, 0x00, 0x2D, 0x4E}));
  const std::vector<uint8_t> data{0x49, 0x00, 0x2D, 0x4E, 0x00, 0x00, 0x41, 0x00};
  EXPECT_EQ(TextFromUtf16Le(data), u"I\u4e2d");
  EXPECT_EQ(TextFromUtf16Le(std::span(data).first(3)), u"I");  // half a unit is dropped
}

}  // namespace
}  // namespace qvk::ipc
