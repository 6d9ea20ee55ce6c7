#pragma once
// The core printer driver's user-interface side: shows a print queue's
// document or device property sheet with the pages of its UI plug-in.
//
// As on Windows: the plug-in module is loaded by file name (DllMain's
// process attach) and asked through DllGetClassObject for its
// IPrintOemUI2 object; GetInfo gives its signature, version and the helper
// interfaces it wants; the core driver publishes its object, which answers
// IPrintCoreHelper (the printer description's features and options) and
// IPrintOemDriverUI. For a sheet the core driver hands DocumentPropertySheets
// or DevicePropertySheets a PROPSHEETUI_INFO for init (with an OEMUIPSPARAM:
// the queue, its DEVMODE, the core heap), for the info header, and for
// destroy when the sheet closes; the plug-in adds its pages through the
// common property sheet's callback (CPSFUNC_ADD_PROPSHEETPAGEW), and
// CPSFUNC_SET_RESULT records the sheet's result.
// When the sheet of the printing preferences ends with OK, the edited
// settings go back to the caller, which stores them as the queue's default
// settings (SetPrinter level 2); Cancel and the close box store nothing.
// Here: the printer description is a list of features with their option
// keywords (DefaultCoreFeatures); every SetOptions call is recorded; the
// run stores the settings itself, as the public part followed by the
// plug-in's record (the layout the queue's settings are read back in).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/print_oem_ui.h"
#include "platform/process/module.h"
#include "platform/spool/devmode.h"
#include "platform/spool/drivers.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/core/window.h"

namespace qvk::unidrv {

inline constexpr char16_t kUiPluginFile[] = u"QVK7100UI.dll";
inline constexpr com::CLSID kUiPluginClass = com::Guid("{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");

// One feature of the printer description.
struct CoreFeature {
  std::string keyword;
  std::vector<std::string> options;
  std::string current;  // empty: GetOption answers E_FAIL
};
// The card printer's: Orientation, Duplex, ColorMode, Resolution, PageProtect.
std::vector<CoreFeature> DefaultCoreFeatures();

// The core driver's object published to the UI plug-in.
class CoreUiHelper;

struct SetOptionsCall {
  std::vector<std::pair<std::string, std::string>> pairs;
  bool resolveConflicts = false;
};

class UiPluginSession {
 public:
  UiPluginSession();
  ~UiPluginSession();  // releases the object; frees the module when it allows
  UiPluginSession(const UiPluginSession&) = delete;
  UiPluginSession& operator=(const UiPluginSession&) = delete;

  // Loads `file` from `folder` (empty: this library's folder) and sets the
  // plug-in up; false with a message in *error.
  bool Open(const std::filesystem::path& folder, std::u16string_view file,
            std::vector<CoreFeature> features, std::string* error);
  void Close();
  com::IPrintOemUI2* plugin() const { return plugin_; }
  std::vector<CoreFeature> features() const;  // with the options set so far
  std::vector<SetOptionsCall> SetOptionsCalls() const;
  // References the plug-in holds on the core driver's object.
  uint32_t HelperReferences() const;

 private:
  process::Module module_;
  com::IPrintOemUI2* plugin_ = nullptr;
  std::unique_ptr<CoreUiHelper> helper_;
};

enum class SheetKind { Document, Device };

// An open property sheet of a queue, closed (destroy reason, settings
// released) when this goes.
class PropertySheetRun {
 public:
  ~PropertySheetRun();
  PropertySheetRun(const PropertySheetRun&) = delete;
  PropertySheetRun& operator=(const PropertySheetRun&) = delete;

  ui::HWND sheet() const { return sheet_; }
  // The pages as the plug-in added them.
  struct AddedPage {
    uint32_t flags = 0;
    uint16_t templateId = 0;
    std::u16string title;
    const void* instance = nullptr;
    intptr_t lParam = 0;
    void* activationContext = nullptr;
  };
  const std::vector<AddedPage>& pages() const { return pages_; }
  intptr_t result() const { return result_; }  // CPSFUNC_SET_RESULT's last value
  const std::u16string& headerTitle() const { return header_title_; }
  spool::DevMode* publicDm() { return &public_dm_; }
  void* privateDm() { return private_dm_.data(); }
  sys::HANDLE_HEAP heap() const { return heap_; }
  // The sheet's window is gone (OK, Cancel, its close box).
  bool Closed() const;
  // How the sheet ended: OK (the settings were stored), or not (yet).
  bool Accepted() const { return accepted_; }
  // False when OK could not store the settings.
  bool Stored() const { return stored_; }
  // Ends the sheet: the destroy reason to the plug-in; the window goes too.
  void Close();

  // Opens the sheet of `printer_name` through the session's plug-in: the
  // queue's own DEVMODE (or the plug-in's defaults), the title "<printer>
  // Printing Preferences" or "<printer> Properties"; `param_flags` go into
  // the page parameters' dwFlags (com::DM_NOPERMISSION: a user who may not
  // change the settings). Null with *error set.
  static std::unique_ptr<PropertySheetRun> Open(UiPluginSession& session,
                                                std::u16string_view printer_name, SheetKind kind,
                                                std::string* error, uint32_t param_flags = 0);

 private:
  PropertySheetRun() = default;
  static intptr_t Callback(com::HANDLE_SHEET sheet, uint32_t function, intptr_t param1,
                           intptr_t param2);
  static ui::LRESULT WatchSheet(ui::HWND sheet, ui::UINT message, ui::WPARAM wparam,
                                ui::LPARAM lparam, uintptr_t id, uintptr_t ref_data);
  // The OK of the printing preferences: the settings become the queue's.
  void StoreSettings();

  UiPluginSession* session_ = nullptr;
  SheetKind kind_ = SheetKind::Document;
  spool::PrinterHandle printer_ = nullptr;
  std::u16string printer_name_;
  spool::DevMode public_dm_{};
  // The plug-in's record in storage of its own: right after the public part
  // it would sit at an offset its 64-bit fields may not be read from.
  std::vector<uint64_t> private_dm_;
  sys::HANDLE_HEAP heap_ = nullptr;
  com::OEMUIPSPARAM param_;
  std::vector<AddedPage> pages_;
  std::vector<ui::HPROPSHEETPAGE> handles_;  // made from the pages, handed to the sheet
  intptr_t result_ = 0;
  std::u16string header_title_;
  ui::HWND sheet_ = nullptr;
  bool destroyed_ = false;
  bool accepted_ = false;
  bool stored_ = false;
};

// The core driver's configuration module answers the spooler's driver
// events (spool/driver_events.h): it loads the UI plug-in from the folder of
// the driver's configuration file and hands it the event. False when the
// plug-in cannot be loaded or fails the event.
bool SendDriverEventToPlugin(uint32_t event, uint32_t level, const spool::DriverInfo6& driver);

}  // namespace qvk::unidrv

// The export the spooler calls (spool::DrvDriverEventFn); `driver_info` is a
// spool::DriverInfo6.
extern "C" int32_t DrvDriverEvent(uint32_t event, uint32_t level, uint8_t* driver_info,
                                  intptr_t lparam);
// The export DeviceCapabilities reaches (spool::DrvDeviceCapabilitiesFn): the
// core driver's answer from the driver's data file
// (unidrv::QueueCapability). Here: the UI plug-in is not asked, as its
// answer to these capabilities is the core driver's own.
extern "C" uint32_t DrvDeviceCapabilities(qvk::spool::PrinterHandle printer,
                                          const char16_t* device, uint16_t capability,
                                          void* output, const void* devmode);
