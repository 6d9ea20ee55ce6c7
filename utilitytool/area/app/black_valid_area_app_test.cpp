/*
 * Runs the application object on a thread of the test process, with a double for the caller's
 * memory and the fixture's channel for the hand-back. The tests set up the double, start the
 * application, look at the mode its window shows, then end the dialog and check what was sent. One
 * further test leaves the dialog out and reads this process's own memory through the real reader.
 */
#include "utilitytool/area/app/black_valid_area_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/system/system.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/directory/ui_testing.h"
#include "utilitytool/area/dialog/area_dialog_fixture.h"

namespace qvk::area {
namespace {

// Answers each read with `answer` bytes of `record` and remembers what was asked.
struct MemoryDouble : CallerMemory {
  // Runs on the application's thread while the test looks at the requests from its own, hence the
  // lock. With an answer of 1000 and a size of 1048 it copies and reports 1000 bytes, a short
  // read.
  size_t Read(uint32_t process_id, uint64_t address, void* into, size_t size) override {
    std::lock_guard lock(mutex);
    asked.push_back({process_id, address, size});
    const size_t n = std::min(answer, size);
    std::memcpy(into, &record, n);
    return n;
  }
  struct Ask {
    uint32_t processId;
    uint64_t address;
    size_t size;
  };
  std::mutex mutex;
  std::vector<Ask> asked;
  settings::BlackAreaRecord record = CallerRecord(kUndefined, kLandscape, {{1, 2, 3, 4}});
  size_t answer = sizeof(settings::BlackAreaRecord);
};

class AreaAppTest : public AreaDialogTest {
 protected:
  // Runs the application on a thread, as the program's main does.
  bool Start(std::u16string line, const std::u16string& title) {
    // The line is captured by copy, because the thread goes on after this call has returned.
    thread_ = std::thread([this, line] {
      CBlackValidAreaApp app(line, memory_, channel_);
      result_ = app.InitInstance() ? 1 : 0;
    });
    window_ = ui::WaitForWindow(title);
    return window_ != nullptr;
  }
  int ShownMode() const {
    return ui::ComboBox_View(ui::GetDlgItem(window_, kAreaModeCombo)).selected;
  }
  MemoryDouble memory_;
};

TEST_F(AreaAppTest, WithoutArgumentsTheDefaultRecordOpensUntitledAndOkSendsToNoWindow) {
  // Set before the start, since the application reads the record before its window appears.
  memory_.answer = 0;  // no process 0 to read
  ASSERT_TRUE(Start(u"\"QVK7100 BlackValidArea.exe\"", u"Black Valid Area Setting"));
  EXPECT_EQ(ShownMode(), kWholeCard);
  const settings::BlackAreaRecord record = HandedBack(false);
  EXPECT_EQ(channel_.sent()[0].target.processId, 0u);
  EXPECT_EQ(channel_.sent()[0].target.window, 0u);
  EXPECT_EQ(record.mode, kWholeCard);
  EXPECT_EQ(record.orientation, kLandscape);
  // The default record starts with a count of 0, yet the one handed back counts 1.
  EXPECT_EQ(record.count, 1);
  EXPECT_EQ(result_, 0);  // InitInstance gives false: no message loop follows
}

TEST_F(AreaAppTest, TheCallersRecordIsReadWholeFromItsAddressAbove4Gb) {
  // 4294967296 is 2 to the 32nd, so an address cut to 32 bits anywhere on the way would arrive as
  // 0.
  ASSERT_TRUE(
      Start(u"\"C:\\QVK7100 BlackValidArea.exe\" P1 -printer \"P1\" -handleid \"99\" "
            u"-blackarea \"4294967296\" -processid \"7\" -langid \"1033\"",
            u"P1_BlackValidArea"));
  {
    std::lock_guard lock(memory_.mutex);
    ASSERT_EQ(memory_.asked.size(), 1u);
    EXPECT_EQ(memory_.asked[0].processId, 7u);
    EXPECT_EQ(memory_.asked[0].address, 0x100000000u);
    EXPECT_EQ(memory_.asked[0].size, 1048u);
  }
  EXPECT_EQ(ShownMode(), kUndefined);
  const settings::BlackAreaRecord record = HandedBack(false);
  EXPECT_EQ(channel_.sent()[0].target.processId, 7u);
  EXPECT_EQ(channel_.sent()[0].target.window, 99u);
  EXPECT_EQ(Sides(record.rects[0]), (std::array{1, 2, 3, 4}));
}

TEST_F(AreaAppTest, AShortReadOpensTheDefaultRecord) {
  // 48 bytes short of the record. The double's record has the mode kUndefined, so seeing
  // kWholeCard below shows that the 1000 copied bytes were dropped.
  memory_.answer = 1000;
  ASSERT_TRUE(Start(u"e -printer \"P1\" -blackarea \"16\" -processid \"7\"", u"P1_BlackValidArea"));
  EXPECT_EQ(ShownMode(), kWholeCard);
  ui::UiDriver(window_).click(kCancelButton);
  Ended();
  EXPECT_TRUE(channel_.sent().empty());
}

TEST(AreaCallerRecord, TheRealReaderReadsALiveProcess) {
  const settings::BlackAreaRecord mine = CallerRecord(kDefined, kPortrait, {{5, 6, 7, 8}});
  CallerMemory memory;
  AreaEditorArguments arguments;
  arguments.processId = sys::GetCurrentProcessId();
  arguments.blackArea = reinterpret_cast<uintptr_t>(&mine);
  const settings::BlackAreaRecord read = ReadCallerAreaRecord(arguments, memory);
  // Compares the whole record byte by byte, so a difference in any field shows.
  EXPECT_EQ(std::memcmp(&read, &mine, sizeof mine), 0);
  arguments.blackArea = 0;  // nothing mapped there
  const settings::BlackAreaRecord fallback = ReadCallerAreaRecord(arguments, memory);
  const settings::BlackAreaRecord expected = DefaultAreaRecord();
  EXPECT_EQ(std::memcmp(&fallback, &expected, sizeof fallback), 0);
}

}  // namespace
}  // namespace qvk::area
