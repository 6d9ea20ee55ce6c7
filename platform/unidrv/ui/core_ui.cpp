/*
 * Runs a printer driver's UI plug-in inside this process and keeps the settings a user accepts. A
 * session loads the module, creates the plug-in's object and hands it a helper that answers for
 * the core driver's features. A sheet run then borrows that session: it collects default or stored
 * settings, lets the plug-in add pages through a callback, and makes the window from them.
 * Accepting a document sheet writes both settings blocks back to the queue. Teardown goes the
 * other way, so the session must outlive its runs. The exported entry points at the end serve
 * driver events and capability queries.
 */
#include "platform/unidrv/ui/core_ui.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/files/paths.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/unidrv/description/printer_description.h"

namespace qvk::unidrv {

// Each entry is a keyword, the options it may take and the one now set. SetOptions accepts nothing
// outside the middle list, so a new default should also appear there.
std::vector<CoreFeature> DefaultCoreFeatures() {
  return {
      {"Orientation", {"PORTRAIT", "LANDSCAPE_CC90"}, "LANDSCAPE_CC90"},
      {"Duplex", {"NONE", "VERTICAL"}, "NONE"},
      {"ColorMode", {"Mono", "Color"}, "Color"},
      {"Resolution", {"600x600", "600x1200"}, "600x600"},
      {"PageProtect", {"ON", "OFF"}, "OFF"},
  };
}

// Lives with its session; counts only to see that the plug-in lets go.
class CoreUiHelper final : public com::IPrintCoreHelper, public com::IPrintOemDriverUI {
 public:
  // The keyword pointers aim into the strings of features_, so that vector must not grow, shrink
  // or have its keywords changed afterwards. SetOptions keeps to this by changing only the current
  // option.
  explicit CoreUiHelper(std::vector<CoreFeature> features) : features_(std::move(features)) {
    for (const CoreFeature& feature : features_) keywords_.push_back(feature.keyword.c_str());
  }

  // The two bases have different addresses, so each interface id needs its own cast. IUnknown is
  // answered through IPrintCoreHelper each time, which gives the object one stable identity.
  HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == com::IID_IUnknown || riid == com::IID_IPrintCoreHelper) {
      *ppv = static_cast<com::IPrintCoreHelper*>(this);
    } else if (riid == com::IID_IPrintOemDriverUI) {
      *ppv = static_cast<com::IPrintOemDriverUI*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    refs_.Increment();
    return S_OK;
  }
  com::ULONG AddRef() override { return refs_.Increment(); }
  com::ULONG Release() override { return refs_.Decrement(); }
  uint32_t References() const { return refs_.Value() - 1; }

  // The string handed out belongs to the helper and is good only until a SetOptions call changes
  // the same feature. A feature with no current option gives E_FAIL, an unknown keyword
  // E_INVALIDARG.
  HRESULT GetOption(const spool::DevMode*, uint32_t, const char* feature,
                    const char** option) override {
    std::lock_guard lock(mutex_);
    const CoreFeature* found = Find(feature);
    if (!found || !option) return E_INVALIDARG;
    if (found->current.empty()) return E_FAIL;
    *option = found->current.c_str();
    return S_OK;
  }
  // Pairs are applied in order and nothing is rolled back. Of three pairs with one unknown
  // keyword, the other two stay set, written becomes 2 and the result is E_INVALIDARG. For a
  // feature named twice, the later valid pair wins. The resolve flag is only recorded.
  HRESULT SetOptions(spool::DevMode*, uint32_t, int resolve, const com::PRINT_FEATURE_OPTION* pairs,
                     uint32_t count, uint32_t* written, uint32_t* result) override {
    if (!pairs && count) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    SetOptionsCall call;
    call.resolveConflicts = resolve != 0;
    for (uint32_t i = 0; i < count; ++i) {
      call.pairs.emplace_back(pairs[i].pszFeature ? pairs[i].pszFeature : "",
                              pairs[i].pszOption ? pairs[i].pszOption : "");
    }
    // Recorded before anything is applied, so Calls() also shows pairs that were refused. Null
    // strings have become empty ones by now, which lets the loop below compare without null
    // checks.
    calls_.push_back(call);
    uint32_t applied = 0;
    for (const auto& [feature, option] : call.pairs) {
      CoreFeature* found = Find(feature.c_str());
      if (!found) continue;
      for (const std::string& known : found->options) {
        if (known == option) {
          found->current = option;
          ++applied;
        }
      }
    }
    if (written) *written = applied;
    if (result) *result = 0;
    return applied == count ? S_OK : E_INVALIDARG;
  }
  HRESULT EnumConstrainedOptions(const spool::DevMode*, uint32_t, const char*, const char***,
                                 uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT WhyConstrained(const spool::DevMode*, uint32_t, const char*, const char*,
                         const com::PRINT_FEATURE_OPTION**, uint32_t*) override {
    return E_NOTIMPL;
  }
  // Needs no lock, since the keyword list is not changed after construction. The array stays the
  // helper's and lasts as long as it does.
  HRESULT EnumFeatures(const char*** features, uint32_t* count) override {
    if (!features || !count) return E_POINTER;
    *features = keywords_.data();
    *count = static_cast<uint32_t>(keywords_.size());
    return S_OK;
  }
  HRESULT EnumOptions(const char* feature, const char*** options, uint32_t* count) override {
    if (!options || !count) return E_POINTER;
    std::lock_guard lock(mutex_);
    const CoreFeature* found = Find(feature);
    if (!found) return E_INVALIDARG;
    // One array per keyword, so listing the options of Duplex leaves an array handed out earlier
    // for Orientation intact. The array must outlive the call, as the caller receives a bare
    // pointer to it.
    auto& list = option_lists_[found->keyword];
    list.clear();
    for (const std::string& option : found->options) list.push_back(option.c_str());
    *options = list.data();
    *count = static_cast<uint32_t>(list.size());
    return S_OK;
  }

  HRESULT DrvGetDriverSetting(void*, const char*, void*, uint32_t, uint32_t*, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvUpgradeRegistrySetting(spool::PrinterHandle, const char*, const char*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvUpdateUISetting(void*, void*, uint32_t, uint32_t) override { return E_NOTIMPL; }

  std::vector<CoreFeature> Features() const {
    std::lock_guard lock(mutex_);
    return features_;
  }
  std::vector<SetOptionsCall> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Takes no lock itself: callers hold mutex_, which is not recursive, so locking here would
  // deadlock. A null keyword matches nothing.
  CoreFeature* Find(const char* keyword) {
    for (CoreFeature& feature : features_) {
      if (keyword && feature.keyword == keyword) return &feature;
    }
    return nullptr;
  }

  mutable std::mutex mutex_;
  std::vector<CoreFeature> features_;
  std::vector<const char*> keywords_;
  std::map<std::string, std::vector<const char*>> option_lists_;
  std::vector<SetOptionsCall> calls_;
  com::RefCount refs_;
};

// ---- UiPluginSession ----

UiPluginSession::UiPluginSession() = default;
UiPluginSession::~UiPluginSession() { Close(); }

// On failure the message goes to error, which must not be null, and whatever was loaded so far is
// closed again. On success error is left untouched.
bool UiPluginSession::Open(const std::filesystem::path& folder, std::u16string_view file,
                           std::vector<CoreFeature> features, std::string* error) {
  auto fail = [&](const std::string& message) {
    *error = message;
    Close();
    return false;
  };
  module_ = process::LoadLibraryFrom(file, folder.empty() ? process::OwnModuleFolder() : folder);
  if (!module_) return fail("the UI plug-in " + text::ToUtf8(file) + " cannot be loaded");
  // The attach call comes before any other call into the module, and Close gives the matching
  // detach. A module without the export is accepted.
  if (auto* dll_main = module_.Proc<com::DllMainFn>(com::kDllMain)) {
    dll_main(process::ModuleHandleOf(module_), com::DLL_PROCESS_ATTACH, nullptr);
  }
  auto* get_class = module_.Proc<com::DllGetClassObjectFn>(com::kDllGetClassObject);
  if (!get_class) return fail("the UI plug-in has no DllGetClassObject");
  void* factory = nullptr;
  if (FAILED(get_class(kUiPluginClass, com::IID_IClassFactory, &factory)) || !factory) {
    return fail("the UI plug-in has no class object for its class id");
  }
  void* object = nullptr;
  const HRESULT created = static_cast<com::IClassFactory*>(factory)->CreateInstance(
      nullptr, com::IID_IPrintOemUI2, &object);
  // Released before the outcome is checked, so the factory is let go on the failure path too.
  static_cast<com::IClassFactory*>(factory)->Release();
  if (FAILED(created) || !object) return fail("the UI plug-in's object cannot be created");
  // Takes over the reference that CreateInstance returned. From here on a failure releases it
  // through Close.
  plugin_ = static_cast<com::IPrintOemUI2*>(object);
  uint32_t signature = 0, version = 0, wanted = 0, needed = 0;
  // Only the ability to answer is required; the values themselves are not compared with anything.
  if (FAILED(plugin_->GetInfo(com::OEMGI_GETSIGNATURE, &signature, sizeof(signature), &needed)) ||
      FAILED(plugin_->GetInfo(com::OEMGI_GETVERSION, &version, sizeof(version), &needed))) {
    return fail("the UI plug-in gives no signature or version");
  }
  plugin_->GetInfo(com::OEMGI_GETREQUESTEDHELPERINTERFACES, &wanted, sizeof(wanted), &needed);
  helper_ = std::make_unique<CoreUiHelper>(std::move(features));
  if (FAILED(plugin_->PublishDriverInterface(static_cast<com::IPrintCoreHelper*>(helper_.get())))) {
    return fail("the UI plug-in refused the core driver's interface");
  }
  return true;
}

// The object is released before its module can go, because its code lives there. The helper is
// kept, so features, recorded calls and outstanding references can still be read after closing.
void UiPluginSession::Close() {
  if (plugin_) {
    plugin_->Release();
    plugin_ = nullptr;
  }
  if (module_) {
    auto* can_unload = module_.Proc<com::DllCanUnloadNowFn>(com::kDllCanUnloadNow);
    // A module without DllCanUnloadNow counts as ready. If it answers anything but S_OK, it gets
    // no detach and is not freed here.
    if (!can_unload || can_unload() == S_OK) {
      if (auto* dll_main = module_.Proc<com::DllMainFn>(com::kDllMain)) {
        dll_main(nullptr, com::DLL_PROCESS_DETACH, nullptr);
      }
      module_.Free();
    }
  }
}

std::vector<CoreFeature> UiPluginSession::features() const {
  return helper_ ? helper_->Features() : std::vector<CoreFeature>{};
}

std::vector<SetOptionsCall> UiPluginSession::SetOptionsCalls() const {
  return helper_ ? helper_->Calls() : std::vector<SetOptionsCall>{};
}

uint32_t UiPluginSession::HelperReferences() const { return helper_ ? helper_->References() : 0; }

// ---- PropertySheetRun ----

namespace {

// The sheet a callback is for: the PROPSHEETUI_INFO's handle is the run.
PropertySheetRun* RunOf(com::HANDLE_SHEET sheet) { return static_cast<PropertySheetRun*>(sheet); }

}  // namespace

// The plug-in calls this while Open is asking it for pages. Adding a page returns its handle, or 0
// if it could not be made; setting a result returns 1; any other function returns 0.
intptr_t PropertySheetRun::Callback(com::HANDLE_SHEET sheet, uint32_t function, intptr_t param1,
                                    intptr_t param2) {
  PropertySheetRun* run = RunOf(sheet);
  if (!run) return 0;
  if (function == com::CPSFUNC_ADD_PROPSHEETPAGEW) {
    const auto* page = reinterpret_cast<const ui::PROPSHEETPAGEW*>(param1);
    ui::HPROPSHEETPAGE handle = ui::CreatePropertySheetPageW(page);
    if (!handle) return 0;
    // Until the sheet is made these handles are the run's to destroy. Their order is the order in
    // which the plug-in added the pages.
    run->handles_.push_back(handle);
    AddedPage added;
    added.flags = page->dwFlags;
    added.templateId = static_cast<uint16_t>(page->pszTemplate);
    added.title = ui::PageTitle(handle);
    added.instance = page->hInstance;
    added.lParam = page->lParam;
    added.activationContext = page->hActCtx;
    run->pages_.push_back(added);
    return reinterpret_cast<intptr_t>(handle);
  }
  if (function == com::CPSFUNC_SET_RESULT) {
    run->result_ = param2;
    return 1;
  }
  return 0;
}

// Each early return destroys the half-built run, whose destructor gives back what was acquired.
// The plug-in gets a destroy call only if the heap already exists, that is, once it may have been
// asked for pages.
std::unique_ptr<PropertySheetRun> PropertySheetRun::Open(UiPluginSession& session,
                                                         std::u16string_view printer_name,
                                                         SheetKind kind, std::string* error,
                                                         uint32_t param_flags) {
  if (!session.plugin()) {
    *error = "no UI plug-in is loaded";
    return nullptr;
  }
  std::unique_ptr<PropertySheetRun> run(new PropertySheetRun);
  run->session_ = &session;
  run->kind_ = kind;
  run->printer_name_ = printer_name;
  if (!spool::OpenPrinter(printer_name, &run->printer_)) {
    *error = "no printer named \"" + text::ToUtf8(printer_name) + "\"";
    return nullptr;
  }
  com::IPrintOemUI2* plugin = session.plugin();
  spool::OemDmParam size;
  if (FAILED(plugin->DevMode(spool::OEMDM_SIZE, &size)) || size.bufSize == 0) {
    *error = "the UI plug-in gives no size of its settings";
    return nullptr;
  }
  // Rounds the byte size up to units of eight: 100 bytes give (100 + 7) / 8 = 13 units.
  run->private_dm_.assign((size.bufSize + 7) / 8, 0);
  spool::OemDmParam defaults;
  defaults.printer = run->printer_;
  defaults.publicOut = run->publicDm();
  defaults.oemOut = run->privateDm();
  defaults.bufSize = size.bufSize;
  if (FAILED(plugin->DevMode(spool::OEMDM_DEFAULT, &defaults))) {
    *error = "the UI plug-in gives no default settings";
    return nullptr;
  }
  // The queue's own settings, when they are whole, over the defaults.
  if (auto info = spool::GetPrinter2(run->printer_);
      info && info->devMode.size() >= sizeof(spool::DevMode) + size.bufSize) {
    // The queue keeps one block, the public part followed directly by the plug-in's bytes. A
    // shorter block is ignored entirely, so defaults and stored values are never mixed.
    std::memcpy(run->publicDm(), info->devMode.data(), sizeof(spool::DevMode));
    std::memcpy(run->privateDm(), info->devMode.data() + sizeof(spool::DevMode), size.bufSize);
  }
  // Set again because the copied block brings its own sizes. StoreSettings relies on dmDriverExtra
  // for the length of the private part.
  run->publicDm()->dmSize = sizeof(spool::DevMode);
  run->publicDm()->dmDriverExtra = static_cast<uint16_t>(size.bufSize);
  run->heap_ = sys::HeapCreate(0, 0, 0);
  // These pointers lead into the run itself, so the run must stay at one address and its name and
  // private buffer must not be reallocated while the plug-in holds them.
  run->param_.dwFlags = param_flags;
  run->param_.hPrinter = run->printer_;
  run->param_.pPrinterName = run->printer_name_.c_str();
  run->param_.hOEMHeap = run->heap_;
  run->param_.pPublicDM = run->publicDm();
  run->param_.pOEMDM = run->privateDm();

  com::PROPSHEETUI_INFO info;
  info.hComPropSheet = run.get();
  info.pfnComPropSheet = &Callback;
  info.lParamInit = reinterpret_cast<intptr_t>(&run->param_);
  auto sheets = [&](com::PROPSHEETUI_INFO* request) {
    return kind == SheetKind::Document ? plugin->DocumentPropertySheets(request, 0)
                                       : plugin->DevicePropertySheets(request, 0);
  };
  if (FAILED(sheets(&info)) || info.Result <= 0) {
    *error = "the UI plug-in did not add its pages";
    return nullptr;
  }
  com::PROPSHEETUI_INFO_HEADER header;
  // The same entry point is asked again, now with lParamInit leading to the header instead of the
  // parameters. The title is optional and is copied, as the header is a local.
  info.Reason = com::PROPSHEETUI_REASON_GET_INFO_HEADER;
  info.lParamInit = reinterpret_cast<intptr_t>(&header);
  sheets(&info);
  if (header.pTitle) run->header_title_ = header.pTitle;
  const std::u16string title =
      run->printer_name_ +
      (kind == SheetKind::Document ? u" Printing Preferences" : u" Properties");
  run->sheet_ = ui::CreatePropertySheet(title, run->handles_);
  run->handles_.clear();  // the sheet has them now
  if (!run->sheet_) {
    *error = "the property sheet could not be made";
    return nullptr;
  }
  // Only document sheets are watched, so OK on a device sheet stores nothing from here.
  if (kind == SheetKind::Document) {
    ui::SetWindowSubclass(run->sheet_, &WatchSheet, 0, reinterpret_cast<uintptr_t>(run.get()));
  }
  return run;
}

// OK ends the sheet only when every page took the apply: the sheet is gone
// once its OK has been handled.
ui::LRESULT PropertySheetRun::WatchSheet(ui::HWND sheet, ui::UINT message, ui::WPARAM wparam,
                                         ui::LPARAM lparam, uintptr_t, uintptr_t ref_data) {
  auto* run = reinterpret_cast<PropertySheetRun*>(ref_data);
  const bool ok = message == ui::WM_COMMAND && ui::LOWORD(wparam) == ui::IDOK_COMMAND;
  const ui::LRESULT result = ui::DefSubclassProc(sheet, message, wparam, lparam);
  // Checked after the default handling has run. If a page refuses the apply, the window still
  // exists, nothing is stored and a later OK can try again. The accepted_ flag keeps the settings
  // from being stored twice.
  if (ok && !ui::IsWindow(sheet) && !run->accepted_) {
    run->accepted_ = true;
    run->StoreSettings();
  }
  return result;
}

// Reads the queue's record first, so its other fields go back as they were read. The exact private
// size is copied, without the padding of the rounded buffer: for 100 bytes, the last 4 of 104 stay
// behind.
void PropertySheetRun::StoreSettings() {
  auto info = spool::GetPrinter2(printer_);
  if (!info) return;
  const size_t private_size = public_dm_.dmDriverExtra;
  info->devMode.resize(sizeof(spool::DevMode) + private_size);
  std::memcpy(info->devMode.data(), &public_dm_, sizeof(spool::DevMode));
  std::memcpy(info->devMode.data() + sizeof(spool::DevMode), private_dm_.data(), private_size);
  stored_ = spool::SetPrinter2(printer_, *info);
}

bool PropertySheetRun::Closed() const { return !sheet_ || !ui::IsWindow(sheet_); }

// The window goes first, then the plug-in is told, while heap, printer and settings still exist.
// The destroyed_ flag limits this to one notice when an explicit Close is followed by the
// destructor.
void PropertySheetRun::Close() {
  if (sheet_ && ui::IsWindow(sheet_)) ui::DestroyWindow(sheet_);
  sheet_ = nullptr;
  if (!destroyed_ && session_ && session_->plugin() && heap_) {
    com::PROPSHEETUI_INFO info;
    info.Reason = com::PROPSHEETUI_REASON_DESTROY;
    info.hComPropSheet = this;
    info.pfnComPropSheet = &Callback;
    if (kind_ == SheetKind::Document) {
      session_->plugin()->DocumentPropertySheets(&info, 0);
    } else {
      session_->plugin()->DevicePropertySheets(&info, 0);
    }
  }
  destroyed_ = true;
}

PropertySheetRun::~PropertySheetRun() {
  Close();
  // Pages remain here only if Open ended before the sheet was made.
  for (ui::HPROPSHEETPAGE page : handles_) ui::DestroyPropertySheetPage(page);
  if (heap_) sys::HeapDestroy(heap_);
  if (printer_) spool::ClosePrinter(printer_);
}

// The session lasts for this one event and closes on return. The plug-in is looked for in the
// folder of the driver's configuration file, and the reason for a failure is dropped: the caller
// sees only false.
bool SendDriverEventToPlugin(uint32_t event, uint32_t level, const spool::DriverInfo6& driver) {
  const auto folder = files::HostPath(files::PathFolder(driver.configFile));
  UiPluginSession session;
  std::string error;
  if (!folder || !session.Open(*folder, kUiPluginFile, DefaultCoreFeatures(), &error)) return false;
  // DriverEvent takes a writable pointer, so it gets a copy and the caller's record stays
  // unchanged.
  spool::DriverInfo6 info = driver;
  return SUCCEEDED(
      session.plugin()->DriverEvent(event, level, reinterpret_cast<uint8_t*>(&info), 0));
}

}  // namespace qvk::unidrv

// The record is read as a DriverInfo6 whatever the level; the level is merely passed on. Returns 1
// when the plug-in accepts the event, otherwise 0.
extern "C" int32_t DrvDriverEvent(uint32_t event, uint32_t level, uint8_t* driver_info,
                                  intptr_t /*lparam*/) {
  if (!driver_info) return 0;
  return qvk::unidrv::SendDriverEventToPlugin(
             event, level, *reinterpret_cast<const qvk::spool::DriverInfo6*>(driver_info))
             ? 1
             : 0;
}

// The device name and the caller's devmode play no part: the answer comes from the printer handle
// alone.
extern "C" uint32_t DrvDeviceCapabilities(qvk::spool::PrinterHandle printer,
                                          const char16_t* /*device*/, uint16_t capability,
                                          void* output, const void* /*devmode*/) {
  return qvk::unidrv::QueueCapability(printer, capability, output);
}
