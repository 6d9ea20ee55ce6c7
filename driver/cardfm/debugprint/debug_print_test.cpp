#include "driver/cardfm/debugprint/debug_print.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cardfm {
namespace {

class DebugPrintTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Users\\Public\\ORBANE\\Config"));
  }
  std::string Log() const {
    std::ifstream in(root() / "drive_c/Users/Public/ORBANE/Config/log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  sys::DebugCapture debug_;
};

int ArgsW(std::uint32_t maximum, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int whole = DebugPrintArgsW(maximum, format, args);
  va_end(args);
  return whole;
}

TEST_F(DebugPrintTest, AWideTraceOfTheFullMaximumGetsNoLineBreak) {
  const std::u16string text(260, u'x');
  EXPECT_EQ(DebugPrintW(u"%s", text.c_str()), 1);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{std::string(260, 'x')});
  EXPECT_EQ(Log(), std::string(260, 'x') + "\r\n" + std::string(1, '\0'));
}

TEST_F(DebugPrintTest, TheLogGetsTheTextTwoLineBreaksAndTheTerminator) {
  const std::u16string text(258, u'y');
  EXPECT_EQ(DebugPrintW(u"%s", text.c_str()), 1);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{std::string(258, 'y') + "\r\n"});
  EXPECT_EQ(Log(), std::string(258, 'y') + "\r\n\r\n" + std::string(1, '\0'));
  EXPECT_EQ(DebugPrintW(u"n=%d %s", 5, u"ok"), 1);
  EXPECT_EQ(debug_.Lines().back(), "n=5 ok\r\n");
  EXPECT_EQ(Log().substr(258 + 5), std::string("n=5 ok\r\n\r\n") + '\0');
}

TEST_F(DebugPrintTest, OneShortOfTheMaximumGetsHalfALineBreak) {
  EXPECT_EQ(ArgsW(4, u"abc"), 1);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{"abc\r"});
}

TEST_F(DebugPrintTest, ALongerTextIsCutOutputAndAnswersZero) {
  EXPECT_EQ(ArgsW(5, u"%s", u"abcdefgh"), 0);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{"abcde"});
  EXPECT_EQ(Log(), std::string("abcde\r\n") + '\0');
}

TEST_F(DebugPrintTest, NoFormatOrNoMaximumOutputsNothing) {
  EXPECT_EQ(ArgsW(0, u"abc"), 0);
  EXPECT_EQ(ArgsW(10, nullptr), 0);
  EXPECT_EQ(ArgsW(10, u"%y"), 0) << "a refused format";
  EXPECT_TRUE(debug_.Lines().empty());
  EXPECT_EQ(Log(), "");
}

// The narrow copy has 1024 bytes: a maximum beyond 511 characters is taken as
// 511, and a text of three-byte characters is cut whole before the limit.
TEST_F(DebugPrintTest, TheNarrowCopyNeverPassesItsBuffer) {
  const std::u16string text(600, u'z');
  EXPECT_EQ(ArgsW(100000, u"%s", text.c_str()), 0);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{std::string(511, 'z')});
  const std::u16string wide(511, u'\u4E2D');  // 3 bytes each in the OEM code page here
  EXPECT_EQ(ArgsW(511, u"%s", wide.c_str()), 1);
  const std::string log = Log();
  const std::string entry = log.substr(511 + 2 + 1);
  EXPECT_EQ(entry.size(), kNarrowTraceBytes)
      << "341 characters of 3 bytes, no room for CR LF, the terminator";
  EXPECT_EQ(entry.back(), '\0');
}

TEST_F(DebugPrintTest, NarrowTracesGoThroughTheDriverLog) {
  EXPECT_EQ(DebugPrintA("%s=%d", "copies", 3), 1);
  EXPECT_EQ(DebugPrintA(nullptr), 0);
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>{"copies=3\r\n"});
  EXPECT_EQ(Log(), "copies=3\r\n\r\n");
}

TEST(PathFileNameTest, CutsBehindTheLastBackslash) {
  const char* trailing = "a\\b\\";
  EXPECT_EQ(PathFileName(trailing), trailing + 4);
  EXPECT_STREQ(PathFileName(trailing), "");
  const char* bare = "log.txt";
  EXPECT_EQ(PathFileName(bare), bare);
  EXPECT_STREQ(PathFileName("C:\\Users\\Public\\log.txt"), "log.txt");
  EXPECT_EQ(PathFileName(nullptr), nullptr);
}

}  // namespace
}  // namespace qvk::cardfm
