/*
 * Checks which blocks reach the printer, which are counted and which are kept for extra copies.
 * The tests start a side on the fixture, write through WriteOut, the registered callback or the
 * small primitives, and compare JobData and byteCounter with what was accepted. Two of them use a
 * second thread without a job, to tell the callback's lookup by thread from the path that is
 * handed its job.
 */
#include "driver/cardfm/frame/output_channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "driver/cardfm/testing/engine_fixture.h"
#include "platform/system/win32_errors.h"

namespace qvk::cardfm {
namespace {

using test::Bytes;
using test::MakeDocument;

class OutputChannelTest : public test::EngineJobTest {};

TEST_F(OutputChannelTest, AcceptedBlocksReachThePrinterAndAreCounted) {
  StartSide(MakeDocument());
  EXPECT_EQ(WriteOut(Job(), "head", 4, kChannelPage), 1);
  EXPECT_EQ(WriteOut(Job(), "tail!", 5, kChannelEnd), 1);
  EXPECT_EQ(Job().byteCounter, 9u);
  EXPECT_EQ(JobData(), Bytes("headtail!"));
}

TEST_F(OutputChannelTest, AHandleThatCannotTakeWritesIsAFailedWrite) {
  const struct {
    const char* name;
    spool::PrinterHandle handle;
  } cases[] = {
      {"null", nullptr},
      {"invalid", spool::InvalidPrinterHandle()},
      {"not open", reinterpret_cast<spool::PrinterHandle>(uintptr_t{0x4000})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(StartJob(), 1);
    const settings::DocumentRecord document = MakeDocument();
    // The document start already fails on such a handle, but the job exists, so WriteOut can still
    // be tried on it.
    ASSERT_EQ(StartDoc(&document, c.handle, 0), 0);
    EXPECT_EQ(WriteOut(Job(), "abc", 3, kChannelPage), 0);
    EXPECT_EQ(Job().byteCounter, 0u);
    EndJob();
  }
  EXPECT_TRUE(JobData().empty());
}

TEST_F(OutputChannelTest, ARefusedWriteIsNotCountedAndTheNextGoesOn) {
  StartSide(MakeDocument());
  // Just one call fails, so the second block shows that a refusal leaves the job usable.
  spool::FailNextCall("WritePrinter", ERROR_WRITE_FAULT);
  EXPECT_EQ(WriteOut(Job(), "lost", 4, kChannelPage), 0);
  EXPECT_EQ(WriteOut(Job(), "kept", 4, kChannelPage), 1);
  EXPECT_EQ(Job().byteCounter, 4u);
  EXPECT_EQ(JobData(), Bytes("kept"));
}

TEST_F(OutputChannelTest, TheRegisteredCallbackWritesOnlyForAThreadWithAJob) {
  StartSide(MakeDocument());
  const OutputCallback callback = JobRegistry::Instance().Callback();
  ASSERT_EQ(callback, &JobOutputCallback);
  const auto block = Bytes("xy");
  int result = -1;
  // The new thread has no job, so the lookup finds none and gives 0; join makes the result ready
  // to read.
  std::thread([&] { result = callback(block.data(), 2, kChannelPage); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(callback(block.data(), 2, kChannelPage), 1);
  EXPECT_EQ(Job().byteCounter, 0u);  // WriteOut counts, not the callback
  EXPECT_EQ(JobData(), block);  // the other thread's block is not in the job
}

TEST_F(OutputChannelTest, AHandedJobIsWrittenWithoutLookingItUp) {
  StartSide(MakeDocument());
  JobContext& job = Job();
  int result = -1;
  // A lookup on this thread would find no job and give 0, so a result of 1 shows that the job
  // passed in was used.
  std::thread([&] { result = WriteOut(job, "x", 1, kChannelPage); }).join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(job.byteCounter, 1u);
  EXPECT_EQ(JobData(), Bytes("x"));
}

TEST_F(OutputChannelTest, OneCopyNeverMakesACopiesFile) {
  StartSide(MakeDocument(1, 1, 0));
  // Each kind of block is tried, since head, memory and the others take separate branches once
  // copies are recorded.
  for (const uint8_t channel : {kChannelHead, kChannelMemory, kChannelPage, kChannelEnd}) {
    EXPECT_EQ(WriteOut(Job(), "blk", 3, channel), 1);
  }
  EXPECT_FALSE(Job().copies.IsOpen());
  EXPECT_TRUE(JobRegistry::Instance().MemoryChannel().empty());
  // Only the side's panel files are in the temporary folder.
  EXPECT_EQ(test::TempFolderFiles().size(), size_t{kPanelFileCount});
}

TEST_F(OutputChannelTest, MemoryBlocksOfACopiedJobFillAtMost256Bytes) {
  StartSide(MakeDocument(1, 2, 0));
  const std::vector<uint8_t> block(100, 0x4D);
  EXPECT_EQ(WriteOut(Job(), block.data(), 100, kChannelMemory), 1);
  EXPECT_EQ(WriteOut(Job(), block.data(), 100, kChannelMemory), 1);
  EXPECT_EQ(WriteOut(Job(), block.data(), 100, kChannelMemory), 1);  // would pass 256: dropped
  EXPECT_EQ(JobRegistry::Instance().MemoryChannel(), test::Repeat(block, 2));
  EXPECT_FALSE(Job().copies.IsOpen());  // memory blocks are not recorded
  EXPECT_EQ(JobData(), test::Repeat(block, 3));
  EndJob();
  // Starting the next document must not show the 200 bytes the first job left in the registry.
  StartDocument(MakeDocument());
  EXPECT_TRUE(JobRegistry::Instance().MemoryChannel().empty());
}

TEST_F(OutputChannelTest, PrimitivesWriteOnTheCurrentChannel) {
  StartSide(MakeDocument());
  EXPECT_EQ(FlushOutput(Job()), 1);
  EXPECT_EQ(Job().byteCounter, 0u);
  EXPECT_EQ(WriteOut(Job(), "12345", 5, kChannelPage), 1);
  // The counter stands at 5, so 59 zeros are written.
  EXPECT_EQ(PadOutputTo(Job(), 64), 1);
  EXPECT_EQ(Job().byteCounter, 64u);
  EXPECT_EQ(WriteZeroBlock(Job()), 1);
  // 64 + 32 bytes are out, so 1952 zeros fill up to 2048.
  EXPECT_EQ(PadOutputTo(Job(), 2048), 1);
  EXPECT_EQ(Job().byteCounter, 2048u);
  std::vector<uint8_t> expected(2048, 0);
  std::copy_n("12345", 5, expected.begin());
  EXPECT_EQ(JobData(), expected);
  // A multiple of 0 is refused before the division and writes nothing.
  EXPECT_EQ(PadOutputTo(Job(), 0), 0);
  EXPECT_EQ(Job().byteCounter, 2048u);
}

}  // namespace
}  // namespace qvk::cardfm
