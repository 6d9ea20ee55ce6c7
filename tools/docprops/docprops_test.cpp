// docprops as a person runs it: the sheet of a queue opens in its own
// process, another process sees and snaps it, and OK applies and closes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/window_directory.h"

namespace qvk {
namespace {

constexpr char16_t kSheetTitle[] = u"P1 Printing Preferences";

class DocpropsTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    spool::PrinterInfo2 info;
    info.printerName = u"P1";
    info.portName = u"USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
  }
};

TEST_F(DocpropsTest, AppliesAndClosesAtOnce) {
  const auto result = test::RunChild({"docprops", "P1", "--apply", "--close"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("sheet: P1 Printing Preferences\n"), std::string::npos);
  EXPECT_NE(result.output.find(
                "page: 1107 Card && Ribbon\npage: 1108 Graphics\npage: 1108 Graphics(Back)\n"
                "page: 1201 Advance\npage: 1255 Encoding\npage: 1133 Maintenance\n"),
            std::string::npos);
  EXPECT_NE(result.output.find("options: Duplex=NONE Orientation=LANDSCAPE_CC90 ColorMode=Color\n"),
            std::string::npos)
      << result.output;
}

TEST_F(DocpropsTest, TheSheetCanBeSeenSnappedAndClosedFromAnotherProcess) {
  test::ChildProcess sheet({"docprops", "P1"});
  ASSERT_TRUE(sheet.started());
  ASSERT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(kSheetTitle).has_value(); }));
  std::string error;
  // The tabs and buttons draw their "&" prefixes: the dump keeps each text
  // and adds how it is drawn (once the card page is there).
  std::optional<std::u16string> dump;
  ASSERT_TRUE(ui::WaitUntil([&] {
    dump = ui::DumpHostWindow(kSheetTitle, &error);
    return dump && dump->find(u"Unit Setting(&U)\n  drawn: Unit Setting(U\u0332)\n") !=
                       std::u16string::npos;
  })) << error;
  EXPECT_NE(dump->find(u"Graphics(Back)"), std::u16string::npos);
  EXPECT_NE(dump->find(u"\tCard && Ribbon\n  drawn: Card & Ribbon\n"), std::u16string::npos);
  const std::filesystem::path png = root() / "snapshots" / "sheet.png";  // for a person to look at
  std::filesystem::create_directories(png.parent_path());
  ASSERT_TRUE(ui::SnapHostWindow(kSheetTitle, png, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(png), 0u);
  // Alt+U clicks the card page's unit button: the unit dialog opens.
  ASSERT_TRUE(ui::ActOnHostWindow(kSheetTitle, u"key", {u"alt+u"}, &error)) << error;
  ASSERT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(u"Unit Setting").has_value(); }));
  ASSERT_TRUE(ui::ClickHostWindow(u"Unit Setting", ui::IDCANCEL_COMMAND, &error)) << error;
  ASSERT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(u"Unit Setting").has_value(); }));
  ASSERT_TRUE(ui::ClickHostWindow(kSheetTitle, ui::IDOK_COMMAND, &error)) << error;
  const auto result = sheet.Wait();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("options: Duplex=NONE"), std::string::npos) << result.output;
}

// Opens the sheet in its own process, presses `button` there and gives
// what docprops printed.
std::string PressInSheet(int button) {
  test::ChildProcess sheet({"docprops", "P1"});
  EXPECT_TRUE(sheet.started());
  EXPECT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(kSheetTitle).has_value(); }));
  std::string error;
  EXPECT_TRUE(ui::ClickHostWindow(kSheetTitle, button, &error)) << error;
  const auto result = sheet.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

TEST_F(DocpropsTest, OkStoresTheSettingsAsTheQueuesOwnAndCancelStoresNothing) {
  EXPECT_NE(PressInSheet(ui::IDCANCEL_COMMAND).find("result: cancel, nothing stored\n"),
            std::string::npos);
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--fields"}).exit_code, 1);

  EXPECT_NE(PressInSheet(ui::IDOK_COMMAND).find("result: OK, settings stored\n"),
            std::string::npos);
  const auto fields = test::RunChild({"docprops", "P1", "--fields"});
  ASSERT_EQ(fields.exit_code, 0) << fields.output;
  for (const char* line :
       {"\nRibbon=0\n", "\nAutoRbCheck=1\n", "\ndmCopies=1\n", "\nGraphic=<17296 bytes>\n"}) {
    EXPECT_NE(("\n" + fields.output).find(line), std::string::npos) << line << fields.output;
  }
  // The record's head: its size 34216 and its signature, little-endian.
  const auto head = test::RunChild({"docprops", "P1", "--bytes", "0:8"});
  EXPECT_EQ(head.exit_code, 0);
  EXPECT_EQ(head.output, "A8 85 00 00 4B 55 52 54\n");
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--bytes", "34210:8"}).exit_code, 1);
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--bytes", "8"}).exit_code, 2);
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--bytes", "0:8", "--fields"}).exit_code, 2);
}

TEST_F(DocpropsTest, AnUnknownQueueIsRefused) {
  EXPECT_EQ(test::RunChild({"docprops", "Nobody", "--close"}).exit_code, 1);
  EXPECT_EQ(test::RunChild({"docprops", "Nobody", "--fields"}).exit_code, 1);
}

}  // namespace
}  // namespace qvk
