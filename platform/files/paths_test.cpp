#include "platform/files/paths.h"

#include <gtest/gtest.h>

#include "platform/testing/host_root_fixture.h"

namespace qvk::files {
namespace {

class PathsTest : public test::HostRootTest {};

TEST_F(PathsTest, MapsDrivePathsIntoTheRoot) {
  EXPECT_EQ(HostPath(u"C:\\Windows\\System32\\QVK7100StatusStr.ini"),
            root() / "drive_c/Windows/System32/QVK7100StatusStr.ini");
  EXPECT_EQ(HostPath(u"c:/Users//Public\\"), root() / "drive_c/Users/Public");
  EXPECT_EQ(WindowsPath(root() / "drive_c/Users/Public/x.txt"), u"C:\\Users\\Public\\x.txt");
}

TEST_F(PathsTest, RefusesPathsThatLeaveTheDrives) {
  for (const char16_t* bad : {u"relative\\x", u"\\\\server\\share", u"C:\\a\\..\\..\\etc",
                              u"C:relative", u"\\\\.\\pipe\\x", u"1:\\x"}) {
    EXPECT_FALSE(HostPath(bad));
  }
}

TEST_F(PathsTest, EnvironmentNamesTheWellKnownFolders) {
  EXPECT_EQ(GetEnvironmentVariable(u"public"), u"C:\\Users\\Public");
  EXPECT_EQ(GetEnvironmentVariable(u"TEMP"), KnownFolderPath(KnownFolder::Temp));
  EXPECT_FALSE(GetEnvironmentVariable(u"NOPE"));
  EXPECT_TRUE(EnsureWindowsFolder(u"C:\\Users\\Public\\ORBANE\\Config"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "drive_c/Users/Public/ORBANE/Config"));
}

TEST_F(PathsTest, TheDrivesAreTheDriveFoldersOfTheRootInLetterOrder) {
  EXPECT_TRUE(LogicalDriveRoots().empty());
  std::filesystem::create_directories(root() / "drive_d");
  std::filesystem::create_directories(root() / "drive_c");
  std::filesystem::create_directories(root() / "drive_long");
  std::filesystem::create_directories(root() / "ui");
  EXPECT_EQ(LogicalDriveRoots(), (std::vector<std::u16string>{u"C:\\", u"D:\\"}));
}

}  // namespace
}  // namespace qvk::files

namespace qvk::files {
namespace {

TEST(PathParts, TheFileNameAndFolderAroundTheLastSeparator) {
  const std::tuple<std::u16string_view, std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\Windows\\INF\\oem1.inf", u"oem1.inf", u"C:\\Windows\\INF"},
      {u"C:/a/b.dll", u"b.dll", u"C:/a"},
      {u"name.inf", u"name.inf", u""},
      {u"C:\\dir\\", u"", u"C:\\dir"},
  };
  for (const auto& [path, name, folder] : cases) {
    EXPECT_EQ(PathFileName(path), name);
    EXPECT_EQ(PathFolder(path), folder);
  }
}

}  // namespace
}  // namespace qvk::files
