#include "driver/cardfm/frame/copies.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <fstream>
#include <thread>

#include "driver/cardfm/frame/output_channel.h"
#include "driver/cardfm/testing/engine_fixture.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

using test::Bytes;
using test::Concat;
using test::MakeDocument;
using test::MakePage;
using test::Repeat;

// A block of `size` bytes that shows where any part of it came from.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return block;
}

std::u16string CopiesFileName() {
  char name[32];
  std::snprintf(name, sizeof name, "orb%04X.tmp", sys::GetCurrentThreadId() & 0xFFFFu);
  return u"C:\\Windows\\Temp\\" + text::ToUtf16(name);
}

class CopiesTest : public test::EngineJobTest {
 protected:
  int Write(const std::vector<uint8_t>& block, uint8_t channel) {
    return WriteOut(Job(), block.data(), static_cast<uint32_t>(block.size()), channel);
  }
  // One side as the page stream sends it: page blocks, then the end command
  // and the closing card-type mark on the end channel when the card ends.
  int Side(const std::vector<uint8_t>& page, bool card_ends) {
    const settings::PageRecord record = MakePage();
    EXPECT_EQ(StartPage(&record), 1);
    Write(page, kChannelPage);
    if (card_ends) {
      Job().outputChannel = kChannelEnd;
      Write(end_, kChannelEnd);
      Write(mark_, kChannelEnd);
    }
    return EndPage(card_ends);
  }
  const std::vector<uint8_t> end_ = Bytes("<E>");
  const std::vector<uint8_t> mark_ = Bytes("<THMD1>");
};

TEST_F(CopiesTest, WithoutCollationEachCardIsSentAgainAfterItsEnd) {
  StartDocument(MakeDocument(1, 3, 0));
  const auto card1 = Bytes("card one|");
  const auto card2 = Bytes("card two|");
  EXPECT_EQ(Side(card1, true), static_cast<int>(card1.size() + end_.size() + mark_.size()));
  EXPECT_FALSE(Job().copies.IsOpen());
  EXPECT_EQ(Side(card2, true), static_cast<int>(card2.size() + end_.size() + mark_.size()));
  EndDoc();
  EndJob();
  EXPECT_EQ(JobData(), Concat({Repeat(Concat({card1, end_}), 3), Repeat(mark_, 3),
                               Repeat(Concat({card2, end_}), 3), Repeat(mark_, 3)}));
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

TEST_F(CopiesTest, WithoutCollationATwoSidedCardGoesAgainAsAWhole) {
  StartDocument(MakeDocument(2, 3, 0));
  const auto front = Bytes("front|");
  const auto back = Bytes("back|");
  EXPECT_EQ(Side(front, false), static_cast<int>(front.size()));
  EXPECT_EQ(Side(back, true), static_cast<int>(back.size() + end_.size() + mark_.size()));
  EndDoc();
  EndJob();
  EXPECT_EQ(JobData(), Concat({Repeat(Concat({front, back, end_}), 3), Repeat(mark_, 3)}));
}

TEST_F(CopiesTest, WhatAJobLeftUnsentNeverTravelsWithTheNextJob) {
  StartDocument(MakeDocument(2, 3, 0));
  const auto front = Bytes("front of job one|");
  Side(front, false);  // the job ends before the card's back side
  EndDoc();
  EndJob();
  EXPECT_TRUE(test::TempFolderFiles().empty());
  StartDocument(MakeDocument(1, 3, 0));
  const auto card = Bytes("card of job two|");
  Side(card, true);
  EndDoc();
  EndJob();
  EXPECT_EQ(JobData(), Concat({front, Repeat(Concat({card, end_}), 3), Repeat(mark_, 3)}));
}

TEST_F(CopiesTest, WithCollationTheWholeJobGoesAgainAtItsEnd) {
  StartDocument(MakeDocument(1, 3, 1));
  const auto card1 = Pattern(5000, 1);
  const auto card2 = Pattern(4000, 2);
  Side(card1, true);
  Side(card2, true);
  const auto once = Concat({card1, end_, mark_, card2, end_, mark_});
  EndDoc();
  ASSERT_TRUE(Job().copies.IsOpen());
  EndJob();
  EXPECT_EQ(JobData(), Repeat(once, 3));
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

// The copies go out in chunks of 4096 bytes: a write that fails in the middle
// of a copy leaves exactly the chunks sent before it.
TEST_F(CopiesTest, WithoutCollationAFailedResendStopsAtAChunkAndForgetsTheCard) {
  StartDocument(MakeDocument(1, 3, 0));
  const auto card1 = Pattern(10000, 3);
  // The card's block and the end block go out, then one chunk of the re-send.
  spool::FailNextCall("WritePrinter", ERROR_WRITE_FAULT, 1, 3);
  const settings::PageRecord record = MakePage();
  ASSERT_EQ(StartPage(&record), 1);
  Write(card1, kChannelPage);
  Job().outputChannel = kChannelEnd;
  EXPECT_EQ(Write(end_, kChannelEnd), 0);  // its copies could not be sent
  EXPECT_FALSE(Job().copies.IsOpen());
  EXPECT_EQ(Write(mark_, kChannelEnd), 1);
  EXPECT_EQ(EndPage(1), static_cast<int>(card1.size() + mark_.size()));
  const auto card2 = Bytes("card two|");
  Side(card2, true);
  EndDoc();
  EndJob();
  const auto recorded = Concat({card1, end_});
  EXPECT_EQ(JobData(), Concat({card1,
                               end_,
                               {recorded.begin(), recorded.begin() + 4096},
                               Repeat(mark_, 3),
                               Repeat(Concat({card2, end_}), 3),
                               Repeat(mark_, 3)}));
}

TEST_F(CopiesTest, WithCollationAFailedCopyEndsOnlyThatCopy) {
  StartDocument(MakeDocument(1, 3, 1));
  const auto card = Pattern(9000, 4);
  Side(card, true);
  EndDoc();
  // The three blocks went out; the first re-sent copy loses its second chunk.
  spool::FailNextCall("WritePrinter", ERROR_WRITE_FAULT, 1, 1);
  EndJob();
  const auto once = Concat({card, end_, mark_});
  EXPECT_EQ(JobData(), Concat({once, {once.begin(), once.begin() + 4096}, once}));
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

TEST_F(CopiesTest, TheCopiesFileHasItsTemporaryNameAndOnlyItsOwnerReadsIt) {
  StartSide(MakeDocument(1, 2, 1));
  Write(Bytes("x"), kChannelPage);
  ASSERT_TRUE(Job().copies.IsOpen());
  EXPECT_EQ(Job().copies.Path(), CopiesFileName());
  EXPECT_EQ(test::Permissions(*files::HostPath(CopiesFileName())), 0600u);
}

TEST_F(CopiesTest, AStaleFileOfTheSameNameIsRemovedFirst) {
  const auto stale = *files::HostPath(CopiesFileName());
  std::filesystem::create_directories(stale.parent_path());
  std::ofstream(stale) << "stale bytes of an earlier run";
  StartDocument(MakeDocument(1, 2, 0));
  Side(Bytes("card|"), true);
  EndDoc();
  EndJob();
  EXPECT_EQ(JobData(), Concat({Bytes("card|<E>card|<E>"), Repeat(mark_, 2)}));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(CopiesTest, WithoutACopiesFileTheCardStillPrintsOnce) {
  // A folder holds the copies file's name: the file cannot be created.
  std::filesystem::create_directories(*files::HostPath(CopiesFileName()));
  StartDocument(MakeDocument(1, 3, 0));
  const auto card = Bytes("card|");
  const settings::PageRecord record = MakePage();
  ASSERT_EQ(StartPage(&record), 1);
  EXPECT_EQ(Write(Bytes("head"), kChannelHead), 0);  // a head block must be recorded
  EXPECT_EQ(Write(card, kChannelPage), 1);
  EXPECT_EQ(Write(end_, kChannelEnd), 0);  // the missing copies make the end refused
  EXPECT_EQ(EndPage(1), static_cast<int>(card.size()));
  EndDoc();
  EndJob();
  EXPECT_EQ(JobData(), Concat({Bytes("head"), card, end_}));
}

TEST_F(CopiesTest, DeletingNeverRemovesAFileTheJobDidNotCreate) {
  StartSide(MakeDocument(1, 2, 1));
  Write(Bytes("card"), kChannelPage);
  // Someone else takes the name while the job still has its file open.
  const auto host = *files::HostPath(CopiesFileName());
  std::filesystem::remove(host);
  std::ofstream(host) << "another program's file";
  EndPage(1);
  EndDoc();
  EndJob();
  EXPECT_TRUE(std::filesystem::exists(host));
  EXPECT_EQ(JobData(), Bytes("cardcard"));  // the job re-sent its own bytes
}

// Each thread's job writes to its own printer handle and records its own
// copies file, even when the two write at the same moments.
TEST_F(CopiesTest, TwoThreadsKeepTheirCardsApart) {
  // The fixture's own job, earlier in the queue, would hold the two threads'
  // jobs back from the port while it is still being spooled.
  spool::EndDocPrinter(printer_);
  std::barrier sync(2);
  auto run = [&](std::string_view name, std::vector<uint8_t>* data) {
    spool::PrinterHandle printer = nullptr;
    // A failed start reports itself and leaves the barrier, so that the other
    // thread runs on alone rather than waiting for this one.
    const auto give_up = [&](const char* step) {
      ADD_FAILURE() << name << ": " << step << " failed";
      EndJob();
      if (printer) spool::ClosePrinter(printer);
      sync.arrive_and_drop();
    };
    if (!spool::OpenPrinter(u"Card Printer", &printer)) return give_up("OpenPrinter");
    const uint32_t id = spool::StartDocPrinter(printer, {u"card"});
    if (StartJob() != 1) return give_up("StartJob");
    const settings::DocumentRecord document = MakeDocument(1, 2, 0);
    if (StartDoc(&document, printer, 0) != 0) return give_up("StartDoc");
    const settings::PageRecord page = MakePage();
    if (StartPage(&page) != 1) return give_up("StartPage");
    for (int block = 0; block < 3; ++block) {
      sync.arrive_and_wait();
      const auto bytes = Bytes(std::string(name) + std::to_string(block));
      WriteOut(Job(), bytes.data(), static_cast<uint32_t>(bytes.size()), kChannelPage);
    }
    sync.arrive_and_wait();
    WriteOut(Job(), "|", 1, kChannelEnd);
    EndPage(1);
    EndDoc();
    EndJob();
    spool::EndDocPrinter(printer);
    spool::ClosePrinter(printer);
    *data = spool::ReadJobData(u"Card Printer", id).value_or(std::vector<uint8_t>{});
  };
  std::vector<uint8_t> a, b;
  std::thread first(run, "a", &a);
  std::thread second(run, "b", &b);
  first.join();
  second.join();
  EXPECT_EQ(a, Bytes("a0a1a2|a0a1a2|"));
  EXPECT_EQ(b, Bytes("b0b1b2|b0b1b2|"));
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

}  // namespace
}  // namespace qvk::cardfm
