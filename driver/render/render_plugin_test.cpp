/*
 * Drives the plug-in through its COM surface, from the class object to the last Release, and
 * checks results, last errors and reference counts. The PluginTest fixture holds one reference to
 * the factory and one to the plug-in. Its TearDown gives them back and then expects the module to
 * be unloadable, so the process-wide counts have to balance in each fixture test. The PluginModule
 * tests work without the fixture because they check the class object and the counts themselves.
 */
#include "driver/render/render_plugin.h"

#include <gtest/gtest.h>

#include "driver/render/hooks.h"
#include "driver/render/plugin_fixture.h"
#include "platform/system/system.h"

namespace qvk::driver {
namespace {

// A plug-in object made as the core driver makes it, released at the end.
class PluginTest : public testing::Test {
 protected:
  void SetUp() override {
    void* factory = nullptr;
    ASSERT_EQ(PluginGetClassObject(CLSID_RenderPlugin, com::IID_IClassFactory, &factory), S_OK);
    factory_ = static_cast<com::IClassFactory*>(factory);
    void* plugin = nullptr;
    ASSERT_EQ(factory_->CreateInstance(nullptr, com::IID_IPrintOemUni2, &plugin), S_OK);
    plugin_ = static_cast<com::IPrintOemUni2*>(plugin);
  }
  void TearDown() override {
    // A failed assertion in SetUp leaves these pointers null, and TearDown still runs then.
    if (plugin_) plugin_->Release();
    if (factory_) factory_->Release();
    // A plug-in reference leaked by the test body shows up here, since the live-object count would
    // not be back at zero.
    EXPECT_EQ(PluginCanUnloadNow(), S_OK);
  }
  com::IClassFactory* factory_ = nullptr;
  com::IPrintOemUni2* plugin_ = nullptr;
};

TEST_F(PluginTest, ImplementsExactlyThreeMethodsByCaseSensitiveName) {
  struct Case {
    const char* name;
    HRESULT expected;
  };
  // The near misses rule out looser comparisons: the lower-case name a case-blind one, the name
  // with a trailing space a prefix match.
  for (const Case& c :
       {Case{"ImageProcessing", S_OK}, Case{"CommandCallback", S_OK}, Case{"FilterGraphics", S_OK},
        Case{"imageprocessing", S_FALSE}, Case{"WritePrinter", S_FALSE},
        Case{"Compression", S_FALSE}, Case{"ImageProcessing ", S_FALSE}, Case{"", S_FALSE}}) {
    EXPECT_EQ(plugin_->GetImplementedMethod(c.name), c.expected) << c.name;
  }
}

TEST_F(PluginTest, GetInfoGivesVersionAndSignatureAndReportsBadCalls) {
  uint32_t value = 0, needed = 0;
  ASSERT_EQ(plugin_->GetInfo(com::OEMGI_GETVERSION, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, 21150u);
  EXPECT_EQ(needed, 4u);
  ASSERT_EQ(plugin_->GetInfo(com::OEMGI_GETSIGNATURE, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, 0x5452554Bu);  // "TRUK"

  uint16_t small = 0;
  // Cleared so that the 4 expected below must come from the failing call and not from the
  // successful ones above.
  needed = 0;
  // Reset before the call, so that an error left by earlier work cannot satisfy the check.
  sys::SetLastError(0);
  EXPECT_EQ(plugin_->GetInfo(com::OEMGI_GETVERSION, &small, 2, &needed), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(plugin_->GetInfo(com::OEMGI_GETVERSION, nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  sys::SetLastError(0);
  EXPECT_EQ(plugin_->GetInfo(com::OEMGI_GETINTERFACEVERSION, &value, 4, &needed), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  sys::SetLastError(0);
  EXPECT_EQ(plugin_->GetInfo(com::OEMGI_GETVERSION, &value, 4, nullptr), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PluginTest, AnswersOnlyItsOwnInterfaces) {
  // A non-null start value proves that the refusal itself writes null to the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugin_->QueryInterface(com::IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(plugin_->QueryInterface(com::IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(plugin_));
  // QueryInterface added a second reference; giving it back leaves the fixture's one.
  EXPECT_EQ(plugin_->Release(), 1u);
}

TEST_F(PluginTest, EnableDriverHandsTheTwentyThreeHooks) {
  gdi::DRVENABLEDATA ded;
  ASSERT_EQ(plugin_->EnableDriver(com::PRINTER_OEMINTF_VERSION, sizeof(ded), &ded), S_OK);
  EXPECT_EQ(ded.iDriverVersion, 0x10000u);
  // Fatal on a mismatch, because the loop below reads 23 entries of the table.
  ASSERT_EQ(ded.c, 23u);
  // Compared position by position, so a table with the same hooks in another order fails too.
  const uint32_t order[] = {71, 18, 19, 15, 37, 31, 28, 12, 20, 69, 16, 14,
                            23, 74, 35, 34, 33, 32, 57, 58, 64, 65, 76};
  for (uint32_t i = 0; i < 23; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, order[i]) << i;
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
  }
}

TEST_F(PluginTest, FilterGraphicsPassesBytesToTheHelperUnchanged) {
  // Lives on the stack and is gone before TearDown releases the plug-in, so the plug-in must drop
  // its reference inside the test body; DisableDriver does that below.
  test::RecordingHelper helper;
  ASSERT_EQ(plugin_->PublishDriverInterface(&helper), S_OK);
  EXPECT_EQ(helper.refs, 2u);
  EXPECT_EQ(plugin_->PublishDriverInterface(nullptr), S_OK);  // one is held already
  uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_EQ(plugin_->FilterGraphics(nullptr, bytes, 4), S_OK);
  // The helper now takes 2 of the 4 bytes: the call reports S_FALSE, and the record grows from 4
  // to 6 bytes, ending in 1, 2.
  helper.accept = 2;
  EXPECT_EQ(plugin_->FilterGraphics(nullptr, bytes, 4), S_FALSE);
  EXPECT_EQ(helper.spooled, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2}));
  ASSERT_EQ(plugin_->DisableDriver(), S_OK);
  EXPECT_EQ(helper.refs, 1u);
  // The same null call succeeded above while a helper was held; after DisableDriver there is none
  // to fall back on.
  EXPECT_EQ(plugin_->PublishDriverInterface(nullptr), E_FAIL);
}

TEST_F(PluginTest, HelperIsReleasedWithTheLastReference) {
  test::RecordingHelper helper;
  ASSERT_EQ(plugin_->PublishDriverInterface(&helper), S_OK);
  plugin_->Release();
  // Keeps TearDown from releasing the destroyed object a second time.
  plugin_ = nullptr;
  EXPECT_EQ(helper.refs, 1u);
}

TEST_F(PluginTest, CommandCallbackAnswersZeroAndTheRestIsNotImplemented) {
  // Starts at a value other than 0, so the check below shows that the callback wrote its answer.
  int32_t result = 7;
  EXPECT_EQ(plugin_->CommandCallback(nullptr, 1, 0, nullptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(plugin_->DriverDMS(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->Compression(nullptr, nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->TTYGetInfo(nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->GetPDEVAdjustment(nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin_->DevMode(99, nullptr), E_FAIL);
}

TEST(PluginModule, WrongClassLeavesThePointerNull) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(PluginGetClassObject(com::IID_IUnknown, com::IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(PluginGetClassObject(CLSID_RenderPlugin, com::IID_IClassFactory, nullptr), E_POINTER);
  out = reinterpret_cast<void*>(1);
  // The class object does not answer for the plug-in's interface; a plug-in comes from
  // CreateInstance.
  EXPECT_EQ(PluginGetClassObject(CLSID_RenderPlugin, com::IID_IPrintOemUni2, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(PluginModule, UnloadsOnlyWithoutObjectsAndLocks) {
  void* out = nullptr;
  ASSERT_EQ(PluginGetClassObject(CLSID_RenderPlugin, com::IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<com::IClassFactory*>(out);
  void* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IPrintOemUni2, &plugin), S_OK);
  EXPECT_EQ(PluginCanUnloadNow(), S_FALSE);
  // The lock takes over from the object: with the object released, the lock alone still gives
  // S_FALSE, and LockServer(0) then brings S_OK although the factory is still held.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(static_cast<com::IPrintOemUni2*>(plugin)->Release(), 0u);
  EXPECT_EQ(PluginCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(PluginCanUnloadNow(), S_OK);

  void* refused = reinterpret_cast<void*>(1);
  // A non-null outer object asks for aggregation, which is refused with the result pointer
  // cleared.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<com::IUnknown*>(factory),
                                    com::IID_IPrintOemUni2, &refused),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, com::IID_IClassFactory, &refused), E_NOINTERFACE);
  EXPECT_EQ(PluginCanUnloadNow(), S_OK);  // the refused object is gone
  EXPECT_EQ(factory->Release(), 0u);
}

}  // namespace
}  // namespace qvk::driver
