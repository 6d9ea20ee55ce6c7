/*
 * Exercises FileHandle and DeleteFileIfSame on real files below a test host root. Most checks
 * compare three things: whether the handle opened, the last error, and the bytes left on disk,
 * read back through the separate files.h functions. Permission bits are checked with stat on the
 * mapped host path.
 */
#include "platform/files/file_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::files {
namespace {

std::vector<uint8_t> HandleBytes(std::string_view s) { return {s.begin(), s.end()}; }

// Gives each test an existing C:\Data, so that a path error can come only from a folder the test
// left out on purpose.
class FileHandleTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Data"));
  }
};

// Write, seek and read work on one handle, which shows that they share a position.
TEST_F(FileHandleTest, ANewFileIsWrittenReadBackAndOnlyItsOwnerMayReadIt) {
  FileHandle file = FileHandle::CreateNew(u"C:\\Data\\a.tmp");
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.Write(HandleBytes("hello, card")));
  EXPECT_EQ(file.Size(), 11u);
  // Offset 7 is the c of card, after the seven characters of "hello, ".
  ASSERT_TRUE(file.SeekTo(7));
  std::vector<uint8_t> back(8, 0);
  EXPECT_EQ(file.Read(back), 4u);  // short at the end
  // Four bytes remain from 7 to 11, so the rest of the buffer keeps its zeros.
  EXPECT_EQ(back, (std::vector<uint8_t>{'c', 'a', 'r', 'd', 0, 0, 0, 0}));
  struct stat st {};
  ASSERT_EQ(::stat(HostPath(u"C:\\Data\\a.tmp")->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0600u);
  file.Close();
  // The closed handle refuses the write before any system call, and the file keeps its text.
  EXPECT_FALSE(file.Write(HandleBytes("x")));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a.tmp"), HandleBytes("hello, card"));
}

// A file, a folder and a link each occupy a name, and CreateNew must report the same error for the
// three.
TEST_F(FileHandleTest, ATakenNameIsNeverOpened) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\file.tmp", HandleBytes("theirs")));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\folder.tmp"));
  std::filesystem::create_symlink(*HostPath(u"C:\\Data\\file.tmp"),
                                  *HostPath(u"C:\\Data\\link.tmp"));
  for (const auto* name : {u"C:\\Data\\file.tmp", u"C:\\Data\\folder.tmp", u"C:\\Data\\link.tmp"}) {
    EXPECT_FALSE(FileHandle::CreateNew(name).IsOpen());
    EXPECT_EQ(sys::GetLastError(), ERROR_FILE_EXISTS);
  }
  // A missing parent folder is a path error, not a taken name.
  EXPECT_FALSE(FileHandle::CreateNew(u"C:\\Missing\\a.tmp").IsOpen());
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
  // The link leads to this file, so its unchanged bytes also show that the link was not followed.
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\file.tmp"), HandleBytes("theirs"));
}

TEST_F(FileHandleTest, CreateAlwaysReplacesAFileAndLeavesItToItsOwnerOnly) {
  // The old text is longer than the new one, so a missing truncation would leave its tail behind.
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\old.cfg", HandleBytes("an older and longer text")));
  // Starts from wider rights, because the mode given to open does not affect a file that exists;
  // the 0600 found later must come from fchmod.
  ASSERT_EQ(::chmod(HostPath(u"C:\\Data\\old.cfg")->c_str(), 0644), 0);
  // The first pass replaces a file, the second creates one; both must end alike.
  for (const auto* name : {u"C:\\Data\\old.cfg", u"C:\\Data\\new.cfg"}) {
    FileHandle file = FileHandle::CreateAlways(name);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(HandleBytes("mine")));
    file.Close();
    EXPECT_EQ(ReadFileBytes(name), HandleBytes("mine"));
    struct stat st {};
    ASSERT_EQ(::stat(HostPath(name)->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0600u);
  }
}

// Unlike CreateNew, which reports a taken name, CreateAlways answers a folder or a link with
// access denied.
TEST_F(FileHandleTest, CreateAlwaysFollowsNoLinkAndOpensNoFolder) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\file.cfg", HandleBytes("theirs")));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\folder.cfg"));
  std::filesystem::create_symlink(*HostPath(u"C:\\Data\\file.cfg"),
                                  *HostPath(u"C:\\Data\\link.cfg"));
  for (const auto* name : {u"C:\\Data\\folder.cfg", u"C:\\Data\\link.cfg"}) {
    EXPECT_FALSE(FileHandle::CreateAlways(name).IsOpen());
    EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(FileHandle::CreateAlways(u"C:\\Missing\\a.cfg").IsOpen());
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
  // Had the link been followed, O_TRUNC would have emptied this file.
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\file.cfg"), HandleBytes("theirs"));
}

TEST_F(FileHandleTest, OpenForReadingReadsAnExistingFileOnly) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\in.cfg", HandleBytes("card")));
  FileHandle file = FileHandle::OpenForReading(u"C:\\Data\\in.cfg");
  ASSERT_TRUE(file.IsOpen());
  std::vector<uint8_t> back(8, 0);
  EXPECT_EQ(file.Read(back), 4u);
  // The descriptor was opened read-only, so the system refuses the write although the handle is
  // open.
  EXPECT_FALSE(file.Write(HandleBytes("x")));
  EXPECT_FALSE(FileHandle::OpenForReading(u"C:\\Data\\none.cfg").IsOpen());
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\folder.cfg"));
  // The open itself succeeds for a folder; the check of the file's kind refuses it.
  EXPECT_FALSE(FileHandle::OpenForReading(u"C:\\Data\\folder.cfg").IsOpen());
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileHandleTest, DeletingByIdentitySparesAFilePutInItsPlace) {
  // The handle stays open throughout, which keeps its inode in use after the name is deleted. The
  // file written next therefore cannot get the same inode number, and the identities must differ.
  FileHandle mine = FileHandle::CreateNew(u"C:\\Data\\x.tmp");
  ASSERT_TRUE(mine.IsOpen());
  const FileIdentity identity = mine.Identity();
  ASSERT_TRUE(DeleteFileW(u"C:\\Data\\x.tmp"));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\x.tmp", HandleBytes("someone else's")));
  EXPECT_FALSE(DeleteFileIfSame(u"C:\\Data\\x.tmp", identity));
  EXPECT_TRUE(FileExists(u"C:\\Data\\x.tmp"));
  // The opposite case: the name still stands for the file just created, so it is deleted, even
  // with the handle open.
  FileHandle again = FileHandle::CreateNew(u"C:\\Data\\y.tmp");
  EXPECT_TRUE(DeleteFileIfSame(u"C:\\Data\\y.tmp", again.Identity()));
  EXPECT_FALSE(FileExists(u"C:\\Data\\y.tmp"));
}

}  // namespace
}  // namespace qvk::files
