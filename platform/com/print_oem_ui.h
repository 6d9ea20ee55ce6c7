#pragma once
// The contract between the core printer driver's user-interface part and its
// UI plug-in: the plug-in's interface IPrintOemUI2, the core driver's
// interfaces it is published (IPrintCoreHelper for the printer description's
// features and options, IPrintOemDriverUI), the property-sheet blocks of the
// common property sheet, and the numbers of device capabilities and of
// printer and driver events.
//
// As on Windows: the core driver asks the plug-in's class object for
// IPrintOemUI2, asks GetInfo for the helper interfaces wanted, publishes its
// own object, and calls DocumentPropertySheets / DevicePropertySheets with a
// PROPSHEETUI_INFO per reason (init, info header, destroy, set result); the
// plug-in adds pages through the common property sheet's callback.
// Here: the helper's lists (features, options, the current option) are the
// helper's own memory, valid while the helper lives. Interfaces keep their
// destructors protected: objects free themselves in Release.
#include <cstdint>

#include "platform/com/com.h"
#include "platform/com/print_oem.h"  // GetInfo's modes
#include "platform/spool/devmode.h"
#include "platform/spool/printers.h"
#include "platform/system/heap.h"

namespace qvk::com {

inline constexpr IID IID_IPrintOemUI2 = Guid("{292515F9-B54B-489B-9275-BAB56821395E}");
inline constexpr IID IID_IPrintCoreHelper = Guid("{A89EC53E-3905-49C6-9C1A-C0A88117FDB6}");
inline constexpr IID IID_IPrintOemDriverUI = Guid("{92B05D50-78BC-11D1-9480-00A0C90640B8}");

inline constexpr uint32_t OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
inline constexpr uint32_t OEMPUBLISH_IPRINTCOREHELPER = 1;

// One feature and the option chosen for it, as SetOptions takes them.
struct PRINT_FEATURE_OPTION {
  const char* pszFeature = nullptr;
  const char* pszOption = nullptr;
};

class IPrintCoreHelper : public IUnknown {
 public:
  // The current option of `feature` in the DEVMODE (null: the sheet's own
  // settings); E_FAIL when the feature has no current option.
  virtual HRESULT GetOption(const spool::DevMode* devmode, uint32_t devmode_size,
                            const char* feature, const char** option) = 0;
  // Sets the options of the pairs; `result` receives the constraint
  // resolution's answer.
  virtual HRESULT SetOptions(spool::DevMode* devmode, uint32_t devmode_size, int resolve_conflicts,
                             const PRINT_FEATURE_OPTION* pairs, uint32_t count,
                             uint32_t* pairs_written, uint32_t* result) = 0;
  virtual HRESULT EnumConstrainedOptions(const spool::DevMode* devmode, uint32_t devmode_size,
                                         const char* feature, const char*** options,
                                         uint32_t* count) = 0;
  virtual HRESULT WhyConstrained(const spool::DevMode* devmode, uint32_t devmode_size,
                                 const char* feature, const char* option,
                                 const PRINT_FEATURE_OPTION** reasons, uint32_t* count) = 0;
  virtual HRESULT EnumFeatures(const char*** features, uint32_t* count) = 0;
  virtual HRESULT EnumOptions(const char* feature, const char*** options, uint32_t* count) = 0;

 protected:
  ~IPrintCoreHelper() = default;
};

class IPrintOemDriverUI : public IUnknown {
 public:
  virtual HRESULT DrvGetDriverSetting(void* driver_object, const char* feature, void* output,
                                      uint32_t size, uint32_t* needed, uint32_t* options) = 0;
  virtual HRESULT DrvUpgradeRegistrySetting(spool::PrinterHandle printer, const char* feature,
                                            const char* setting) = 0;
  virtual HRESULT DrvUpdateUISetting(void* driver_object, void* option_item,
                                     uint32_t previous_selection, uint32_t mode) = 0;

 protected:
  ~IPrintOemDriverUI() = default;
};

// ---- the common property sheet ----

using HANDLE_SHEET = void*;
// The common property sheet's callback: CPSFUNC_* function, two parameters.
using ComPropSheetFn = intptr_t(HANDLE_SHEET sheet, uint32_t function, intptr_t param1,
                                intptr_t param2);

inline constexpr uint32_t CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr uint32_t CPSFUNC_SET_RESULT = 9;
inline constexpr intptr_t CPSUI_OK = 1;

inline constexpr uint16_t PROPSHEETUI_INFO_VERSION = 0x0100;
inline constexpr uint16_t PROPSHEETUI_REASON_INIT = 0;
inline constexpr uint16_t PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr uint16_t PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr uint16_t PROPSHEETUI_REASON_SET_RESULT = 3;

struct PROPSHEETUI_INFO {
  uint16_t cbSize = sizeof(PROPSHEETUI_INFO);
  uint16_t Version = PROPSHEETUI_INFO_VERSION;
  uint16_t Flags = 0;
  uint16_t Reason = PROPSHEETUI_REASON_INIT;
  HANDLE_SHEET hComPropSheet = nullptr;
  ComPropSheetFn* pfnComPropSheet = nullptr;
  intptr_t lParamInit = 0;  // init: the core driver's OEMUIPSPARAM
  uintptr_t UserData = 0;
  intptr_t Result = 0;
};
static_assert(sizeof(PROPSHEETUI_INFO) == 48);

struct PROPSHEETUI_INFO_HEADER {
  uint16_t cbSize = sizeof(PROPSHEETUI_INFO_HEADER);
  uint16_t Flags = 0;
  const char16_t* pTitle = nullptr;
  void* hWndParent = nullptr;
  const void* hInst = nullptr;
  uintptr_t IconID = 0;
};

struct SETRESULT_INFO {
  uint16_t cbSize = sizeof(SETRESULT_INFO);
  uint16_t wReserved = 0;
  HANDLE_SHEET hSetResult = nullptr;
  intptr_t Result = 0;
};

// DM_NOPERMISSION in OEMUIPSPARAM::dwFlags: the user may not change the settings.
inline constexpr uint32_t DM_NOPERMISSION = 0x20;

// What the core driver hands a UI plug-in about the sheet being built.
struct OEMUIPSPARAM {
  uint32_t cbSize = sizeof(OEMUIPSPARAM);
  void* poemuiobj = nullptr;  // the core driver's UI object
  spool::PrinterHandle hPrinter = nullptr;
  const char16_t* pPrinterName = nullptr;
  const void* hModule = nullptr;
  sys::HANDLE_HEAP hOEMHeap = nullptr;
  spool::DevMode* pPublicDM = nullptr;
  void* pOEMDM = nullptr;
  void* pOEMUserData = nullptr;
  uint32_t dwFlags = 0;
  void* pOemEntry = nullptr;
};

// ---- device capabilities, printer and driver events ----

inline constexpr uint16_t DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4,
                          DC_MAXEXTENT = 5, DC_BINS = 6, DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9,
                          DC_VERSION = 10, DC_DRIVER = 11, DC_BINNAMES = 12,
                          DC_ENUMRESOLUTIONS = 13, DC_FILEDEPENDENCIES = 14, DC_TRUETYPE = 15,
                          DC_PAPERNAMES = 16, DC_ORIENTATION = 17, DC_COPIES = 18,
                          DC_BINADJUST = 19, DC_EMF_COMPLIANT = 20, DC_DATATYPE_PRODUCED = 21,
                          DC_COLLATE = 22, DC_MANUFACTURER = 23, DC_MODEL = 24, DC_PERSONALITY = 25,
                          DC_PRINTRATE = 26, DC_PRINTRATEUNIT = 27, DC_PRINTERMEM = 28,
                          DC_MEDIAREADY = 29, DC_STAPLE = 30, DC_PRINTRATEPPM = 31,
                          DC_COLORDEVICE = 32, DC_NUP = 33, DC_MEDIATYPENAMES = 34,
                          DC_MEDIATYPES = 35;

inline constexpr int PRINTER_EVENT_ADD_CONNECTION = 1;
inline constexpr int PRINTER_EVENT_DELETE_CONNECTION = 2;
inline constexpr int PRINTER_EVENT_INITIALIZE = 3;
inline constexpr int PRINTER_EVENT_DELETE = 4;
inline constexpr int PRINTER_EVENT_CACHE_REFRESH = 5;
inline constexpr int PRINTER_EVENT_CACHE_DELETE = 6;

inline constexpr uint32_t DRIVER_EVENT_INITIALIZE = 1;
inline constexpr uint32_t DRIVER_EVENT_DELETE = 2;

class IPrintOemUI2 : public IUnknown {
 public:
  virtual HRESULT GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) = 0;
  virtual HRESULT DevMode(uint32_t mode, spool::OemDmParam* param) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* driver) = 0;
  virtual HRESULT CommonUIProp(uint32_t mode, void* param) = 0;
  virtual HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, intptr_t param) = 0;
  virtual HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, intptr_t param) = 0;
  virtual HRESULT DevQueryPrintEx(void* ui_object, void* query, spool::DevMode* devmode,
                                  void* oem_dm) = 0;
  // `old` is the core driver's own answer; the plug-in's goes to *result.
  virtual HRESULT DeviceCapabilities(void* ui_object, spool::PrinterHandle printer,
                                     const char16_t* device_name, uint16_t capability, void* output,
                                     spool::DevMode* devmode, void* oem_dm, uint32_t old,
                                     uint32_t* result) = 0;
  virtual HRESULT UpgradePrinter(uint32_t level, uint8_t* info) = 0;
  virtual HRESULT PrinterEvent(const char16_t* printer_name, int event, uint32_t flags,
                               intptr_t param) = 0;
  virtual HRESULT DriverEvent(uint32_t event, uint32_t level, uint8_t* driver_info,
                              intptr_t param) = 0;
  virtual HRESULT QueryColorProfile(spool::PrinterHandle printer, void* ui_object,
                                    spool::DevMode* devmode, void* oem_dm, uint32_t query_mode,
                                    void* profile, uint32_t* size, uint32_t* data_type) = 0;
  virtual HRESULT FontInstallerDlgProc(void* window, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam) = 0;
  virtual HRESULT UpdateExternalFonts(spool::PrinterHandle printer, void* font_dir,
                                      const char16_t* cartridges) = 0;
  virtual HRESULT QueryJobAttributes(spool::PrinterHandle printer, spool::DevMode* devmode,
                                     uint32_t level, uint8_t* output) = 0;
  virtual HRESULT HideStandardUI(uint32_t mode) = 0;
  virtual HRESULT DocumentEvent(spool::PrinterHandle printer, void* hdc, int escape,
                                uint32_t in_size, void* in, uint32_t out_size, void* out,
                                int* result) = 0;

 protected:
  ~IPrintOemUI2() = default;
};

}  // namespace qvk::com
