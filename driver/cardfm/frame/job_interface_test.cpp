/*
 * Drives the job calls in and out of order on the test's thread and reads the outcome from the
 * context that the registry holds for that thread. The fixture's recording print path stands
 * behind the calls, so the checks see which sides, strips, aborts and document ends were handed on
 * without a real side being built. Many calls answer 0 both for a refusal and for a byte count of
 * nothing, so the tests also look at the job's state and last error. Two tests at the start
 * exercise the colour library's holder without a job.
 */
#include "driver/cardfm/frame/job_interface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <thread>

#include "driver/cardfm/frame/job_registry.h"
#include "driver/cardfm/frame/output_channel.h"
#include "driver/cardfm/testing/engine_fixture.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

using test::Bytes;
using test::MakeDocument;
using test::MakePage;
using Strip = test::RecordingPrintPath::Strip;

class JobInterfaceTest : public test::EngineJobTest {
 protected:
  // Usable only after StartDoc, which sets the prefix the names are built from. The names also
  // carry the calling thread's id, so another thread would get a different list.
  static std::vector<std::u16string> PanelNames() {
    std::vector<std::u16string> names;
    for (int i = 0; i < kPanelFileCount; ++i) {
      names.push_back(text::ToUtf16(PanelFileName(Job().tempPrefix, i, sys::GetCurrentThreadId())));
    }
    return names;
  }
  static bool Exists(std::u16string_view windows_path) { return files::FileExists(windows_path); }
};

// The thread must have no job beforehand: otherwise StartJob would take its starting-over branch,
// which keeps fields such as the printer handle, and the null handle below would prove nothing.
TEST_F(JobInterfaceTest, StartJobMakesAZeroJobInStateZero) {
  EXPECT_EQ(JobRegistry::Instance().FindCurrent(), nullptr);
  EXPECT_EQ(StartJob(), 1);
  const JobContext& job = Job();
  EXPECT_EQ(job.state, JobState::JobStarted);
  EXPECT_EQ(job.lastError, EngineError::None);
  EXPECT_EQ(job.moduleHandle, reinterpret_cast<uintptr_t>(process::OwnModuleHandle()));
  EXPECT_EQ(job.printer, nullptr);
  // The holder is made whether or not the library file is there; only IsLoaded tells the two
  // apart.
  ASSERT_NE(job.colorLibrary, nullptr);
  // The holder looked beside the module that holds the engine.
  EXPECT_EQ(job.colorLibrary->IsLoaded(),
            std::filesystem::exists(process::OwnModuleFolder() / "zp380cl.so"));
}

// EndNTDCMS comes last on the loaded library because it is the call that leaves a debug line. The
// empty check before it thus covers the calls on both holders, including the failed load.
TEST(ColorLibraryTest, AnswersMinusOneWithoutTheLibraryAndPassesCallsToIt) {
  sys::DebugCapture debug;
  ColorLibrary missing(u"/no-such-folder/zp380cl.dll");
  EXPECT_FALSE(missing.IsLoaded());
  int value = 0;
  EXPECT_EQ(missing.EndNTDCMS(0), -1);
  EXPECT_EQ(missing.StartNTDCMS(&value), -1);
  EXPECT_EQ(missing.NTDCMS(0, &value, &value, 1, 1), -1);
  ColorLibrary present(text::ToUtf16((qvk::test::BinDir() / "zp380cl.dll").string()));
  ASSERT_TRUE(present.IsLoaded());
  EXPECT_EQ(present.StartNTDCMS(&value), 0);
  EXPECT_EQ(present.StartColorAdjust(&value), 0);
  EXPECT_EQ(present.InitNTDCMS(&value), 0);
  EXPECT_EQ(present.CreateNTDCMS(1), 0);
  EXPECT_EQ(present.StartAdjustJob(1, &value), 0);
  EXPECT_EQ(present.NTDCMS(0, &value, &value, 1, 1), 0);
  EXPECT_TRUE(debug.Lines().empty());
  EXPECT_EQ(present.EndNTDCMS(0), 0);
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{"zp380cl: EndNTDCMS(0)"});
}

// A library loaded once stays mapped after its holder lets it go: the next
// job's load finds it in place instead of mapping it again.
TEST(ColorLibraryTest, StaysMappedForTheNextHolder) {
  const auto file = qvk::test::BinDir() / "zp380cl.so";
  {
    ColorLibrary first(text::ToUtf16(file.string()));
    ASSERT_TRUE(first.IsLoaded());
  }
  // RTLD_NOLOAD maps nothing and only finds a library already in the process, so a handle here
  // shows that the mapping outlived its holder. The handle counts as a reference of its own and
  // has to be closed, or this probe would itself keep the library mapped.
  void* still = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(still, nullptr);
  ::dlclose(still);
  ColorLibrary next(text::ToUtf16(file.string()));
  EXPECT_TRUE(next.IsLoaded());
  EXPECT_EQ(next.CreateNTDCMS(1), 0);
}

// A fresh job's byte counter is 0, which is also the answer of a refused StartDoc, so the state is
// what shows that the document was taken.
TEST_F(JobInterfaceTest, StartDocTakesTheDocumentAndNamesThePanelPrefix) {
  ASSERT_EQ(StartJob(), 1);
  const settings::DocumentRecord document = MakeDocument(2, 1, 0);
  EXPECT_EQ(StartDoc(&document, printer_, 42), 0);  // the byte counter, nothing written yet
  const JobContext& job = Job();
  EXPECT_EQ(job.state, JobState::DocumentStarted);
  EXPECT_EQ(job.printer, printer_);
  EXPECT_EQ(job.documentValue, 42u);
  EXPECT_EQ(job.documentRecord.Duplex, 2);
  EXPECT_EQ(job.outputChannel, kChannelPage);
  EXPECT_EQ(JobRegistry::Instance().Callback(), &JobOutputCallback);
  // Only the low 32 bits of the handle go into the prefix: 0x7f1234567000 gives "34567000". Eight
  // digits and the terminator fit the buffer.
  char handle[16];
  std::snprintf(handle, sizeof handle, "%08x", static_cast<uint32_t>(job.moduleHandle));
  EXPECT_EQ(job.tempPrefix, std::string("C:\\Windows\\Temp\\") + handle);
}

// StartDoc stores the printer and the value before it checks the state, so a refused call still
// replaces both, while the document under way goes on.
TEST_F(JobInterfaceTest, SecondStartDocIsRefusedYetKeepsTheNewHandle) {
  ASSERT_EQ(StartJob(), 1);
  const settings::DocumentRecord document = MakeDocument();
  ASSERT_EQ(StartDoc(&document, printer_, 1), 0);
  const auto other = reinterpret_cast<spool::PrinterHandle>(uintptr_t{0x1234});
  EXPECT_EQ(StartDoc(&document, other, 2), 0);
  EXPECT_EQ(LastEngineError(), 1);
  EXPECT_EQ(Job().printer, other);
  EXPECT_EQ(Job().documentValue, 2u);
  EXPECT_EQ(Job().state, JobState::DocumentStarted);
}

// StartPage raises the counter before it checks the state, because the choice of the track-text
// slot depends on the new number. Each of its later refusals must take that step back, here from 1
// to 0.
TEST_F(JobInterfaceTest, StartPageWithoutADocumentKeepsThePageCounter) {
  ASSERT_EQ(StartJob(), 1);
  const settings::PageRecord page = MakePage();
  EXPECT_EQ(StartPage(&page), 0);
  EXPECT_EQ(LastEngineError(), 1);
  EXPECT_EQ(Job().pageCounter, 0);
  EXPECT_EQ(Job().state, JobState::JobStarted);
}

// Row length and written width both come from the plane width, so one row of 24 bytes needs a
// strip buffer of 7 * 24 = 168 bytes.
TEST_F(JobInterfaceTest, StartPageTakesTheSideAndCreatesItsPanelFiles) {
  sys::DebugCapture debug;
  settings::PageRecord page = MakePage(24, 10, 0x5A);
  page.PrintMode = 1;
  StartSide(MakeDocument(), page);
  const JobContext& job = Job();
  EXPECT_EQ(job.state, JobState::SideStarted);
  EXPECT_EQ(job.pageCounter, 1);
  EXPECT_EQ(job.planeWidth, 24);
  EXPECT_EQ(job.planeHeight, 10);
  EXPECT_EQ(job.rowLength, 24);
  EXPECT_EQ(job.writtenWidth, 24);
  EXPECT_EQ(job.printMode, 1);
  EXPECT_EQ(job.marks.firstColourRow, -1);
  EXPECT_EQ(job.marks.lastColourRow, -1);
  ASSERT_NE(job.stripBuffer, nullptr);
  for (const auto& name : PanelNames()) EXPECT_TRUE(Exists(name)) << text::ToUtf8(name);
  for (const auto& file : test::TempFolderFiles()) {
    // The panel files hold the card's image data, so only their owner may read or write them.
    EXPECT_EQ(test::Permissions(file), 0600u) << file;
  }
  // StartPage writes this line as its last step, after the files and the strip buffer exist, so a
  // failed start leaves no such line.
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{"FM: Using CMS to halftone: Off"});
}

// Reads a settings block as raw bytes, so that the mark given to MakePage is found without knowing
// the record's fields. Looking at the first byte of one block and the last of another shows that
// the copy reaches both ends.
uint8_t FirstByte(const settings::GraphicSettings& block) {
  return reinterpret_cast<const uint8_t*>(&block)[0];
}
uint8_t LastByte(const settings::GraphicSettings& block) {
  return reinterpret_cast<const uint8_t*>(&block)[sizeof block - 1];
}

TEST_F(JobInterfaceTest, SidesOfATwoSidedDocumentAlternateSettingsBlocks) {
  struct Case {
    uint16_t duplex;
    int sides;
    uint8_t expectFront, expectBack;  // marks of the blocks after the last side
  };
  // A side goes to the back block only when the document is two-sided and its number is even. With
  // duplex 1, all three sides land in front, leaving 3 and an untouched 0. With duplex 2, sides 1,
  // 2, 3 go front, back, front and leave 3 and 2; a fourth side puts 4 in the back block.
  for (const Case c : {Case{1, 3, 3, 0}, Case{2, 3, 3, 2}, Case{2, 4, 3, 4}}) {
    SCOPED_TRACE(testing::Message() << "duplex " << c.duplex << " sides " << c.sides);
    ASSERT_EQ(StartJob(), 1);
    const settings::DocumentRecord document = MakeDocument(c.duplex);
    ASSERT_EQ(StartDoc(&document, printer_, 0), 0);
    for (int side = 1; side <= c.sides; ++side) {
      const settings::PageRecord page = MakePage(8, 4, static_cast<uint8_t>(side));
      ASSERT_EQ(StartPage(&page), 1);
      EXPECT_EQ(FirstByte(Job().SideSettings()), side);
      EndPage(side == c.sides);
    }
    EXPECT_EQ(FirstByte(Job().frontSettings), c.expectFront);
    EXPECT_EQ(LastByte(Job().backSettings), c.expectBack);
    // EndJob removes the context, so the next case starts with zeroed settings blocks. StartDoc
    // resets the page counter but not those blocks.
    EndDoc();
    EndJob();
  }
}

// StartPage clears the slots of all tracks before it copies those of the new side, so page 2 keeps
// no text of page 1.
TEST_F(JobInterfaceTest, TrackTextsOfTheSideAreCopiedAndTheCallersDropped) {
  ASSERT_EQ(StartJob(), 1);
  const settings::DocumentRecord document = MakeDocument(2);
  ASSERT_EQ(StartDoc(&document, printer_, 0), 0);
  for (const int side : {0, 1}) {  // page 1 is a front, page 2 a back
    settings::PageRecord page = MakePage();
    auto records = std::make_unique<settings::TrackTextRecord[]>(2);
    records[0].Length = 3;
    records[0].Text[0] = u'A';
    records[1].Length = 1;
    records[1].Text[0] = u'Z';
    settings::TrackTextRecord stray{};
    page.TrackTexts[1][side] = records.get();
    page.TrackTextCounts[1][side] = 2;
    // This record sits in the slot of the other side and must not be kept, even though its count
    // and pointer are valid.
    page.TrackTexts[2][1 - side] = &stray;
    page.TrackTextCounts[2][1 - side] = 1;
    page.Coercivity = 2;
    ASSERT_EQ(StartPage(&page), 1);
    // Freeing before the checks matters: a kept caller's pointer would now dangle, whereas the
    // job's records live in its own vectors.
    records.reset();  // the caller frees its arrays right after the call
    const settings::PageRecord& kept = Job().pageRecord;
    ASSERT_EQ(kept.TrackTextCounts[1][side], 2u);
    const settings::TrackTextRecord* copy = kept.TrackTexts[1][side];
    EXPECT_EQ(copy, Job().trackTexts[1][side].data());
    EXPECT_EQ(copy[0].Text[0], u'A');
    EXPECT_EQ(copy[1].Length, 1u);
    EXPECT_EQ(kept.TrackTexts[2][1 - side], nullptr);  // never a borrowed pointer
    EXPECT_EQ(kept.TrackTextCounts[2][1 - side], 0u);
    EXPECT_EQ(kept.Coercivity, 2u);
    // The next StartPage is accepted only once this side has ended.
    EndPage(side == 1);
  }
}

TEST_F(JobInterfaceTest, EndPageDeletesThePanelFilesAndReturnsTheSidesBytes) {
  StartSide(MakeDocument());
  const auto names = PanelNames();
  // A strip of no lines may come without pixels or mask and still moves the job to StripsReceived.
  ASSERT_EQ(OutputStrip(nullptr, 0, 0, nullptr), 1);
  // The recording print path finds no ink, so the marks are set by hand to show that EndPage
  // clears them.
  Job().marks.ink[3] = 1;
  Job().marks.inked = true;
  // The five bytes accepted here are the whole count of the side, since the recording path writes
  // none of its own when EndPage hands it the side.
  WriteOut(Job(), "abcde", 5, kChannelPage);
  EXPECT_EQ(EndPage(1), 5);
  EXPECT_EQ(path_.Recorded().sentSides, std::vector<int>{1});  // the last-side flag handed on
  EXPECT_EQ(Job().state, JobState::SideEnded);
  EXPECT_EQ(Job().stripBuffer, nullptr);
  EXPECT_EQ(Job().marks.ink[3], 0u);
  EXPECT_FALSE(Job().marks.inked);
  for (const auto& name : names) EXPECT_FALSE(Exists(name));
  EXPECT_TRUE(test::TempFolderFiles().empty());
  const settings::PageRecord next = MakePage();
  EXPECT_EQ(StartPage(&next), 1);
  EXPECT_EQ(Job().byteCounter, 0u);  // reset for the new side
  EXPECT_EQ(Job().pageCounter, 2);
}

// EndDoc tells the print path that the document ends, then aborts because the state is not
// SideEnded. It sets the byte counter to 0 before answering, so its result never tells how much
// was sent. EndJob then finds DocumentEnded and does not abort again.
TEST_F(JobInterfaceTest, EndDocDuringASideDropsItUnsent) {
  StartSide(MakeDocument());
  const auto names = PanelNames();
  EXPECT_EQ(EndDoc(), 0);
  EXPECT_EQ(Job().state, JobState::DocumentEnded);
  EXPECT_EQ(Job().outputChannel, kChannelMemory);
  const auto calls = path_.Recorded();
  EXPECT_EQ(calls.documentsEnded, 1);
  EXPECT_TRUE(calls.sentSides.empty());  // the side is aborted, never sent
  EXPECT_EQ(calls.aborts, 1);
  for (const auto& name : names) EXPECT_FALSE(Exists(name));
  EXPECT_EQ(EndJob(), 1);
  EXPECT_EQ(JobRegistry::Instance().FindCurrent(), nullptr);
  EXPECT_TRUE(JobData().empty());
}

// AbortJob answers 1 whenever the thread has a job, even when there was nothing to drop, and it
// leaves the state alone. After an abort the missing strip buffer, not the state, is what marks
// the side as dead.
TEST_F(JobInterfaceTest, AbortActsOnlyWhileASideIsUnderWay) {
  ASSERT_EQ(StartJob(), 1);
  const settings::DocumentRecord document = MakeDocument();
  ASSERT_EQ(StartDoc(&document, printer_, 0), 0);
  EXPECT_EQ(AbortJob(), 1);
  EXPECT_EQ(Job().state, JobState::DocumentStarted);
  const settings::PageRecord page = MakePage();
  ASSERT_EQ(StartPage(&page), 1);
  ASSERT_EQ(OutputStrip(nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(AbortJob(), 1);
  EXPECT_EQ(Job().state, JobState::StripsReceived);  // unchanged
  EXPECT_EQ(Job().stripBuffer, nullptr);
  EXPECT_TRUE(test::TempFolderFiles().empty());
  // The side has no strip buffer any more: further strips are refused.
  const uint8_t row[16] = {};
  // Pixels and mask are both given, so the refusal can only come from the missing strip buffer;
  // null pointers would record the same error code.
  uint8_t mask[16] = {};
  EXPECT_EQ(OutputStrip(row, 0, 1, mask), 0);
  EXPECT_EQ(LastEngineError(), 1);
}

TEST_F(JobInterfaceTest, OutputStripCountsRowsAndRefusesMissingPixels) {
  StartSide(MakeDocument());
  // Room for the larger strip: 4 lines of 16 pixels at three bytes each, 192 bytes, with one mask
  // byte per pixel.
  std::vector<uint8_t> strip(16 * 3 * 4), mask(16 * 4, 0xF0);
  EXPECT_EQ(OutputStrip(strip.data(), 0, 4, mask.data()), 1);
  EXPECT_EQ(Job().state, JobState::StripsReceived);
  EXPECT_EQ(OutputStrip(strip.data(), 4, 3, mask.data()), 1);
  EXPECT_EQ(Job().pageRows, 7u);
  EXPECT_EQ(Job().documentRows, 7u);
  // Either pointer missing is enough for a refusal when there are lines to read. It comes before
  // the print path is asked and before rows are counted, so both counters stay at 4 + 3 = 7.
  EXPECT_EQ(OutputStrip(nullptr, 0, 2, mask.data()), 0);
  EXPECT_EQ(OutputStrip(strip.data(), 0, 2, nullptr), 0);
  EXPECT_EQ(LastEngineError(), 1);
  EXPECT_EQ(Job().pageRows, 7u);
  // Only the strips taken were handed on, with their lines.
  EXPECT_EQ(path_.Recorded().strips, (std::vector<Strip>{{0, 4}, {4, 3}}));
  EXPECT_EQ(path_.Recorded().sidesStarted, 1);
}

// A refusal by the print path does not end the side: the next strip is taken as usual. The caller
// learns of it from the 0 alone.
TEST_F(JobInterfaceTest, AStripThePrintPathRefusesIsNotCounted) {
  StartSide(MakeDocument());
  std::vector<uint8_t> strip(16 * 3 * 2), mask(16 * 2, 0);
  path_.RefuseStrips(true);
  EXPECT_EQ(OutputStrip(strip.data(), 0, 2, mask.data()), 0);
  EXPECT_EQ(Job().pageRows, 0u);
  EXPECT_EQ(Job().documentRows, 0u);
  // Among the job calls only StartJob clears the last error, so this 0 also relies on nothing
  // having failed earlier in the test.
  EXPECT_EQ(LastEngineError(), 0);  // no error code is recorded
  path_.RefuseStrips(false);
  EXPECT_EQ(OutputStrip(strip.data(), 2, 2, mask.data()), 1);
  EXPECT_EQ(Job().pageRows, 2u);
  // The recording path notes a strip before refusing it, so the refused one is listed here
  // although its rows were not counted.
  EXPECT_EQ(path_.Recorded().strips, (std::vector<Strip>{{0, 2}, {2, 2}}));
}

// Both EndPage calls answer 0 because the recording path writes no bytes, so the proof that the
// sides were sent lies in its record. EndDoc finds SideEnded and therefore does not abort.
TEST_F(JobInterfaceTest, EachSideOfATwoSidedCardIsSentWithItsFlag) {
  StartSide(MakeDocument(2));
  EXPECT_EQ(EndPage(0), 0);
  const settings::PageRecord back = MakePage();
  ASSERT_EQ(StartPage(&back), 1);
  EXPECT_EQ(EndPage(1), 0);
  EXPECT_EQ(EndDoc(), 0);
  const auto calls = path_.Recorded();
  EXPECT_EQ(calls.sentSides, (std::vector<int>{0, 1}));
  EXPECT_EQ(calls.sidesStarted, 2);
  EXPECT_EQ(calls.documentsEnded, 1);
  EXPECT_EQ(calls.aborts, 0);
}

TEST_F(JobInterfaceTest, APanelFileThatCannotBeCreatedFailsTheSideWithError2) {
  ASSERT_EQ(StartJob(), 1);
  const settings::DocumentRecord document = MakeDocument();
  ASSERT_EQ(StartDoc(&document, printer_, 0), 0);
  // The names have to be taken after StartDoc, which sets their prefix.
  const auto names = PanelNames();
  // Someone else's file holds the 14th name.
  const auto planted = *files::HostPath(names[13]);
  std::filesystem::create_directories(planted.parent_path());
  std::ofstream(planted) << "not the engine's";
  const settings::PageRecord page = MakePage();
  EXPECT_EQ(StartPage(&page), 0);
  EXPECT_EQ(LastEngineError(), 2);
  EXPECT_EQ(Job().pageCounter, 0);
  // The state moves to SideStarted before the files are created and is not taken back on failure.
  // The caller must still end or abort the side to get rid of the files already made.
  EXPECT_EQ(Job().state, JobState::SideStarted);
  EXPECT_EQ(Job().stripBuffer, nullptr);
  // The files are made in order, so the taken name at index 13 leaves 0 to 12 on disk. They are
  // closed at once but deleted only when the side ends.
  for (int i = 0; i < 13; ++i) {
    EXPECT_TRUE(Exists(names[static_cast<size_t>(i)]));
    EXPECT_FALSE(Job().panelFiles.IsOpen(i));
  }
  const uint8_t row[16] = {};
  uint8_t mask[16] = {};
  EXPECT_EQ(OutputStrip(row, 0, 1, mask), 0);  // no strip buffer: refused, no crash
  EXPECT_EQ(LastEngineError(), 1);
  // EndPage does not check the state, so it can clean up after a side whose start failed.
  EndPage(1);
  for (int i = 0; i < 13; ++i) EXPECT_FALSE(Exists(names[static_cast<size_t>(i)]));
  EXPECT_TRUE(Exists(names[13]));  // never the engine's to delete
}

// StartJob finds the thread's entry and reuses it instead of adding one, so it has to drop the
// strip buffer, panel files and copies file itself.
TEST_F(JobInterfaceTest, StartJobAgainStartsOverWithoutTheOldJobsFiles) {
  StartSide(MakeDocument(1, 3, 1));
  WriteOut(Job(), "old card", 8, kChannelPage);
  ASSERT_TRUE(Job().copies.IsOpen());
  const auto copies_path = Job().copies.Path();
  // An error is planted so that the 0 after StartJob shows a reset and not merely a job without
  // failures.
  Job().lastError = EngineError::PanelFilesFailed;
  EXPECT_EQ(StartJob(), 1);
  EXPECT_EQ(Job().state, JobState::JobStarted);
  EXPECT_EQ(LastEngineError(), 0);
  EXPECT_FALSE(Job().copies.IsOpen());
  EXPECT_FALSE(Exists(copies_path));
  EXPECT_TRUE(test::TempFolderFiles().empty());
  EXPECT_EQ(Job().printer, printer_);  // the same context goes on
  EXPECT_EQ(JobRegistry::Instance().Count(), 1u);
}

// The two threads meet twice at the barrier: first when the other job exists, then when the checks
// are done and that thread may end its job. Without the second meeting, EndJob could remove the
// entry before it is counted.
TEST_F(JobInterfaceTest, ExitInstanceDropsOnlyTheCallingThreadsJob) {
  StartSide(MakeDocument(1, 2, 1));
  WriteOut(Job(), "card", 4, kChannelPage);
  std::atomic<bool> other_started = false;
  std::barrier sync(2);
  std::thread other([&] {
    other_started = StartJob() == 1;
    sync.arrive_and_wait();  // the main thread exits the library
    sync.arrive_and_wait();
    EndJob();
  });
  sync.arrive_and_wait();
  // Expectations only until the other thread is released and joined.
  EXPECT_TRUE(other_started);
  EXPECT_EQ(JobRegistry::Instance().Count(), 2u);
  // The object's destructor calls ExitInstance again at the end of the test. By then this thread
  // has no entry, and removing a missing one does nothing.
  CQ47FMTERApp app;
  app.ExitInstance();
  EXPECT_EQ(JobRegistry::Instance().FindCurrent(), nullptr);
  EXPECT_EQ(JobRegistry::Instance().Count(), 1u);
  EXPECT_TRUE(test::TempFolderFiles().empty());
  sync.arrive_and_wait();
  other.join();
  EXPECT_EQ(JobRegistry::Instance().Count(), 0u);
}

}  // namespace
}  // namespace qvk::cardfm
