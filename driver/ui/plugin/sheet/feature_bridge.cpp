/*
 * Moves a property sheet's choices between the public and private DevMode blocks and the core
 * driver. BuildCoreFeatureList asks the core helper for its features, options and current choices.
 * On apply, ApplySheetSettings has SetCoreOptions turn the sheet's fields into feature and option
 * keywords and push them, then restores the paper if the push changed it and informs the status
 * monitor. The SheetContext holds both blocks, the helper, the feature list and the lock taken for
 * public field writes; pages reach it through their window's user slot, which must be filled
 * before options are pushed.
 */
#include "driver/ui/plugin/sheet/feature_bridge.h"

#include <cstring>
#include <new>
#include <string_view>

#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_words.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr char16_t kCommonUiModule[] = u"COMPSTUI.DLL";

// The last column is the row's type: BuildCoreFeatureList counts types 1 and 2 separately. A null
// module means that the string id is used directly as the resource id.
constexpr DisplayRow kFeatureRows[] = {
    {"RESDLL", nullptr, 106, 2},
    {"InputBin", kCommonUiModule, 64741, 1},
    {"Orientation", kCommonUiModule, 64738, 1},
    {"Resolution", kCommonUiModule, 64743, 1},
    {"Duplex", kCommonUiModule, 64745, 1},
    {"PageProtect", kCommonUiModule, 64816, 2},
};

// Lookup is case-sensitive, so "None" and "NONE" each need a row although both use string 64734.
constexpr DisplayRow kOptionRows[] = {
    {"ON", kCommonUiModule, 64731, 0},
    {"OFF", kCommonUiModule, 64730, 0},
    {"None", kCommonUiModule, 64734, 0},
    {"True", kCommonUiModule, 64727, 0},
    {"False", kCommonUiModule, 64726, 0},
    {"UniresDLL", nullptr, 108, 0},
    {"PORTRAIT", kCommonUiModule, 64753, 0},
    {"LANDSCAPE", kCommonUiModule, 64754, 0},
    {"LANDSCAPE_CC90", kCommonUiModule, 64755, 0},
    {"NONE", kCommonUiModule, 64734, 0},
    {"HORIZONTAL", kCommonUiModule, 64768, 0},
    {"VERTICAL", kCommonUiModule, 64769, 0},
    {"Normal", nullptr, 109, 0},
    {"600dpi", nullptr, 110, 0},
};

// The features pushed back on apply, with the option used when the core
// driver does not list the feature.
struct PushedFeature {
  const char* keyword;
  const char* fallback;
};
constexpr PushedFeature kPushedFeatures[] = {
    {"Duplex", "NONE"}, {"Orientation", "LANDSCAPE"}, {"ColorMode", "Color"}};

constexpr char kResolutionFeature[] = "Resolution";
constexpr int16_t kLowestPushedResolution = 600;
constexpr size_t kResolutionTextBytes = 32;
constexpr size_t kStatusMessageChars = 1024;
constexpr HRESULT kSizeMismatch = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

template <size_t N>
const DisplayRow& FindRow(const DisplayRow (&rows)[N], const char* keyword) {
  // A null keyword matches no row and gets the default row, so callers can use the result without
  // a null check.
  for (const DisplayRow& row : rows) {
    if (keyword && std::strcmp(row.keyword, keyword) == 0) return row;
  }
  return kDefaultDisplayRow;
}

// The module's string, when the module is loaded in the process; the core
// driver's common UI module is not part of this system, so its names stay
// empty here. A row without a module names itself by its string id.
DisplayName ResolveDisplayName(const DisplayRow& row) {
  DisplayName name;
  if (!row.module) name.resourceId = row.stringId;
  return name;
}

// Finds a slot's bytes inside the private block, or null when they would run past its end. The
// offset is tested first so that the subtraction cannot wrap; comparing offset + size with the
// block size could overflow and let a bad slot through.
uint8_t* FieldAt(const SheetContext* context, const settings::PrivateFieldSlot& slot) {
  if (slot.offset > settings::kPrivateDevmodeSize ||
      slot.size > settings::kPrivateDevmodeSize - slot.offset) {
    return nullptr;
  }
  return reinterpret_cast<uint8_t*>(context->privateDm) + slot.offset;
}

// SetPrivateField's match: the first 30 characters.
const settings::PrivateFieldSlot* FindFieldForWrite(const settings::PrivateFieldTable& table,
                                                    const char* name) {
  for (const auto& slot : table.slots) {
    // Slots with an empty name are passed over as unused, and the first match wins.
    if (slot.name[0] != 0 && std::strncmp(slot.name, name, settings::kPrivateFieldNameBound) == 0)
      return &slot;
  }
  return nullptr;
}

// Maps a flag to its 16-bit field. Null covers unknown flags and also fields of another shape,
// such as the form name, ICM method and media type, which SetPublicField handles before it calls
// this.
int16_t* PublicField16(spool::DevMode* dm, uint32_t flag) {
  switch (flag) {
    case spool::DM_ORIENTATION:
      return &dm->dmOrientation;
    case spool::DM_PAPERSIZE:
      return &dm->dmPaperSize;
    case spool::DM_PAPERLENGTH:
      return &dm->dmPaperLength;
    case spool::DM_PAPERWIDTH:
      return &dm->dmPaperWidth;
    case spool::DM_SCALE:
      return &dm->dmScale;
    case spool::DM_COPIES:
      return &dm->dmCopies;
    case spool::DM_DEFAULTSOURCE:
      return &dm->dmDefaultSource;
    case spool::DM_PRINTQUALITY:
      return &dm->dmPrintQuality;
    case spool::DM_COLOR:
      return &dm->dmColor;
    case spool::DM_DUPLEX:
      return &dm->dmDuplex;
    case spool::DM_YRESOLUTION:
      return &dm->dmYResolution;
    case spool::DM_TTOPTION:
      return &dm->dmTTOption;
    case spool::DM_COLLATE:
      return &dm->dmCollate;
    default:
      return nullptr;
  }
}

// A read that puts a value outside the range back to its default.
uint16_t ReadWithDefault(int16_t* field, int16_t low, int16_t high, int16_t fallback) {
  // The repair is written into the DevMode itself, so a read can change the settings: a scale of
  // 500 lies outside 25 to 400, and both the field and the result become 100.
  if (*field < low || *field > high) *field = fallback;
  return static_cast<uint16_t>(*field);
}

const CoreFeature* FindFeature(const CoreFeatureList* list, const char* keyword, uint32_t* index) {
  if (!list) return nullptr;
  for (uint32_t i = 0; i < list->features.size(); ++i) {
    if (list->features[i].keyword == keyword) {
      *index = i;
      return &list->features[i];
    }
  }
  return nullptr;
}

// Fills one feature from the core helper: its display row and name, its options, then the index of
// the current one. The initialised flag is set last, so a feature whose setup failed is not taken
// for a finished one by the early return.
HRESULT InitCoreFeature(CoreFeature* feature, com::IPrintCoreHelper* helper, const char* keyword) {
  if (feature->initialised && feature->keyword == keyword) return S_OK;
  *feature = CoreFeature{};
  feature->keyword = keyword;
  feature->row = &FindFeatureRow(keyword);
  feature->name = ResolveDisplayName(*feature->row);
  const char** options = nullptr;
  uint32_t count = 0;
  HRESULT hr = helper->EnumOptions(keyword, &options, &count);
  if (FAILED(hr)) return hr;
  for (uint32_t i = 0; i < count && options; ++i) {
    CoreOption option;
    option.keyword = options[i] ? options[i] : "";
    option.row = &FindOptionRow(option.keyword.c_str());
    option.name = ResolveDisplayName(*option.row);
    feature->options.push_back(std::move(option));
  }
  const char* current = nullptr;
  hr = helper->GetOption(nullptr, 0, keyword, &current);
  // E_FAIL from GetOption is tolerated and selects the first option; other failures abandon the
  // feature. This test must come before the general FAILED test, which would also catch E_FAIL.
  if (hr == E_FAIL) {
    feature->current = 0;
  } else if (FAILED(hr)) {
    return hr;
  } else {
    for (uint32_t i = 0; i < feature->options.size(); ++i) {
      if (current && feature->options[i].keyword == current) {
        feature->current = i;
        break;
      }
    }
  }
  feature->initialised = true;
  return S_OK;
}

SheetContext* ContextOfPage(ui::HWND page) {
  // The slot holds a raw pointer, so the page must be one whose DWLP_USER was set to a
  // SheetContext. An empty slot yields null, which BuildCoreOptionPairs checks.
  return reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(page, ui::DWLP_USER));
}

// The option index the sheet's settings choose for one pushed feature.
int32_t ChosenOption(SheetContext* context, std::string_view keyword) {
  if (keyword == "Duplex") {
    const uint16_t duplex = PublicField(context, spool::DM_DUPLEX, spool::DMDUP_SIMPLEX);
    // Both two-sided modes map to index 1, so the long-edge and short-edge choice is not told
    // apart here.
    return duplex == spool::DMDUP_VERTICAL || duplex == spool::DMDUP_HORIZONTAL ? 1 : 0;
  }
  if (keyword == "Orientation") {
    // Preset because GetPublicField leaves its output alone when there is no public DevMode.
    // Portrait (1) becomes index 0 and landscape (2) index 1.
    uint16_t orientation = spool::DMORIENT_LANDSCAPE;
    GetPublicField(context, spool::DM_ORIENTATION, &orientation);
    return orientation - 1;
  }
  // Every keyword other than the two above ends up here, so a new entry in kPushedFeatures needs
  // its own branch. The private field takes precedence: 1 gives index 0, 2 gives index 1, and
  // other values go through unchanged for the caller's range check.
  uint16_t color_mode = 0;
  if (SUCCEEDED(GetPrivateField(context, "ColorMode", &color_mode, sizeof(color_mode)))) {
    if (color_mode == spool::DMCOLOR_MONOCHROME) return 0;
    if (color_mode == spool::DMCOLOR_COLOR) return 1;
    return color_mode;
  }
  // The public color is not range-checked when read, so a stored 0 gives -1, which
  // BuildCoreOptionPairs rejects.
  return PublicField(context, spool::DM_COLOR, spool::DMCOLOR_COLOR) - 1;
}

}  // namespace

const DisplayRow& FindFeatureRow(const char* keyword) { return FindRow(kFeatureRows, keyword); }
const DisplayRow& FindOptionRow(const char* keyword) { return FindRow(kOptionRows, keyword); }

SheetContext* NewSheetContext(sys::HANDLE_HEAP heap) {
  void* block = sys::HeapAlloc(heap, sys::HEAP_ZERO_MEMORY, sizeof(SheetContext));
  if (!block) return nullptr;
  // The object is built in place on the given heap, so it must be released with FreeSheetContext
  // and not with delete. The heap handle is kept in the context for that purpose.
  auto* context = new (block) SheetContext;
  context->heap = heap;
  return context;
}

void FreeSheetContext(SheetContext* context) {
  if (!context) return;
  // The handle is copied out first because it lives in the object that the next line destroys.
  sys::HANDLE_HEAP heap = context->heap;
  context->~SheetContext();
  sys::HeapFree(heap, 0, context);
}

HRESULT GetPrivateField(const SheetContext* context, const char* name, void* out, uint32_t size) {
  if (!context || !context->privateDm || !name) return E_FAIL;
  const settings::PrivateFieldSlot* slot = settings::FindPrivateField(context->fieldTable, name);
  if (!slot) return E_INVALIDARG;
  // The size must match exactly, with no widening or truncation: ColorMode is read as two bytes
  // and IsSmEnable as four. An unknown name gives E_INVALIDARG instead, so callers can tell the
  // two apart.
  if (slot->size != size) return kSizeMismatch;
  const uint8_t* field = FieldAt(context, *slot);
  if (!field || !out) return E_FAIL;
  std::memcpy(out, field, size);
  return S_OK;
}

HRESULT SetPrivateField(SheetContext* context, const char* name, const void* data, uint32_t size) {
  if (!context || !context->privateDm || !name) return E_FAIL;
  const settings::PrivateFieldSlot* slot = FindFieldForWrite(context->fieldTable, name);
  if (!slot) return E_INVALIDARG;
  if (slot->size != size) return kSizeMismatch;
  uint8_t* field = FieldAt(context, *slot);
  if (!field || !data) return E_FAIL;
  // Only the private block's bytes change; neither the core driver nor the public DevMode is
  // updated from here.
  std::memcpy(field, data, size);
  return S_OK;
}

HRESULT GetPublicField(const SheetContext* context, uint32_t flag, uint16_t* out) {
  // Missing arguments still return S_OK with the output untouched, so success does not prove that
  // a value was read. Callers preset the output, as PublicField does with its fallback.
  if (!context || !context->publicDm || !out) return S_OK;
  spool::DevMode* dm = context->publicDm;
  switch (flag) {
    case spool::DM_ORIENTATION:
      *out = ReadWithDefault(&dm->dmOrientation, 1, 2, spool::DMORIENT_LANDSCAPE);
      break;
    case spool::DM_SCALE:
      *out = ReadWithDefault(&dm->dmScale, 25, 400, 100);
      break;
    case spool::DM_COPIES:
      *out = ReadWithDefault(&dm->dmCopies, 1, 999, 1);
      break;
    case spool::DM_DUPLEX:
      *out = ReadWithDefault(&dm->dmDuplex, 1, 3, spool::DMDUP_SIMPLEX);
      break;
    // These fields are returned as stored, without a range check. The pointer needs no null test
    // because PublicField16 maps each of the five flags.
    case spool::DM_PAPERSIZE:
    case spool::DM_PAPERLENGTH:
    case spool::DM_PAPERWIDTH:
    case spool::DM_DEFAULTSOURCE:
    case spool::DM_COLOR:
      *out = static_cast<uint16_t>(*PublicField16(dm, flag));
      break;
    default:
      break;  // write-only or unknown: the output stays
  }
  return S_OK;
}

uint16_t PublicField(const SheetContext* context, uint32_t flag, uint16_t fallback) {
  uint16_t value = fallback;
  GetPublicField(context, flag, &value);
  return value;
}

HRESULT SetPublicField(SheetContext* context, uint32_t flag, uintptr_t value) {
  if (!context || !context->publicDm) return E_FAIL;
  // Held until return. Code that already holds this lock, such as the restore block in
  // ApplySheetSettings, writes the fields directly instead of calling this method.
  std::lock_guard lock(context->lock);
  spool::DevMode* dm = context->publicDm;
  switch (flag) {
    case 0x7FFF:
      // Only marks the form name, length and width as present in dmFields; the value argument is
      // ignored. The other cases store a value and leave dmFields alone.
      dm->dmFields |= spool::DM_FORMNAME | spool::DM_PAPERLENGTH | spool::DM_PAPERWIDTH;
      return S_OK;
    case spool::DM_FORMNAME: {
      // For this flag the value is a pointer to a terminated string, not a number. Null stores an
      // empty name.
      const auto* name = reinterpret_cast<const char16_t*>(value);
      text::CopyBounded(dm->dmFormName, name ? std::u16string_view(name) : std::u16string_view());
      return S_OK;
    }
    case spool::DM_ICMMETHOD:
      dm->dmICMMethod = static_cast<uint32_t>(value);
      return S_OK;
    case spool::DM_MEDIATYPE:
      // The value is cut to a signed 16-bit number before the shift by 256, so 3 is stored as 259
      // and 0xFFFF, read as -1, as 255.
      dm->dmMediaType = static_cast<uint32_t>(static_cast<int16_t>(value) + 256);
      return S_OK;
    case spool::DM_COLOR:
      return E_FAIL;  // read only
    default:
      break;
  }
  int16_t* field = PublicField16(dm, flag);
  if (!field) return E_FAIL;
  *field = static_cast<int16_t>(value);
  return S_OK;
}

HRESULT BuildCoreFeatureList(CoreFeatureList* list, sys::HANDLE_HEAP heap,
                             com::IPrintCoreHelper* helper) {
  if (!list || !helper) return E_INVALIDARG;
  // A filled list is kept as it is, so repeated calls neither query the helper again nor count the
  // types twice.
  if (!list->features.empty()) return S_OK;
  const char** keywords = nullptr;
  uint32_t count = 0;
  HRESULT hr = helper->EnumFeatures(&keywords, &count);
  if (FAILED(hr)) return hr;
  list->heap = heap;
  list->features.resize(keywords ? count : 0);
  for (uint32_t i = 0; i < list->features.size(); ++i) {
    hr = InitCoreFeature(&list->features[i], helper, keywords[i] ? keywords[i] : "");
    if (FAILED(hr)) {
      // One failing feature discards the whole list, and the caller gets that feature's error.
      list->Clear();
      return hr;
    }
    if (list->features[i].row->type == 1) ++list->type1Count;
    if (list->features[i].row->type == 2) ++list->type2Count;
  }
  return S_OK;
}

HRESULT BuildCoreOptionPairs(const CoreFeatureList* list, std::vector<CoreOptionPair>* pairs,
                             ui::HWND page) {
  if (!pairs) return E_POINTER;
  pairs->clear();
  SheetContext* context = ContextOfPage(page);
  if (!context) return E_FAIL;
  for (const PushedFeature& pushed : kPushedFeatures) {
    uint32_t index = 0;
    const CoreFeature* feature = FindFeature(list, pushed.keyword, &index);
    // The index refers to the core driver's own option order, so the mapping in ChosenOption
    // relies on, for example, the one-sided option coming first. It is ignored when the feature is
    // not listed, and the fixed fallback is sent.
    const int32_t option = ChosenOption(context, pushed.keyword);
    if (!feature) {
      pairs->push_back({pushed.keyword, pushed.fallback});
      continue;
    }
    if (option < 0 || static_cast<size_t>(option) >= feature->options.size()) {
      // The pairs are dropped together, so a bad index does not lead to a partial push.
      pairs->clear();
      return E_FAIL;
    }
    pairs->push_back({feature->keyword, feature->options[option].keyword});
  }
  return S_OK;
}

namespace {
HRESULT PushPairs(com::IPrintCoreHelper* helper, const std::vector<CoreOptionPair>& pairs,
                  bool resolve) {
  std::vector<com::PRINT_FEATURE_OPTION> options;
  // The options borrow the pairs' character pointers. Iterating by reference matters: a copied
  // pair would die at the end of each pass and leave them dangling before SetOptions runs.
  for (const CoreOptionPair& pair : pairs)
    options.push_back({pair.feature.c_str(), pair.option.c_str()});
  uint32_t written = 0, result = 0;
  return helper->SetOptions(nullptr, 0, resolve ? 1 : 0, options.data(),
                            static_cast<uint32_t>(options.size()), &written, &result);
}
}  // namespace

HRESULT SetCoreOptions(const CoreFeatureList* list, com::IPrintCoreHelper* helper, ui::HWND page) {
  if (!helper) return E_INVALIDARG;
  std::vector<CoreOptionPair> pairs;
  const HRESULT hr = BuildCoreOptionPairs(list, &pairs, page);
  if (FAILED(hr)) return hr;
  return pairs.empty() ? S_OK : PushPairs(helper, pairs, false);
}

HRESULT PushInputResolution(SheetContext* context, int16_t x, int16_t y) {
  if (!context || !context->publicDm || !context->coreHelper) return E_INVALIDARG;
  spool::DevMode* dm = context->publicDm;
  // Values below 600 on either axis and values equal to the current ones are skipped with S_FALSE,
  // which SUCCEEDED also accepts; a caller that must know whether a push happened has to compare
  // the code.
  if (x < kLowestPushedResolution || y < kLowestPushedResolution) return S_FALSE;
  if (x == dm->dmPrintQuality && y == dm->dmYResolution) return S_FALSE;
  char text[kResolutionTextBytes] = {};
  std::snprintf(text, sizeof(text), "%dx%d", x, y);
  const HRESULT hr = PushPairs(context->coreHelper, {{kResolutionFeature, text}}, true);
  // The DevMode follows only after the core driver accepted the text, for example "600x1200" for x
  // 600 and y 1200. After a failure the old values stay, so the same request is not mistaken for
  // an unchanged one next time.
  if (SUCCEEDED(hr)) {
    SetPublicField(context, spool::DM_PRINTQUALITY, static_cast<uint16_t>(x));
    SetPublicField(context, spool::DM_YRESOLUTION, static_cast<uint16_t>(y));
  }
  return hr;
}

int ApplySheetSettings(ui::HWND page, SheetContext* context) {
  if (!context) return 0;
  spool::DevMode kept{};
  if (context->publicDm) {
    // Copies no more than the block says it has and no more than the local copy can hold; fields
    // beyond a shorter block stay zero. The copy must be taken before SetCoreOptions, or there
    // would be no earlier paper to restore.
    const size_t size = std::min<size_t>(context->publicDm->dmSize, sizeof(spool::DevMode));
    std::memcpy(&kept, context->publicDm, size);
  }
  if (context->coreOptionsDone == 0) SetCoreOptions(context->features, context->coreHelper, page);
  // The core driver may have changed the paper while applying the
  // orientation: the card's form stays.
  if (context->publicDm && context->publicDm->dmPaperSize != kept.dmPaperSize) {
    std::lock_guard lock(context->lock);
    spool::DevMode* dm = context->publicDm;
    // Size code, form name, width and length go back together because they describe one paper;
    // restoring the code alone could leave it with another form's dimensions.
    dm->dmPaperSize = kept.dmPaperSize;
    std::memcpy(dm->dmFormName, kept.dmFormName, sizeof(dm->dmFormName));
    dm->dmPaperWidth = kept.dmPaperWidth;
    dm->dmPaperLength = kept.dmPaperLength;
  }
  ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, ui::PSNRET_NOERROR);
  uint32_t show = 0;
  // A failed read has two effects below: the monitor is sent the hide word, and the sheet's OK
  // result is not set. The method still returns 1.
  const bool read = SUCCEEDED(GetPrivateField(context, "IsSmEnable", &show, sizeof(show)));
  const char16_t* printer =
      context->param && context->param->pPrinterName ? context->param->pPrinterName : u"";
  std::u16string message =
      std::u16string(read && show != 0 ? kShowStatusMonitorWord : kHideStatusMonitorWord) + u"/" +
      std::u16string(printer) + u"/";
  // Leaves room for a terminator within 1024 characters. An overlong printer name loses its tail
  // and the closing slash.
  if (message.size() >= kStatusMessageChars) message.resize(kStatusMessageChars - 1);
  // Told without waiting: the apply never hangs on a monitor that is busy
  // with its user.
  SendStatusMonitorMessage(message, false);
  if (read && context->pfnComPropSheet) {
    context->pfnComPropSheet(context->sheet, com::CPSFUNC_SET_RESULT, 0, com::CPSUI_OK);
  }
  return 1;
}

}  // namespace qvk::driver
