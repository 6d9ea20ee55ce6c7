#include "silentinstall/setupwizard/log/marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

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
      {{kMarkPrinterExists}, "0x00000001\r\n"},
      {{kMarkPrinterExists, kMarkPrinterOnOtherPort}, "0x00000003\r\n"},
      {{kMarkRemovalFinished}, "0x00000000\r\n0x00040000\r\n"},
      {{31}, "0x80000000\r\n"},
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
  EXPECT_EQ(FileText(), "0x00000001\r\n");
}

// As the log's folder: a new folder is made, one level of it.
TEST_F(MarksTest, ANewFolderIsMadeAndOneThatCannotBeMadeIsRefused) {
  EXPECT_TRUE(OpenMarksFile(u"C:\\Logs\\run"));
  EXPECT_TRUE(files::FileExists(u"C:\\Logs\\run\\marks"));
  EXPECT_FALSE(OpenMarksFile(u"C:\\Missing\\run"));
  EXPECT_FALSE(files::FileExists(u"C:\\Missing\\run\\marks"));
}

// A name planted in the folder before the run (a link to another file, a
// second name of one) is replaced by the run's own file; what it pointed
// at keeps every byte.
TEST_F(MarksTest, APlantedLinkIsReplacedAndWhatItNamesIsKept) {
  const fs::path outside = root() / "drive_c" / "hosts";
  const fs::path planted = root() / "drive_c" / "Logs" / "marks";
  const std::function<void()> plants[] = {
      [&] { fs::create_symlink(outside, planted); },
      [&] { fs::create_hard_link(outside, planted); },
      [&] { fs::create_symlink(root() / "drive_c" / "missing", planted); },
  };
  for (const auto& plant : plants) {
    fs::remove(planted);
    std::ofstream(outside, std::ios::trunc) << "127.0.0.1 localhost\n";
    plant();
    ASSERT_TRUE(OpenMarksFile(kFolder));
    EXPECT_TRUE(SetMark(kMarkPrinterExists));
    EXPECT_FALSE(fs::is_symlink(planted));
    EXPECT_EQ(FileText(), "0x00000001\r\n");
    EXPECT_EQ(files::ReadFileBytes(u"C:\\hosts").value_or(std::vector<uint8_t>{}).size(), 20u);
    EXPECT_FALSE(fs::exists(root() / "drive_c" / "missing"));
  }
}

// A link planted once the run has made its file is not written through.
TEST_F(MarksTest, ALinkPlantedDuringTheRunIsNotWrittenThrough) {
  const fs::path outside = root() / "drive_c" / "hosts";
  const fs::path planted = root() / "drive_c" / "Logs" / "marks";
  std::ofstream(outside) << "keep";
  ASSERT_TRUE(OpenMarksFile(kFolder));
  fs::remove(planted);
  fs::create_symlink(outside, planted);
  EXPECT_FALSE(SetMark(kMarkPrinterExists));
  EXPECT_EQ(files::ReadFileBytes(u"C:\\hosts"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// A folder in the file's place cannot be made the marks file.
TEST_F(MarksTest, AFolderInTheFilesPlaceIsRefused) {
  fs::create_directories(root() / "drive_c" / "Logs" / "marks" / "inner");
  EXPECT_FALSE(OpenMarksFile(kFolder));
  EXPECT_TRUE(fs::is_directory(root() / "drive_c" / "Logs" / "marks" / "inner"));
}

}  // namespace
}  // namespace qvk::setup
