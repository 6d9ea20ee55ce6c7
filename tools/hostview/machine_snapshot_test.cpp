// Snapshots of a host root's registry and drive C, their file text and the
// diff between two of them.
#include "tools/hostview/machine_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::hostview {
namespace {

using Lines = std::vector<std::string>;

class MachineSnapshotTest : public test::HostRootTest {};

// Makes one machine, takes a snapshot, then changes, removes and adds things, so that all three
// signs appear in one diff.
TEST_F(MachineSnapshotTest, TheDiffNamesEachKeyValueFolderAndFileThatCameWentOrChanged) {
  reg::Key settings, stays;
  ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, u"SOFTWARE\\Old", &settings), 0u);
  ASSERT_EQ(reg::SetDword(settings, u"Count", 1), 0u);
  ASSERT_EQ(reg::SetString(settings, u"Gone", u"x"), 0u);
  ASSERT_EQ(reg::CreateKey(reg::Hive::CurrentUser, u"Printers", &stays), 0u);
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp"));
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Temp\\a.txt", std::vector<uint8_t>{'a'}));
  const Snapshot before = TakeSnapshot();

  ASSERT_EQ(reg::SetDword(settings, u"Count", 2), 0u);
  ASSERT_EQ(reg::DeleteValue(settings, u"Gone"), 0u);
  reg::Key added;
  ASSERT_EQ(reg::CreateKey(stays, u"DevModes2", &added), 0u);
  // 40 bytes is more than the 32 shown whole, so the diff must give this value by size and
  // checksum.
  ASSERT_EQ(reg::SetValue(added, u"\\\\SRV\\Net", reg::REG_BINARY, std::vector<uint8_t>(40, 7)),
            0u);
  // The new content is as long as the old, so only the checksum can reveal the change.
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Temp\\a.txt", std::vector<uint8_t>{'b'}));
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp\\setup"));
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Temp\\setup\\marks", std::vector<uint8_t>{}));

  // The key was made under CurrentUser, but TakeSnapshot walks HKU, where it appears below the
  // user's SID.
  const std::string user = "HKU\\" + text::ToUtf8(reg::CurrentUserSid());
  // The lines run key, value, folder, file, and by identity within a kind, so the HKLM values
  // precede the HKU one whatever their signs. The Printers key itself is missing because it stood
  // in both snapshots.
  EXPECT_EQ(DiffSnapshots(before, TakeSnapshot()),
            (Lines{"+ key " + user + "\\Printers\\DevModes2",
                   "~ value HKLM\\SOFTWARE\\Old \"Count\"  REG_DWORD 0x00000001 -> REG_DWORD "
                   "0x00000002",
                   "- value HKLM\\SOFTWARE\\Old \"Gone\"  REG_SZ \"x\"",
                   "+ value " + user + "\\Printers\\DevModes2 \"\\\\SRV\\Net\"  REG_BINARY 40 "
                   "bytes fnv 06d9492d11b8d52d",
                   "+ folder C:\\Temp\\setup",
                   "~ file C:\\Temp\\a.txt  1 bytes fnv af63dc4c8601ec8c -> 1 bytes fnv "
                   "af63df4c8601f1a5",
                   "+ file C:\\Temp\\setup\\marks  0 bytes fnv cbf29ce484222325"}));
  EXPECT_EQ(DiffSnapshots(before, before), Lines{});
}

TEST_F(MachineSnapshotTest, TheFileTextKeepsEveryCharacterOfANameAndReadsBackTheSame) {
  // The '%' stands before a 'B' on purpose: written raw, the reader would take it for the start of
  // an escape. The tab and the newline would likewise split a field or a line.
  const Snapshot snapshot = {{"key", "HKLM\\A%B", ""},
                             {"value", "HKLM\\A \"tab\there\"", "REG_SZ \"line\nbreak\""},
                             {"file", "C:\\x.txt", "0 bytes fnv cbf29ce484222325"}};
  const std::string text = FormatSnapshot(snapshot);
  EXPECT_EQ(text,
            "hostview snapshot 1\nkey\tHKLM\\A%25B\t\nvalue\tHKLM\\A \"tab%09here\"\tREG_SZ "
            "\"line%0Abreak\"\nfile\tC:\\x.txt\t0 bytes fnv cbf29ce484222325\n");
  std::string error;
  EXPECT_EQ(ParseSnapshot(text, &error), snapshot);
}

TEST_F(MachineSnapshotTest, TextThatIsNoSnapshotIsRefusedWithItsLine) {
  // Each case fails at one check of ParseSnapshot. One tab gives too few fields and three give too
  // many; "%4" ends before its second digit and "%G0" has a digit that is not hex.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: empty"},
      {"hostview snapshot 2\n", "line 1: not a hostview snapshot"},
      {"hostview snapshot 1\nkey\tHKLM\t", "line 2: the last line has no end"},
      {"hostview snapshot 1\nkey\tHKLM\n", "line 2: not three fields"},
      {"hostview snapshot 1\nkey\tA\t\t\n", "line 2: not three fields"},
      {"hostview snapshot 1\nlink\tA\t\n", "line 2: no such kind"},
      {"hostview snapshot 1\nkey\t\t\n", "line 2: a bad field"},
      {"hostview snapshot 1\nfile\tC:\\a%4\t\n", "line 2: a bad field"},
      {"hostview snapshot 1\nfile\tC:\\a%G0\t\n", "line 2: a bad field"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseSnapshot(c.text, &error), std::nullopt) << c.text;
    // The message carries the line number, so this also checks that lines are counted from 1 with
    // the header as the first.
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace qvk::hostview
