/*
 * Plants links, pipes and folders where the no-follow functions expect real folders and plain
 * files, and checks that the calls fail with the right error and leave a file outside the drive
 * untouched. The fixture puts that file, holding "keep", beside drive_c under the same root, and
 * tests read it again after the calls that could have reached it. Planting and checking go through
 * std::filesystem and plain streams, so the functions under test are not used to judge themselves.
 */
#include "platform/files/no_follow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::files {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> NoFollowBytes(std::string_view s) { return {s.begin(), s.end()}; }

// Reads a host path directly and follows links. A file that cannot be opened gives an empty
// string, so it never equals the "keep" expected of the outside file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Prepares the folder the tests write in and, out of reach of any Windows path, the outside file
// that must not change.
class NoFollowTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Users\\Public\\Logs"));
    fs::create_directories(Outside());
    std::ofstream(Outside() / "target.txt") << "keep";
  }
  fs::path Folder() { return root() / "drive_c/Users/Public/Logs"; }
  fs::path Outside() { return root() / "outside"; }
};

// The same file as Folder() / "log.txt" on the host.
constexpr std::u16string_view kLog = u"C:\\Users\\Public\\Logs\\log.txt";

TEST_F(NoFollowTest, AppendsToAPlainFileAndDeletesIt) {
  ASSERT_TRUE(AppendFileBytesNoFollow(kLog, NoFollowBytes("one ")));
  ASSERT_TRUE(AppendFileBytesNoFollow(kLog, NoFollowBytes("two")));
  EXPECT_EQ(Slurp(Folder() / "log.txt"), "one two");
  EXPECT_TRUE(DeleteFileNoFollow(kLog));
  EXPECT_FALSE(fs::exists(Folder() / "log.txt"));
  EXPECT_FALSE(DeleteFileNoFollow(kLog));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NoFollowTest, RefusesWhatIsNotReachedThroughRealFolders) {
  // A link in a folder's place, a missing folder, a path off the drives.
  fs::create_directory_symlink(Outside(), root() / "drive_c/Users/Public/Linked");
  // The third path would work if ".." were simply followed: up from Users to drive_c, up again to
  // the root, then down to outside/target.txt, which exists. It must be refused as leaving the
  // drive.
  const struct {
    std::u16string_view path;
    uint32_t error;
  } cases[] = {
      {u"C:\\Users\\Public\\Linked\\target.txt", ERROR_PATH_NOT_FOUND},
      {u"C:\\Users\\Public\\Missing\\log.txt", ERROR_PATH_NOT_FOUND},
      {u"C:\\Users\\..\\..\\outside\\target.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    sys::SetLastError(0);
    EXPECT_FALSE(AppendFileBytesNoFollow(c.path, NoFollowBytes("planted")));
    EXPECT_EQ(sys::GetLastError(), c.error);
    // Cleared again, so that the deletion has to set the error itself and not inherit it from the
    // append.
    sys::SetLastError(0);
    EXPECT_FALSE(DeleteFileNoFollow(c.path));
    EXPECT_EQ(sys::GetLastError(), c.error);
  }
  EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
  EXPECT_FALSE(fs::exists(root() / "drive_c/Users/Public/Missing"));  // never created
}

TEST_F(NoFollowTest, WritesNoFileThatIsNotPlainWithOneName) {
  // Puts one of three things in the log's place: 0 a symbolic link, 1 a second name of the outside
  // file, 2 a FIFO. What stood there before is removed first; removing a link leaves its target.
  const auto plant = [&](int kind) {
    fs::remove(Folder() / "log.txt");
    if (kind == 0) fs::create_symlink(Outside() / "target.txt", Folder() / "log.txt");
    if (kind == 1) fs::create_hard_link(Outside() / "target.txt", Folder() / "log.txt");
    if (kind == 2) {
      ASSERT_EQ(::mkfifo((Folder() / "log.txt").c_str(), 0600), 0);  // no reader: no wait
    }
  };
  // Each kind is caught at a different point: the link by O_NOFOLLOW (ELOOP), the FIFO by the
  // non-blocking open without a reader (ENXIO), and the hard link, which opens normally, by its
  // link count of 2.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    plant(kind);
    sys::SetLastError(0);
    EXPECT_FALSE(AppendFileBytesNoFollow(kLog, NoFollowBytes("planted")));
    EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
    sys::SetLastError(0);
    EXPECT_FALSE(WriteFileBytesNoFollow(kLog, NoFollowBytes("planted")));
    EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
    // For the hard link this also shows that the refusal comes before the file is emptied, since
    // both names share one content.
    EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
    // Made anew, the file is the caller's own and the planted name is gone.
    EXPECT_TRUE(CreateFileNoFollow(kLog, NoFollowBytes("new")));
    // symlink_status does not follow, so a link left in place would show as one. A surviving hard
    // link would also look regular; the outside file still holding "keep" rules that out.
    EXPECT_EQ(fs::symlink_status(Folder() / "log.txt").type(), fs::file_type::regular);
    EXPECT_EQ(Slurp(Folder() / "log.txt"), "new");
    EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
  }
  // A link in the file's place is removed, not what it points at.
  plant(0);
  EXPECT_TRUE(DeleteFileNoFollow(kLog));
  EXPECT_FALSE(fs::is_symlink(Folder() / "log.txt"));
  EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
}

TEST_F(NoFollowTest, ListsAFolderAndRemovesItOnlyThroughRealFolders) {
  std::ofstream(Folder() / "a.txt") << "a";
  fs::create_symlink(Outside(), Folder() / "link");
  auto names = ListFolderNoFollow(u"C:\\Users\\Public\\Logs");
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::u16string>{u"a.txt", u"link"}));
  // A link on the way, or in the folder's place, is not listed through.
  EXPECT_FALSE(ListFolderNoFollow(u"C:\\Users\\Public\\Logs\\link"));
  // Removing a link as a folder fails with ENOTDIR, which is reported as ERROR_DIRECTORY.
  EXPECT_FALSE(RemoveFolderNoFollow(u"C:\\Users\\Public\\Logs\\link"));
  EXPECT_EQ(sys::GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(fs::exists(Outside() / "target.txt"));
  EXPECT_FALSE(RemoveFolderNoFollow(u"C:\\Users\\Public\\Logs"));  // not empty
  // Both entries have to go before the folder can; the link is deleted as an entry, and Outside()
  // stays.
  ASSERT_TRUE(DeleteFileNoFollow(u"C:\\Users\\Public\\Logs\\a.txt"));
  ASSERT_TRUE(DeleteFileNoFollow(u"C:\\Users\\Public\\Logs\\link"));
  EXPECT_TRUE(RemoveFolderNoFollow(u"C:\\Users\\Public\\Logs"));
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(NoFollowTest, WritesReplaceAPlainFilesContentAndCreateOne) {
  ASSERT_TRUE(WriteFileBytesNoFollow(kLog, NoFollowBytes("first, longer")));
  // Shorter than the first text on purpose: without the truncation the file would read "second
  // longer".
  ASSERT_TRUE(WriteFileBytesNoFollow(kLog, NoFollowBytes("second")));
  EXPECT_EQ(Slurp(Folder() / "log.txt"), "second");
  ASSERT_TRUE(CreateFileNoFollow(kLog, NoFollowBytes("third")));
  EXPECT_EQ(Slurp(Folder() / "log.txt"), "third");
  // A folder in the file's place stays.
  fs::create_directories(Folder() / "dir" / "inner");
  sys::SetLastError(0);
  // The removal of what is in place fails for a folder, so the call ends before it tries to create
  // anything.
  EXPECT_FALSE(CreateFileNoFollow(u"C:\\Users\\Public\\Logs\\dir", NoFollowBytes("x")));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(Folder() / "dir" / "inner"));
}

}  // namespace
}  // namespace qvk::files
