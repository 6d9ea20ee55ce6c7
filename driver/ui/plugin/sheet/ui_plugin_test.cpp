// The UI plug-in as the core driver meets it: the module QVK7100UI loaded by
// file name through the core-driver stand-in, its sheets built on a print
// queue of a fresh simulated machine.
#include "driver/ui/plugin/sheet/ui_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/settings/private_devmode.h"
#include "platform/com/class_factory.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/unidrv/ui/core_ui.h"

namespace qvk::driver {
namespace {

using unidrv::PropertySheetRun;
using unidrv::SheetKind;

constexpr char16_t kQueue[] = u"Card Printer";

class UiPluginModuleTest : public test::PrintQueueTest {
 protected:
  // The queue is described in the constructor because the base SetUp, which runs later, is what
  // sets up the machine from it.
  UiPluginModuleTest() {
    queue_.printerName = kQueue;
    queue_.driverName = u"QVK7100 Card Printer";
  }
  // The base goes first, since the session is opened on the machine it prepares; TearDown runs in
  // the reverse order.
  void SetUp() override {
    PrintQueueTest::SetUp();
    Open(unidrv::DefaultCoreFeatures());
  }
  void TearDown() override {
    session_.Close();
    PrintQueueTest::TearDown();
  }
  // Closing first lets a test call this again to replace the session SetUp opened, for instance
  // with a shorter feature list. Sheets must be opened afterwards, as they are built on the
  // current session.
  void Open(std::vector<unidrv::CoreFeature> features) {
    session_.Close();
    std::string error;
    ASSERT_TRUE(session_.Open(test::BinDir(), unidrv::kUiPluginFile, std::move(features), &error))
        << error;
  }
  // A failure is recorded here but still returns null, so callers check the pointer with
  // ASSERT_TRUE before using it.
  std::unique_ptr<PropertySheetRun> Sheet(SheetKind kind) {
    std::string error;
    auto run = PropertySheetRun::Open(session_, kQueue, kind, &error);
    EXPECT_TRUE(run) << error;
    return run;
  }
  // Refers to the sheet's own private DEVMODE, not a copy: a change made through it is what the
  // next apply reads, and it must not be used once the sheet is gone.
  settings::PrivateDevmode& Record(PropertySheetRun& run) {
    return *static_cast<settings::PrivateDevmode*>(run.privateDm());
  }

  unidrv::UiPluginSession session_;
};

// No status monitor runs: the apply's message to it is retried on the test
// clock, five pauses of 100 ms a message, and then given up.
void ExpectStatusRetriesOn(const sys::TestClock& clock) {
  const std::vector<uint32_t> sleeps = clock.Sleeps();
  // Needed beside the remainder check, which an empty list would also pass. Two messages, for
  // example, give ten sleeps, and 10 % 5 is 0.
  EXPECT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.size() % 5, 0u);
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](uint32_t ms) { return ms == 100; }));
}

TEST_F(UiPluginModuleTest, AddsTheSixDocumentPagesInTheirOrder) {
  auto run = Sheet(SheetKind::Document);
  ASSERT_TRUE(run);
  // Both graphics pages use template 1108 and differ in their titles. The doubled ampersand is how
  // a caption shows a single one instead of underlining the next letter.
  const struct {
    uint16_t templateId;
    const char16_t* title;
  } expected[] = {{1107, u"Card && Ribbon"}, {1108, u"Graphics"}, {1108, u"Graphics(Back)"},
                  {1201, u"Advance"},        {1255, u"Encoding"}, {1133, u"Maintenance"}};
  // Stops the test on a wrong count, because the loop below indexes the pages by the expected
  // table.
  ASSERT_EQ(run->pages().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& page = run->pages()[i];
    EXPECT_EQ(page.templateId, expected[i].templateId) << i;
    EXPECT_EQ(page.title, expected[i].title) << i;
    EXPECT_EQ(page.flags, ui::PSP_USEICONID | ui::PSP_USETITLE | ui::PSP_USEFUSIONCONTEXT) << i;
    EXPECT_NE(page.instance, nullptr);  // the resource library
    EXPECT_NE(page.activationContext, nullptr);
    // The pages share state through this pointer, so a change made on one page is seen by the
    // others.
    EXPECT_EQ(page.lParam, run->pages()[0].lParam);  // one SheetContext for all
  }
  EXPECT_EQ(run->headerTitle(), u"OEM UI Page");
  EXPECT_EQ(ui::PropertySheetPageCount(run->sheet()), 6);
  EXPECT_EQ(ui::GetWindowTextW(run->sheet()), u"Card Printer Printing Preferences");
  // The first page is made from its template with the context in its user slot.
  ui::HWND page = ui::PropertySheetPageWindow(run->sheet(), 0);
  ASSERT_NE(page, nullptr);
  // Looks at the window itself, where the dialog code finds the context, and not just at the
  // page's description.
  EXPECT_EQ(ui::GetWindowLongPtrW(page, ui::DWLP_USER), run->pages()[0].lParam);
  EXPECT_FALSE(ui::GetChildren(page).empty());
  const auto* context = reinterpret_cast<const SheetContext*>(run->pages()[0].lParam);
  // The index counts from one: the first page, index 0 in the sheet, records 1.
  EXPECT_EQ(context->pageIndex, 1u);  // the card page records itself when shown
  EXPECT_EQ(context->publicDm, run->publicDm());
  EXPECT_EQ(sys::HeapLiveBlocks(run->heap()), 1u);  // the context lives on the core heap
  // Closing frees the context, so `context` must not be read after this; the block count falling
  // from 1 to 0 shows that nothing else was left on the core heap.
  run->Close();
  EXPECT_EQ(sys::HeapLiveBlocks(run->heap()), 0u);
}

// The first three fields are raw values put into the public and private DEVMODE; the last three
// are the option names the core driver should be given for them.
struct ApplyCase {
  int16_t duplex;
  int16_t orientation;
  uint16_t colorMode;
  const char* duplexOption;
  const char* orientationOption;
  const char* colorOption;
};

class ApplyTest : public UiPluginModuleTest, public testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTest, PushesDuplexOrientationAndColorModeOnce) {
  // Set up before the apply, so that the pauses between messages to the status monitor are
  // recorded for the check at the end.
  const sys::TestClock clock;
  const ApplyCase& c = GetParam();
  auto run = Sheet(SheetKind::Document);
  ASSERT_TRUE(run);
  // The settings are changed after the sheet opened, so the expected options show that the apply
  // reads the DEVMODE as it stands then.
  run->publicDm()->dmDuplex = c.duplex;
  run->publicDm()->dmOrientation = c.orientation;
  Record(*run).ColorMode = c.colorMode;
  // The back graphics page is made too: its apply leaves the core options alone.
  ui::SendMessageW(run->sheet(), ui::PSM_SETCURSEL, 2, 0);
  ASSERT_EQ(ui::PropertySheetCurrentPage(run->sheet()), 2);
  // Sheet index 2 is recorded as 3, which proves that the back page was really shown and not
  // merely selected.
  EXPECT_EQ(reinterpret_cast<const SheetContext*>(run->pages()[0].lParam)->pageIndex,
            3u);  // the back page
  ASSERT_TRUE(ui::PropertySheetApply(run->sheet()));
  const auto calls = session_.SetOptionsCalls();
  // Two pages have been made by now, yet the core driver must be called once, with all three
  // options together.
  ASSERT_EQ(calls.size(), 1u);
  // An ordinary apply does not ask the core driver to resolve conflicts, unlike the resolution
  // push tested further down.
  EXPECT_FALSE(calls[0].resolveConflicts);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Duplex", c.duplexOption},
      {"Orientation", c.orientationOption},
      {"ColorMode", c.colorOption}};
  // The vector comparison fixes the order of the pairs as well as their contents.
  EXPECT_EQ(calls[0].pairs, pairs);
  EXPECT_EQ(run->result(), com::CPSUI_OK);  // "IsSmEnable" was read
  ExpectStatusRetriesOn(clock);
}

// Between them the cases cover both colour modes and the values that share an option: duplex 2 and
// 3 both become VERTICAL, and orientations 2 and 7 both become LANDSCAPE_CC90.
INSTANTIATE_TEST_SUITE_P(Settings, ApplyTest,
                         testing::Values(ApplyCase{1, 2, 2, "NONE", "LANDSCAPE_CC90", "Color"},
                                         ApplyCase{2, 1, 1, "VERTICAL", "PORTRAIT", "Mono"},
                                         ApplyCase{3, 7, 2, "VERTICAL", "LANDSCAPE_CC90",
                                                   "Color"}));

TEST_F(UiPluginModuleTest, AFeatureTheCoreDriverLacksGetsItsDefaultOption) {
  auto features = unidrv::DefaultCoreFeatures();
  std::erase_if(features, [](const auto& feature) { return feature.keyword == "ColorMode"; });
  // Replaces the session from SetUp, which was opened with the full list.
  Open(features);
  auto run = Sheet(SheetKind::Document);
  ASSERT_TRUE(run);
  ASSERT_TRUE(ui::PropertySheetApply(run->sheet()));
  const auto calls = session_.SetOptionsCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The missing feature is still sent: three pairs, with ColorMode at index 2 after Duplex and
  // Orientation.
  ASSERT_EQ(calls[0].pairs.size(), 3u);
  EXPECT_EQ(calls[0].pairs[2], (std::pair<std::string, std::string>{"ColorMode", "Color"}));
}

TEST_F(UiPluginModuleTest, AppliedOptionsBecomeTheCoreDriversCurrentOnes) {
  const sys::TestClock clock;
  auto run = Sheet(SheetKind::Document);
  ASSERT_TRUE(run);
  run->publicDm()->dmOrientation = 1;
  ASSERT_TRUE(ui::PropertySheetApply(run->sheet()));
  for (const auto& feature : session_.features()) {
    if (feature.keyword == "Orientation") {
      EXPECT_EQ(feature.current, "PORTRAIT");
    }
  }
  // The sheet's OK applies and closes; the destroy reason frees the context.
  ui::SendMessageW(run->sheet(), ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
  EXPECT_TRUE(run->Closed());
  // One call from the explicit apply and one from OK, which applies again although nothing changed
  // in between.
  EXPECT_EQ(session_.SetOptionsCalls().size(), 2u);
  ExpectStatusRetriesOn(clock);
}

// Walks through the outcomes in turn: S_FALSE when there is nothing to push, S_OK when the core
// driver takes the option, and a failure when it does not. The DEVMODE should change in the second
// case alone.
TEST_F(UiPluginModuleTest, TheInputResolutionGoesToTheCoreDriverAsResolution) {
  auto run = Sheet(SheetKind::Document);
  ASSERT_TRUE(run);
  auto* context = reinterpret_cast<SheetContext*>(run->pages()[0].lParam);
  // Both fields start at 600 so that the first push asks for exactly what is already set.
  run->publicDm()->dmPrintQuality = 600;
  run->publicDm()->dmYResolution = 600;
  EXPECT_EQ(PushInputResolution(context, 600, 600), S_FALSE);  // the DEVMODE's already
  EXPECT_EQ(PushInputResolution(context, 300, 600), S_FALSE);  // below 600
  // Both S_FALSE answers came without a call to the core driver.
  EXPECT_TRUE(session_.SetOptionsCalls().empty());
  EXPECT_EQ(PushInputResolution(context, 600, 1200), S_OK);
  const auto calls = session_.SetOptionsCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Here the core driver is asked to resolve conflicts, since a new resolution may clash with
  // options already chosen.
  EXPECT_TRUE(calls[0].resolveConflicts);
  EXPECT_EQ(calls[0].pairs,
            (std::vector<std::pair<std::string, std::string>>{{"Resolution", "600x1200"}}));
  // The vertical resolution goes from 600 to 1200 while the horizontal one, held in
  // dmPrintQuality, keeps its 600.
  EXPECT_EQ(run->publicDm()->dmYResolution, 1200);
  EXPECT_EQ(run->publicDm()->dmPrintQuality, 600);
  EXPECT_TRUE(FAILED(
      PushInputResolution(context, 1200, 1200)));  // no such option: the DEVMODE keeps 600 x 1200
  // The values of the last accepted push remain, so a refused resolution leaves the DEVMODE and
  // the core driver in agreement.
  EXPECT_EQ(run->publicDm()->dmYResolution, 1200);
  EXPECT_EQ(run->publicDm()->dmPrintQuality, 600);
}

TEST_F(UiPluginModuleTest, TheDevicePageIsTitledInTheQueuesLanguage) {
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer));
  // The queue's own DEVMODE holds a record with no language yet.
  {
    // This document sheet is opened for its valid public and private DEVMODE, which become the
    // queue's stored settings. The inner scope ends it before the device sheet opens.
    auto run = Sheet(SheetKind::Document);
    ASSERT_TRUE(run);
    auto info = spool::GetPrinter2(printer);
    ASSERT_TRUE(info);
    const auto* public_bytes = reinterpret_cast<const uint8_t*>(run->publicDm());
    const auto* private_bytes = static_cast<const uint8_t*>(run->privateDm());
    // The stored block is the public DEVMODE followed directly by the private record; the reads
    // and writes by offset below rely on that layout.
    info->devMode.assign(public_bytes, public_bytes + sizeof(spool::DevMode));
    info->devMode.insert(info->devMode.end(), private_bytes,
                         private_bytes + sizeof(settings::PrivateDevmode));
    // The card page settles the sheet's language when it opens: the stored
    // record is one that was never shown.
    const uint32_t unsettled = 0;
    // Overwrites just the language inside the stored bytes, at the public size plus the field's
    // offset, leaving the rest of the record as the sheet made it.
    std::memcpy(info->devMode.data() + sizeof(spool::DevMode) +
                    offsetof(settings::PrivateDevmode, UiLanguage),
                &unsettled, sizeof(unsettled));
    ASSERT_TRUE(spool::SetPrinter2(printer, *info));
  }
  // 2052 is 0x0804, the Windows language id of Simplified Chinese.
  const uint32_t chinese = 2052;
  // With no language in the stored record, this value kept with the queue is what the device page
  // has to take its language from.
  ASSERT_EQ(spool::SetPrinterDataEx(printer, u"Monitor", u"PresetLangID", reg::REG_DWORD,
                                    {reinterpret_cast<const uint8_t*>(&chinese), sizeof(chinese)}),
            ERROR_SUCCESS);
  auto run = Sheet(SheetKind::Device);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->pages().size(), 1u);
  EXPECT_EQ(run->pages()[0].templateId, 1140);
  EXPECT_EQ(run->pages()[0].title, u"实用工具");
  // Unlike the document pages, this one also carries the help flag.
  EXPECT_EQ(run->pages()[0].flags,
            ui::PSP_USEICONID | ui::PSP_USETITLE | ui::PSP_HASHELP | ui::PSP_USEFUSIONCONTEXT);
  const auto* context = reinterpret_cast<const SheetContext*>(run->pages()[0].lParam);
  // Copied into strings so that the text is compared and not the address.
  EXPECT_EQ(std::u16string(context->printerName), kQueue);
  EXPECT_EQ(std::u16string(context->driverName), u"QVK7100 Card Printer");
  // The settled language was written back with the queue.
  auto info = spool::GetPrinter2(printer);
  // Read afresh from the queue, because the copy taken earlier predates the device sheet.
  ASSERT_TRUE(info);
  settings::PrivateDevmode stored;
  // Copied out rather than cast, since the record sits inside a byte vector at an offset that need
  // not suit its alignment.
  std::memcpy(&stored, info->devMode.data() + sizeof(spool::DevMode), sizeof(stored));
  EXPECT_EQ(stored.UiLanguage, chinese);
  spool::ClosePrinter(printer);
}

// The counterpart of the test above: nothing is stored with the queue, so the title falls back to
// the English text.
TEST_F(UiPluginModuleTest, ADeviceSheetWithoutStoredSettingsIsTitledUtility) {
  auto run = Sheet(SheetKind::Device);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->pages().size(), 1u);
  EXPECT_EQ(run->pages()[0].title, u"Utility");
}

TEST_F(UiPluginModuleTest, ThePlugInLetsGoOfTheCoreDriverWhenReleased) {
  // Opening the session in SetUp is enough to publish the driver's interfaces; no sheet is needed.
  EXPECT_EQ(session_.HelperReferences(), 2u);  // IPrintCoreHelper and IPrintOemDriverUI
  session_.Close();
  // The plug-in's destructor has to give back both references; a leaked one would leave the count
  // above zero.
  EXPECT_EQ(session_.HelperReferences(), 0u);
}

// ---- the object, without the stand-in ----

class UiPluginObjectTest : public test::HostRootTest {
 protected:
  // The caller owns the one reference returned and must end with Release.
  com::IPrintOemUI2* Create() {
    void* object = nullptr;
    EXPECT_EQ(CreateUiPlugin(nullptr, com::IID_IPrintOemUI2, &object), S_OK);
    return static_cast<com::IPrintOemUI2*>(object);
  }
};

TEST_F(UiPluginObjectTest, TheClassObjectServesOneClass) {
  void* factory = nullptr;
  // An id that differs from the plug-in's own must be refused and leave the pointer null.
  EXPECT_EQ(UiPluginGetClassObject(com::Guid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}"),
                                   com::IID_IClassFactory, &factory),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(UiPluginGetClassObject(CLSID_UiPlugin, com::IID_IClassFactory, &factory), S_OK);
  auto* classes = static_cast<com::IClassFactory*>(factory);
  // Either interface may be asked for at creation, and both must give an object that holds a
  // single reference.
  for (const com::IID& iid : {com::IID_IUnknown, com::IID_IPrintOemUI2}) {
    void* object = nullptr;
    ASSERT_EQ(classes->CreateInstance(nullptr, iid, &object), S_OK);
    auto* unknown = static_cast<com::IUnknown*>(object);
    EXPECT_EQ(unknown->AddRef(), 2u);  // created with a count of 1
    // The module must stay loaded while the object lives, whatever its own reference count.
    EXPECT_EQ(UiPluginCanUnloadNow(), S_FALSE);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
  }
  // Starts out non-null so that the null check after the refused call proves the pointer was
  // cleared.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(classes->CreateInstance(nullptr, com::IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The class object merely serves as some non-null outer object. Aggregation is refused before
  // the outer is used.
  EXPECT_EQ(classes->CreateInstance(reinterpret_cast<com::IUnknown*>(classes), com::IID_IUnknown,
                                    &object),
            CLASS_E_NOAGGREGATION);
  // A server lock must hold the module without any plug-in object alive; the earlier ones were all
  // released in the loop.
  EXPECT_EQ(classes->LockServer(1), S_OK);
  EXPECT_EQ(UiPluginCanUnloadNow(), S_FALSE);
  EXPECT_EQ(classes->LockServer(0), S_OK);
  classes->Release();
  // Reached with every object released, the lock undone and the class object given back; any count
  // left over would answer S_FALSE.
  EXPECT_EQ(UiPluginCanUnloadNow(), S_OK);
}

TEST_F(UiPluginObjectTest, GetInfoAnswersSignatureVersionAndTheHelperWanted) {
  com::IPrintOemUI2* plugin = Create();
  ASSERT_TRUE(plugin);
  // The modes are written as plain numbers, so the test would notice if one of the constants
  // changed.
  const struct {
    uint32_t mode;
    uint32_t value;
  } cases[] = {{1, 0x5452554B}, {3, 21150}, {5, 1}};
  for (const auto& c : cases) {
    uint32_t value = 0, needed = 0;
    EXPECT_EQ(plugin->GetInfo(c.mode, &value, sizeof(value), &needed), S_OK);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(needed, 4u);
  }
  // One byte short of the value: the call fails but still reports the 4 bytes needed.
  uint8_t small[3] = {};
  uint32_t needed = 0;
  EXPECT_EQ(plugin->GetInfo(1, small, sizeof(small), &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  uint32_t value = 0;
  // Mode 2 lies between two known modes and is refused, although the buffer is large enough.
  EXPECT_EQ(plugin->GetInfo(2, &value, sizeof(value), &needed), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  // A valid mode without a place for the size gets the same error as an unknown mode.
  EXPECT_EQ(plugin->GetInfo(1, &value, sizeof(value), nullptr), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  plugin->Release();
}

TEST_F(UiPluginObjectTest, TheMethodsItDoesNotImplementSaySo) {
  com::IPrintOemUI2* plugin = Create();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin->UpgradePrinter(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(
      plugin->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
      E_NOTIMPL);
  EXPECT_EQ(plugin->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
  EXPECT_EQ(plugin->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin->QueryJobAttributes(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
  // These report success although they do nothing, and DocumentEvent answers S_FALSE; the answers
  // differ from the E_NOTIMPL of the methods above.
  EXPECT_EQ(plugin->CommonUIProp(0, nullptr), S_OK);
  EXPECT_EQ(plugin->HideStandardUI(0), S_OK);
  EXPECT_EQ(plugin->DocumentEvent(nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(plugin->PrinterEvent(kQueue, com::PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
  com::PROPSHEETUI_INFO old_version;
  // Too old an interface version must be refused before any page is added, with the reason left in
  // the last error.
  old_version.Version = 0x0200;
  EXPECT_EQ(plugin->DocumentPropertySheets(&old_version, 0), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plugin->DevicePropertySheets(nullptr, 0), E_FAIL);
  // With no driver to ask, neither interface can be obtained.
  EXPECT_EQ(plugin->PublishDriverInterface(nullptr), E_FAIL);
  plugin->Release();
}

TEST_F(UiPluginObjectTest, BothSheetsTakeTheSetResultAndNoReasonOfTheirOwn) {
  com::IPrintOemUI2* plugin = Create();
  ASSERT_TRUE(plugin);
  using Sheets = HRESULT (com::IPrintOemUI2::*)(com::PROPSHEETUI_INFO*, intptr_t);
  // Calling through member pointers puts both sheets through the same steps, since they must treat
  // these reasons alike.
  for (const Sheets sheets :
       {&com::IPrintOemUI2::DocumentPropertySheets, &com::IPrintOemUI2::DevicePropertySheets}) {
    com::SETRESULT_INFO result;
    // An arbitrary value that neither sheet would produce itself, so finding it in `info.Result`
    // shows it was copied across.
    result.Result = 7;
    com::PROPSHEETUI_INFO info;
    info.Reason = com::PROPSHEETUI_REASON_SET_RESULT;
    info.lParamInit = reinterpret_cast<intptr_t>(&result);
    EXPECT_EQ((plugin->*sheets)(&info, 0), S_OK);
    EXPECT_EQ(info.Result, 7);
    info.Reason = 9;  // a reason neither sheet knows
    // The 7 from the previous step must be replaced by 0, although the call itself succeeds.
    EXPECT_EQ((plugin->*sheets)(&info, 0), S_OK);
    EXPECT_EQ(info.Result, 0);
    // No context exists at this point, so the destroy must cope with having nothing to free.
    info.Reason = com::PROPSHEETUI_REASON_DESTROY;  // with no sheet built yet
    EXPECT_EQ((plugin->*sheets)(&info, 0), S_OK);
    EXPECT_EQ(info.Result, 1);
  }
  plugin->Release();
}

TEST(DeviceCapabilitiesTest, AnswersEachCapabilityAsTheDriverDescribesIt) {
  // `old` is the answer handed in by the caller. Some capabilities pass it through, as DC_PAPERS
  // does with 7, while others replace it: DC_MODEL turns 5 into 0. The extents pack length and
  // width into one value: 0x032001F4 is 800 by 500 and 0x03B60258 is 950 by 600, in tenths of a
  // millimetre. 0xFFFFFFFF is -1 seen as unsigned.
  const struct {
    uint16_t capability;
    uint32_t old;
    uint32_t answer;
  } cases[] = {
      {com::DC_FIELDS, 0, 0x281BD03},
      {com::DC_PAPERS, 7, 7},
      {com::DC_PAPERSIZE, 0xFFFFFFFF, 0},
      {com::DC_MINEXTENT, 0, 0x032001F4},
      {com::DC_MAXEXTENT, 0, 0x03B60258},
      {com::DC_BINS, 3, 0xFFFFFFFF},
      {com::DC_MANUFACTURER, 3, 0xFFFFFFFF},
      {com::DC_DUPLEX, 1, 1},
      {com::DC_ENUMRESOLUTIONS, 2, 2},
      {com::DC_SIZE, 0, 220},
      {com::DC_EXTRA, 0, 34216},
      {com::DC_VERSION, 0, 0x401},
      {com::DC_DRIVER, 0, 21150},
      {com::DC_TRUETYPE, 0, 1},
      {com::DC_COLORDEVICE, 0, 1},
      {com::DC_ORIENTATION, 0, 90},
      {com::DC_COPIES, 0, 250},
      {com::DC_MODEL, 5, 0},
      {com::DC_STAPLE, 5, 0},
      {99, 5, 0},
  };
  for (const auto& c : cases) {
    // Starts from a value that no row expects, so even an answer of 0 has to be written to pass.
    uint32_t result = 12345;
    EXPECT_EQ(AnswerDeviceCapabilities(c.capability, nullptr, c.old, &result), S_OK)
        << c.capability;
    EXPECT_EQ(result, c.answer) << c.capability;
  }
}

TEST(DeviceCapabilitiesTest, NupAndMediaTypesFillTheirOutput) {
  uint32_t output = 7, result = 0;
  EXPECT_EQ(AnswerDeviceCapabilities(com::DC_NUP, &output, 0, &result),
            0x0004DC01);  // the host is version 10
  EXPECT_EQ(output, 1u);
  EXPECT_EQ(result, 1u);
  // Set back to 7 so that the 0 expected next must come from the call.
  output = 7;
  EXPECT_EQ(AnswerDeviceCapabilities(com::DC_MEDIATYPES, &output, 0, &result), S_OK);
  EXPECT_EQ(output, 0u);
  // The result is the number of entries, here one media type, whose value is the 0 in `output`.
  EXPECT_EQ(result, 1u);
}

}  // namespace
}  // namespace qvk::driver
