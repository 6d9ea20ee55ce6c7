/*
 * Checks that a FileView shows a file's exact bytes, keeps them when another file takes the name,
 * and passes them on when moved. A table of paths that cannot be mapped then pins the last error
 * for each.
 */
#include "platform/files/file_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::files {
namespace {

// Creates C:\Data, the folder that the test paths share.
class FileViewTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Data"));
  }
};

TEST_F(FileViewTest, AViewHoldsTheFileAndKeepsItsBytesAcrossAReplacingRename) {
  // The zero and 0xFF show that bytes pass through as they are, with no end at a zero.
  const std::vector<uint8_t> first = {'c', 'a', 'r', 'd', 0, 0xFF};
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\t.bin", first));
  FileView view = FileView::MapReadOnly(u"C:\\Data\\t.bin");
  ASSERT_TRUE(view.IsOpen());
  EXPECT_EQ(std::vector<uint8_t>(view.bytes().begin(), view.bytes().end()), first);
  // A file renamed into its place leaves the mapped one as it was.
  ASSERT_TRUE(ReplaceFileBytes(u"C:\\Data\\t.bin", std::vector<uint8_t>{1, 2, 3}));
  // The rename changes which file the name stands for; the mapping still holds the old one.
  EXPECT_EQ(std::vector<uint8_t>(view.bytes().begin(), view.bytes().end()), first);
  FileView moved = std::move(view);
  EXPECT_FALSE(view.IsOpen());  // NOLINT(bugprone-use-after-move): a moved view is closed
  EXPECT_EQ(moved.bytes().size(), first.size());
  // A fresh mapping of the same name finds the three new bytes.
  EXPECT_EQ(FileView::MapReadOnly(u"C:\\Data\\t.bin").bytes().size(), 3u);
}

TEST_F(FileViewTest, WhatCannotBeMappedSaysWhy) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\empty.bin", {}));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\real.bin", std::vector<uint8_t>{7}));
  // The link's target can be mapped, so the refusal must come from the link itself.
  std::filesystem::create_symlink(*HostPath(u"C:\\Data\\real.bin"),
                                  *HostPath(u"C:\\Data\\link.bin"));
  const struct {
    const char16_t* path;
    uint32_t error;
  } cases[] = {
      {u"C:\\Data\\missing.bin", ERROR_FILE_NOT_FOUND},
      {u"C:\\Missing\\t.bin", ERROR_PATH_NOT_FOUND},
      {u"C:\\Data", ERROR_ACCESS_DENIED},
      {u"C:\\Data\\link.bin", ERROR_ACCESS_DENIED},
      {u"C:\\Data\\empty.bin", ERROR_FILE_INVALID},
      {u"relative.bin", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared first, so that a code left by the case before cannot pass for this one's.
    sys::SetLastError(0);
    const FileView view = FileView::MapReadOnly(c.path);
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(view.bytes().empty());
    EXPECT_EQ(sys::GetLastError(), c.error) << std::u16string(c.path).size();
  }
}

}  // namespace
}  // namespace qvk::files
