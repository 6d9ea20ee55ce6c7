#pragma once
// The property pages' access to the settings and to the core driver's
// features: the per-sheet SheetContext, named fields of the private record,
// fields of the public DEVMODE by field flag, the core driver's feature list
// with display names, and the apply step every document page shares.
//
// Results: GetPrivateField / SetPrivateField give S_OK, E_INVALIDARG for a
// name not in the table, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
// (0x8007007A) for a size other than the field's, E_FAIL without a private
// record. GetPublicField always S_OK; SetPublicField E_FAIL for an unknown
// flag. The core-driver calls give the helper's failure or E_FAIL for an
// option index beyond a feature's options.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/settings/private_devmode.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/dc.h"
#include "platform/spool/devmode.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

inline constexpr uint32_t kSheetContextSize = 11664;
inline constexpr size_t kSheetNameChars = 260;

// A display row: the core driver's keyword, the module and string id of its
// display name, and its type.
struct DisplayRow {
  const char* keyword;
  const char16_t* module;  // null: the string id is the name (an integer resource)
  uint16_t stringId;
  uint16_t type;
};
inline constexpr DisplayRow kDefaultDisplayRow = {"", nullptr, 113, 1};
const DisplayRow& FindFeatureRow(const char* keyword);
const DisplayRow& FindOptionRow(const char* keyword);

// A display name: the text loaded from the row's module, or the string id
// standing for itself.
struct DisplayName {
  std::u16string text;
  uint16_t resourceId = 0;  // set when the row names no module
};

struct CoreOption {
  const DisplayRow* row = &kDefaultDisplayRow;
  DisplayName name;
  // The core driver's own keyword, kept beside the row: the pairs pushed
  // back carry it, so options without a display row reach the core driver.
  std::string keyword;
};

struct CoreFeature {
  const DisplayRow* row = &kDefaultDisplayRow;
  DisplayName name;
  std::string keyword;
  std::vector<CoreOption> options;
  uint32_t current = 0;
  bool initialised = false;
};

struct CoreFeatureList {
  std::vector<CoreFeature> features;
  uint32_t type1Count = 0;
  uint32_t type2Count = 0;
  sys::HANDLE_HEAP heap = nullptr;
  void Clear() { *this = CoreFeatureList{}; }
};

// The members of the context that the frame fills and reads.
struct SheetFrameState {
  com::HANDLE_SHEET sheet = nullptr;
  com::ComPropSheetFn* pfnComPropSheet = nullptr;
  com::OEMUIPSPARAM* param = nullptr;
  void* uiObject = nullptr;
  sys::HANDLE_HEAP heap = nullptr;
  com::IPrintCoreHelper* coreHelper = nullptr;
  CoreFeatureList* features = nullptr;
  settings::PrivateDevmode* privateDm = nullptr;
  spool::DevMode* publicDm = nullptr;
  spool::PrinterHandle printer = nullptr;
  settings::PrivateFieldTable fieldTable{};  // document sheets only
  uint32_t pageIndex = 0;
  char16_t printerName[kSheetNameChars] = {};
  char16_t driverName[kSheetNameChars] = {};
  uint32_t coreOptionsDone = 0;
  uint32_t isNetwork = 0;
  uint32_t readOnly = 0;
  std::mutex lock;  // guards writes to the public DEVMODE
};

struct SheetChrome;  // the sheet's look and navigation bar (sheet_chrome.h)

// What the pages share through the context: the first page writes it.
struct SheetPageShared {
  ui::HWND navBar = nullptr;   // the navigation bar
  ui::HWND tooltip = nullptr;  // the tooltip window the pages add their tools to
  gdi::HFONT pageFont = nullptr;
  SheetChrome* chrome = nullptr;  // owned by the navigation bar
};

// One per open sheet, on the core driver's heap; the pages own the rest.
struct SheetContext : SheetFrameState {
  SheetPageShared shared;
  // A graphics block as the colour or the gamma dialog found it when it
  // opened: put back on Cancel, compared on OK (one of them is open at a time).
  settings::GraphicSettings blockCopy{};
  uint8_t pageState[kSheetContextSize - sizeof(SheetFrameState) - sizeof(SheetPageShared) -
                    sizeof(settings::GraphicSettings)] = {};
};
static_assert(sizeof(SheetContext) == kSheetContextSize);

// A zero-filled context on `heap` (null when the heap has no room), and its release.
SheetContext* NewSheetContext(sys::HANDLE_HEAP heap);
void FreeSheetContext(SheetContext* context);

HRESULT GetPrivateField(const SheetContext* context, const char* name, void* out, uint32_t size);
HRESULT SetPrivateField(SheetContext* context, const char* name, const void* data, uint32_t size);
// Every public field the pages read goes through here, so that a value
// outside its range (a new queue's zeros) reads, and is stored, as its
// default. The value written back is the DEVMODE's, which the context only
// points to.
HRESULT GetPublicField(const SheetContext* context, uint32_t flag, uint16_t* out);
// GetPublicField's value; `fallback` without a public DEVMODE.
uint16_t PublicField(const SheetContext* context, uint32_t flag, uint16_t fallback);
// `value` is the number for the 16- and 32-bit fields, a char16_t* for 0x10000.
HRESULT SetPublicField(SheetContext* context, uint32_t flag, uintptr_t value);

HRESULT BuildCoreFeatureList(CoreFeatureList* list, sys::HANDLE_HEAP heap,
                             com::IPrintCoreHelper* helper);

// The three pairs for "Duplex", "Orientation", "ColorMode" from the settings
// of the sheet whose page is `page`.
struct CoreOptionPair {
  std::string feature;
  std::string option;
};
HRESULT BuildCoreOptionPairs(const CoreFeatureList* list, std::vector<CoreOptionPair>* pairs,
                             ui::HWND page);
HRESULT SetCoreOptions(const CoreFeatureList* list, com::IPrintCoreHelper* helper, ui::HWND page);
// The advance page's input resolution: pushed as "Resolution" = "XxY" when
// both are 600 or more and differ from the public DEVMODE's; the public
// print quality and Y resolution follow when the core driver accepts it.
HRESULT PushInputResolution(SheetContext* context, int16_t x, int16_t y);

// The apply step of the document pages: FALSE without a context, else TRUE.
int ApplySheetSettings(ui::HWND page, SheetContext* context);

}  // namespace qvk::driver
