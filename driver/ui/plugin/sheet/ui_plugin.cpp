/*
 * Ties the plug-in's COM object to state shared by the whole module. AttachUiModule fills the one
 * UiModuleState first: the string table, the folder, then the two libraries loaded from that
 * folder. CreateUiPlugin then makes objects whose methods mostly hand over to the settings, page,
 * capability and event code. The core driver's interfaces arrive through PublishDriverInterface
 * and are held until the destructor. Object counts in the shared state decide when the module may
 * unload, and DetachUiModule undoes the attach, giving up what depends on a library before freeing
 * it.
 */
#include "driver/ui/plugin/sheet/ui_plugin.h"

#include <cstring>
#include <new>

#include "driver/settings/oem_devmode.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "platform/com/class_factory.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr uint32_t kAllCommonControlClasses = 0xFF;
constexpr char kIsCorrectIccProfile[] = "IsCorrectICCProfile";
constexpr char kGrayAdjustmentN[] = "GrayAdjustmentN";
// Tries at reading the resource library's file name, the buffer doubling.
constexpr int kModuleNameAttempts = 10;
// Doubled on each retry, so the tenth and last try allows 512 times this length.
constexpr size_t kModuleNameFirstChars = sys::kMaxPath;

}  // namespace

// Built on the first call and shared by every later caller, so the attach code, the pages and the
// object counts all work on the same instance.
UiModuleState& UiModule() {
  static UiModuleState state;
  return state;
}

// A library that does not load stops nothing here. Without the resource library `resources` gives
// PageActivationContext nothing to work from, and without the colour library both entry points
// stay null.
void AttachUiModule(const void* module, const std::u16string& own_file) {
  BuildUiStringTable();  // before any page can exist
  UiModuleState& state = UiModule();
  state.module = module;
  state.folder = own_file;
  StripFileName(state.folder);
  const std::filesystem::path folder = text::ToUtf8(state.folder);
  state.resourceLibrary = process::LoadLibraryW(kResourceLibraryFile, folder);
  state.resources = process::ModuleHandleOf(state.resourceLibrary);
  state.colorLibrary = process::LoadLibraryW(kColorLibraryFile, folder);
  if (state.colorLibrary) {
    state.isCorrectIccProfile = state.colorLibrary.GetProcAddress(kIsCorrectIccProfile);
    state.grayAdjustmentN = state.colorLibrary.GetProcAddress(kGrayAdjustmentN);
  }
}

// Whatever points into a library goes before the library does: the activation context and
// `resources` before the resource library, the two entry points before the colour library.
void DetachUiModule() {
  UiModuleState& state = UiModule();
  // A later load registers the class afresh with its own procedure.
  UnregisterMaskClass();
  // The invalid value marks a context that was not made. Setting it again keeps a second detach
  // from releasing twice and lets a later attach make a new one.
  if (state.pageContext != process::InvalidActCtx()) {
    process::ReleaseActCtx(state.pageContext);
    state.pageContext = process::InvalidActCtx();
  }
  state.isCorrectIccProfile = nullptr;
  state.grayAdjustmentN = nullptr;
  state.colorLibrary.Free();
  state.resources = nullptr;
  state.resourceLibrary.Free();
  ReleaseUiStringTable();
}

// The manifest is named by the module's file path and a resource id, so the path is first found
// from the handle. A null handle, an unknown path or a name too long for the last try gives the
// invalid value.
process::HANDLE_ACTCTX CreatePageActivationContext(const void* resources, uint16_t resource_id) {
  if (!resources) return process::InvalidActCtx();
  std::u16string name;
  size_t capacity = kModuleNameFirstChars;
  for (int attempt = 0; attempt < kModuleNameAttempts; ++attempt, capacity *= 2) {
    const auto path = process::ModulePathOfAddress(resources);
    if (!path) return process::InvalidActCtx();
    name = text::ToUtf16(path->string());
    // The comparison is strict, which keeps room for a terminator: were the capacity 260, a name
    // of 259 characters would pass and one of 260 would go round again.
    if (name.size() < capacity) break;  // it fitted
    if (attempt + 1 == kModuleNameAttempts) return process::InvalidActCtx();
  }
  process::ACTCTXW request;
  request.dwFlags = process::ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = name;
  request.lpResourceName = resource_id;
  return process::CreateActCtxW(request);
}

// A failed creation leaves the same value as "not made yet", so the next call tries again; a
// context that was made is reused until DetachUiModule.
process::HANDLE_ACTCTX PageActivationContext() {
  UiModuleState& state = UiModule();
  if (state.pageContext == process::InvalidActCtx()) {
    state.pageContext = CreatePageActivationContext(state.resources, kPageManifestId);
  }
  return state.pageContext;
}

// ---- UiPlugin ----

UiPlugin::~UiPlugin() {
  // Gives back the references PublishDriverInterface obtained; either may be missing.
  // ObjectDestroyed balances the ObjectCreated in CreateUiPlugin, so an object made any other way
  // would upset the unload count.
  if (core_helper_) core_helper_->Release();
  if (driver_ui_) driver_ui_->Release();
  features_.Clear();
  UiModule().counts.ObjectDestroyed();
}

HRESULT UiPlugin::QueryInterface(com::REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == com::IID_IUnknown || riid == com::IID_IPrintOemUI2) {
    *ppv = static_cast<com::IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

com::ULONG UiPlugin::AddRef() { return refs_.Increment(); }

com::ULONG UiPlugin::Release() {
  // The count is kept in a local because the members are gone after the delete.
  const com::ULONG count = refs_.Decrement();
  if (count == 0) delete this;
  return count;
}

// Each answer is one 32-bit value. The size is reported before the buffer is checked, so a caller
// can ask with no buffer: a size of 3 fails with ERROR_INSUFFICIENT_BUFFER but sets `*needed` to
// 4.
HRESULT UiPlugin::GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) {
  uint32_t value = 0;
  switch (mode) {
    case com::OEMGI_GETSIGNATURE:
      value = settings::kPrivateSignature;
      break;
    case com::OEMGI_GETVERSION:
      value = kUiPluginVersion;
      break;
    case com::OEMGI_GETREQUESTEDHELPERINTERFACES:
      value = com::OEMPUBLISH_IPRINTCOREHELPER;
      break;
    default:
      // Clears the local pointer so that an unknown mode takes the same error path as a missing
      // `needed`; the caller's variable is not written.
      needed = nullptr;
      break;
  }
  if (!needed) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *needed = sizeof(uint32_t);
  if (!buffer || size < sizeof(uint32_t)) {
    sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  std::memcpy(buffer, &value, sizeof(value));
  return S_OK;
}

HRESULT UiPlugin::DevMode(uint32_t mode, spool::OemDmParam* param) {
  return settings::OemDevMode(mode, param);
}

// May be called repeatedly: an interface already held is kept and not asked for again. The result
// follows IPrintOemDriverUI while that one is still wanted; `interim`, the outcome for the core
// helper, is returned once it is already held.
HRESULT UiPlugin::PublishDriverInterface(com::IUnknown* driver) {
  HRESULT interim = S_OK;
  if (!core_helper_) {
    void* found = nullptr;
    if (driver && SUCCEEDED(driver->QueryInterface(com::IID_IPrintCoreHelper, &found)) && found) {
      core_helper_ = static_cast<com::IPrintCoreHelper*>(found);
    } else {
      interim = E_FAIL;
    }
  }
  if (driver_ui_) return interim;
  void* found = nullptr;
  if (!driver || FAILED(driver->QueryInterface(com::IID_IPrintOemDriverUI, &found)) || !found)
    return E_FAIL;
  driver_ui_ = static_cast<com::IPrintOemDriverUI*>(found);
  return S_OK;
}

HRESULT UiPlugin::CommonUIProp(uint32_t, void*) { return S_OK; }

HRESULT UiPlugin::DocumentPropertySheets(com::PROPSHEETUI_INFO* info, intptr_t) {
  return AddDocumentPages(info);
}

HRESULT UiPlugin::DevicePropertySheets(com::PROPSHEETUI_INFO* info, intptr_t) {
  return AddDevicePages(info);
}

HRESULT UiPlugin::DevQueryPrintEx(void*, void*, spool::DevMode*, void*) { return E_NOTIMPL; }

// The queue, device name and DEVMODE are not passed on, so the answer cannot depend on them.
HRESULT UiPlugin::DeviceCapabilities(void*, spool::PrinterHandle, const char16_t*,
                                     uint16_t capability, void* output, spool::DevMode*, void*,
                                     uint32_t old, uint32_t* result) {
  return AnswerDeviceCapabilities(capability, output, old, result);
}

HRESULT UiPlugin::UpgradePrinter(uint32_t, uint8_t*) { return E_NOTIMPL; }

HRESULT UiPlugin::PrinterEvent(const char16_t*, int event, uint32_t, intptr_t) {
  if (event == com::PRINTER_EVENT_DELETE || event == com::PRINTER_EVENT_CACHE_DELETE)
    DeleteDebugLog();
  return S_OK;
}

HRESULT UiPlugin::DriverEvent(uint32_t event, uint32_t, uint8_t*, intptr_t) {
  HandleDriverEvent(event);
  return S_OK;
}

HRESULT UiPlugin::QueryColorProfile(spool::PrinterHandle, void*, spool::DevMode*, void*, uint32_t,
                                    void*, uint32_t*, uint32_t*) {
  return E_NOTIMPL;
}
HRESULT UiPlugin::FontInstallerDlgProc(void*, uint32_t, uintptr_t, intptr_t) { return E_NOTIMPL; }
HRESULT UiPlugin::UpdateExternalFonts(spool::PrinterHandle, void*, const char16_t*) {
  return E_NOTIMPL;
}
HRESULT UiPlugin::QueryJobAttributes(spool::PrinterHandle, spool::DevMode*, uint32_t, uint8_t*) {
  return E_NOTIMPL;
}
HRESULT UiPlugin::HideStandardUI(uint32_t) { return S_OK; }
HRESULT UiPlugin::DocumentEvent(spool::PrinterHandle, void*, int, uint32_t, void*, uint32_t, void*,
                                int*) {
  return S_FALSE;
}

// ---- class object and exports ----

HRESULT CreateUiPlugin(com::IUnknown* outer, com::REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Checked before the allocation, so a refused interface creates no object and leaves the counts
  // alone.
  if (!(riid == com::IID_IUnknown || riid == com::IID_IPrintOemUI2)) return E_NOINTERFACE;
  auto* plugin = new (std::nothrow) UiPlugin;
  if (!plugin) return E_OUTOFMEMORY;
  UiModule().counts.ObjectCreated();
  ui::INITCOMMONCONTROLSEX init;
  init.dwICC = kAllCommonControlClasses;
  ui::InitCommonControlsEx(&init);
  // The new object starts with one reference. QueryInterface adds the caller's and the Release
  // drops the first, leaving one; had QueryInterface failed, the Release would delete the object.
  const HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();
  return hr;
}

HRESULT UiPluginGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv) {
  // The class object gets the same counts that CreateUiPlugin and the destructor change, so
  // UiPluginCanUnloadNow sees objects and server locks together.
  return com::GetClassObject(clsid, CLSID_UiPlugin, &CreateUiPlugin, UiModule().counts, riid, ppv);
}

HRESULT UiPluginCanUnloadNow() { return UiModule().counts.CanUnloadNow(); }

}  // namespace qvk::driver
