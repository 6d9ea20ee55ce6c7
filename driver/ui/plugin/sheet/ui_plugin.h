#pragma once
// The UI plug-in QVK7100UI: its module state (own handle and folder, the
// resource library, the colour library's two entry points, the pages'
// activation context), the class object, and the IPrintOemUI2 object with
// its answers to every method.
#include <cstdint>
#include <string>

#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "platform/com/com.h"
#include "platform/com/print_oem_ui.h"
#include "platform/process/activation_context.h"
#include "platform/process/module.h"

namespace qvk::driver {

// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}
inline constexpr com::CLSID CLSID_UiPlugin = com::Guid("{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");
inline constexpr uint32_t kUiPluginVersion = 21150;
inline constexpr char16_t kResourceLibraryFile[] = u"QVK7100RC.dll";
inline constexpr char16_t kColorLibraryFile[] = u"QVK7100CL.dll";
inline constexpr uint16_t kPageManifestId = 2;

struct UiModuleState {
  const void* module = nullptr;
  std::u16string folder;  // the plug-in's own folder, ending in its separator
  process::Module resourceLibrary;
  const void* resources = nullptr;  // the resource library's handle, null when it did not load
  process::Module colorLibrary;
  void* isCorrectIccProfile = nullptr;  // kept, never called
  void* grayAdjustmentN = nullptr;      // kept, never called
  process::HANDLE_ACTCTX pageContext = process::InvalidActCtx();
  com::ServerCounts counts;
};
UiModuleState& UiModule();

// DllMain's process attach and detach.
void AttachUiModule(const void* module, const std::u16string& own_file);
void DetachUiModule();

// The pages' activation context, made from the resource library's manifest
// on first use; the invalid value when it cannot be made.
process::HANDLE_ACTCTX PageActivationContext();
process::HANDLE_ACTCTX CreatePageActivationContext(const void* resources, uint16_t resource_id);

class UiPlugin final : public com::IPrintOemUI2 {
 public:
  UiPlugin() = default;
  UiPlugin(const UiPlugin&) = delete;
  UiPlugin& operator=(const UiPlugin&) = delete;

  HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  HRESULT GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) override;
  HRESULT DevMode(uint32_t mode, spool::OemDmParam* param) override;
  HRESULT PublishDriverInterface(com::IUnknown* driver) override;
  HRESULT CommonUIProp(uint32_t mode, void* param) override;
  HRESULT DocumentPropertySheets(com::PROPSHEETUI_INFO* info, intptr_t param) override;
  HRESULT DevicePropertySheets(com::PROPSHEETUI_INFO* info, intptr_t param) override;
  HRESULT DevQueryPrintEx(void*, void*, spool::DevMode*, void*) override;
  HRESULT DeviceCapabilities(void* ui_object, spool::PrinterHandle printer,
                             const char16_t* device_name, uint16_t capability, void* output,
                             spool::DevMode* devmode, void* oem_dm, uint32_t old,
                             uint32_t* result) override;
  HRESULT UpgradePrinter(uint32_t, uint8_t*) override;
  HRESULT PrinterEvent(const char16_t* printer_name, int event, uint32_t flags,
                       intptr_t param) override;
  HRESULT DriverEvent(uint32_t event, uint32_t level, uint8_t* driver_info,
                      intptr_t param) override;
  HRESULT QueryColorProfile(spool::PrinterHandle, void*, spool::DevMode*, void*, uint32_t, void*,
                            uint32_t*, uint32_t*) override;
  HRESULT FontInstallerDlgProc(void*, uint32_t, uintptr_t, intptr_t) override;
  HRESULT UpdateExternalFonts(spool::PrinterHandle, void*, const char16_t*) override;
  HRESULT QueryJobAttributes(spool::PrinterHandle, spool::DevMode*, uint32_t, uint8_t*) override;
  HRESULT HideStandardUI(uint32_t mode) override;
  HRESULT DocumentEvent(spool::PrinterHandle, void*, int, uint32_t, void*, uint32_t, void*,
                        int*) override;

  com::IPrintCoreHelper* coreHelper() const { return core_helper_; }
  com::IPrintOemDriverUI* driverUi() const { return driver_ui_; }
  const CoreFeatureList& features() const { return features_; }
  SheetContext* sheetContext() const { return context_; }

 private:
  ~UiPlugin();
  HRESULT AddDocumentPages(com::PROPSHEETUI_INFO* info);
  HRESULT AddDevicePages(com::PROPSHEETUI_INFO* info);
  // Init's common part: the parameter block, the context, the feature list.
  bool TakeSheetParam(const com::PROPSHEETUI_INFO& info);
  void BuildFeatures();

  com::RefCount refs_;
  com::IPrintCoreHelper* core_helper_ = nullptr;
  CoreFeatureList features_;
  com::OEMUIPSPARAM* param_ = nullptr;
  SheetContext* context_ = nullptr;
  com::IPrintOemDriverUI* driver_ui_ = nullptr;
};

// The class object's creator and the module's exports' bodies.
HRESULT CreateUiPlugin(com::IUnknown* outer, com::REFIID riid, void** ppv);
HRESULT UiPluginGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv);
HRESULT UiPluginCanUnloadNow();

// DeviceCapabilities' answer for one capability (S_OK, or 0x0004DC01 for
// DC_NUP on systems after version 5).
HRESULT AnswerDeviceCapabilities(uint16_t capability, void* output, uint32_t old, uint32_t* result);

// The driver events: the Run value and the port monitor at install; at
// removal the configuration files, the Run value, the status monitor and its
// files.
void HandleDriverEvent(uint32_t event);

}  // namespace qvk::driver
