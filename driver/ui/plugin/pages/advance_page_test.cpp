// The advance page as a person meets it: the input resolution pushed to the
// core driver at OK, the colour profiles chosen through the open-file dialog
// and checked with Little CMS, the laminator controls and their warning.
#include "driver/ui/plugin/pages/advance_page.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/spool/forms.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

using namespace advance;
using settings::PrivateDevmode;

// The position OpenSheet takes, which is not the index 4 that the page reports when it is shown.
constexpr int kAdvancePage = 3;
constexpr char16_t kProfileFolder[] = u"C:\\Users\\Public\\Documents\\Profiles\\";

// NoProfile stands for a file that exists but holds plain text, so opening it as a profile fails.
enum class Space { Rgb, Grey, Cmyk, NoProfile };

// A profile of the colour space made with Little CMS, saved at the Windows path.
void SaveProfile(std::u16string_view windows_path, Space space) {
  const auto host = files::HostPath(windows_path);
  // A fatal assertion in a helper returns from the helper only; the calling test runs on and fails
  // at its own checks.
  ASSERT_TRUE(host);
  std::filesystem::create_directories(host->parent_path());
  if (space == Space::NoProfile) {
    std::ofstream(*host) << "not a profile";
    return;
  }
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // CMYK has four channels and each gets the same curve object, which is why a single free at the
  // end releases it.
  cmsToneCurve* curves[4] = {gamma, gamma, gamma, gamma};
  // The CMYK case is a device link, chosen because it can be built from curves alone; its header
  // still reports CMYK as the colour space, which is all IsRgbProfileFile looks at.
  cmsHPROFILE profile = space == Space::Rgb ? cmsCreate_sRGBProfile()
                        : space == Space::Grey
                            ? cmsCreateGrayProfile(cmsD50_xyY(), gamma)
                            : cmsCreateLinearizationDeviceLink(cmsSigCmykData, curves);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(cmsSaveProfileToFile(profile, host->string().c_str()));
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
}

// Drives the page through a real sheet over an installed queue. Resolutions and stored settings
// have to be put in place before OpenSheet, because the page reads them while it initialises.
// Tests then compare three places: the controls, the sheet's record, and the queue's stored
// settings after OK.
class AdvancePageTest : public test::SheetPagesTest {
 protected:
  void SetResolutions(std::vector<spool::Resolution> resolutions) {
    spool::PrinterHandle printer = nullptr;
    ASSERT_TRUE(spool::OpenPrinter(test::kSheetQueue, &printer));
    // Replaces the list that spool::DeviceResolutions gives the page; the other capability member
    // is left empty.
    ASSERT_TRUE(spool::SetDriverCapabilities(printer, {{}, std::move(resolutions)}));
    spool::ClosePrinter(printer);
  }
  // The public resolution the stored settings hold.
  void StoreResolution(int16_t x, int16_t y) {
    StoreSettings([&](spool::DevMode& dm, PrivateDevmode& r) {
      dm.dmPrintQuality = x;
      dm.dmYResolution = y;
      r.AutoRbCheck = 0;
    });
  }
  // The public print quality and Y resolution of the queue's settings.
  std::pair<int16_t, int16_t> StoredResolution() const {
    const auto stored = Stored();
    // Without stored settings the pair is 0, 0, which no test expects, so the comparison fails
    // instead of reading through an empty result.
    if (!stored) return {0, 0};
    return {stored->dm.dmPrintQuality, stored->dm.dmYResolution};
  }
  // Looks through the pairs of every recorded call for an exact match such as "600x600".
  bool Pushed(const std::string& option) const {
    for (const auto& call : OptionsSet()) {
      for (const auto& [feature, value] : call.pairs) {
        if (feature == "Resolution" && value == option) return true;
      }
    }
    return false;
  }
  // For the tests that expect no push: it catches a "Resolution" option whatever its value.
  bool PushedAnyResolution() const {
    for (const auto& call : OptionsSet()) {
      for (const auto& pair : call.pairs) {
        if (pair.first == "Resolution") return true;
      }
    }
    return false;
  }
  // The browse button clicked, the open-file dialog (a window) given the
  // path and OK.
  void Browse(int button, std::u16string_view path) {
    ASSERT_TRUE(ui::HostMessageBoxes::Enable());
    // Posted, not sent: the click opens a modal dialog, and a sent message would not return until
    // that dialog closed, leaving nobody to type the path.
    ASSERT_TRUE(ui::PostMessageW(Item(button), ui::BM_CLICK, 0, 0));
    ui::HWND dialog = ui::WaitForWindow(u"Open");
    ASSERT_TRUE(dialog);
    ui::UiDriver open(dialog);
    ASSERT_TRUE(open.type(ui::kFileNameEdit, path));
    ASSERT_TRUE(open.click(ui::IDOK));
    // The page checks the file after the dialog closes, so the helper waits for the page before
    // the test reads the record or the boxes.
    ASSERT_TRUE(ui::SyncWithWindow(page_));
  }
  // Gives both sides the user's own file, without which the browse buttons are disabled. The paths
  // are left as they were.
  void StoreUserProfiles() {
    StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      r.PictureProfileCode = kUserProfile;
      r.PrinterProfileCode = kUserProfile;
    });
  }
};

// ---- Input resolution ----

TEST_F(AdvancePageTest, TheListShowsTheDriversResolutionsAndSelectsThePublicPair) {
  InstallQueue();
  SetResolutions({{300, 300}, {600, 600}});
  StoreResolution(300, 300);
  OpenSheet(kAdvancePage);
  EXPECT_EQ(Items(kInputResolutionList),
            (std::vector<std::u16string>{u"300 x 300 dpi", u"600 x 600 dpi"}));
  EXPECT_EQ(Selected(kInputResolutionList), 0);
  // The second item's data has 600 in both halves, which is 39322200 as one number.
  EXPECT_EQ(ui::SendMessageW(Item(kInputResolutionList), ui::CB_GETITEMDATA, 1, 0),
            (600 << 16) | 600);
  // The caption comes from the format text with kStandardDpi put in twice; it does not follow the
  // input resolution.
  EXPECT_EQ(TextOf(kStandardRadio), u"Standard(600 x 600 dpi)");
  EXPECT_TRUE(Checked(kStandardRadio));
}

TEST_F(AdvancePageTest, OkWithAnotherPairPushesItAndStoresItAsThePublicResolution) {
  InstallQueue();
  SetResolutions({{300, 300}, {600, 600}});
  StoreResolution(300, 300);
  OpenSheet(kAdvancePage);
  // Choosing only marks the sheet changed. At OK, Apply decodes the item data to 600 and 600,
  // which leaves as the option "600x600" and ends up in the public print quality and Y resolution.
  Choose(kInputResolutionList, 1);
  EXPECT_TRUE(SheetChanged());
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_TRUE(accepted_);
  EXPECT_TRUE(Pushed("600x600"));
  EXPECT_EQ(StoredResolution(), (std::pair<int16_t, int16_t>{600, 600}));
}

TEST_F(AdvancePageTest, APairBelow600IsNeverPushedAndARefusedPairLeavesThePublicOne) {
  InstallQueue();
  SetResolutions({{300, 300}, {1200, 1200}});
  StoreResolution(300, 300);
  OpenSheet(kAdvancePage);
  CloseSheet(ui::IDOK_COMMAND);
  // Apply does hand over the selected 300 and 300, so the pair is held back behind
  // PushInputResolution and not on the page. This is checked before the second round, which
  // applies a different pair.
  EXPECT_FALSE(PushedAnyResolution());

  OpenSheet(kAdvancePage);
  Choose(kInputResolutionList, 1);  // the core driver has no option "1200x1200"
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_TRUE(accepted_);
  // The refused option does not fail the OK; the public pair simply stays as stored.
  EXPECT_EQ(StoredResolution(), (std::pair<int16_t, int16_t>{300, 300}));
}

TEST_F(AdvancePageTest, AQueueWithoutResolutionsLeavesTheListEmptyAndPushesNothing) {
  InstallQueue();
  SetResolutions({});
  StoreResolution(300, 300);
  OpenSheet(kAdvancePage);
  EXPECT_TRUE(Items(kInputResolutionList).empty());
  // CB_ERR is negative, which is the case where Apply skips the push and still lets the sheet
  // apply.
  EXPECT_EQ(Selected(kInputResolutionList), ui::CB_ERR);
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_TRUE(accepted_);
  EXPECT_FALSE(PushedAnyResolution());
  EXPECT_EQ(StoredResolution(), (std::pair<int16_t, int16_t>{300, 300}));
}

TEST_F(AdvancePageTest, TheSimulatedPrintersQueueOffersItsTwoResolutions) {
  InstallQueue();
  // SetResolutions is not called here, so the list comes from what InstallQueue itself set up.
  OpenSheet(kAdvancePage);
  EXPECT_EQ(Items(kInputResolutionList),
            (std::vector<std::u16string>{u"600 x 600 dpi", u"600 x 1200 dpi"}));
}

// As a person does it in docprops' sheet, through uiview: the bar's
// "Advance", the second resolution, OK; docprops names the option pushed.
TEST_F(AdvancePageTest, DocpropsNamesTheResolutionChosenThroughUiview) {
  InstallQueue();
  qvk::test::ChildProcess sheet({"docprops", "P1"});
  ASSERT_TRUE(sheet.started());
  const std::string title = "P1 Printing Preferences";
  // Runs one uiview command as a child process and returns its exit code, 0 meaning success.
  const auto uiview = [](std::vector<std::string> args) {
    args.insert(args.begin(), "uiview");
    return qvk::test::RunChild(args).exitCode;
  };
  ASSERT_EQ(uiview({"wait", title}), 0);
  // The window can exist before its bar does, so the test polls the window's dump until control
  // 1561 is listed on page 0; clicking earlier could find nothing.
  ASSERT_TRUE(ui::WaitUntil([] {  // the card page has set up the bar
    std::string error;
    const auto dump = ui::DumpHostWindow(u"P1 Printing Preferences", &error);
    return dump && dump->find(u"\n0/1561\t") != std::u16string::npos;
  }));
  ASSERT_EQ(uiview({"click", title, "0/1561"}), 0);  // the bar sits on the first page
  // 1558 is kInputResolutionList; the item is named by the text the page formatted.
  ASSERT_EQ(uiview({"choose", title, "1558", "600 x 1200 dpi"}), 0);
  // Control 1 is the sheet's OK button.
  ASSERT_EQ(uiview({"click", title, "1"}), 0);
  const auto result = sheet.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The newlines on both sides make this match a whole line, so a further option on it would fail
  // the test.
  EXPECT_NE(result.output.find("\noptions: Resolution=600x1200\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(StoredResolution(), (std::pair<int16_t, int16_t>{600, 1200}));
}

TEST_F(AdvancePageTest, ItemDataHoldsXHighAndYLow) {
  EXPECT_EQ(ResolutionItemData(600, 1200), (600u << 16) | 1200u);
  EXPECT_EQ(ResolutionOfItemData(ResolutionItemData(600, 1200)),
            (std::pair<int16_t, int16_t>{600, 1200}));
  // The high half 0xFFFF reads as -1 and the low half 0x0258 as 600, which shows that the halves
  // are signed and do not leak into each other.
  EXPECT_EQ(ResolutionOfItemData(0xFFFF0258), (std::pair<int16_t, int16_t>{-1, 600}));
}

// ---- Colour profiles ----

TEST_F(AdvancePageTest, OnlyAnRgbProfileIsTakenWhateverItsNameOrFolder) {
  const std::u16string folder = kProfileFolder;
  // Both extensions occur among the accepted and the refused files, so the answer can only come
  // from the content. The folder with an accented letter exercises the UTF-8 conversion of the
  // path.
  const struct {
    std::u16string path;
    Space space;
    bool taken;
  } cases[] = {
      {folder + u"rgb.icm", Space::Rgb, true},
      {folder + u"rgb.icc", Space::Rgb, true},
      {folder + u"Profilé\\rgb.icm", Space::Rgb, true},
      {folder + u"grey.icc", Space::Grey, false},
      {folder + u"cmyk.icc", Space::Cmyk, false},
      {folder + u"text.icm", Space::NoProfile, false},
  };
  for (const auto& c : cases) {
    SaveProfile(c.path, c.space);
    EXPECT_EQ(IsRgbProfileFile(c.path), c.taken) << text::ToUtf8(c.path);
  }
  // This file is never saved, and the path below has no drive or folder; both must give false and
  // not an error.
  EXPECT_FALSE(IsRgbProfileFile(folder + u"missing.icm"));
  EXPECT_FALSE(IsRgbProfileFile(u"relative.icm"));
}

TEST_F(AdvancePageTest, AProfilePathLongerThan259BytesIsRefusedNotCut) {
  // 250 characters, but more than 259 bytes in UTF-8: cut, it would name
  // another file.
  const std::u16string part(75, u'é');
  // Each é is one UTF-16 unit but two bytes in UTF-8. The full path has 164 units and 314 bytes.
  const std::u16string folder = u"C:\\P\\" + part + u"\\" + part + u"\\";
  const std::u16string path = folder + u"rgb.icm";
  // Shows that a limit of 256 characters would have let this path through; it is the byte count
  // that refuses it.
  ASSERT_LT(path.size(), 256u);
  SaveProfile(path, Space::Rgb);
  EXPECT_FALSE(IsRgbProfileFile(path));
  // The counterpart within the limit: 113 units and 213 bytes, so accented letters alone are no
  // reason to refuse.
  const std::u16string shorter = u"C:\\P\\" + std::u16string(100, u'é') + u"\\rgb.icm";
  SaveProfile(shorter, Space::Rgb);
  EXPECT_TRUE(IsRgbProfileFile(shorter));
}

TEST_F(AdvancePageTest, AChosenRgbProfileIsStoredShownAndEnablesApply) {
  InstallQueue();
  StoreUserProfiles();
  const std::u16string path = std::u16string(kProfileFolder) + u"Profilé\\picture.icm";
  SaveProfile(path, Space::Rgb);
  OpenSheet(kAdvancePage);
  // Opening the page fills and selects its controls, and none of that may count as a change.
  EXPECT_FALSE(SheetChanged());
  EXPECT_TRUE(Enabled(kPictureBrowseButton));
  Browse(kPictureBrowseButton, path);
  EXPECT_EQ(text::View(Record().PictureProfilePath), path);
  EXPECT_EQ(TextOf(kPicturePathEdit), path);
  EXPECT_TRUE(SheetChanged());
  // This is the caption of the refusal box, so an empty result means the profile was accepted
  // without complaint.
  EXPECT_TRUE(BoxesCaptioned(u"警告").empty());
  const auto* bytes = reinterpret_cast<const uint8_t*>(&Record());
  // Pins the path field's byte offset inside the record, so a member added or resized before it is
  // caught. The length is doubled because each UTF-16 unit takes two bytes.
  EXPECT_EQ(std::memcmp(bytes + 26876, path.data(), path.size() * 2), 0);
}

TEST_F(AdvancePageTest, ACmykOrGreyProfileIsRefusedAndThePathStays) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    r.PrinterProfileCode = kUserProfile;
    // A known path to start from, so that a refusal which cleared or overwrote it would show.
    text::CopyBounded(r.PrinterProfilePath, u"C:\\kept.icc");
  });
  const std::u16string folder = kProfileFolder;
  SaveProfile(folder + u"cmyk.icc", Space::Cmyk);
  SaveProfile(folder + u"grey.icm", Space::Grey);
  OpenSheet(kAdvancePage);
  EXPECT_EQ(TextOf(kPrinterPathEdit), u"C:\\kept.icc");
  for (const char16_t* name : {u"cmyk.icc", u"grey.icm"}) {
    Browse(kPrinterBrowseButton, folder + name);
    EXPECT_EQ(text::View(Record().PrinterProfilePath), u"C:\\kept.icc");
    EXPECT_EQ(TextOf(kPrinterPathEdit), u"C:\\kept.icc");
  }
  const auto refused = BoxesCaptioned(u"警告");
  // One box for each of the two refused files.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].text, u"Only support RGB ICC or ICM file");
  EXPECT_EQ(refused[0].type, ui::MB_ICONEXCLAMATION);
  // A refusal alone must not mark the sheet changed; the accepted file comes only after this
  // check.
  EXPECT_FALSE(SheetChanged());
  // The printer's profile accepted goes to its own field.
  SaveProfile(folder + u"printer.icc", Space::Rgb);
  Browse(kPrinterBrowseButton, folder + u"printer.icc");
  EXPECT_EQ(text::View(Record().PrinterProfilePath), folder + u"printer.icc");
  // The two sides share their code through ProfileSide, so this guards against a mix-up of their
  // member pointers.
  EXPECT_EQ(text::View(Record().PictureProfilePath), u"");
}

TEST_F(AdvancePageTest, AnRgbProfileWhosePathPasses259BytesIsRefusedWithTheMessage) {
  InstallQueue();
  StoreUserProfiles();
  const std::u16string part(75, u'é');
  const std::u16string path = u"C:\\P\\" + part + u"\\" + part + u"\\rgb.icm";
  SaveProfile(path, Space::Rgb);
  OpenSheet(kAdvancePage);
  Browse(kPictureBrowseButton, path);
  // Stays empty because StoreUserProfiles sets only the codes, so neither the full path nor a cut
  // one may have been written.
  EXPECT_EQ(text::View(Record().PictureProfilePath), u"");
  const auto refused = BoxesCaptioned(u"警告");
  ASSERT_EQ(refused.size(), 1u);
  // The same message as for a wrong colour space, because the check reports no reason.
  EXPECT_EQ(refused[0].text, u"Only support RGB ICC or ICM file");
  EXPECT_FALSE(SheetChanged());
}

TEST_F(AdvancePageTest, TheDialogOffersTheThreeProfileFilters) {
  InstallQueue();
  StoreUserProfiles();
  OpenSheet(kAdvancePage);
  ui::FileDialogStandIn dialogs;
  // An empty answer stands for a cancelled dialog.
  dialogs.AnswerNext(std::nullopt);
  Click(kPictureBrowseButton);
  const auto calls = dialogs.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The filter's embedded nulls are shown as bars here, which makes the label and pattern pairs
  // readable.
  EXPECT_EQ(calls[0].filter,
            u"Files(*.icm;*icc)|*.icm;*.icc|ICM Files(*.icm)|*.icm|ICC Files(*.icc)|*.icc");
  EXPECT_FALSE(SheetChanged());  // cancelled: nothing happens
}

TEST_F(AdvancePageTest, ColourManagementOffDisablesItsControlsAndKeepsTheirValues) {
  InstallQueue();
  StoreUserProfiles();
  OpenSheet(kAdvancePage);
  const int controls[] = {kIntentList,          kPictureProfileList, kPrinterProfileList,
                          kPictureBrowseButton, kPicturePathEdit,    kPrinterBrowseButton,
                          kPrinterPathEdit};
  // All seven are enabled only because both sides use the user's own file; with a built-in profile
  // its button and edit would be off.
  for (const int control : controls) EXPECT_TRUE(Enabled(control)) << control;
  Click(kColorManagementBox);
  EXPECT_EQ(Record().ColorManagement, 0u);
  for (const int control : controls) EXPECT_FALSE(Enabled(control)) << control;
  // Disabling must not touch the stored choices: both codes survive and the picture list still
  // shows item 4, the place of code 260.
  EXPECT_EQ(Record().PictureProfileCode, kUserProfile);
  EXPECT_EQ(Record().PrinterProfileCode, kUserProfile);
  EXPECT_EQ(Selected(kPictureProfileList), 4);
  EXPECT_TRUE(SheetChanged());
  Click(kColorManagementBox);
  EXPECT_EQ(Record().ColorManagement, 1u);
  // The codes were kept, so switching back on enables the buttons and edits as well as the lists.
  for (const int control : controls) EXPECT_TRUE(Enabled(control)) << control;
}

TEST_F(AdvancePageTest, AProfileChoiceStoresItsCodeAndServesThePathOnlyForTheUsersFile) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    // A path is stored while the code stays at its default, so the record holds a path that the
    // page must not show yet.
    text::CopyBounded(r.PictureProfilePath, u"C:\\mine.icm");
  });
  OpenSheet(kAdvancePage);
  EXPECT_EQ(Selected(kPictureProfileList), 2);  // the default 264, AdobeRGB
  EXPECT_EQ(
      Items(kPictureProfileList),
      (std::vector<std::u16string>{u"sRGB", u"Style-2", u"AdobeRGB", u"DCI-P3", u"User Defined"}));
  EXPECT_FALSE(Enabled(kPictureBrowseButton));
  // The stored path is withheld because the code is not kUserProfile; choosing item 4 below makes
  // it appear.
  EXPECT_EQ(TextOf(kPicturePathEdit), u"");
  Choose(kPictureProfileList, 4);
  EXPECT_EQ(Record().PictureProfileCode, 260u);
  EXPECT_TRUE(Enabled(kPictureBrowseButton));
  EXPECT_EQ(TextOf(kPicturePathEdit), u"C:\\mine.icm");
  Choose(kPictureProfileList, 0);
  EXPECT_EQ(Record().PictureProfileCode, 263u);
  EXPECT_FALSE(Enabled(kPicturePathEdit));
  // Emptied on the page only.
  EXPECT_EQ(TextOf(kPicturePathEdit), u"");
  Choose(kPrinterProfileList, 1);
  // Item 1 of the printer list is code 261. The profile lists store codes, whereas the intent list
  // below stores its index, 3.
  EXPECT_EQ(Record().PrinterProfileCode, 261u);
  Choose(kIntentList, 3);
  EXPECT_EQ(Record().RenderingIntent, 3);
}

TEST_F(AdvancePageTest, CodesNoListOffersLeaveTheListsWithoutASelection) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    // Each side gets a code that only the other side's list offers.
    r.PictureProfileCode = 261;
    r.PrinterProfileCode = 262;
  });
  OpenSheet(kAdvancePage);
  EXPECT_EQ(Selected(kPictureProfileList), ui::CB_ERR);
  EXPECT_EQ(Selected(kPrinterProfileList), ui::CB_ERR);
  // Merely showing the page must not replace a code it cannot display.
  EXPECT_EQ(Record().PictureProfileCode, 261u);
}

// ---- Laminator ----

TEST_F(AdvancePageTest, WithoutALaminatorItsControlsAreHidden) {
  InstallQueue();
  OpenSheet(kAdvancePage);
  // Confirms the precondition first: with a laminator present the checks below would mean nothing.
  ASSERT_EQ(Record().LaminatorPresent, 0);
  for (const int control : {kLaminatorLabel, kLaminatorList, kParallelLabel, kParallelList}) {
    EXPECT_FALSE(Visible(control)) << control;
    EXPECT_FALSE(Enabled(control)) << control;
  }
}

TEST_F(AdvancePageTest, TheIniShowsTheLaminatorControlsEnabledWithoutASelection) {
  InstallQueue();
  // The folder has to exist before the ini file can be written into it.
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Users\\Public\\temp"));
  ASSERT_TRUE(
      files::WritePrivateProfileStringW(kPresetIniSection, kPresetIniKey, u"ON", kPresetIniFile));
  EXPECT_TRUE(IsLaminatorDisplayForced());
  OpenSheet(kAdvancePage);
  for (const int control : {kLaminatorLabel, kLaminatorList, kParallelLabel, kParallelList}) {
    EXPECT_TRUE(Visible(control)) << control;
    EXPECT_TRUE(Enabled(control)) << control;
  }
  // The controls are shown by the ini, but LaminatorPresent is still 0, so the condition on their
  // binding rows keeps the stored values from being loaded.
  EXPECT_EQ(Selected(kLaminatorList), ui::CB_ERR);
  EXPECT_EQ(Selected(kParallelList), ui::CB_ERR);
  EXPECT_EQ(Items(kLaminatorList),
            (std::vector<std::u16string>{u"None", u"Dual Side", u"Front Side", u"Back Side"}));
}

TEST_F(AdvancePageTest, OnlyOnInAnyCaseForcesTheLaminatorControls) {
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Users\\Public\\temp"));
  // Has to run before the loop, whose first write creates the file.
  EXPECT_FALSE(IsLaminatorDisplayForced());  // no file
  // "on!" checks that the whole value is compared and not just its beginning.
  for (const auto& [value, forced] : std::vector<std::pair<std::u16string, bool>>{{u"on", true},
                                                                                  {u"On", true},
                                                                                  {u"oN", true},
                                                                                  {u"off", false},
                                                                                  {u"on!", false},
                                                                                  {u"", false}}) {
    ASSERT_TRUE(files::WritePrivateProfileStringW(kPresetIniSection, kPresetIniKey, value.c_str(),
                                                  kPresetIniFile));
    EXPECT_EQ(IsLaminatorDisplayForced(), forced) << text::ToUtf8(value);
  }
}

TEST_F(AdvancePageTest, ParallelModeOnWarnsOnceAndIsStored) {
  InstallQueue();
  std::string error;
  // Set on the simulated printer before the sheet opens; the assertion on LaminatorPresent below
  // confirms that it reached the record.
  ASSERT_TRUE(sim_->printer().state().SetNamed("laminator", "1", &error)) << error;
  OpenSheet(kAdvancePage);
  ASSERT_EQ(Record().LaminatorPresent, 1);
  EXPECT_TRUE(Visible(kParallelList));
  EXPECT_EQ(Selected(kParallelList), 0);
  EXPECT_EQ(Selected(kLaminatorList), 0);
  Choose(kParallelList, 1);
  auto warnings = BoxesCaptioned(u"WARNING");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            u"In parallel mode, cards are forced to line up on the left, and do not set the card "
            u"clamp");
  EXPECT_EQ(warnings[0].type, ui::MB_SYSTEMMODAL | ui::MB_ICONINFORMATION);
  // The warning only informs: the choice is stored after it and cannot be declined there.
  EXPECT_EQ(Record().ParallelMode, 1);
  Choose(kParallelList, 1);
  // The record already holds 1, so choosing it again is no change and the count stays at one.
  EXPECT_EQ(BoxesCaptioned(u"WARNING").size(), 1u);
  Choose(kLaminatorList, 2);
  // Item 2 is "Front Side"; the index itself is stored.
  EXPECT_EQ(Record().LaminatorSides, 2);
}

// ---- The other settings ----

TEST_F(AdvancePageTest, TheListsAndBoxesStoreTheirValuesAtOnce) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet(kAdvancePage);
  EXPECT_FALSE(SheetChanged());
  EXPECT_TRUE(Checked(kStatusMonitorBox));
  EXPECT_EQ(Selected(kCompressList), 0);
  EXPECT_EQ(Selected(kBlankPageList), 0);
  Choose(kCompressList, 0);
  // Choosing the value already in the record makes StoreBinding return no row, so OnCommand never
  // reaches Changed.
  EXPECT_FALSE(SheetChanged());  // the same value notifies nothing
  Choose(kCompressList, 1);
  EXPECT_EQ(Record().CompressMode, 1);
  Choose(kBlankPageList, 1);
  EXPECT_EQ(Record().BlankPageTransfer, 1u);
  Click(kStatusMonitorBox);
  EXPECT_EQ(Record().IsSmEnable, 0u);
  EXPECT_TRUE(SheetChanged());
  CloseSheet(ui::IDOK_COMMAND);
  // Up to here only the sheet's own record was checked; after OK the same three values must be
  // found in the queue's settings.
  const auto stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->record->CompressMode, 1);
  EXPECT_EQ(stored->record->BlankPageTransfer, 1u);
  EXPECT_EQ(stored->record->IsSmEnable, 0u);
}

TEST_F(AdvancePageTest, TheHiddenOutputControlsAreFilledButOutOfReach) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    // Mode 2 is the custom one, the only mode in which the two hidden lists are enabled.
    r.ResolutionMode = 2;
    r.ColorResolutionChoice = 1;
    r.MonoResolutionChoice = 2;
  });
  OpenSheet(kAdvancePage);
  EXPECT_EQ(Items(kMonoResolutionList),
            (std::vector<std::u16string>{u"300 x 300", u"300 x 600", u"300 x 1200"}));
  EXPECT_EQ(Selected(kColorResolutionList), 1);
  EXPECT_EQ(Selected(kMonoResolutionList), 2);
  EXPECT_TRUE(Checked(kCustomRadio));
  EXPECT_FALSE(Checked(kStandardRadio));
  // 1598 and 1599 have no constants in the page's header, so they are given by number.
  for (const int control :
       {kBestRadio, kCustomRadio, kColorResolutionList, kMonoResolutionList, kColorResolutionLabel,
        kMonoResolutionLabel, kEjectCardBox, kEjectCardButton, 1598, 1599})
    EXPECT_FALSE(Visible(control)) << control;
  // The standard radio brings the mode and both choices back to 0.
  Click(kStandardRadio);
  // The mode was 2 and the choices 1 and 2, so each of the three zeros is a real change.
  EXPECT_EQ(Record().ResolutionMode, 0u);
  EXPECT_EQ(Record().ColorResolutionChoice, 0u);
  EXPECT_EQ(Record().MonoResolutionChoice, 0u);
}

// ---- Snapshots, for a person to look at ----

TEST_F(AdvancePageTest, SnapshotsInEnglishAndChinese) {
  InstallQueue();
  // 1033 is the Windows language id of US English, 2052 that of Simplified Chinese.
  for (const uint32_t language : {1033u, 2052u}) {
    StoreSettings([&](spool::DevMode&, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      r.UiLanguage = language;
    });
    OpenSheet(kAdvancePage);
    // One caption is enough to prove that the stored language reached the page; the English run
    // has no such check.
    if (language == 2052) {
      EXPECT_EQ(TextOf(kColorManagementBox), u"启用色彩管理");
    }
    const std::filesystem::path png =
        qvk::test::SnapshotPath("advance_page_" + std::to_string(language) + ".png");
    std::string error;
    // Only the writing of the picture is checked, not its content.
    EXPECT_TRUE(ui::SnapshotWindow(page_, png, &error)) << error;
    // Closed inside the loop so that the next language opens a fresh sheet, since the texts are
    // set when the page initialises.
    CloseSheet();
  }
}

}  // namespace
}  // namespace qvk::driver
