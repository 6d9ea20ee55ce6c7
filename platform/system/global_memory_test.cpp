#include "platform/system/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/global_memory_testing.h"
#include "platform/system/system.h"

namespace qvk::sys {
namespace {

TEST(GlobalMemory, FixedBlockIsItsOwnPointerAndKeepsItsSize) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 100u);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_TRUE(GlobalUnlock(block));
  std::memset(block, 0xAB, 100);  // the whole size is ours to write
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, TheLiveBlocksAreCountedUntilFreed) {
  const size_t before = LiveGlobalBlocksForTesting();
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(LiveGlobalBlocksForTesting(), before + 2);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(LiveGlobalBlocksForTesting(), before);
}

TEST(GlobalMemory, ZeroInitClearsTheBlock) {
  for (uint32_t flags : {GMEM_ZEROINIT, GMEM_MOVEABLE | GMEM_ZEROINIT}) {
    UniqueGlobal block(GlobalAlloc(flags, 4096));
    GlobalLockGuard lock(block.get());
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock.bytes().size(), 4096u);
    for (std::byte b : lock.bytes()) ASSERT_EQ(b, std::byte{0});
  }
}

TEST(GlobalMemory, MovableBlockIsReachedThroughItsLockCount) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(block, nullptr);
  void* data = GlobalLock(block);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, block);
  EXPECT_EQ(GlobalLock(block), data);

  EXPECT_TRUE(GlobalUnlock(block));  // one lock left
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  EXPECT_EQ(GlobalSize(block), 16u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, ValuesThatAreNoBlockAreRefused) {
  alignas(16) static unsigned char not_a_block[64] = {};
  for (HGLOBAL bogus : {static_cast<HGLOBAL>(nullptr), static_cast<HGLOBAL>(not_a_block + 32),
                        static_cast<HGLOBAL>(not_a_block + 33)}) {
    SetLastError(0);
    EXPECT_EQ(GlobalFree(bogus), bogus);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(bogus), nullptr);
    EXPECT_EQ(GlobalSize(bogus), 0u);
    EXPECT_FALSE(GlobalUnlock(bogus));
  }
}

TEST(GlobalMemory, UnknownFlagsAndImpossibleSizesFail) {
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(0x0100, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_MAX - 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(GlobalMemory, EmptyBlocksAreValid) {
  UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, 0));
  ASSERT_TRUE(block);
  EXPECT_EQ(GlobalSize(block.get()), 0u);
  GlobalLockGuard lock(block.get());
  EXPECT_TRUE(lock);
  EXPECT_TRUE(lock.bytes().empty());
}

TEST(GlobalMemory, UniqueGlobalFreesOnceAndHandsOver) {
  UniqueGlobal first(GlobalAlloc(GMEM_FIXED, 8));
  HGLOBAL raw = first.get();
  UniqueGlobal second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), raw);
  HGLOBAL released = second.release();
  EXPECT_EQ(GlobalSize(released), 8u);
  EXPECT_EQ(GlobalFree(released), nullptr);
}

}  // namespace
}  // namespace qvk::sys
