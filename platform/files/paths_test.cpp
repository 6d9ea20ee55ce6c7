/*
 * Tests the path functions in two groups. The PathsTest cases use a host root from the
 * HostRootTest fixture and check the mapping, the environment and the drive list against folders
 * below root(). The PathParts cases need no disk: they run tables of inputs and expected results
 * through the splitting, joining and pattern functions, and print the input of a row that fails.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::files {
namespace {

class PathsTest : public test::HostRootTest {};

TEST_F(PathsTest, MapsDrivePathsIntoTheRoot) {
  EXPECT_EQ(HostPath(u"C:\\Windows\\System32\\QVK7100StatusStr.ini"),
            root() / "drive_c/Windows/System32/QVK7100StatusStr.ini");
  // Lower-case drive, forward slashes, a doubled separator and a trailing one all lead to the same
  // host path.
  EXPECT_EQ(HostPath(u"c:/Users//Public\\"), root() / "drive_c/Users/Public");
  EXPECT_EQ(WindowsPath(root() / "drive_c/Users/Public/x.txt"), u"C:\\Users\\Public\\x.txt");
}

TEST_F(PathsTest, RefusesPathsThatLeaveTheDrives) {
  // In turn: no drive, a network share, a ".." component, a drive without a separator, a device
  // path, and a drive that is not a letter.
  for (const char16_t* bad : {u"relative\\x", u"\\\\server\\share", u"C:\\a\\..\\..\\etc",
                              u"C:relative", u"\\\\.\\pipe\\x", u"1:\\x"}) {
    EXPECT_FALSE(HostPath(bad));
  }
}

TEST_F(PathsTest, EnvironmentNamesTheWellKnownFolders) {
  EXPECT_EQ(GetEnvironmentVariable(u"public"), u"C:\\Users\\Public");
  EXPECT_EQ(GetEnvironmentVariable(u"TEMP"), KnownFolderPath(KnownFolder::Temp));
  EXPECT_FALSE(GetEnvironmentVariable(u"NOPE"));
  // Several levels are missing below the root, so this also shows that parents are created.
  EXPECT_TRUE(EnsureWindowsFolder(u"C:\\Users\\Public\\ORBANE\\Config"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "drive_c/Users/Public/ORBANE/Config"));
}

TEST_F(PathsTest, TheDrivesAreTheDriveFoldersOfTheRootInLetterOrder) {
  EXPECT_TRUE(LogicalDriveRoots().empty());
  // D is created before C, so the expected order cannot come from the order of creation.
  std::filesystem::create_directories(root() / "drive_d");
  std::filesystem::create_directories(root() / "drive_c");
  // Neither this folder nor "ui" is "drive_" with a single letter, so neither may appear in the
  // list.
  std::filesystem::create_directories(root() / "drive_long");
  std::filesystem::create_directories(root() / "ui");
  EXPECT_EQ(LogicalDriveRoots(), (std::vector<std::u16string>{u"C:\\", u"D:\\"}));
}

}  // namespace
}  // namespace qvk::files

namespace qvk::files {
namespace {

TEST(PathParts, TheFileNameAndFolderAroundTheLastSeparator) {
  // Each row is the path, its file name and its folder.
  const std::tuple<std::u16string_view, std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\Windows\\INF\\oem1.inf", u"oem1.inf", u"C:\\Windows\\INF"},
      {u"C:/a/b.dll", u"b.dll", u"C:/a"},
      {u"name.inf", u"name.inf", u""},
      {u"C:\\dir\\", u"", u"C:\\dir"},
      {u"C:\\b.dll", u"b.dll", u"C:"},
      {u"C:name.txt", u"name.txt", u"C:"},  // on a drive without a folder
      {u"C:\\a\\b:c", u"b:c", u"C:\\a"},  // a colon past the drive is the name's
      {u"", u"", u""},
  };
  for (const auto& [path, name, folder] : cases) {
    EXPECT_EQ(PathFileName(path), name) << text::ToUtf8(path);
    EXPECT_EQ(PathFolder(path), folder) << text::ToUtf8(path);
    // The name is always the tail of the path, so its start is the difference in length: for
    // "C:\b.dll" that is 8 - 5 = 3.
    EXPECT_EQ(NameStart(path), path.size() - name.size()) << text::ToUtf8(path);
  }
}

TEST(PathParts, ATypedNameJoinsTheFolderAsWindowsResolvesIt) {
  // A nullopt in `whole` means that the join must be refused.
  const struct {
    std::u16string_view folder, typed;
    std::optional<std::u16string> whole;
  } cases[] = {
      {u"C:\\Data", u"card.bmp", u"C:\\Data\\card.bmp"},
      {u"C:\\", u"card.bmp", u"C:\\card.bmp"},
      {u"C:\\Data", u"d:\\x\\y.bmp", u"D:\\x\\y.bmp"},  // its own drive
      {u"C:\\Data", u"d:y.bmp", u"D:\\y.bmp"},
      {u"C:\\Data\\Cards", u"..\\.\\x/", u"C:\\Data\\x"},
      {u"C:\\Data", u"..\\..\\..", u"C:\\"},  // never above the root
      {u"c:\\Data", u"", u"C:\\Data"},
      {u"", u"card.bmp", std::nullopt},  // above the drives a name needs its drive
      {u"", u"C:", u"C:\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinWindowsPath(c.folder, c.typed), c.whole) << text::ToUtf8(c.typed);
  }
  // "C:" is shorter than a root and has no parent either.
  const std::tuple<std::u16string_view, std::u16string> parents[] = {
      {u"C:\\a\\b", u"C:\\a"}, {u"C:\\a", u"C:\\"}, {u"C:\\", u""}, {u"C:", u""}};
  for (const auto& [folder, parent] : parents) EXPECT_EQ(ParentFolder(folder), parent);
  EXPECT_EQ(InFolder(u"C:\\", u"x"), u"C:\\x");
  EXPECT_EQ(InFolder(u"C:\\a", u"x"), u"C:\\a\\x");
  // The dot in the folder "a.b" must not pass for an extension of "card".
  EXPECT_EQ(WithDefaultExtension(u"C:\\a.b\\card", u"bmp"), u"C:\\a.b\\card.bmp");
  EXPECT_EQ(WithDefaultExtension(u"C:\\a\\card.png", u"bmp"), u"C:\\a\\card.png");
  // An empty extension must not leave a bare dot behind.
  EXPECT_EQ(WithDefaultExtension(u"C:\\a\\card", u""), u"C:\\a\\card");
}

TEST(PathParts, ANameMatchesPatternsAsWindowsMatchesStarsAndQuestionMarks) {
  // `patterns` goes through MatchesAnyPattern, so the rows cover splitting and trimming as well as
  // the matching of one pattern.
  const struct {
    std::u16string_view name, patterns;
    bool matches;
  } cases[] = {
      {u"Card.BMP", u"*.bmp", true},
      {u"card.png", u"*.bmp; *.png", true},
      {u"card.jpg", u"*.bmp;*.png", false},
      {u"noext", u"*.*", true},
      {u"a1.txt", u"a?.txt", true},
      {u"a12.txt", u"a?.txt", false},
      {u"ab.c.d", u"*.d", true},
      {u"abc", u"a*b*c*", true},
      {u"abd", u"a*c", false},
      {u"x", u";;", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesAnyPattern(c.name, c.patterns), c.matches)
        << text::ToUtf8(c.name) << " " << text::ToUtf8(c.patterns);
  }
}

}  // namespace
}  // namespace qvk::files
