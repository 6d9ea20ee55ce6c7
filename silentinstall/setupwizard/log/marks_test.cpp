#include "silentinstall/setupwizard/log/marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::setup {
namespace {

class MarksTest : public test::HostRootTest {
 protected:
  static constexpr char16_t kFolder[] = u"C:\\Logs";
  static constexpr char16_t kFile[] = u"C:\\Logs\\marks";

  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kFolder));
  }
  std::string FileText() {
    const auto bytes = files::ReadFileBytes(kFile);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(no file)";
  }
};

TEST_F(MarksTest, EachWordIsOneLineOfEightHexDigits) {
  struct Case {
    std::vector<uint32_t> bits;
    std::string text;
  };
  const Case cases[] = {
      {{kMarkPrinterExists}, "0x00000001\n"},
      {{kMarkPrinterExists, kMarkPrinterOnOtherPort}, "0x00000003\n"},
      {{kMarkRemovalFinished}, "0x00000000\n0x00040000\n"},
      {{31}, "0x80000000\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenMarksFile(kFolder));
    EXPECT_EQ(FileText(), "");
    for (const uint32_t bit : c.bits) EXPECT_TRUE(SetMark(bit));
    EXPECT_EQ(FileText(), c.text);
  }
}

TEST_F(MarksTest, WithoutTheSwitchNothingIsMarked) {
  ASSERT_TRUE(OpenMarksFile(kFolder));
  EXPECT_FALSE(SetMarkIfEnabled(false, kMarkPrinterExists));
  EXPECT_EQ(FileText(), "");
  EXPECT_TRUE(SetMarkIfEnabled(true, kMarkPrinterExists));
  EXPECT_EQ(FileText(), "0x00000001\n");
}

// As the log's folder: a new folder is made, one level of it.
TEST_F(MarksTest, ANewFolderIsMadeAndOneThatCannotBeMadeIsRefused) {
  EXPECT_TRUE(OpenMarksFile(u"C:\\Logs\\run"));
  EXPECT_TRUE(files::FileExists(u"C:\\Logs\\run\\marks"));
  EXPECT_FALSE(OpenMarksFile(u"C:\\Missing\\run"));
  EXPECT_FALSE(files::FileExists(u"C:\\Missing\\run\\marks"));
}

}  // namespace
}  // namespace qvk::setup
