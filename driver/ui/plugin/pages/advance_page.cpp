/*
 * Runs the sheet's "Advance" page by giving the shared page procedure a table of handlers.
 * Initialise fills the lists first and then selects in them from the sheet's private record. A
 * control change reaches OnCommand, which lets the binding table store it if it can and otherwise
 * handles the radio, resolution and profile controls itself. The input resolution is the exception
 * to storing at once: it lives in the list's item data until Apply decodes the selected item and
 * pushes it. The two preview pictures are owner-drawn, so a change to what they show only
 * invalidates them and the redraw comes back through OwnMessage.
 */
#include "driver/ui/plugin/pages/advance_page.h"

#include <lcms2.h>

#include <array>
#include <span>
#include <string>

#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_bindings.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/process/resources.h"
#include "platform/spool/forms.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace advance {
namespace {

using page::BindKind;
using page::Changed;
using page::Check;
using page::Checked;
using page::Enable;
using page::Field;
using page::Select;
using page::Selection;
using page::SendItem;
using settings::PrivateDevmode;

constexpr uint32_t kAdvancePageIndex = 4;
// Entries past the 128th are dropped from the input resolution list without a message.
constexpr size_t kMostResolutions = 128;
constexpr uint32_t kIniValueChars = 7;
constexpr int32_t kAdvanceCaptionChars = 50;
constexpr char16_t kIniOn[] = u"on";
constexpr char16_t kResolutionItemFormat[] = u"%d x %d dpi";
// Label and pattern alternate, each ended by a null; the literal's own terminator after the last
// \0 gives the double null that ends the list.
constexpr char16_t kProfileFilter[] =
    u"Files(*.icm;*icc)\0*.icm;*.icc\0ICM Files(*.icm)\0*.icm\0ICC Files(*.icc)\0*.icc\0";

// {text id, control id} of the labels the page sets.
constexpr std::pair<int32_t, int> kAdvanceControlTexts[] = {
    {105, 1494},
    {107, kBestRadio},
    {108, kCustomRadio},
    {109, kColorResolutionLabel},
    {110, kMonoResolutionLabel},
    {111, 1559},
    {112, kStatusMonitorBox},
    {113, kColorManagementBox},
    {114, 1491},
    {115, 1490},
    {116, 1629},
    {117, 1627},
    {4, kPictureBrowseButton},
    {118, 1512},
    {4, kPrinterBrowseButton},
    {129, kLaminatorLabel},
    {134, kParallelLabel},
};
// Kept out of kAdvanceControlTexts because this text is a format that takes the dpi twice;
// Initialise fills it in.
constexpr int32_t kStandardText = 106;
// Off comes first because the list index is the stored value: 0 is off, 1 is on.
// WarnOfParallelMode relies on item 1 meaning on.
constexpr int32_t kOffOnTexts[] = {3, 2};
// The index is what LaminatorSides stores, so reordering these would change the meaning of
// settings already saved.
constexpr int32_t kLaminatorTexts[] = {130, 131, 132, 133};
constexpr int32_t kIntentTexts[] = {119, 120, 121, 122};
// Runs parallel to kPictureProfileCodes: item i shows text i and stores code i, so both arrays
// must grow or be reordered together. The last text, 5, stands beside kUserProfile.
constexpr int32_t kPictureProfileTexts[] = {123, 124, 125, 126, 5};
// Parallel to kPrinterProfileCodes in the same way, with the user's own file last.
constexpr int32_t kPrinterProfileTexts[] = {127, 128, 5};

// The hidden output resolution lists.
constexpr const char16_t* kColorResolutions[] = {u"300 x 300", u"300 x 600"};
constexpr const char16_t* kMonoResolutions[] = {u"300 x 300", u"300 x 600", u"300 x 1200"};
// Also the position of kCustomRadio in kResolutionModeRadios below, which is indexed by
// ResolutionMode.
constexpr uint32_t kCustomResolutionMode = 2;
constexpr int kResolutionModeRadios[] = {kStandardRadio, kBestRadio, kCustomRadio};

constexpr int kLaminatorControls[] = {kLaminatorList, kLaminatorLabel, kParallelList,
                                      kParallelLabel};
// All seven go off together when colour management is off. When it is on, the three lists come
// back unconditionally, but the buttons and edits depend on each side's profile code.
constexpr int kColourManagementControls[] = {
    kIntentList,      kPictureProfileList,  kPrinterProfileList, kPictureBrowseButton,
    kPicturePathEdit, kPrinterBrowseButton, kPrinterPathEdit};

// What a store reruns besides marking the sheet changed.
constexpr uint32_t kRerunColourManagement = 1;

// Condition on the two laminator rows of kBindings. With the ini forcing the controls into view on
// a printer without a laminator, it leaves both lists without a selection.
bool LaminatorPresent(const PrivateDevmode& record) { return record.LaminatorPresent != 0; }

// Controls whose list index or check state is itself the stored value. The profile lists are
// absent because they store codes instead of indexes, and the input resolution because it goes to
// the core driver at the apply. The colour-management row carries kRerunColourManagement, which
// OnCommand reads from the returned row to refresh the dependent controls.
constexpr page::Binding<PrivateDevmode> kBindings[] = {
    {kCompressList, BindKind::List, Field<&PrivateDevmode::CompressMode>()},
    {kBlankPageList, BindKind::List, Field<&PrivateDevmode::BlankPageTransfer>()},
    {kLaminatorList, BindKind::List, Field<&PrivateDevmode::LaminatorSides>(), 0, 0, 0,
     page::Store::OnChange, false, &LaminatorPresent},
    {kParallelList, BindKind::List, Field<&PrivateDevmode::ParallelMode>(), 0, 0, 0,
     page::Store::OnChange, false, &LaminatorPresent},
    {kStatusMonitorBox, BindKind::Check, Field<&PrivateDevmode::IsSmEnable>(), 1, 0, 0,
     page::Store::OnChange, true},
    {kColorManagementBox, BindKind::Check, Field<&PrivateDevmode::ColorManagement>(), 1, 0,
     kRerunColourManagement, page::Store::OnChange, true},
    {kIntentList, BindKind::List, Field<&PrivateDevmode::RenderingIntent>(), 0, 0, 0,
     page::Store::Always},
};

void FillList(ui::HWND page, int list, std::span<const int32_t> texts, SheetContext* context) {
  FillTextCombo(ui::GetDlgItem(page, list), texts, page::LanguageOf(context));
}

template <size_t N>
int IndexOfCode(const uint32_t (&codes)[N], uint32_t code) {
  for (size_t i = 0; i < N; ++i) {
    if (codes[i] == code) return static_cast<int>(i);
  }
  return -1;
}

// One profile side: its list, codes, button, edit and the record's fields.
struct ProfileSide {
  int list;
  // Item i of the list stands for codes[i].
  std::span<const uint32_t> codes;
  int button;
  int edit;
  // Pointers to members let the same functions serve both sides: record.*side.code is
  // PictureProfileCode for one and PrinterProfileCode for the other.
  uint32_t PrivateDevmode::*code;
  char16_t (PrivateDevmode::*path)[settings::kPathChars];
};
constexpr ProfileSide kPictureSide = {kPictureProfileList,
                                      kPictureProfileCodes,
                                      kPictureBrowseButton,
                                      kPicturePathEdit,
                                      &PrivateDevmode::PictureProfileCode,
                                      &PrivateDevmode::PictureProfilePath};
constexpr ProfileSide kPrinterSide = {kPrinterProfileList,
                                      kPrinterProfileCodes,
                                      kPrinterBrowseButton,
                                      kPrinterPathEdit,
                                      &PrivateDevmode::PrinterProfileCode,
                                      &PrivateDevmode::PrinterProfilePath};

// The browse button and path edit serve only the user's own file.
void ShowUserProfile(ui::HWND page, const PrivateDevmode& record, const ProfileSide& side,
                     bool empty_otherwise) {
  const bool user = record.*side.code == kUserProfile;
  if (user) {
    ui::SetDlgItemTextW(page, side.edit, text::View(record.*side.path));
  } else if (empty_otherwise) {
    // Only the edit is emptied; the path stays in the record, so choosing the user's file again
    // brings it back. A refresh passes false and leaves the edit's text alone.
    ui::SetDlgItemTextW(page, side.edit, u"");
  }
}

void EnableUserProfile(ui::HWND page, const PrivateDevmode& record, const ProfileSide& side) {
  const bool user = record.*side.code == kUserProfile;
  Enable(page, side.button, user);
  Enable(page, side.edit, user);
}

// A code the list does not offer selects nothing and is not corrected in the record. For the
// picture side 264 selects item 2, while 261, a printer code, matches none.
void SelectProfile(ui::HWND page, const PrivateDevmode& record, const ProfileSide& side) {
  for (size_t i = 0; i < side.codes.size(); ++i) {
    if (side.codes[i] == record.*side.code) Select(page, side.list, static_cast<int>(i));
  }
}

void FillColourManagementLists(ui::HWND page, SheetContext* context) {
  FillList(page, kIntentList, kIntentTexts, context);
  FillList(page, kPictureProfileList, kPictureProfileTexts, context);
  FillList(page, kPrinterProfileList, kPrinterProfileTexts, context);
}

// The profile lists and the controls that follow the colour-management box
// (the box and the intent are bound controls).
void RefreshColourManagement(ui::HWND page, SheetContext* context) {
  // Only reads the record: switching colour management off greys the controls but keeps codes and
  // paths for when it is switched on again.
  const PrivateDevmode& record = *context->privateDm;
  SelectProfile(page, record, kPictureSide);
  SelectProfile(page, record, kPrinterSide);
  ShowUserProfile(page, record, kPictureSide, false);
  ShowUserProfile(page, record, kPrinterSide, false);
  if (record.ColorManagement != 0) {
    for (const int list : {kIntentList, kPictureProfileList, kPrinterProfileList})
      Enable(page, list, true);
    // Runs after the lists are enabled because button and edit need both conditions: colour
    // management on and the side's code equal to kUserProfile.
    EnableUserProfile(page, record, kPictureSide);
    EnableUserProfile(page, record, kPrinterSide);
  } else {
    for (const int control : kColourManagementControls) Enable(page, control, false);
  }
}

// Both lists are filled even when they end up hidden; only visibility and enabling depend on the
// laminator or the ini file.
void FillLaminatorControls(ui::HWND page, SheetContext* context) {
  const PrivateDevmode& record = *context->privateDm;
  FillList(page, kLaminatorList, kLaminatorTexts, context);
  FillList(page, kParallelList, kOffOnTexts, context);
  const bool shown = record.LaminatorPresent == 1 || IsLaminatorDisplayForced();
  for (const int control : kLaminatorControls) page::ShowEnabled(page, control, shown);
}

void FillInputResolutions(ui::HWND page, SheetContext* context) {
  // Emptied before the printer is asked, so if no resolutions come back the list is left empty.
  // Selection is then negative and Apply pushes nothing.
  SendItem(page, kInputResolutionList, ui::CB_RESETCONTENT, 0, 0);
  const auto resolutions = spool::DeviceResolutions(page::PrinterNameOf(context));
  if (!resolutions) return;
  const spool::DevMode* dm = context->publicDm;
  // If the public pair is not offered, the first item stands in. With 600 x 600 and 600 x 1200
  // offered and 300 x 300 stored, item 0 is selected, and an apply hands 600, 600 to
  // PushInputResolution although nobody touched the list.
  int selected = 0;
  const size_t count = std::min(resolutions->size(), kMostResolutions);
  for (size_t i = 0; i < count; ++i) {
    const spool::Resolution& r = (*resolutions)[i];
    const int item = page::AppendItem(page, kInputResolutionList,
                                      text::FormatW(kResolutionItemFormat, r.x, r.y));
    // The pair travels as item data so that Apply need not parse the displayed text. It is
    // attached to the index AppendItem returned, not to i.
    SendItem(page, kInputResolutionList, ui::CB_SETITEMDATA, static_cast<ui::WPARAM>(item),
             ResolutionItemData(r.x, r.y));
    // Both numbers must match; if a pair is listed twice, the later item is selected.
    if (r.x == dm->dmPrintQuality && r.y == dm->dmYResolution) selected = item;
  }
  if (count > 0) Select(page, kInputResolutionList, selected);
}

template <size_t N>
void FillTexts(ui::HWND page, int list, const char16_t* const (&texts)[N]) {
  SendItem(page, list, ui::CB_RESETCONTENT, 0, 0);
  for (const char16_t* text : texts) page::AppendItem(page, list, text);
}

// Filled and set, though no one reaches them.
void FillHiddenOutputControls(ui::HWND page, const PrivateDevmode& record) {
  FillTexts(page, kColorResolutionList, kColorResolutions);
  Select(page, kColorResolutionList, static_cast<int>(record.ColorResolutionChoice));
  FillTexts(page, kMonoResolutionList, kMonoResolutions);
  Select(page, kMonoResolutionList, static_cast<int>(record.MonoResolutionChoice));
  // The mode comes from stored settings and indexes an array of three, so a value of 3 or more
  // checks no radio instead of reading past the end.
  if (record.ResolutionMode < std::size(kResolutionModeRadios)) {
    ui::CheckRadioButton(page, kStandardRadio, kCustomRadio,
                         kResolutionModeRadios[record.ResolutionMode]);
  }
  // Both hidden lists and their labels are usable only in mode 2, the custom one.
  const bool custom = record.ResolutionMode == kCustomResolutionMode;
  for (const int control :
       {kColorResolutionList, kMonoResolutionList, kColorResolutionLabel, kMonoResolutionLabel})
    Enable(page, control, custom);
}

// Order matters here: the lists get their items before LoadBindings and RefreshColourManagement
// select in them. The refresh comes last because it decides, from the ColorManagement value,
// whether the bound intent list is enabled.
void Initialise(ui::HWND page, SheetContext* context) {
  const PrivateDevmode& record = *context->privateDm;
  const uint32_t language = page::LanguageOf(context);
  // The strip ids are consecutive and the last one is included: 1569 to 1574.
  for (int strip = kFrameStripFirst; strip <= kFrameStripLast; ++strip)
    pages::RemoveClientEdge(page, strip);
  page::SetControlTexts(page, kAdvanceControlTexts, language);
  ui::SetDlgItemTextW(
      page, kStandardRadio,
      text::FormatW(page::Text(kStandardText, language).c_str(), kStandardDpi, kStandardDpi));
  FillList(page, kCompressList, kOffOnTexts, context);
  FillList(page, kBlankPageList, kOffOnTexts, context);
  FillLaminatorControls(page, context);
  FillInputResolutions(page, context);
  FillHiddenOutputControls(page, record);
  FillColourManagementLists(page, context);
  page::LoadBindings<PrivateDevmode>(page, kBindings, record);
  Check(page, kEjectCardBox, record.IsMnlEjectCrd != 0);  // hidden: never clicked
  RefreshColourManagement(page, context);
}

// The resource library's caption of the refusal (at most 50 characters).
std::u16string RefusalCaption() {
  // Zeroed at the start, so a load that writes nothing yields an empty caption. The extra element
  // is room for the terminator.
  char16_t caption[kAdvanceCaptionChars + 1] = {};
  process::LoadStringW(UiModule().resources, kProfileRefusedCaptionString, caption,
                       kAdvanceCaptionChars + 1);
  return caption;
}

void ChooseProfile(ui::HWND page, SheetContext* context, const ProfileSide& side) {
  char16_t path[settings::kPathChars] = {};
  // A cancelled dialog returns here with record, edit and changed mark as they were.
  if (!BrowseForFile(page, 0, path, kProfileFilter)) return;
  // Checked before anything is stored, so a refused file leaves the previous path both in the
  // record and on the page.
  if (!IsRgbProfileFile(path)) {
    ui::MessageBoxW(page, kProfileRefused, RefusalCaption(), ui::MB_ICONEXCLAMATION);
    return;
  }
  // The profile code is not written here: the browse button is enabled only while the side's code
  // is already kUserProfile.
  text::CopyBounded(context->privateDm->*side.path, std::u16string_view(path));
  ui::SetDlgItemTextW(page, side.edit, path);
  Changed(page);
}

void ProfileChosen(ui::HWND page, SheetContext* context, const ProfileSide& side) {
  const int item = Selection(page, side.list);
  // Selection is negative when nothing is selected; the upper bound guards the codes array should
  // the list hold more items than there are codes.
  if (item < 0 || static_cast<size_t>(item) >= side.codes.size()) return;
  PrivateDevmode& record = *context->privateDm;
  record.*side.code = side.codes[static_cast<size_t>(item)];
  EnableUserProfile(page, record, side);
  // Passing true clears the edit when a built-in profile is chosen, so no path is shown for a
  // profile that does not use one.
  ShowUserProfile(page, record, side, true);
  Changed(page);
}

// Turning the parallel mode on is told first (a choice of the same value
// tells nothing).
void WarnOfParallelMode(ui::HWND page, const PrivateDevmode& record, uint16_t code) {
  if (code != ui::CBN_SELCHANGE) return;
  const int item = Selection(page, kParallelList);
  // The record still holds the old value here. Going from 0 to 1 warns; choosing 1 again, or going
  // back to 0, does not.
  if (item == 1 && item != record.ParallelMode) {
    ui::MessageBoxW(page, kParallelModeWarning, kParallelModeCaption,
                    ui::MB_SYSTEMMODAL | ui::MB_ICONINFORMATION);
  }
}

void OnCommand(ui::HWND page, SheetContext* context, int control, uint16_t code) {
  PrivateDevmode& record = *context->privateDm;
  // Has to come before StoreBinding, which overwrites the old ParallelMode that the warning
  // compares against.
  if (control == kParallelList) WarnOfParallelMode(page, record, code);
  // A returned row means a bound control has stored a new value. Null sends the command on to the
  // switch, where a bound control ends in the default case.
  if (const auto* row =
          page::StoreBinding<PrivateDevmode>(page, kBindings, record, control, code)) {
    if (row->rules & kRerunColourManagement) RefreshColourManagement(page, context);
    Changed(page);
    return;
  }
  const bool clicked = code == ui::BN_CLICKED;
  const bool chosen = code == ui::CBN_SELCHANGE;
  switch (control) {
    case kStandardRadio:
      // Acts only when the click leaves the radio checked.
      if (!clicked || !Checked(page, control)) return;
      record.ResolutionMode = 0;
      record.ColorResolutionChoice = 0;
      record.MonoResolutionChoice = 0;
      // The picture is owner-drawn, so invalidating it brings a WM_DRAWITEM that OnDrawItem
      // answers.
      ui::InvalidateRect(ui::GetDlgItem(page, kOutputPicture), true);
      Changed(page);
      return;
    case kInputResolutionList:
      if (!chosen) return;
      // No record is written: until the apply, the list's selection is the only place that holds
      // the choice. The sheet is still marked changed so that it can be applied.
      ui::InvalidateRect(ui::GetDlgItem(page, kInputPicture), true);
      Changed(page);
      return;
    case kPictureProfileList:
      if (chosen) ProfileChosen(page, context, kPictureSide);
      return;
    case kPrinterProfileList:
      if (chosen) ProfileChosen(page, context, kPrinterSide);
      return;
    case kPictureBrowseButton:
      if (clicked) ChooseProfile(page, context, kPictureSide);
      return;
    case kPrinterBrowseButton:
      if (clicked) ChooseProfile(page, context, kPrinterSide);
      return;
    default:
      return;
  }
}

// The input resolution goes to the core driver, then the sheet applies.
intptr_t Apply(ui::HWND page, SheetContext* context) {
  const int item = Selection(page, kInputResolutionList);
  // A negative item means an empty list or no selection. The push is skipped, but the sheet is
  // still applied.
  if (item >= 0) {
    const auto data = static_cast<uintptr_t>(
        SendItem(page, kInputResolutionList, ui::CB_GETITEMDATA, static_cast<ui::WPARAM>(item), 0));
    const auto [x, y] = ResolutionOfItemData(data);
    PushInputResolution(context, x, y);
  }
  return page::AnswerApply(page, context);
}

intptr_t OnNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  if (!header) return 0;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      return page::PageShown(page, context, kAdvancePageIndex);
    case ui::PSN_APPLY:
      return Apply(page, context);
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    default:
      return 0;
  }
}

intptr_t OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  if (item->CtlID == kOutputPicture) return pages::DrawResolutionPreview(item);
  if (item->CtlID == kInputPicture) return pages::DrawSingleResolutionPreview(item);
  return 0;
}

// The result is written only when true is returned; false tells the caller that the message was
// not taken here.
bool OwnMessage(ui::HWND, SheetContext*, ui::UINT message, ui::WPARAM, ui::LPARAM lparam,
                intptr_t* result) {
  if (message != ui::WM_DRAWITEM) return false;
  *result = OnDrawItem(reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
  return true;
}

// The handlers dereference context->privateDm, and FillInputResolutions also context->publicDm,
// without a null test; the page therefore asks for BothRecords.
constexpr page::PageHandlers kPageHandlers = {.command = &OnCommand,
                                              .notify = &OnNotify,
                                              .firstStrip = kFrameStripFirst,
                                              .lastStrip = kFrameStripLast,
                                              .initialise = &Initialise,
                                              .own = &OwnMessage,
                                              .needs = page::PageNeeds::BothRecords};

}  // namespace
}  // namespace advance

namespace advance {

uint32_t ResolutionItemData(int32_t x, int32_t y) {
  // Masking y keeps a negative one from setting the bits of x. 600 and 1200 give 0x025804B0;
  // values wider than 16 bits lose their upper part.
  return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) & 0xFFFF);
}

std::pair<int16_t, int16_t> ResolutionOfItemData(uintptr_t data) {
  // Each half is masked before the signed cast, so item data that was sign-extended to 64 bits
  // decodes the same: a high half of 0xFFFF gives -1.
  return {static_cast<int16_t>((data >> 16) & 0xFFFF), static_cast<int16_t>(data & 0xFFFF)};
}

bool IsRgbProfileFile(std::u16string_view windows_path) {
  // The narrow code page is UTF-8 here; the whole path or none: a cut one
  // would name another file.
  if (text::ToUtf8(windows_path).size() > kNarrowPathBytes) return false;
  const auto host = files::HostPath(windows_path);
  // A path with no host counterpart is refused like a wrong profile; callers get only a bool and
  // cannot tell the reasons apart.
  if (!host) return false;
  cmsHPROFILE profile = cmsOpenProfileFromFile(host->string().c_str(), "r");
  if (!profile) return false;
  // Read into a local because the handle is invalid once closed. Only the colour space in the
  // profile's header is compared, so grey and CMYK profiles fail here, while a file that is no
  // profile already failed to open.
  const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
  cmsCloseProfile(profile);
  return rgb;
}

}  // namespace advance

// The file is read again at each call, so a changed value takes effect the next time the page is
// initialised.
bool IsLaminatorDisplayForced() {
  char16_t value[advance::kIniValueChars + 1] = {};
  files::GetPrivateProfileStringW(advance::kPresetIniSection, advance::kPresetIniKey, u"", value,
                                  advance::kIniValueChars, advance::kPresetIniFile);
  return text::EqualsIgnoreCase(value, advance::kIniOn);
}

intptr_t AdvancePageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return page::PageProcedure(page, message, wparam, lparam, advance::kPageHandlers);
}

}  // namespace qvk::driver
