/*
 * Runs two nested dialogs over one working record per thread. BlackDetailDialogProc fills that
 * record on opening, and its handlers fetch a copy, change one field and put it back before they
 * touch another control, because writing an edit's text sends a change notice straight back into
 * the same code. The halftone dialog instead gets a pointer to the table entry and edits it in
 * place. OK writes the record into the sheet's settings, and destroying the outer window removes
 * it. Print areas take a separate path: the editor's message is copied out of its process, checked
 * and written directly into the sheet's area record, which the preview then redraws.
 */
#include "driver/ui/plugin/dialogs/black_detail.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/settings/area_handback.h"
#include "driver/settings/settings.h"
#include "driver/shared/drawing/black_area.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/dialogs/side_dialog_drawing.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/side_blocks.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/load_image.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/process_memory.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"

namespace qvk::driver {
namespace black_detail {
namespace {

// The strips with these ids lose their client edge when the dialog opens, and the same range is
// handed to StaticBrush for their colour, so both uses must keep the same bounds.
constexpr int kFrameStripFirst = 1569;
constexpr int kFrameStripLast = 1574;
constexpr uint16_t kLandscapeCardBitmap = 1298;  // 1056 x 661
constexpr uint16_t kPortraitCardBitmap = 1299;   // 661 x 1056
constexpr int16_t kPortrait = 1;                 // DMORIENT_PORTRAIT
constexpr int16_t kLandscape = 2;                // DMORIENT_LANDSCAPE
constexpr size_t kLimitEditChars = 64;           // 63 characters and the terminator
constexpr int kHalftoneList = pages::kHalftoneList;
// The unprocessed sample and the result of each halftone method (1, 2, 3).
constexpr uint16_t kHalftoneSourceBitmap = 1117;
// Indexed by method - 1, so method 2 gives 1184; HalftoneResultBitmap checks the range before it
// reads here.
constexpr uint16_t kHalftoneResultBitmaps[] = {1183, 1184, 1185};
constexpr int32_t kHalftoneSampleWidth = 190;
constexpr int32_t kHalftoneSampleHeight = 160;

// Text ids of the dialogs.
constexpr int32_t kTextHalftoneSetting = 139;
constexpr int32_t kTextHalftoneMethod = 140;
constexpr int32_t kTextFirstHalftoneName = 141;  // 141 to 143, for the methods 1 to 3
constexpr int32_t kTextBlackDetailTitle = 144;

// Each pair is a text id, then the id of the control that shows it.
constexpr std::pair<int32_t, int> kBlackDetailTexts[] = {
    {145, 1394},
    {146, kBlackTextCheck},
    {147, kBlackMonoImageCheck},
    {148, kBlackFigureCheck},
    {149, kBlackColorImageCheck},
    {150, kEditBlackAreaButton},
    {151, 1638},
    {152, 1490},
    {kTextOk, ui::IDOK_COMMAND},
    {kTextCancel, ui::IDCANCEL_COMMAND},
};
constexpr std::pair<int32_t, int> kHalftoneTexts[] = {
    {kTextHalftoneMethod, 1446},
    {kTextOk, ui::IDOK_COMMAND},
    {kTextCancel, ui::IDCANCEL_COMMAND},
};

// One black limit: its edit, its trackbar and its field.
struct LimitControls {
  int edit;
  int track;
  // A member pointer lets the same edit and trackbar code serve all three limits, by way of
  // record.*limit.field.
  uint16_t BlackDetailRecord::*field;
};
constexpr LimitControls kLimits[] = {
    {kLimitEditR, kLimitTrackR, &BlackDetailRecord::limitR},
    {kLimitEditG, kLimitTrackG, &BlackDetailRecord::limitG},
    {kLimitEditB, kLimitTrackB, &BlackDetailRecord::limitB},
};

struct ObjectCheck {
  int check;
  // Holds 1 for a checked box and 0 otherwise once BlackDetailCommand has written it.
  uint16_t BlackDetailRecord::*field;
};
constexpr ObjectCheck kObjectChecks[] = {
    {kBlackTextCheck, &BlackDetailRecord::blackText},
    {kBlackFigureCheck, &BlackDetailRecord::blackFigures},
    {kBlackMonoImageCheck, &BlackDetailRecord::blackMonoImages},
    {kBlackColorImageCheck, &BlackDetailRecord::blackColorImages},
};

// Valid only for the black-data dialog's window: the halftone dialog keeps a BlackDetailRecord
// pointer in the same slot, which this cast would misread. The result is null until WM_INITDIALOG
// has stored the caller's record.
DialogRecord* CallerOf(ui::HWND dialog) {
  return reinterpret_cast<DialogRecord*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER));
}
SheetContext* SheetOf(ui::HWND dialog) {
  const DialogRecord* caller = CallerOf(dialog);
  return caller ? caller->sheet : nullptr;
}

// Without a sheet the result is 0, which equals neither orientation constant, so code that tests
// for just one of them takes its other branch.
int16_t OrientationOf(const SheetContext* sheet) {
  return sheet ? static_cast<int16_t>(PublicField(sheet, spool::DM_ORIENTATION, 0)) : 0;
}

// The fields the working copy takes from the block and stores back, as
// {block's, copy's}; the unit, card size, rotation and colour panels are
// only read.
template <typename Block, typename Record, typename Visit>
void SharedFields(Block& block, Record& r, Visit visit) {
  // The block's member comes first in each call and the copy's second, and the visitor decides
  // which way the value goes. A field added to this list is therefore both loaded and stored.
  visit(block.blackByK, r.kOnly);
  visit(block.blackByYmcK, r.ymcAndK);
  visit(block.blackByYmc, r.ymc);
  // Arrays go element by element because the visitors assign with =, which C++ does not allow for
  // built-in arrays.
  for (size_t i = 0; i < std::size(r.regionOn); ++i) visit(block.regionOn[i], r.regionOn[i]);
  for (size_t i = 0; i < std::size(r.regions); ++i) visit(block.regions[i], r.regions[i]);
  visit(block.blackArea, r.blackArea);
  visit(block.blackForText, r.blackText);
  visit(block.blackForFigures, r.blackFigures);
  visit(block.blackForColorImages, r.blackColorImages);
  visit(block.blackForMonoImages, r.blackMonoImages);
  visit(block.halftoneMethod, r.halftoneMethod);
  visit(block.printMode, r.printMode);
  visit(block.blackLimitB, r.limitB);
  visit(block.blackLimitG, r.limitG);
  visit(block.blackLimitR, r.limitR);
  visit(block.halftoneDensity, r.halftoneDensity);
}

void CopyFromBlock(const settings::GraphicSettings& block, BlackDetailRecord& r) {
  SharedFields(block, r, [](const auto& from, auto& to) { to = from; });
  r.rotate180 = block.rotate180;
  r.colorPanels = block.colorPanelsAvailable;
}

// The same walk as for loading with the roles swapped: the first argument is now the one written.
// Members of the block outside the shared list keep their values.
void CopyToBlock(const BlackDetailRecord& r, settings::GraphicSettings& block) {
  SharedFields(block, r, [](auto& to, const auto& from) { to = from; });
}

// The thread's working copy; when it has none, one made from the settings
// and inserted.
BlackDetailRecord TakeWorkingCopy(ui::HWND dialog) {
  // The caller gets a copy by value, so a change counts only after PutWorkingCopy. When loading
  // fails, the record with its zero defaults is inserted all the same, and later calls find that
  // one.
  const uint32_t thread = sys::GetCurrentThreadId();
  if (auto found = TheBlackDetailTable().Get(thread)) return *found;
  BlackDetailRecord fresh;
  LoadBlackDetail(SheetOf(dialog), &fresh);
  TheBlackDetailTable().Put(thread, fresh);
  return fresh;
}
void PutWorkingCopy(const BlackDetailRecord& record) {
  TheBlackDetailTable().Put(sys::GetCurrentThreadId(), record);
}

void SetNumber(ui::HWND dialog, int control, uint32_t value) {
  ui::SetDlgItemTextW(dialog, control, text::FormatW(u"%u", value));
}
void SetTrack(ui::HWND dialog, int track, int position) {
  // The 1 asks for an immediate redraw. TBM_SETPOS sends no WM_HSCROLL back, so moving the slider
  // from code does not run LimitFromTrack.
  ui::SendMessageW(ui::GetDlgItem(dialog, track), ui::TBM_SETPOS, 1, position);
}

void ShowWorkingCopy(ui::HWND dialog, const BlackDetailRecord& record) {
  for (const ObjectCheck& object : kObjectChecks) {
    // Boxes are only ever checked here, not cleared, so this relies on a newly opened dialog whose
    // boxes start unchecked.
    if (record.*object.field == 1) ui::CheckDlgButton(dialog, object.check, ui::BST_CHECKED);
  }
  for (const LimitControls& limit : kLimits) {
    // Setting the text raises EN_CHANGE, which runs LimitFromEdit before this call returns. It
    // compares against the table, so the record shown must already be stored there.
    SetNumber(dialog, limit.edit, record.*limit.field);
    SetTrack(dialog, limit.track, record.*limit.field);
  }
}

void InitBlackDetail(ui::HWND dialog, DialogRecord* caller) {
  // Comes first because SheetOf and CallerOf read this slot, and the edits changed further down
  // can reach them through TakeWorkingCopy.
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(caller));
  SheetContext* sheet = caller ? caller->sheet : nullptr;
  for (int strip = kFrameStripFirst; strip <= kFrameStripLast; ++strip)
    pages::RemoveClientEdge(dialog, strip);
  // Loaded from the settings rather than taken from the table, so that a copy already stored for
  // this thread is replaced and the dialog opens with the sheet's current values.
  BlackDetailRecord fresh;
  LoadBlackDetail(sheet, &fresh);
  PutWorkingCopy(fresh);
  const int16_t orientation = OrientationOf(sheet);
  // Two preview controls exist, one for each orientation, and at most one is shown; with
  // orientation 0 both stay hidden.
  ui::ShowWindow(ui::GetDlgItem(dialog, kLandscapePreview),
                 orientation == kLandscape ? ui::SW_SHOW : ui::SW_HIDE);
  ui::ShowWindow(ui::GetDlgItem(dialog, kPortraitPreview),
                 orientation == kPortrait ? ui::SW_SHOW : ui::SW_HIDE);
  const uint32_t language = page::LanguageOf(sheet);
  ui::SetWindowTextW(dialog, page::Text(kTextBlackDetailTitle, language));
  page::SetControlTexts(dialog, kBlackDetailTexts, language);
  for (const LimitControls& limit : kLimits) {
    ui::HWND track = ui::GetDlgItem(dialog, limit.track);
    // TBM_SETRANGE takes the minimum in the low word and the maximum in the high word, here 0 and
    // 25. The range has to be set before ShowWorkingCopy, since a trackbar holds positions within
    // its range.
    ui::SendMessageW(track, ui::TBM_SETRANGE, 1,
                     static_cast<ui::LPARAM>(ui::MAKEWPARAM(0, kBlackLimitMax)));
    ui::SendMessageW(track, ui::TBM_SETTICFREQ, 1, 0);
    ui::SendMessageW(track, ui::TBM_SETPAGESIZE, 0, 1);
  }
  ShowWorkingCopy(dialog, fresh);
}

// Length of the number written without leading zeros: 0 gives 1 and 25 gives 2.
size_t DigitCount(uint32_t value) { return text::FormatW(u"%u", value).size(); }

// A limit edit's change: the number typed, at most 25, into the working copy
// and onto the trackbar; a text that is no number shows the stored limit
// again, leading zeros go (but a text of zeros stays as typed).
void LimitFromEdit(ui::HWND dialog, const LimitControls& limit) {
  // With 3 stored, typing "007" parses as 7, stores 7, moves the trackbar and rewrites the edit as
  // "7", because one digit is shorter than the three typed. That rewrite calls this function
  // again, which finds 7 already stored and returns.
  BlackDetailRecord record = TakeWorkingCopy(dialog);
  std::u16string typed = ui::GetDlgItemTextW(dialog, limit.edit);
  // Bounds the text to 63 characters before parsing, so the length passed on fits in 32 bits.
  if (typed.size() > kLimitEditChars - 1) typed.resize(kLimitEditChars - 1);
  const auto length = static_cast<int32_t>(typed.size());
  uint32_t number = 0;
  if (!ParseDecimalDigits(typed, length, &number)) {
    SetNumber(dialog, limit.edit, record.*limit.field);
    SetTrack(dialog, limit.track, record.*limit.field);
    return;
  }
  if (number > kBlackLimitMax) {
    number = kBlackLimitMax;
    // For a typed "30" this writes "25", and the nested change notice stores 25 and moves the
    // trackbar before the call returns. The outer call then continues with a newly read record and
    // stores 25 again.
    ui::SetDlgItemTextW(dialog, limit.edit, text::FormatW(u"%u", number));
    record = TakeWorkingCopy(dialog);  // the edit's own change may have stored it meanwhile
  } else if (number == record.*limit.field) {
    // Ends the chain of change notices: text written by the code itself parses to the stored value
    // and goes no further.
    return;
  }
  record.*limit.field = static_cast<uint16_t>(number);
  PutWorkingCopy(record);  // before the text is rewritten: its change then finds it stored
  SetTrack(dialog, limit.track, static_cast<int>(number));
  if (length > 1 && DigitCount(number) < static_cast<size_t>(length) && number != 0)
    SetNumber(dialog, limit.edit, number);
}

// WM_HSCROLL carries the trackbar's window handle and not its id, so the limit is found by
// comparing handles.
void LimitFromTrack(ui::HWND dialog, ui::HWND track) {
  for (const LimitControls& limit : kLimits) {
    if (ui::GetDlgItem(dialog, limit.track) != track) continue;
    BlackDetailRecord record = TakeWorkingCopy(dialog);
    const auto position = static_cast<int>(ui::SendMessageW(track, ui::TBM_GETPOS, 0, 0));
    // One drag can send several scroll messages for the same position; repeats leave the record
    // and the edit alone.
    if (position == record.*limit.field) return;
    record.*limit.field = static_cast<uint16_t>(position);
    // Stored before the edit is written, so the EN_CHANGE this causes finds an equal number and
    // stops in LimitFromEdit.
    PutWorkingCopy(record);
    ui::SetDlgItemTextW(dialog, limit.edit, text::FormatW(u"%d", position));
    return;
  }
}

void StartAreaEditor(ui::HWND dialog) {
  SheetContext* sheet = SheetOf(dialog);
  if (!sheet) return;
  LaunchAreaEditor(page::ToolSheetOf(sheet), dialog, static_cast<int>(sheet->pageIndex));
}

void OpenHalftoneDensity(ui::HWND dialog) {
  const auto dialog_template = process::LoadDialogTemplate(
      UiModule().resources, process::ResourceName::Id(kHalftoneDensityTemplate));
  // Called for its side effect: it makes sure this thread has an entry, which Find then returns by
  // address.
  TakeWorkingCopy(dialog);
  // The halftone dialog keeps this pointer for as long as it runs, so the thread's entry must stay
  // in the table until DialogBoxIndirectParamW returns.
  BlackDetailRecord* copy = TheBlackDetailTable().Find(sys::GetCurrentThreadId());
  if (dialog_template && copy) {
    ui::DialogBoxIndirectParamW(*dialog_template, dialog, &HalftoneDialogProc,
                                reinterpret_cast<ui::LPARAM>(copy));
  }
  ui::SetFocus(ui::GetDlgItem(dialog, kHalftoneDensityButton));
}

void BlackDetailOk(ui::HWND dialog) {
  // SaveBlackDetail fails when the thread has no copy and does not make one itself, so one is
  // ensured here.
  TakeWorkingCopy(dialog);
  DialogRecord* caller = CallerOf(dialog);
  const HRESULT stored = SaveBlackDetail(dialog);
  // A failed store still closes the dialog with result 1; the caller can tell the difference only
  // by this byte.
  if (caller) caller->changed = stored == S_OK ? 1 : 0;
  ui::EndDialog(dialog, 1);
}

intptr_t BlackDetailCommand(ui::HWND dialog, uint16_t id, uint16_t code) {
  for (const ObjectCheck& object : kObjectChecks) {
    if (object.check != id) continue;
    BlackDetailRecord record = TakeWorkingCopy(dialog);
    record.*object.field = ui::IsDlgButtonChecked(dialog, id) == ui::BST_CHECKED ? 1 : 0;
    PutWorkingCopy(record);
    return 1;
  }
  for (const LimitControls& limit : kLimits) {
    if (limit.edit != id) continue;
    // Other notices from the edit, such as gaining focus, are answered as handled but change
    // nothing.
    if (code == ui::EN_CHANGE) LimitFromEdit(dialog, limit);
    return 1;
  }
  switch (id) {
    case kEditBlackAreaButton:
      TakeWorkingCopy(dialog);
      if (code == ui::BN_CLICKED) StartAreaEditor(dialog);
      return 1;
    case kHalftoneDensityButton:
      OpenHalftoneDensity(dialog);
      return 1;
    default:
      return AnswerOkOrCancel(dialog, id, &BlackDetailOk);
  }
}

// --- The preview -----------------------------------------------------------

// The card picture: the record's file, else the built-in card of the orientation.
void LoadCardPicture(gdi::CImage& picture, const settings::BlackAreaRecord& areas,
                     int16_t orientation) {
  const std::u16string_view stored(areas.picturePath, settings::kPathChars);
  // The path is a fixed array that may be filled to its last character. Without a terminator find
  // gives npos, and min turns that into the whole length.
  const std::u16string_view path = stored.substr(0, std::min(stored.find(u'\0'), stored.size()));
  if (!path.empty() && picture.Load(path)) return;
  // A path that is empty or fails to load ends up here, and any orientation other than landscape
  // gets the portrait card.
  const uint16_t id = orientation == kLandscape ? kLandscapeCardBitmap : kPortraitCardBitmap;
  auto* bitmap = static_cast<gdi::HBITMAP>(
      gdi::LoadImageHandle(UiModule().resources, process::ResourceName::Id(id), gdi::IMAGE_BITMAP,
                           0, 0, gdi::LR_CREATEDIBSECTION));
  if (bitmap) picture.Attach(bitmap);
}

void DrawPictureOver(const gdi::CImage& picture, gdi::HDC target, const gdi::RECT& rect) {
  if (picture.IsNull()) return;
  // HALFTONE averages source pixels when the picture is shrunk. The old mode is put back because
  // the device context belongs to the caller.
  const int mode = gdi::SetStretchBltMode(target, gdi::HALFTONE);
  picture.StretchBlt(target, rect.left, rect.top, rect.width(), rect.height());
  gdi::SetStretchBltMode(target, mode);
}

intptr_t DrawPreview(ui::HWND dialog, const ui::DRAWITEMSTRUCT* item) {
  SheetContext* sheet = SheetOf(dialog);
  const settings::BlackAreaRecord* areas = PrintAreaRecord(sheet);
  // Still answers 1, as the message is handled, but nothing is drawn without a record.
  if (!areas) return 1;
  const int16_t orientation = OrientationOf(sheet);
  const bool portrait = orientation == kPortrait;
  gdi::CImage picture;
  LoadCardPicture(picture, *areas, orientation);
  const gdi::RECT whole = item->rcItem;
  DrawPictureOver(picture, item->hDC, whole);
  const std::vector<gdi::RECT> shown = PreviewAreaRects(*areas, portrait);
  switch (areas->mode) {
    case kAreaWholeCard:
      pages::FillBlackArea(item->hDC, whole, whole, false);
      break;
    case kAreaInside:
      for (const gdi::RECT& area : shown) pages::FillBlackArea(item->hDC, area, whole, false);
      break;
    // Shades the whole card first, then copies the listed areas back from an unshaded picture, so
    // that only what lies outside them stays shaded.
    case kAreaOutside: {
      gdi::CImage unshaded;
      if (!picture.IsNull() &&
          unshaded.Create(picture.GetWidth(), picture.GetHeight(), picture.GetBPP())) {
        // Stretched to the same rectangle as on the control, so an area has the same coordinates
        // in both device contexts and can be copied one to one.
        DrawPictureOver(picture, unshaded.GetDC(), whole);
        unshaded.ReleaseDC();
      }
      pages::FillBlackArea(item->hDC, whole, whole, false);
      // With no picture or no second bitmap there is nothing to copy back, and the card stays
      // fully shaded.
      if (unshaded.IsNull()) break;
      gdi::HDC source = unshaded.GetDC();
      for (const gdi::RECT& area : shown) {
        gdi::BitBlt(item->hDC, area.left, area.top, area.width(), area.height(), source, area.left,
                    area.top, gdi::SRCCOPY);
      }
      unshaded.ReleaseDC();
      break;
    }
    default:
      break;
  }
  return 1;
}

// A frame one pixel outside the visible preview, in the default pen and brush.
void PaintPreviewFrame(ui::HWND dialog) {
  // BeginPaint and EndPaint run even when no device context is given, because they mark the window
  // as painted; otherwise Windows would keep sending WM_PAINT.
  ui::PAINTSTRUCT paint;
  gdi::HDC dc = ui::BeginPaint(dialog, &paint);
  const int preview =
      OrientationOf(SheetOf(dialog)) == kLandscape ? kLandscapePreview : kPortraitPreview;
  const gdi::RECT place = ui::GetWindowRect(ui::GetDlgItem(dialog, preview));
  // Rectangle leaves out its right and bottom edge. For a preview from 10 to 110, whose pixels are
  // 10 to 109, the call gets 9 and 111 and draws its sides at 9 and 110, just outside.
  if (dc) gdi::Rectangle(dc, place.left - 1, place.top - 1, place.right + 1, place.bottom + 1);
  ui::EndPaint(dialog, &paint);
}

// --- The editor's result ---------------------------------------------------

// The editor this thread started hands its result back: only from that
// process, read whole while the registry's lock keeps its handle open, and
// only a record the preview and the print path can use.
void TakeEditorResult(ui::HWND dialog, ui::LPARAM address) {
  settings::BlackAreaRecord* target = PrintAreaRecord(SheetOf(dialog));
  // Read into a local first, so a short read or a refused record leaves the sheet's present areas
  // as they were.
  settings::BlackAreaRecord read;
  {
    ToolProcessRegistry& registry = UtilityToolRegistry();
    std::lock_guard lock(registry.mutex);
    const auto entry = registry.entries.find(sys::GetCurrentThreadId());
    if (entry == registry.entries.end()) return;
    if (ui::SendingProcessId() != entry->second.dwProcessId) {
      sys::OutputDebugStringA("a print-area result from another process is ignored");
      return;
    }
    size_t got = 0;
    // The address in the message belongs to the editor's address space and means nothing here, so
    // it is read through the handle kept for that process.
    if (!process::ReadProcessMemory(entry->second.hProcess, reinterpret_cast<const void*>(address),
                                    &read, sizeof read, &got) ||
        got != sizeof read)
      return;
  }
  if (!target || !AcceptableAreaRecord(read)) return;
  *target = read;
  // Both previews are invalidated without asking which is visible, and without erasing the
  // background first.
  ui::InvalidateRect(ui::GetDlgItem(dialog, kLandscapePreview), false);
  ui::InvalidateRect(ui::GetDlgItem(dialog, kPortraitPreview), false);
}

// --- The halftone density dialog -------------------------------------------

void FillMethodNames(uint32_t language) {
  // The method table is shared, so its names are written again in the current language whenever
  // the dialog opens.
  for (int32_t i = 0; i < pages::kHalftoneMethods; ++i) {
    const std::u16string name =
        page::Text(kTextFirstHalftoneName + i, language,
                   static_cast<uint32_t>(std::size(pages::g_halftoneMethods[i].name)));
    // Cleared first so that a shorter name does not keep the tail of the one before it.
    std::fill(std::begin(pages::g_halftoneMethods[i].name),
              std::end(pages::g_halftoneMethods[i].name), u'\0');
    // The copy has no bound of its own; it relies on the array size passed to Text as the limit
    // for the name.
    std::copy(name.begin(), name.end(), pages::g_halftoneMethods[i].name);
    // Codes start at 1, as HalftoneResultBitmap expects, which leaves 0 for no method chosen.
    pages::g_halftoneMethods[i].code = static_cast<uint16_t>(i + 1);
  }
}

// Gives the item data of the selected entry rather than its position in the list, and 0 when
// nothing is selected.
uint16_t SelectedMethod(ui::HWND dialog) {
  ui::HWND list = ui::GetDlgItem(dialog, kHalftoneList);
  const ui::LRESULT selected = ui::SendMessageW(list, ui::CB_GETCURSEL, 0, 0);
  if (selected == ui::CB_ERR) return 0;
  return static_cast<uint16_t>(
      ui::SendMessageW(list, ui::CB_GETITEMDATA, static_cast<ui::WPARAM>(selected), 0));
}

void InitHalftoneDensity(ui::HWND dialog, BlackDetailRecord* copy) {
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(copy));
  // This dialog's own slot holds the working copy, so the sheet, and with it the language, comes
  // from the parent dialog's record.
  const DialogRecord* owner_caller = CallerOf(ui::GetParent(dialog));
  const uint32_t language = page::LanguageOf(owner_caller ? owner_caller->sheet : nullptr);
  ui::SetWindowTextW(dialog, page::Text(kTextHalftoneSetting, language));
  page::SetControlTexts(dialog, kHalftoneTexts, language);
  FillMethodNames(language);
  pages::FillHalftoneList(dialog, kHalftoneList, pages::kHalftoneMethods, pages::g_halftoneMethods,
                          copy ? copy->halftoneMethod : 0);
  if (copy) SetNumber(dialog, kHalftoneDensityEdit, copy->halftoneDensity);
  for (int picture : {kHalftoneSourceSample, kHalftoneResultSample}) {
    ui::HWND control = ui::GetDlgItem(dialog, picture);
    const gdi::RECT place = ui::GetWindowRect(control);
    // The sample controls keep their left and top and get a fixed size, to which WM_DRAWITEM
    // stretches the bitmaps.
    ui::MoveWindow(control, place.left, place.top, kHalftoneSampleWidth, kHalftoneSampleHeight);
  }
}

// OK of the halftone dialog: the method and the density typed (at most the
// highest) into the working copy.
void HalftoneOk(ui::HWND dialog) {
  if (auto* copy =
          reinterpret_cast<BlackDetailRecord*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER))) {
    copy->halftoneMethod = SelectedMethod(dialog);
    uint32_t density = 0;
    const std::u16string typed = ui::GetDlgItemTextW(dialog, kHalftoneDensityEdit);
    // An empty or unreadable text leaves the density as it was; a typed 250 is stored as 100.
    if (!typed.empty() && ParseDecimalDigits(typed, static_cast<int32_t>(typed.size()), &density))
      copy->halftoneDensity = std::min(density, kHalftoneDensityMax);
  }
  ui::EndDialog(dialog, 1);
}

}  // namespace
}  // namespace black_detail

// --- The print areas ---------------------------------------------------------

bool AcceptableAreaRecord(const settings::BlackAreaRecord& areas) {
  // The last rectangle is the card's, so a count of 1 means a card with no areas, and 0 would
  // leave no card to turn areas against. The upper bound keeps count - 1 inside the array.
  return areas.count >= 1 && areas.count <= kMaxAreaRects && areas.mode >= kAreaWholeCard &&
         areas.mode <= kAreaOutside;
}

// With a card of 0, 0, 1000, 600 (left, top, right, bottom), the area 100, 50, 300, 150 turns to
// left 600 - 150 - 0 = 450 and top 100. Its height of 100 becomes the width and its width of 200
// the height, giving 450, 100, 550, 300.
gdi::RECT TurnedArea(const settings::AreaRect& area, const settings::AreaRect& card,
                     bool portrait) {
  if (!portrait) return {area.left, area.top, area.right, area.bottom};
  // In 64 bits, then held in range: the record comes from another program.
  const auto held = [](int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  const int64_t left = int64_t{card.bottom} - area.bottom - card.top;
  const int64_t top = area.left;
  // Right and bottom are added up from the unheld 64-bit values and held afterwards, so holding
  // one side does not shift the opposite one.
  return {held(left), held(top), held(left + (int64_t{area.bottom} - area.top)),
          held(top + (int64_t{area.right} - area.left))};
}

std::vector<gdi::RECT> PreviewAreaRects(const settings::BlackAreaRecord& areas, bool portrait) {
  // Held again here because callers may pass a record that AcceptableAreaRecord has not accepted:
  // a count of -5 becomes 1 and gives no areas, 40 becomes 32 and gives 31.
  const int32_t count = std::clamp(areas.count, 1, kMaxAreaRects);
  const settings::AreaRect& card = areas.rects[count - 1];
  std::vector<gdi::RECT> shown;
  for (int32_t i = 0; i < count - 1; ++i)
    shown.push_back(TurnedArea(areas.rects[i], card, portrait));
  return shown;
}

// --- Shared with the halftone method dialog --------------------------------

gdi::HBITMAP LoadResourceBitmap(uint16_t id) {
  // The caller owns the bitmap and has to delete it, as DrawResourceBitmap does after drawing.
  return static_cast<gdi::HBITMAP>(
      gdi::LoadImageHandle(UiModule().resources, process::ResourceName::Id(id), gdi::IMAGE_BITMAP,
                           0, 0, gdi::LR_CREATEDIBSECTION));
}

uint16_t HalftoneResultBitmap(uint16_t method) {
  // The 0 for an unknown method is what DrawResourceBitmap takes as nothing to draw.
  if (method < 1 || method > std::size(black_detail::kHalftoneResultBitmaps)) return 0;
  return black_detail::kHalftoneResultBitmaps[method - 1];
}

void DrawResourceBitmap(const ui::DRAWITEMSTRUCT* item, uint16_t id, bool stretched) {
  if (id == 0) return;
  gdi::HBITMAP bitmap = LoadResourceBitmap(id);
  if (!bitmap) return;
  gdi::HDC source = gdi::CreateCompatibleDC(item->hDC);
  gdi::HGDIOBJ old = gdi::SelectObject(source, bitmap);
  gdi::BITMAP size;
  gdi::GetObjectW(bitmap, sizeof size, &size);
  if (stretched) {
    gdi::StretchBlt(item->hDC, item->rcItem.left, item->rcItem.top, item->rcItem.width(),
                    item->rcItem.height(), source, 0, 0, size.bmWidth, size.bmHeight, gdi::SRCCOPY);
  } else {
    gdi::BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, size.bmWidth, size.bmHeight, source,
                0, 0, gdi::SRCCOPY);
  }
  // The bitmap has to leave the device context before it is deleted, since GDI does not delete a
  // bitmap that is still selected.
  gdi::SelectObject(source, old);
  gdi::DeleteDC(source);
  gdi::DeleteObject(bitmap);
}

// A stock brush needs no deleting, so it can be handed out for each colour message without keeping
// track of it.
intptr_t WhiteBrush() { return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::WHITE_BRUSH)); }

// An empty result means the message is not answered here, and both dialog procedures turn it into
// 0 so that default handling applies. The flag exists because the black-data dialog colours its
// statics through StaticBrush, while the halftone dialog wants them white.
std::optional<intptr_t> WhiteColourRequest(ui::UINT message, bool statics) {
  switch (message) {
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLORSCROLLBAR:
      return WhiteBrush();
    case ui::WM_CTLCOLORSTATIC:
      if (statics) return WhiteBrush();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// --- The table and the store -----------------------------------------------

BlackDetailTable& TheBlackDetailTable() {
  // Static storage rather than the heap: a plug-in unloaded after its sheets
  // leaves no block behind.
  static BlackDetailTable table;
  return table;
}

HRESULT LoadBlackDetail(SheetContext* sheet, BlackDetailRecord* record) {
  if (!sheet || !sheet->privateDm || !record) return E_FAIL;
  BlackDetailRecord loaded;
  // A missing block is not a failure: the black-data fields keep their zero defaults, and the unit
  // and card size are still filled in.
  if (const settings::GraphicSettings* block = BlackDataBlock(sheet))
    black_detail::CopyFromBlock(*block, loaded);
  loaded.unit = sheet->privateDm->Unit;
  // Starts zeroed, so width and height are 0 if the lookup does not fill them.
  settings::CardPageSize card{};
  settings::GetCardPageSize(sheet->privateDm, sheet->privateDm->PaperSize,
                            black_detail::OrientationOf(sheet), &card);
  loaded.cardWidth = card.width;
  loaded.cardHeight = card.height;
  *record = loaded;
  return S_OK;
}

HRESULT SaveBlackDetail(ui::HWND dialog) {
  SheetContext* sheet = black_detail::SheetOf(dialog);
  const auto copy = TheBlackDetailTable().Get(sys::GetCurrentThreadId());
  if (!copy || !sheet || !sheet->privateDm) return E_FAIL;
  const auto side = BlackDataSide(sheet);
  if (!side) return E_FAIL;
  // The field holds both card sides and is read and written whole. Only the active side's entry is
  // changed in between, so the other side goes back as it was read.
  std::array<settings::GraphicSettings, 2> graphic;
  if (GetPrivateField(sheet, "Graphic", graphic.data(), sizeof graphic) != S_OK) return E_FAIL;
  black_detail::CopyToBlock(*copy, graphic[*side]);
  return SetPrivateField(sheet, "Graphic", graphic.data(), sizeof graphic);
}

intptr_t BlackDetailDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                               ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      black_detail::InitBlackDetail(dialog, reinterpret_cast<DialogRecord*>(lparam));
      return 1;
    case ui::WM_COMMAND:
      return black_detail::BlackDetailCommand(dialog, ui::LOWORD(wparam), ui::HIWORD(wparam));
    case ui::WM_HSCROLL:
      black_detail::LimitFromTrack(dialog, reinterpret_cast<ui::HWND>(lparam));
      return 1;
    case ui::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      // Other owner-drawn controls are left unanswered.
      if (item->CtlID != kLandscapePreview && item->CtlID != kPortraitPreview) return 0;
      return black_detail::DrawPreview(dialog, item);
    }
    case ui::WM_PAINT:
      black_detail::PaintPreviewFrame(dialog);
      return 1;
    case ui::WM_DESTROY:
      // Removes the thread's entry after OK and Cancel alike, so unsaved changes do not outlive
      // the window.
      TheBlackDetailTable().Erase(sys::GetCurrentThreadId());
      return 0;
    case settings::kAreaResultMessage:
      black_detail::TakeEditorResult(dialog, lparam);
      // A dialog procedure's return value only says that the message was handled; the answer the
      // sender sees has to be put in DWLP_MSGRESULT.
      ui::SetWindowLongPtrW(dialog, ui::DWLP_MSGRESULT, 0);
      return 1;
    case ui::WM_CTLCOLORSTATIC:
      return page::StaticBrush(lparam, black_detail::kFrameStripFirst,
                               black_detail::kFrameStripLast);
    default:
      return WhiteColourRequest(message, false).value_or(0);
  }
}

intptr_t HalftoneDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                            ui::LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer, so the result sample and the list handler
  // test it before use.
  auto* copy = reinterpret_cast<BlackDetailRecord*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER));
  switch (message) {
    case ui::WM_INITDIALOG:
      black_detail::InitHalftoneDensity(dialog, reinterpret_cast<BlackDetailRecord*>(lparam));
      return 1;
    case ui::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID == kHalftoneSourceSample) {
        DrawResourceBitmap(item, black_detail::kHalftoneSourceBitmap, true);
      } else if (item->CtlID == kHalftoneResultSample && copy) {
        // Method 0 shows the ordered dithering's sample, as method 3 does.
        const uint16_t method = copy->halftoneMethod == 0 ? 3 : copy->halftoneMethod;
        DrawResourceBitmap(item, HalftoneResultBitmap(method), true);
      }
      return 1;
    }
    case ui::WM_COMMAND:
      switch (ui::LOWORD(wparam)) {
        case black_detail::kHalftoneList:
          if (ui::HIWORD(wparam) == ui::CBN_SELCHANGE && copy) {
            // Written to the working copy at once, because the redraw requested next picks its
            // bitmap from that field.
            copy->halftoneMethod = black_detail::SelectedMethod(dialog);
            ui::InvalidateRect(ui::GetDlgItem(dialog, kHalftoneResultSample), true);
          }
          return 1;
        default:
          return AnswerOkOrCancel(dialog, ui::LOWORD(wparam), &black_detail::HalftoneOk);
      }
    default:
      return WhiteColourRequest(message, true).value_or(0);
  }
}

}  // namespace qvk::driver
