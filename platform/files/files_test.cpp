/*
 * Calls the file functions with Windows paths and checks what they did, partly through the same
 * functions and partly by looking straight at the host tree under root(), where drive C: is the
 * folder drive_c. Each test starts with the folder C:\Data made by the fixture. A failure has two
 * halves, the returned value and the last error, and the error is read right after the failing
 * call because a later call may overwrite it. Where a temporary name depends on the tick count, a
 * TestClock fixes the starting number. The tests that start threads or a child process join or
 * reap them before they end.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files/files_testing.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

// POSIX leaves the declaration of environ to the program; it is passed to posix_spawn below so
// that the child gets this process's environment.
extern char** environ;

namespace qvk::files {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Makes C:\Data after the base class has set up its root. ASSERT_TRUE in SetUp keeps the test body
// from running without the folder, so a missing folder does not show up as a row of unrelated
// failures.
class FilesTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Data"));
  }
};

TEST_F(FilesTest, WritesReadsAndAppends) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\a.bin", Bytes("abc")));
  ASSERT_TRUE(AppendFileBytes(u"C:\\Data\\a.bin", Bytes("de")));
  ASSERT_TRUE(AppendFileBytes(u"C:\\Data\\new.log", Bytes("x")));
  EXPECT_EQ(ReadFileBytes(u"c:/data/../Data/a.bin"), std::nullopt);  // ".." leaves the drive
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a.bin"), Bytes("abcde"));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\new.log"), Bytes("x"));
  // One byte over five: a write that did not cut the old content would leave "zbcde" here.
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\a.bin", Bytes("z")));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a.bin"), Bytes("z"));
  // Read with a plain stream, this shows where the file really lives: C:\Data\a.bin is
  // drive_c/Data/a.bin under the root.
  std::ifstream host(root() / "drive_c/Data/a.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(host), {}), "z");
}

TEST_F(FilesTest, ANearlyFullDiskTakesWhatFitsAndThenSaysItIsFull) {
  // Room for 4 bytes in total: "ab" takes 2, so of "cdef" only "cd" fits. The append then reports
  // failure, yet the file holds "abcd": a failed append is not rolled back.
  SetDiskRoomForTesting(4);
  EXPECT_TRUE(WriteFileBytes(u"C:\\Data\\a.bin", Bytes("ab")));
  sys::SetLastError(0);
  EXPECT_FALSE(AppendFileBytes(u"C:\\Data\\a.bin", Bytes("cdef")));
  EXPECT_EQ(sys::GetLastError(), ERROR_DISK_FULL);
  // The limit holds for the whole process, so it has to be lifted here or later writes, in other
  // tests too, would run into it.
  SetDiskRoomForTesting(std::nullopt);
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a.bin"), Bytes("abcd"));
  EXPECT_TRUE(AppendFileBytes(u"C:\\Data\\a.bin", Bytes("ef")));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a.bin"), Bytes("abcdef"));
}

TEST_F(FilesTest, WholeFilesOfAnySizeReadBackExactly) {
  // The sizes cover an empty file, a single byte, exactly 64 KiB, one byte more, and 3 MiB. The
  // empty file must come back as an empty vector, not as nullopt.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{65537}, size_t{3} << 20}) {
    std::vector<uint8_t> data(size);
    // i * 31 alone repeats every 256 bytes, so 64 KiB blocks would look alike; adding i >> 16
    // shifts each block by one. Byte 0 is 0 and byte 65536 is 1, so a block that is swapped or
    // read twice shows up.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 16));
    ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\big.bin", data));
    EXPECT_EQ(ReadFileBytes(u"C:\\Data\\big.bin"), data) << size;
    EXPECT_EQ(ReadHostFile(root() / "drive_c/Data/big.bin"), data) << size;
  }
}

// A file that is not regular (here a pipe) has no size to go by: it is read to
// its end in chunks.
TEST_F(FilesTest, AHostPipeIsReadToItsEnd) {
  const auto fifo = root() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> data(200000);
  // The period 251 does not divide a power of two, so a chunk read twice or lost at such a
  // boundary changes the data: byte 65536 is 25, not 0.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  // The writer needs its own thread: opening a FIFO for writing waits until a reader has opened
  // it, and 200000 bytes are more than a Linux pipe holds by default, so the write ends only while
  // ReadHostFile drains it.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  });
  const auto read = ReadHostFile(fifo);
  // Joined before the check: the thread uses `data` by reference, and destroying a thread that is
  // still joinable ends the process.
  writer.join();
  EXPECT_EQ(read, data);
}

TEST_F(FilesTest, AHostFileThatCannotBeReadGivesTheWindowsError) {
  // Cleared first, so that an error left by an earlier call cannot pass for the one expected here.
  sys::SetLastError(0);
  EXPECT_EQ(ReadHostFile(root() / "drive_c/Data/missing"), std::nullopt);
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadHostFile(root() / "drive_c/Data"), std::nullopt);
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, FailuresCarryTheWindowsErrorNumbers) {
  const struct {
    std::function<bool()> call;
    uint32_t error;
  } cases[] = {
      {[] { return ReadFileBytes(u"C:\\Data\\missing").has_value(); }, ERROR_FILE_NOT_FOUND},
      {[] { return ReadFileBytes(u"C:\\Nope\\x").has_value(); }, ERROR_PATH_NOT_FOUND},
      {[] { return ReadFileBytes(u"relative.txt").has_value(); }, ERROR_PATH_NOT_FOUND},
      {[] { return ReadFileBytes(u"C:\\Data").has_value(); }, ERROR_ACCESS_DENIED},
      {[] { return WriteFileBytes(u"C:\\Nope\\x", Bytes("1")); }, ERROR_PATH_NOT_FOUND},
      {[] { return DeleteFileW(u"C:\\Data\\missing"); }, ERROR_FILE_NOT_FOUND},
      {[] { return DeleteFileW(u"C:\\Nope\\missing"); }, ERROR_PATH_NOT_FOUND},
      {[] { return DeleteFileW(u"C:\\Data"); }, ERROR_ACCESS_DENIED},
      {[] { return CreateDirectoryW(u"C:\\Data"); }, ERROR_ALREADY_EXISTS},
      {[] { return CreateDirectoryW(u"C:\\Nope\\Deeper"); }, ERROR_PATH_NOT_FOUND},
      {[] { return RemoveDirectoryW(u"C:\\Nope"); }, ERROR_FILE_NOT_FOUND},
      {[] { return CopyFileW(u"C:\\Data\\missing", u"C:\\Data\\b", false); }, ERROR_FILE_NOT_FOUND},
      {[] { return MoveFileW(u"C:\\Data\\missing", u"C:\\Data\\b"); }, ERROR_FILE_NOT_FOUND},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    sys::SetLastError(0);
    EXPECT_FALSE(cases[i].call()) << "case " << i;
    EXPECT_EQ(sys::GetLastError(), cases[i].error) << "case " << i;
  }
}

TEST_F(FilesTest, FoldersAndExistence) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Data\\Sub"));
  EXPECT_TRUE(DirectoryExists(u"C:\\Data\\Sub"));
  EXPECT_FALSE(FileExists(u"C:\\Data\\Sub"));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\Sub\\f", Bytes("1")));
  EXPECT_TRUE(FileExists(u"C:\\Data\\Sub\\f"));
  EXPECT_FALSE(DirectoryExists(u"C:\\Data\\Sub\\f"));
  // The order matters: the folder still holds f and must stay, then f itself is refused as no
  // folder, and only after f is deleted does the same call on the folder succeed.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\Sub"));
  EXPECT_EQ(sys::GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\Sub\\f"));
  EXPECT_EQ(sys::GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\Sub\\f"));
  EXPECT_FALSE(FileExists(u"C:\\Data\\Sub\\f"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\Data\\Sub"));
  EXPECT_FALSE(DirectoryExists(u"C:\\Data\\Sub"));
}

TEST_F(FilesTest, AFileIsFoundByItsNameInAnyCase) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\Port.so", Bytes("1")));
  // A folder whose name matches in another case, so that the SUB.so row fails for being a folder
  // and not for want of a match.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\sub.so"));
  const struct {
    std::u16string_view asked;
    std::optional<std::u16string> found;
  } cases[] = {
      {u"C:\\Data\\Port.so", u"C:\\Data\\Port.so"},
      {u"C:\\Data\\pORT.SO", u"C:\\Data\\Port.so"},
      {u"C:\\Data\\Port.s", std::nullopt},
      {u"C:\\Data\\SUB.so", std::nullopt},  // a folder is no file
      {u"C:\\Missing\\Port.so", std::nullopt},
      {u"Port.so", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindFileIgnoringCase(c.asked), c.found) << text::ToUtf8(c.asked);
  }
}

TEST_F(FilesTest, AFolderAndAFilesFoldersAreSpelledAsTheDiskSpellsThem) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Cards"));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\Cards\\Front.bmp", Bytes("BM")));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Top.txt", Bytes("1")));
  // The two functions differ in the last name. FindFolderIgnoringCase corrects it as a folder, and
  // gives nullopt when it is a file or missing. SpelledAsOnDisk corrects the folders before it and
  // the last name only if that is a file: C:\DATA\cards becomes C:\Data\cards, because Cards is a
  // folder.
  const struct {
    std::u16string_view asked;
    std::optional<std::u16string> folder;  // FindFolderIgnoringCase
    std::u16string spelled;                // SpelledAsOnDisk
  } cases[] = {
      {u"C:\\", u"C:\\", u"C:\\"},
      {u"C:\\data", u"C:\\Data", u"C:\\data"},  // a folder's name is no file's: as typed
      {u"C:\\DATA\\cards", u"C:\\Data\\Cards", u"C:\\Data\\cards"},
      {u"C:\\data\\CARDS\\front.BMP", std::nullopt, u"C:\\Data\\Cards\\Front.bmp"},
      {u"C:\\data\\cards\\new.bmp", std::nullopt, u"C:\\Data\\Cards\\new.bmp"},  // not yet there
      {u"C:\\top.TXT", std::nullopt, u"C:\\Top.txt"},
      {u"C:\\Missing\\x.bmp", std::nullopt, u"C:\\Missing\\x.bmp"},  // as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindFolderIgnoringCase(c.asked), c.folder) << text::ToUtf8(c.asked);
    EXPECT_EQ(SpelledAsOnDisk(c.asked), c.spelled) << text::ToUtf8(c.asked);
  }
}

TEST_F(FilesTest, AFolderListsItsFilesAndFoldersAndAMissingOneIsAPathError) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\card.bmp", Bytes("BM")));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\Cards"));
  std::filesystem::create_directory_symlink(root() / "drive_c/Data/Cards",
                                            root() / "drive_c/Data/link");
  auto entries = ListFolder(u"C:\\Data");
  ASSERT_TRUE(entries);
  // The listing has no set order, so it is sorted before entries are checked by index. Names
  // compare by code unit, which puts the capital C of "Cards" before "card.bmp".
  std::sort(entries->begin(), entries->end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, u"Cards");
  EXPECT_TRUE((*entries)[0].folder);
  EXPECT_EQ((*entries)[1].name, u"card.bmp");
  EXPECT_FALSE((*entries)[1].folder);
  EXPECT_EQ((*entries)[2].name, u"link");
  EXPECT_TRUE((*entries)[2].folder);  // what it points at
  // An empty folder gives an empty list, which is distinct from the nullopt of a missing one.
  EXPECT_EQ(ListFolder(u"C:\\Data\\Cards")->size(), 0u);
  EXPECT_FALSE(ListFolder(u"C:\\Missing"));
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(ListFolder(u"C:\\Data\\card.bmp"));  // a file is no folder
  EXPECT_FALSE(ListFolder(u"relative"));
}

TEST_F(FilesTest, CopyKeepsOrReplacesTheTarget) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\src", Bytes("new")));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\dst", Bytes("old")));
  // A refused copy must leave the target's old bytes, so "old" is read back before the same copy
  // is allowed to replace it.
  EXPECT_FALSE(CopyFileW(u"C:\\Data\\src", u"C:\\Data\\dst", true));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\dst"), Bytes("old"));
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src", u"C:\\Data\\dst", false));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\dst"), Bytes("new"));
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\src", u"C:\\Data\\third", true));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\third"), Bytes("new"));
}

TEST_F(FilesTest, MoveNeverReplaces) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\a", Bytes("A")));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\b", Bytes("B")));
  EXPECT_FALSE(MoveFileW(u"C:\\Data\\a", u"C:\\Data\\b"));
  EXPECT_EQ(sys::GetLastError(), ERROR_ALREADY_EXISTS);
  // Both ends are checked after the refusal: the source must not be gone, nor the target changed.
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\a"), Bytes("A"));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\b"), Bytes("B"));
  EXPECT_TRUE(MoveFileW(u"C:\\Data\\a", u"C:\\Data\\c"));
  EXPECT_FALSE(FileExists(u"C:\\Data\\a"));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\c"), Bytes("A"));
}

TEST_F(FilesTest, MoveWithReplaceTakesTheTargetsPlaceAndLeavesALinkUnfollowed) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\a", Bytes("A")));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\b", Bytes("B")));
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\a", u"C:\\Data\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(FileExists(u"C:\\Data\\a"));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\b"), Bytes("A"));
  // A link at the target is replaced; the file it pointed at stays as it was.
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\kept", Bytes("K")));
  // Made on the host side, so that the target name is a link to `kept`. Had the move followed it,
  // `kept` would hold "C" and the link would still be there.
  std::filesystem::create_symlink(root() / "drive_c/Data/kept", root() / "drive_c/Data/link");
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\c", Bytes("C")));
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\c", u"C:\\Data\\link", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(std::filesystem::is_symlink(root() / "drive_c/Data/link"));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\kept"), Bytes("K"));
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\missing", u"C:\\Data\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\b", u"C:\\Data\\kept", 0));  // without the flag: never
  EXPECT_EQ(sys::GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(FilesTest, AReplacedFileIsWholeOrAsItWasAndNoTemporaryStays) {
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\sample", Bytes("old")));
  EXPECT_TRUE(ReplaceFileBytes(u"C:\\Data\\sample", Bytes("new bytes")));
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\sample"), Bytes("new bytes"));
  EXPECT_TRUE(ReplaceFileBytes(u"C:\\Data\\fresh", Bytes("x")));  // none before
  EXPECT_EQ(ReadFileBytes(u"C:\\Data\\fresh"), Bytes("x"));
  // A target that cannot be replaced (a folder) keeps its place, and the
  // temporary file goes.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data\\folder"));
  ASSERT_TRUE(WriteFileBytes(u"C:\\Data\\folder\\inside", Bytes("i")));
  EXPECT_FALSE(ReplaceFileBytes(u"C:\\Data\\folder", Bytes("y")));
  EXPECT_TRUE(DirectoryExists(u"C:\\Data\\folder"));
  // The folder is counted on the host, where a leftover temporary file would be seen whatever its
  // name. The iterator does not descend, so `inside` is not counted.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root() / "drive_c/Data")) {
    EXPECT_EQ(entry.path().extension(), "") << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // sample, fresh, folder
  EXPECT_FALSE(ReplaceFileBytes(u"C:\\NoSuchFolder\\x", Bytes("z")));
}

TEST_F(FilesTest, TempPathIsTheTempFolderWithABackslash) {
  // The call also creates the folder on the host, which the last check of this test relies on.
  EXPECT_EQ(GetTempPathW(), u"C:\\Windows\\Temp\\");
  EXPECT_EQ(GetTempPathA(), "C:\\Windows\\Temp\\");
  EXPECT_TRUE(std::filesystem::is_directory(root() / "drive_c/Windows/Temp"));
}

TEST_F(FilesTest, TempFileNameWithAGivenNumberOnlyNamesTheFile) {
  // Only the low 16 bits count, so 0x12AB3 becomes 2AB3, and "orbital" is cut to "orb". The next
  // call shows that a folder without a trailing backslash gets one, that a one-letter prefix is
  // not padded, and that 0x1F is padded to 001F.
  EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp\\", u"orbital", 0x12AB3),
            u"C:\\Windows\\Temp\\orb2AB3.tmp");
  EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp", u"o", 0x1F), u"C:\\Windows\\Temp\\o001F.tmp");
  EXPECT_FALSE(FileExists(u"C:\\Windows\\Temp\\o001F.tmp"));
  // 3 characters of drive and 244 of name make 247, one over the limit; cut to 246 the call
  // succeeds, although the folder does not exist, since a given number only builds the name.
  const std::u16string long_folder = u"C:\\" + std::u16string(244, u'f');
  EXPECT_FALSE(GetTempFileNameW(long_folder, u"orb", 1));
  EXPECT_EQ(sys::GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_TRUE(GetTempFileNameW(long_folder.substr(0, 246), u"orb", 1));
}

TEST_F(FilesTest, TempFileNameWithoutNumberCreatesTheNextFreeName) {
  sys::TestClock clock(0x4240);  // the number starts at the low 16 bits of the tick count
  const auto temp = GetTempPathW();
  // Takes the name the clock would give first, so the search has to step on to 4241.
  ASSERT_TRUE(WriteFileBytes(temp + u"orb4240.tmp", Bytes("taken")));
  const auto name = GetTempFileNameW(temp, u"orb", 0);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, u"C:\\Windows\\Temp\\orb4241.tmp");
  struct stat st {};
  // HostPath turns the returned name into the host file, whose mode and size show that the call
  // created it, empty and for its owner only.
  ASSERT_EQ(::stat(HostPath(*name)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // The clock has not moved, so the search starts at 4240 again, finds 4240 and 4241 taken and
  // creates 4242.
  EXPECT_EQ(GetTempFileNameW(temp, u"orb", 0), u"C:\\Windows\\Temp\\orb4242.tmp");
  EXPECT_EQ(ReadFileBytes(temp + u"orb4240.tmp"), Bytes("taken"));
  EXPECT_FALSE(GetTempFileNameW(u"C:\\Missing", u"orb", 0));
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, ConcurrentCallersNeverShareATempName) {
  sys::TestClock clock;  // every caller starts from the same number
  const auto temp = GetTempPathW();
  std::mutex mutex;
  std::set<std::u16string> names;
  size_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        const auto name = GetTempFileNameW(temp, u"qvk", 0);
        // Locked only after the name is made, so the calls themselves really overlap; the mutex
        // guards just the set and the counter.
        std::lock_guard lock(mutex);
        if (name) names.insert(*name);
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 200u);
  // 8 threads with 25 calls each make 200. A set drops duplicates and failed calls insert nothing,
  // so 200 names mean that each call succeeded with a name of its own.
  EXPECT_EQ(names.size(), 200u);
}

// As on Windows: the file of a program that runs stays until it has ended.
TEST_F(FilesTest, TheProgramOfARunningProcessIsNotDeleted) {
  ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Tools"));
  const auto host = HostPath(u"C:\\Tools\\sleeper");
  ASSERT_TRUE(host);
  // A copy of the real sleep program inside the simulated drive gives a running process whose file
  // has a Windows path to delete.
  std::filesystem::copy_file(std::filesystem::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep",
                             *host);
  // Named so that it outlives argv, which points into it.
  const std::string program = host->string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Until its exec the child still runs this test's program.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  bool running = false;
  // Waits up to 2000 times 5 ms, about 10 seconds, well within the 30 seconds the child sleeps.
  // The error code overload keeps an unreadable link from throwing; it just counts as not running
  // yet.
  for (int tries = 0; tries < 2000 && !running; ++tries) {
    std::error_code ec;
    running = std::filesystem::read_symlink(exe, ec) == *host;
    if (!running) ::usleep(5000);
  }
  // EXPECT rather than ASSERT: a failure here must still reach the kill and the wait below, or the
  // child would be left behind.
  EXPECT_TRUE(running);
  EXPECT_FALSE(DeleteFileW(u"C:\\Tools\\sleeper"));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(FileExists(u"C:\\Tools\\sleeper"));
  ::kill(pid, SIGKILL);
  // The wait returns only once the child has ended, so the deletion that follows no longer meets a
  // running program.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(DeleteFileW(u"C:\\Tools\\sleeper"));
}

}  // namespace
}  // namespace qvk::files
