#include "platform/largepages/large_pages.h"

#include "platform/largepages/large_pages_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qvk::largepages {
namespace {

TEST(LargePages, LargeAndSmallBlocksHoldTheirBytes) {
  for (const size_t size : {size_t{2}, size_t{4096}, kLargeBlockBytes, kLargeBlockBytes * 3 + 7}) {
    std::vector<uint8_t> block(size, 0x5A);
    block.back() = 0xA5;
    EXPECT_EQ(block.front(), 0x5A) << size;
    EXPECT_EQ(block.back(), 0xA5) << size;
  }
  auto array = std::make_unique<uint8_t[]>(kLargeBlockBytes);
  EXPECT_EQ(array[kLargeBlockBytes - 1], 0);
  uint8_t* unchecked = new (std::nothrow) uint8_t[kLargeBlockBytes];
  ASSERT_NE(unchecked, nullptr);
  delete[] unchecked;
}

// A large block starts on a huge page, so that even one of a little over
// 2 MiB holds a whole one; a small one is left where malloc puts it.
TEST(LargePages, ALargeBlockStartsOnAHugePage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own operator new places the blocks";
#endif
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  for (const size_t size : {kLargeBlockBytes, kLargeBlockBytes + 4096 * 3 + 1}) {
    auto block = std::make_unique<uint8_t[]>(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePage, 0u) << size;
    block[size - 1] = 3;
    EXPECT_EQ(block[size - 1], 3);
  }
  uint8_t* unchecked = new (std::nothrow) uint8_t[kLargeBlockBytes + 1];
  ASSERT_NE(unchecked, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(unchecked) % kHugePage, 0u);
  delete[] unchecked;
}

TEST(LargePages, OnlyWholeHugePagesInsideTheBlockAreAdvised) {
  alignas(64) static uint8_t small[4096];
  EXPECT_FALSE(AdviseHugePages(small, sizeof small));  // covers no whole huge page
  std::vector<uint8_t> large(size_t{8} << 20);
  // The advice may be refused where the system has no huge pages; the bytes stay.
  AdviseHugePages(large.data(), large.size());
  large[large.size() / 2] = 7;
  EXPECT_EQ(large[large.size() / 2], 7);
}

// A freed large block is kept and serves the next large allocation it fits
// (its bytes still there: no fresh pages), never one of less than half its
// size; no more than kKeptBlocks are kept.
TEST(LargePages, AFreedLargeBlockServesTheNextOneThatFitsIt) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own operator new places the blocks";
#endif
  constexpr size_t kSize = size_t{6} << 20;
  ReleaseKeptBlocks();
  auto* first = new uint8_t[kSize];
  first[kSize / 2] = 0xC3;
  const auto first_at = reinterpret_cast<uintptr_t>(first);
  delete[] first;
  EXPECT_EQ(KeptBlockCount(), 1u);
  auto* too_small = new uint8_t[kSize / 2 - 4096];  // less than half: not this block
  EXPECT_NE(reinterpret_cast<uintptr_t>(too_small), first_at);
  auto* again = new uint8_t[kSize - 4096];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(again), first_at);
  EXPECT_EQ(again[kSize / 2], 0xC3) << "the block's pages were kept";
  EXPECT_EQ(KeptBlockCount(), 0u);
  delete[] too_small;
  delete[] again;
  std::vector<uint8_t*> blocks;
  for (size_t i = 0; i < kKeptBlocks + 2; ++i) blocks.push_back(new uint8_t[kLargeBlockBytes]);
  for (uint8_t* block : blocks) delete[] block;
  EXPECT_EQ(KeptBlockCount(), kKeptBlocks);
  // A small block is never kept.
  delete[] new uint8_t[4096];
  EXPECT_EQ(KeptBlockCount(), kKeptBlocks);
}

}  // namespace
}  // namespace qvk::largepages
