#include "platform/system/heap.h"

#include <gtest/gtest.h>

#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::sys {
namespace {

TEST(HeapTest, CountsLiveBlocksAndFreesTheRestOnDestroy) {
  HANDLE_HEAP heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* zeroed = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  void* second = HeapAlloc(heap, 0, 8);
  EXPECT_EQ(HeapLiveBlocks(heap), 2u);
  EXPECT_TRUE(HeapFree(heap, 0, second));
  EXPECT_EQ(HeapLiveBlocks(heap), 1u);
  EXPECT_TRUE(HeapDestroy(heap));  // the zeroed block goes with it
}

TEST(HeapTest, RefusesBlocksItDidNotGive) {
  HANDLE_HEAP heap = HeapCreate(0, 0, 0);
  HANDLE_HEAP other = HeapCreate(0, 0, 0);
  void* block = HeapAlloc(other, 0, 4);
  EXPECT_FALSE(HeapFree(heap, 0, block));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(HeapFree(other, 0, block));
  EXPECT_FALSE(HeapFree(other, 0, block));  // twice
  EXPECT_EQ(HeapAlloc(nullptr, 0, 4), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_TRUE(HeapDestroy(other));
}

}  // namespace
}  // namespace qvk::sys
