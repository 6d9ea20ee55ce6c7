// docprops as a person runs it: the sheet of a queue opens in its own
// process, another process sees and snaps it, and OK applies and closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/spool/forms.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk {
namespace {

constexpr char16_t kSheetTitle[] = u"P1 Printing Preferences";
constexpr int kSheetPages = 6;
// docprops loads the plug-in and builds the sheet's pages before a person can
// use it: on a loaded machine, or under the sanitizers, far longer than a
// window takes to answer.
constexpr uint32_t kSheetBuildWaitMs = 60'000;

// Until docprops has named its sheet and the sheet's pages, which it does once
// the sheet is whole. (Other processes list the window as soon as it exists,
// while its buttons and first page are still being made.)
bool WaitForWholeSheet(test::ChildProcess& sheet) {
  const std::chrono::milliseconds wait(kSheetBuildWaitMs);
  if (!sheet.ReadLine(wait).starts_with("sheet: ")) return false;
  for (int page = 0; page < kSheetPages; ++page) {
    if (!sheet.ReadLine(wait).starts_with("page: ")) return false;
  }
  return true;
}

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
  const auto result =
      test::RunChild({"docprops", "P1", "--apply", "--close"}, test::kRoadChildTimeout);
  ASSERT_EQ(result.exitCode, 0) << result.output;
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
  ASSERT_TRUE(WaitForWholeSheet(sheet));
  ASSERT_TRUE(ui::FindHostWindow(kSheetTitle).has_value());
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
  const auto result = sheet.Wait(test::kRoadChildTimeout);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("options: Duplex=NONE"), std::string::npos) << result.output;
}

// Opens the sheet in its own process, presses `button` there and gives
// what docprops printed.
std::string PressInSheet(int button) {
  test::ChildProcess sheet({"docprops", "P1"});
  EXPECT_TRUE(sheet.started());
  EXPECT_TRUE(WaitForWholeSheet(sheet));
  EXPECT_TRUE(ui::FindHostWindow(kSheetTitle).has_value());
  std::string error;
  if (!ui::ClickHostWindow(kSheetTitle, button, &error)) {
    // Unpressed, the sheet would stay open: it ends with the child here
    // rather than after the whole of a wait for it to end.
    ADD_FAILURE() << error;
    return {};
  }
  const auto result = sheet.Wait(test::kRoadChildTimeout);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

TEST_F(DocpropsTest, OkStoresTheSettingsAsTheQueuesOwnAndCancelStoresNothing) {
  EXPECT_NE(PressInSheet(ui::IDCANCEL_COMMAND).find("result: cancel, nothing stored\n"),
            std::string::npos);
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--fields"}, test::kRoadChildTimeout).exitCode, 1);

  EXPECT_NE(PressInSheet(ui::IDOK_COMMAND).find("result: OK, settings stored\n"),
            std::string::npos);
  const auto fields = test::RunChild({"docprops", "P1", "--fields"}, test::kRoadChildTimeout);
  ASSERT_EQ(fields.exitCode, 0) << fields.output;
  for (const char* line :
       {"\nRibbon=0\n", "\nAutoRbCheck=1\n", "\ndmCopies=1\n", "\nGraphic=<17296 bytes>\n"}) {
    EXPECT_NE(("\n" + fields.output).find(line), std::string::npos) << line << fields.output;
  }
  // The record's head: its size 34216 and its signature, little-endian.
  const auto head = test::RunChild({"docprops", "P1", "--bytes", "0:8"}, test::kRoadChildTimeout);
  EXPECT_EQ(head.exitCode, 0);
  EXPECT_EQ(head.output, "A8 85 00 00 4B 55 52 54\n");
  EXPECT_EQ(
      test::RunChild({"docprops", "P1", "--bytes", "34210:8"}, test::kRoadChildTimeout).exitCode,
      1);
  EXPECT_EQ(test::RunChild({"docprops", "P1", "--bytes", "8"}, test::kRoadChildTimeout).exitCode,
            2);
  EXPECT_EQ(
      test::RunChild({"docprops", "P1", "--bytes", "0:8", "--fields"}, test::kRoadChildTimeout)
          .exitCode,
      2);
}

// uiview, run as its own process as a person (or a script) would run it.
test::ChildResult Uiview(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"uiview"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::RunChild(argv, test::kRoadChildTimeout);
}

bool Shows(const std::string& dump, const std::string& text) {
  return dump.find(text) != std::string::npos;
}

// The sheet used from outside: the held box the card page opens when the
// printer does not answer, the card size list opened and chosen from, and
// the unit dialog the card page opens, checked and ended with OK.
TEST_F(DocpropsTest, APersonUsesTheCardPageAndItsDialogsThroughUiview) {
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &printer));
  ASSERT_TRUE(spool::SetDriverCapabilities(printer, {{u"CR80", u"CR79"}, {}}));
  spool::ClosePrinter(printer);
  ASSERT_EQ(Uiview({"boxes", "--hold"}).exitCode, 0);
  test::ChildProcess sheet({"docprops", "P1"});
  ASSERT_TRUE(sheet.started());

  // The card page asks the printer at once; with none there its box waits.
  ASSERT_TRUE(ui::HostMessageBoxes::WaitForCalls(1, kSheetBuildWaitMs));
  const std::string caption = text::ToUtf8(ui::HostMessageBoxes::Calls()[0].caption);
  ASSERT_TRUE(
      ui::WaitUntil([&] { return ui::FindHostWindow(text::ToUtf16(caption)).has_value(); }));
  EXPECT_TRUE(Shows(Uiview({"list"}).output, caption + "\t#32770\t"));
  const std::string box = Uiview({"dump", caption}).output;
  EXPECT_TRUE(Shows(box, "\n65535\tSTATIC\tenabled\tvisible\t")) << box;
  EXPECT_TRUE(Shows(box, "\n1\tBUTTON\tenabled\tvisible\tOK\n")) << box;
  EXPECT_EQ(Uiview({"snap", caption, "--out", (root() / "held-box.png").string()}).exitCode, 0);
  EXPECT_EQ(Uiview({"click", caption, "1"}).exitCode, 0);
  EXPECT_EQ(Uiview({"wait", caption, "--gone"}).exitCode, 0);
  EXPECT_TRUE(Shows(Uiview({"boxes"}).output, caption + "\t0x1040\t1\t"))
      << Uiview({"boxes"}).output;

  const std::string title = text::ToUtf8(kSheetTitle);
  ASSERT_EQ(Uiview({"wait", title}).exitCode, 0);
  std::string dump = Uiview({"dump", title}).output;
  for (const char* control : {"\n0/1041\tCOMBOBOX\t", "\n0/1010\tEDIT\t",
                              "\n0/1011\tmsctls_updown32\t", "\n0/105\tBUTTON\t"})
    EXPECT_TRUE(Shows(dump, control)) << control << "\n" << dump;

  // The card size list: a click opens it, a choice closes it.
  ASSERT_EQ(Uiview({"click", title, "1041"}).exitCode, 0);
  EXPECT_TRUE(Shows(Uiview({"dump", title}).output, ", open\n"));
  EXPECT_EQ(Uiview({"snap", title, "--out", (root() / "card-size-open.png").string()}).exitCode, 0);
  ASSERT_EQ(Uiview({"choose", title, "1041", "CR79"}).exitCode, 0);
  dump = Uiview({"dump", title}).output;
  EXPECT_TRUE(Shows(dump, "  combo: selected 1, closed\n  item 0: CR80\n  item 1: CR79\n")) << dump;
  EXPECT_EQ(Uiview({"snap", title, "--out", (root() / "card-size-closed.png").string()}).exitCode,
            0);

  // The unit dialog: its radios dump with their checks; mm and OK store it.
  const std::string unit = "Unit Setting";
  ASSERT_EQ(Uiview({"click", title, "105"}).exitCode, 0);
  ASSERT_EQ(Uiview({"wait", unit}).exitCode, 0);
  dump = Uiview({"dump", unit}).output;
  for (const char* radio : {"1139", "1142", "1144"})
    EXPECT_TRUE(Shows(dump, std::string("\n") + radio + "\tBUTTON\t")) << radio << "\n" << dump;
  EXPECT_EQ(Uiview({"snap", unit, "--out", (root() / "unit.png").string()}).exitCode, 0);
  ASSERT_EQ(Uiview({"check", unit, "1142"}).exitCode, 0);
  ASSERT_EQ(Uiview({"click", unit, "1"}).exitCode, 0);
  ASSERT_EQ(Uiview({"wait", unit, "--gone"}).exitCode, 0);
  // Opened again, the dialog shows the unit the record now holds.
  ASSERT_EQ(Uiview({"click", title, "105"}).exitCode, 0);
  ASSERT_EQ(Uiview({"wait", unit}).exitCode, 0);
  dump = Uiview({"dump", unit}).output;
  const size_t mm = dump.find("\n1142\tBUTTON\t");
  ASSERT_NE(mm, std::string::npos) << dump;
  EXPECT_EQ(dump.find("  check: checked\n", mm), dump.find("  check:", mm)) << dump;
  ASSERT_EQ(Uiview({"click", unit, "2"}).exitCode, 0);
  ASSERT_EQ(Uiview({"wait", unit, "--gone"}).exitCode, 0);

  ASSERT_EQ(Uiview({"click", title, "1"}).exitCode, 0);
  EXPECT_EQ(sheet.Wait(test::kRoadChildTimeout).exitCode, 0);
}

TEST_F(DocpropsTest, AnUnknownQueueIsRefused) {
  EXPECT_EQ(test::RunChild({"docprops", "Nobody", "--close"}, test::kRoadChildTimeout).exitCode, 1);
  EXPECT_EQ(test::RunChild({"docprops", "Nobody", "--fields"}, test::kRoadChildTimeout).exitCode,
            1);
}

}  // namespace
}  // namespace qvk
