// The encoding page as a person meets it: the stripe markers rebuilt at
// each keystroke and kept within their fields, the coercivity, and the
// card-encoding tool started from the page and ended with it.
#include "driver/ui/plugin/pages/encoding_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver/settings/job_records.h"
#include "driver/settings/settings.h"
#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

using namespace encoding;
using settings::PrivateDevmode;
namespace fs = std::filesystem;

// The argument OpenSheet takes for this page; the page itself passes 5 to PageShown.
constexpr int kEncodingPage = 4;

// A little-endian u32 of the record at a byte offset.
uint32_t U32At(const PrivateDevmode& record, size_t offset) {
  // Copied bytewise, so the offset need not be aligned. Reading by offset checks the record's
  // layout, which a read through the member's name would not show.
  uint32_t value = 0;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(value));
  return value;
}
std::u16string TextAt(const PrivateDevmode& record, size_t offset) {
  // The offset is in bytes, so it is added before the cast to characters. The length is bounded by
  // the field, so a text without a terminator does not run into the next one.
  const auto* field =
      reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(&record) + offset);
  return std::u16string(field, text::BoundedLength(field, settings::kPathChars));
}

class EncodingPageTest : public test::SheetPagesTest {
 protected:
  // The order matters: the page loads its controls from the record when it is created, so the
  // settings have to be stored before the sheet opens.
  void OpenDefault() {
    InstallQueue();
    StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
    OpenSheet(kEncodingPage);
  }
};

TEST_F(EncodingPageTest, TheDefaultRecordShowsTheDefaultMarkersAndLeavesTheSheetUnchanged) {
  OpenDefault();
  EXPECT_EQ(TextOf(kStartCharactersEdit), u"~");
  EXPECT_EQ(TextOf(1638), u"%");
  EXPECT_EQ(TextOf(1643), u";");
  EXPECT_EQ(TextOf(1653), u"#");
  for (const int edit : kEndSentinelEdits) EXPECT_EQ(TextOf(edit), u"?") << edit;
  EXPECT_EQ(Items(kCoercivityList), (std::vector<std::u16string>{u"LoCo", u"HiCo"}));
  EXPECT_EQ(Selected(kCoercivityList), 1);
  EXPECT_EQ(TextOf(kEncodingToolButton), u"Encoding Tool");
  EXPECT_EQ(TextOf(1639), u"End sentinel:");
  // Filling the edits raises change notices, and this shows that they do not count as a person's
  // change.
  EXPECT_FALSE(SheetChanged());
}

TEST_F(EncodingPageTest, StartCharactersRebuildEveryStartMarker) {
  OpenDefault();
  ASSERT_TRUE(Type(kStartCharactersEdit, u"AB"));
  const PrivateDevmode& r = Record();
  // The start markers begin at 27424 and take 260 two-byte characters each, so tracks 1 and 2
  // follow at +520 and +1040. After them, at 27424 + 1560 = 28984, come the three lengths, four
  // bytes apart. The start characters themselves are at 30568.
  EXPECT_EQ(TextAt(r, 30568), u"AB");
  EXPECT_EQ(TextAt(r, 27424), u"AB%");
  EXPECT_EQ(TextAt(r, 27424 + 520), u"AB;");
  EXPECT_EQ(TextAt(r, 27424 + 1040), u"AB#");
  for (const size_t offset : {28984u, 28988u, 28992u}) EXPECT_EQ(U32At(r, offset), 3u) << offset;
  EXPECT_TRUE(SheetChanged());
}

TEST_F(EncodingPageTest, AnEndSentinelIsTheEndMarkerAndTypingTheOldOneBackRestoresIt) {
  OpenDefault();
  ASSERT_TRUE(Type(1640, u"%"));
  // Offset 32648 holds the sentinel as typed, 28996 the end marker made from it, and 30556 that
  // marker's length: 28996 + 3 * 520 = 30556.
  EXPECT_EQ(TextAt(Record(), 32648), u"%");
  EXPECT_EQ(TextAt(Record(), 28996), u"%");
  EXPECT_EQ(U32At(Record(), 30556), 1u);
  EXPECT_EQ(TextAt(Record(), 27424), u"~%");  // the start marker stays
  ASSERT_TRUE(Type(1640, u"?"));
  EXPECT_EQ(TextAt(Record(), 32648), u"?");
  EXPECT_EQ(TextAt(Record(), 28996), u"?");
  EXPECT_EQ(U32At(Record(), 30556), 1u);
}

TEST_F(EncodingPageTest, ASentinelEditedEmptyLeavesTheStartCharactersAlone) {
  OpenDefault();
  // Selected and deleted: the edits are emptied.
  ASSERT_TRUE(ui::SetWindowTextW(Item(1643), u""));
  ASSERT_TRUE(ui::SetWindowTextW(Item(1645), u""));
  // Track 1's start marker shrinks to the start characters alone, length 1, while its end marker
  // becomes empty with length 0. An empty sentinel is a valid text, not a refused one.
  EXPECT_EQ(TextAt(Record(), 27424 + 520), u"~");
  EXPECT_EQ(U32At(Record(), 28988), 1u);
  EXPECT_EQ(TextAt(Record(), 28996 + 520), u"");
  EXPECT_EQ(U32At(Record(), 30560), 0u);
}

TEST_F(EncodingPageTest, LoCoStoresZeroAndHiCoAgainStoresNothing) {
  OpenDefault();
  // HiCo is already stored, so choosing it again must not mark the sheet; the check has to come
  // before LoCo is chosen.
  Choose(kCoercivityList, 1);
  EXPECT_FALSE(SheetChanged());
  Choose(kCoercivityList, 0);
  EXPECT_EQ(U32At(Record(), 34208), kLoCo);
  EXPECT_TRUE(SheetChanged());
}

TEST_F(EncodingPageTest, TypingPastTheFieldNeverWritesPastAMarker) {
  OpenDefault();
  ASSERT_TRUE(Type(kStartCharactersEdit, std::u16string(300, u'x')));
  const PrivateDevmode& r = Record();
  const size_t typed = text::View(r.TrackPrefix).size();
  // The limit is 259 - 1 = 258, so of 300 keystrokes 258 stay. With the one-character sentinel the
  // marker is exactly full at 259, and its terminator sits at index 259.
  EXPECT_EQ(typed, kMarkerChars - 1);  // the longest start sentinel has one character
  for (int t = 0; t < settings::kTrackCount; ++t) {
    EXPECT_EQ(r.TrackStartMarkerLengths[t], kMarkerChars) << t;
    EXPECT_EQ(r.TrackStartMarkers[t][kMarkerChars], u'\0') << t;
    EXPECT_EQ(text::View(r.TrackStartMarkers[t]).back(), std::u16string(u"%;#")[t]) << t;
  }
  // A sentinel then has no room left: its keystroke is refused.
  ASSERT_TRUE(Type(1638, u"%%"));
  EXPECT_EQ(text::View(r.StartSentinels[0]), u"%");
  EXPECT_EQ(TextOf(1638), u"%");
  EXPECT_EQ(r.TrackStartMarkerLengths[0], kMarkerChars);
  // End sentinels take up to 259 characters.
  ASSERT_TRUE(Type(1655, std::u16string(300, u'e')));
  EXPECT_EQ(r.TrackEndMarkerLengths[2], kMarkerChars);
  EXPECT_EQ(r.TrackEndMarkers[2][kMarkerChars], u'\0');
}

TEST_F(EncodingPageTest, ATextSetThatDoesNotFitIsRefusedAndTheEditShowsTheStoredOne) {
  OpenDefault();
  // The limit lets this through: 259 less the one start character leaves 258. SetWindowTextW then
  // bypasses the edit's limit, so the handler has to refuse the 100 characters: 100 + 200 = 300.
  ASSERT_TRUE(Type(1638, std::u16string(200, u's')));
  // The start characters may now take 59; a longer text set at once is refused.
  ASSERT_TRUE(ui::SetWindowTextW(Item(kStartCharactersEdit), std::u16string(100, u'c')));
  EXPECT_EQ(text::View(Record().TrackPrefix), u"~");
  EXPECT_EQ(TextOf(kStartCharactersEdit), u"~");
  // One start character and 200 of the sentinel.
  EXPECT_EQ(Record().TrackStartMarkerLengths[0], 201u);
}

// Calls the setters without a page, so nothing refuses a long text beforehand and the cutting
// inside them is what is tested.
TEST(TrackMarkers, AreRebuiltFromTheirPartsAndCutToTheirFields) {
  auto record = std::make_unique<PrivateDevmode>();
  settings::SetPrivateDefaults(nullptr, record.get());
  SetTrackStartCharacters(record.get(), u"");
  EXPECT_EQ(text::View(record->TrackStartMarkers[1]), u";");
  EXPECT_EQ(record->TrackStartMarkerLengths[1], 1u);
  SetTrackStartCharacters(record.get(), u"AB");
  SetTrackStartSentinel(record.get(), u"", 2);
  EXPECT_EQ(text::View(record->TrackStartMarkers[2]), u"AB");
  EXPECT_EQ(record->TrackStartMarkerLengths[2], 2u);
  SetTrackEndSentinel(record.get(), u"!!", 0);
  EXPECT_EQ(text::View(record->TrackEndMarkers[0]), u"!!");
  EXPECT_EQ(record->TrackEndMarkerLengths[0], 2u);
  // Parts that together pass the field are cut to it, never past it.
  SetTrackStartCharacters(record.get(), std::u16string(300, u'a'));
  EXPECT_EQ(text::View(record->TrackPrefix).size(), kMarkerChars);
  // The 259 start characters fill the marker by themselves, so the sentinel of track 0 finds no
  // room and the length stays 259.
  EXPECT_EQ(record->TrackStartMarkerLengths[0], kMarkerChars);
  EXPECT_EQ(record->TrackStartMarkers[0][kMarkerChars], u'\0');
  EXPECT_EQ(record->TrackEndMarkers[0][0], u'!');  // the next field is untouched
}

// ---- The card-encoding tool ----

// A package folder of the test's own: the plug-in and its resource library
// beside the encoding tool's test double.
class EncodingToolTest : public EncodingPageTest {
 protected:
  // The base class is set up first and the folder is made below root(). The line file's name is
  // put into the environment before a test can start the tool, so that the tool finds it there.
  void SetUp() override {
    EncodingPageTest::SetUp();
    package_ = root() / "package";
    fs::create_directories(package_);
    const fs::path bin = qvk::test::BinDir();
    for (const char* file : {"QVK7100UI.so", "QVK7100RC.so", "QVK7100CL.so"})
      fs::copy_file(bin / file, package_ / file);
    fs::copy_file(bin / "tool_doubles" / "QVK7100EncodingTool", package_ / "QVK7100EncodingTool");
    lines_ = root() / "tool_lines.txt";
    ::setenv("QVK_TOOL_LINE_FILE", lines_.c_str(), 1);
  }
  void TearDown() override {
    EncodingPageTest::TearDown();
    ::unsetenv("QVK_TOOL_LINE_FILE");
  }
  std::vector<std::string> Lines() const {
    // A file that does not exist yet gives an empty list, which stands for a tool that has not
    // written its line.
    std::ifstream in(lines_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path package_;
  fs::path lines_;
};

TEST_F(EncodingToolTest, TheButtonStartsTheToolForThePrinterAndClosingTheSheetEndsIt) {
  InstallQueue();
  OpenSheet(kEncodingPage, package_);
  Click(kEncodingToolButton);
  // The lines are read once the tool's window exists, so that the comparison does not run ahead of
  // its start.
  ASSERT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(u"P1 Encoding Tool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  const std::string folder = package_.string() + "/";
  // The command line names the tool with .exe, although the copied file has no extension. The
  // printer's name and the language are passed as quoted arguments.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"\"" + folder +
                                               "QVK7100EncodingTool.exe\" -printer \"P1\" "
                                               "-langid \"1033\""}));
  Click(kEncodingToolButton);  // a second click brings the running tool to the front
  EXPECT_EQ(Lines().size(), 1u);
  // Closing destroys the page, whose WM_DESTROY ends the tool; the window is therefore awaited
  // until it is gone.
  CloseSheet();
  EXPECT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(u"P1 Encoding Tool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
}

// ---- Snapshots, for a person to look at ----

TEST_F(EncodingPageTest, SnapshotsInEnglishAndChinese) {
  InstallQueue();
  for (const uint32_t language : {1033u, 2052u}) {
    // 1033 is US English and 2052 Simplified Chinese. The language is stored before each opening,
    // because the page sets its texts when it is created.
    StoreSettings([&](spool::DevMode&, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      r.UiLanguage = language;
    });
    OpenSheet(kEncodingPage);
    if (language == 2052) {
      EXPECT_EQ(TextOf(kEncodingToolButton), u"编码工具");
    }
    const fs::path png =
        qvk::test::SnapshotPath("encoding_page_" + std::to_string(language) + ".png");
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(page_, png, &error)) << error;
    CloseSheet();
  }
}

}  // namespace
}  // namespace qvk::driver
