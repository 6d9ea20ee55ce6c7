/*
 * Checks what a print queue lists as its forms, paper names and resolutions, first from what the
 * queue itself stores and then from a driver's configuration module. The FormsTest cases write
 * forms and capabilities to the queue and read them back. DriverFormsTest installs a module whose
 * answers the test sets through an exported function, so an answer goes from the test into the
 * module and comes back through the spooler's queries. InstallDriver has to run before the Answer
 * helpers, because it looks up the function they call. The last error is read directly after the
 * failing call, before another call can change it.
 */
#include "platform/spool/forms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

// The queue's driver is not one that answers here, so these tests see only what they write to the
// queue themselves.
class FormsTest : public test::PrintQueueTest {
 protected:
  // Makes the whole paper imageable. Sizes are in thousandths of a millimetre, so 54000 by 85600
  // is a card of 54 by 85.6 mm.
  static FormInfo1 Form(std::u16string name, int32_t cx, int32_t cy) {
    return {FORM_PRINTER, std::move(name), {cx, cy}, {0, 0, cx, cy}};
  }
};

// Zeta is added before Alpha, so a list sorted by name would fail the order checks.
TEST_F(FormsTest, FormsKeepTheirOrderAndValues) {
  // A queue without forms gives an empty list, which is not the same as the nullopt of a failure.
  EXPECT_TRUE(EnumForms(printer_)->empty());
  ASSERT_TRUE(AddForm(printer_, Form(u"Zeta card", 54000, 85600)));
  ASSERT_TRUE(AddForm(printer_, Form(u"Alpha card", 56000, 89400)));
  // The six numbers all differ, so a mix-up between two fields would show. The width of -1 must
  // come back unchanged: AddForm is expected neither to refuse nor to correct a size.
  FormInfo1 odd{FORM_USER, u"Odd", {-1, 7}, {1, 2, 3, 4}};
  ASSERT_TRUE(AddForm(printer_, odd));

  const auto forms = EnumForms(printer_);
  ASSERT_TRUE(forms);
  ASSERT_EQ(forms->size(), 3u);
  EXPECT_EQ((*forms)[0].name, u"Zeta card");
  EXPECT_EQ((*forms)[0].flags, FORM_PRINTER);
  EXPECT_EQ((*forms)[1].name, u"Alpha card");
  EXPECT_EQ((*forms)[1].size.cx, 56000);
  EXPECT_EQ((*forms)[1].imageableArea.bottom, 89400);
  EXPECT_EQ((*forms)[2].size.cx, -1);
  EXPECT_EQ((*forms)[2].imageableArea.left, 1);
  EXPECT_EQ((*forms)[2].imageableArea.top, 2);
  EXPECT_EQ((*forms)[2].imageableArea.right, 3);
  EXPECT_EQ((*forms)[2].imageableArea.bottom, 4);
}

TEST_F(FormsTest, AddFormRefusesDuplicatesEmptyNamesAndClosedHandles) {
  ASSERT_TRUE(AddForm(printer_, Form(u"CR80", 54000, 85600)));
  // Only the case of the name differs, and the size is another one, so this shows that the name
  // alone decides what a duplicate is.
  EXPECT_FALSE(AddForm(printer_, Form(u"cr80", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(AddForm(printer_, Form(u"", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(AddForm(InvalidPrinterHandle(), Form(u"X", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  // A null handle is refused with the same error as the invalid handle value above.
  EXPECT_FALSE(EnumForms(nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  // The count is still one, so none of the refused calls left a form behind.
  EXPECT_EQ(EnumForms(printer_)->size(), 1u);
}

TEST_F(FormsTest, FormsAreThePrintersOwnAndGoWithIt) {
  PrinterInfo2 other;
  other.printerName = u"Other";
  ASSERT_TRUE(AddPrinter(other));
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Other", &h));
  ASSERT_TRUE(AddForm(printer_, Form(u"CR80", 54000, 85600)));
  // The form was added through printer_, and the second queue must not list it.
  EXPECT_TRUE(EnumForms(h)->empty());
  ASSERT_TRUE(DeletePrinter(printer_));
  // The handle is still open, but its queue is gone, so the call must fail instead of giving an
  // empty list.
  EXPECT_FALSE(EnumForms(printer_));
  ClosePrinter(h);
}

TEST_F(FormsTest, InjectedFailureOfEnumForms) {
  // The injected error is used up by one call: the first EnumForms fails with it and the second
  // one succeeds.
  FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnumForms(printer_));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(EnumForms(printer_));
}

TEST_F(FormsTest, PaperNamesAndResolutionsOfTheDriver) {
  EXPECT_TRUE(DevicePaperNames(u"Card Printer")->empty());
  EXPECT_TRUE(DeviceResolutions(u"Card Printer")->empty());
  // Six characters longer than a name's slot of 64, so the expected name is cut to 64 characters.
  const std::u16string long_name(70, u'x');
  ASSERT_TRUE(SetDriverCapabilities(
      printer_, {{u"CR80", u"", u"User Defined", long_name}, {{600, 600}, {1200, 600}}}));

  const auto names = DevicePaperNames(u"Card Printer");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::u16string>{u"CR80", u"User Defined",
                                                 std::u16string(kPaperNameChars, u'x')}));
  const auto resolutions = DeviceResolutions(u"Card Printer");
  ASSERT_TRUE(resolutions);
  ASSERT_EQ(resolutions->size(), 2u);
  // The second resolution has different values for x and y, so swapping them would be noticed.
  EXPECT_EQ((*resolutions)[1].x, 1200);
  EXPECT_EQ((*resolutions)[1].y, 600);
}

TEST_F(FormsTest, UnknownDevicesAndInjectedFailures) {
  EXPECT_FALSE(DevicePaperNames(u"Missing"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // A backslash in a device name must not lead into a subkey of the queue's registry key; the
  // whole text is taken as a name, and no queue has it.
  EXPECT_FALSE(DevicePaperNames(u"Card Printer\\Capabilities"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(DeviceResolutions(u""));
  // DevicePaperNames fails under the name of the Win32 call it stands for, DeviceCapabilities, and
  // again only once.
  FailNextCall("DeviceCapabilities", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(DevicePaperNames(u"Card Printer"));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(DevicePaperNames(u"Card Printer"));
}

// The queue's driver is installed with a configuration module that answers
// DeviceCapabilities as the test tells it (answering_driver/).
class DriverFormsTest : public FormsTest {
 protected:
  static constexpr char16_t kDriverName[] = u"Answering Driver";
  static constexpr char16_t kModule[] = u"AnsweringUI.dll";
  using SetAnswerFn = void(uint16_t capability, uint32_t count, const void* items, size_t size,
                           uint32_t error);

  // GoogleTest constructs the fixture before it calls SetUp, so queue_ already names this driver
  // by then. The driver itself is missing until a test installs it.
  DriverFormsTest() { queue_.driverName = kDriverName; }

  // A module put into the driver folder as `name`; its host file.
  static std::filesystem::path PutModule(std::u16string_view name,
                                         const std::filesystem::path& source) {
    const std::u16string folder = *PrinterDriverDirectory(kEnvironmentX64) + u"\\3";
    EXPECT_TRUE(files::EnsureWindowsFolder(folder));
    // The spooler knows the module by its Windows path; copying needs the matching path on the
    // host.
    const auto installed =
        files::HostPath(process::ModuleFileOnHost(folder + u"\\" + std::u16string(name)));
    EXPECT_TRUE(installed);
    // Without options copy_file throws when the target exists, so a test can put a module under a
    // given name only once.
    std::filesystem::copy_file(source, *installed);
    return *installed;
  }
  // May be called again under the same driver name with another configuration file, as the last
  // test does to change modules.
  static void InstallDriverWith(std::u16string config_file) {
    DriverInfo6 driver;
    driver.name = kDriverName;
    driver.driverPath = u"UNIDRV.DLL";
    driver.configFile = std::move(config_file);
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, driver, 0));
  }
  // The driver installed, its module held so that the test sets its answers.
  void InstallDriver() {
    const auto installed = PutModule(kModule, test::BinDir() / "qvk_spool_answering_driver.so");
    // Loads the installed copy, not the one in the build folder, so that the answers are set in
    // the file the driver's entry names.
    module_ = process::LoadLibraryFrom(text::ToUtf16(installed.string()), {});
    set_answer_ = module_.Proc<SetAnswerFn>("SetCapabilityAnswer");
    ASSERT_TRUE(set_answer_);
    InstallDriverWith(kModule);
  }
  // The count is passed separately from the names so that a test can make the driver claim more
  // papers than it describes.
  void AnswerNames(const std::vector<std::u16string>& names, uint32_t count) {
    // Each name gets a fixed slot of 64 characters, so the second name starts at character 64. The
    // zero fill ends the shorter names, since copy writes no terminator; a name of 64 characters
    // has none.
    std::vector<char16_t> slots(names.size() * kPaperNameChars, 0);
    for (size_t i = 0; i < names.size(); ++i)
      names[i].copy(slots.data() + i * kPaperNameChars, kPaperNameChars);
    // The size is in bytes, two for each character: two names take 2 * 64 * 2 = 256.
    set_answer_(DC_PAPERNAMES, count, slots.data(), slots.size() * 2, 0);
  }
  // The items are handed over as raw memory, 8 bytes a pair. Callers have to name Pair, because it
  // cannot be deduced from a braced list.
  template <typename Pair>
  void AnswerPairs(uint16_t capability, const std::vector<Pair>& pairs) {
    set_answer_(capability, static_cast<uint32_t>(pairs.size()), pairs.data(),
                pairs.size() * sizeof(Pair), 0);
  }
  // Replaces the answer for this one capability; those set for the others stay.
  void AnswerFailure(uint16_t capability, uint32_t error) {
    set_answer_(capability, 0, nullptr, 0, error);
  }
  // Two papers and two resolutions, as the card printer's driver describes them.
  void AnswerTwoCards() {
    AnswerNames({u"Card A", u"Card B"}, 2);
    // In tenths of a millimetre, while forms use thousandths: 560 by 894 becomes a form of 56000
    // by 89400.
    AnswerPairs<PaperSize>(DC_PAPERSIZE, {{560, 894}, {550, 866}});
    AnswerPairs<Resolution>(DC_ENUMRESOLUTIONS, {{600, 600}, {600, 1200}});
  }
  static std::vector<std::u16string> NamesOf(const std::vector<FormInfo1>& forms) {
    std::vector<std::u16string> names;
    for (const FormInfo1& form : forms) names.push_back(form.name);
    return names;
  }

  // Holds the library that set_answer_ points into, so the pointer must not be used once this is
  // released.
  process::Module module_;
  SetAnswerFn* set_answer_ = nullptr;
};

// A queue made before its driver described its papers, with a list and forms
// of its own, reads as one made now: the driver's papers first, its own forms
// of other names after them.
TEST_F(DriverFormsTest, TheDriversAnswerStandsOverWhatTheQueueKeptBefore) {
  ASSERT_TRUE(SetDriverCapabilities(printer_, {{u"Old card"}, {{300, 300}}}));
  // Accepted now because the driver does not answer yet. Once it does, its "Card B" has the same
  // name apart from case and hides this form.
  ASSERT_TRUE(AddForm(printer_, Form(u"card b", 1000, 2000)));
  ASSERT_TRUE(AddForm(printer_, Form(u"Own card", 54000, 85600)));
  InstallDriver();
  AnswerTwoCards();

  const auto forms = EnumForms(printer_);
  ASSERT_TRUE(forms);
  EXPECT_EQ(NamesOf(*forms), (std::vector<std::u16string>{u"Card A", u"Card B", u"Own card"}));
  const FormInfo1& first = (*forms)[0];
  EXPECT_EQ(first.flags, FORM_PRINTER);
  EXPECT_EQ(first.size.cx, 56000);
  EXPECT_EQ(first.size.cy, 89400);
  EXPECT_EQ(first.imageableArea.left, 0);
  EXPECT_EQ(first.imageableArea.top, 0);
  EXPECT_EQ(first.imageableArea.right, 56000);
  EXPECT_EQ(first.imageableArea.bottom, 89400);
  // 550 * 100 from the driver, not the 1000 of the queue's own "card b".
  EXPECT_EQ((*forms)[1].size.cx, 55000);
  EXPECT_EQ((*forms)[1].size.cy, 86600);
  EXPECT_EQ((*forms)[2].flags, FORM_PRINTER);  // as it was added
  EXPECT_EQ((*forms)[2].size.cx, 54000);

  // The stored "Old card" is not added to the driver's names; the answer replaces the stored list.
  EXPECT_EQ(DevicePaperNames(kQueueName), (std::vector<std::u16string>{u"Card A", u"Card B"}));
  const auto resolutions = DeviceResolutions(kQueueName);
  ASSERT_TRUE(resolutions);
  ASSERT_EQ(resolutions->size(), 2u);
  EXPECT_EQ((*resolutions)[1].x, 600);
  EXPECT_EQ((*resolutions)[1].y, 1200);

  // The name is taken by a driver's paper only, which is enough for a refusal, while the unused
  // "Card C" below is accepted.
  EXPECT_FALSE(AddForm(printer_, Form(u"CARD A", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(AddForm(printer_, Form(u"Card C", 1, 1)));
}

TEST_F(DriverFormsTest, ADriverThatCannotAnswerFailsTheCallWithItsError) {
  InstallDriver();
  AnswerTwoCards();
  // The sizes set before still answer, so EnumForms has to fail on the names alone. The two errors
  // differ to show that each query reports its own.
  AnswerFailure(DC_PAPERNAMES, ERROR_INVALID_DATA);
  AnswerFailure(DC_ENUMRESOLUTIONS, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(EnumForms(printer_));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(DevicePaperNames(kQueueName));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(DeviceResolutions(kQueueName));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(AddForm(printer_, Form(u"Own card", 1, 1)));  // what the queue lists is unknown
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA);
}

// Answers that cannot be true are refused, not read: more papers than the
// room the spooler gave, names and sizes of different counts, a size no form
// can hold.
TEST_F(DriverFormsTest, AnswersThatCannotBeTrueAreRefusedAsInvalidData) {
  InstallDriver();
  struct Case {
    const char* what;
    uint32_t nameCount;
    std::vector<PaperSize> sizes;
  };
  // The first case claims 257 names where 256 fit. In the last one 21474837 tenths of a millimetre
  // would be 2147483700 thousandths, above the INT32_MAX of 2147483647.
  const Case cases[] = {
      {"more names than room", static_cast<uint32_t>(kMostDriverPapers) + 1, {{1, 1}, {1, 1}}},
      {"fewer sizes than names", 2, {{560, 894}}},
      {"a size of zero", 2, {{560, 894}, {0, 866}}},
      {"a size beyond a form's", 2, {{560, 894}, {550, INT32_MAX / 100 + 1}}},
  };
  for (const Case& c : cases) {
    // Both answers are set anew in each round, so no case depends on what the one before it left.
    AnswerNames({u"Card A", u"Card B"}, c.nameCount);
    AnswerPairs<PaperSize>(DC_PAPERSIZE, c.sizes);
    EXPECT_FALSE(EnumForms(printer_)) << c.what;
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA) << c.what;
  }
  // DevicePaperNames must keep the same limit on the count when it is asked directly.
  AnswerNames({u"Card A"}, static_cast<uint32_t>(kMostDriverPapers) + 1);
  EXPECT_FALSE(DevicePaperNames(kQueueName));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA);
}

// A driver whose configuration module is not there, or has no
// DrvDeviceCapabilities, does not answer: the queue's key does.
TEST_F(DriverFormsTest, ADriverWithoutTheExportLeavesTheAnswerToTheQueuesKey) {
  ASSERT_TRUE(SetDriverCapabilities(printer_, {{u"Kept card"}, {{300, 300}}}));
  // The name is in the stored paper list as well as among the queue's forms, and EnumForms is
  // expected to list it once.
  ASSERT_TRUE(AddForm(printer_, Form(u"Kept card", 54000, 85600)));
  PutModule(u"NoExport.dll", test::BinDir() / "qvk_spool_recording_monitor.so");
  // Missing.dll was never put into the folder, so loading fails; NoExport.dll is there but lacks
  // the function. Both must lead to the stored values.
  for (const char16_t* config_file : {u"Missing.dll", u"NoExport.dll"}) {
    InstallDriverWith(config_file);
    EXPECT_EQ(DevicePaperNames(kQueueName), (std::vector<std::u16string>{u"Kept card"}))
        << text::ToUtf8(config_file);
    const auto forms = EnumForms(printer_);
    ASSERT_TRUE(forms);
    EXPECT_EQ(NamesOf(*forms), (std::vector<std::u16string>{u"Kept card"}));
    const auto resolutions = DeviceResolutions(kQueueName);
    ASSERT_TRUE(resolutions);
    EXPECT_EQ(resolutions->size(), 1u);
  }
}

}  // namespace
}  // namespace qvk::spool
