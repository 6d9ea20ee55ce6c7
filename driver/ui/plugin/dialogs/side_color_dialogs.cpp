/*
 * Runs three modal dialogs that edit the graphics settings of one side: colour, gamma and halftone
 * method. The colour and gamma dialogs share one message routine driven by a small table of
 * functions; they edit the settings block in place, and a copy taken at opening lets Cancel undo
 * the edits. The halftone dialog works through a record kept per thread, reloads it from the sheet
 * before it acts on a command or a drawing request, and saves each choice at once, so its Cancel
 * has to write the opening method back. In each dialog the caller's record is stored in the window
 * at WM_INITDIALOG, and the later handlers find the sheet through it.
 */
#include "driver/ui/plugin/dialogs/side_color_dialogs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "driver/shared/drawing/bitmap_file.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/black_detail.h"
#include "driver/ui/plugin/dialogs/side_dialog_drawing.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/side_blocks.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"

namespace qvk::driver {
namespace side_color {
namespace {

constexpr int kSideHalftoneList = pages::kHalftoneList;
constexpr int kHalftoneSourceSampleId = 1443;
constexpr int kHalftoneResultSampleId = 1444;
constexpr uint16_t kSideHalftoneSourceBitmap = 1117;
constexpr uint16_t kFirstHalftoneMethod = 1;
constexpr int32_t kSideTextHalftoneSetting = 139;
constexpr int32_t kSideTextFirstHalftoneName = 141;  // 141 to 143, for the methods 1 to 3

constexpr int16_t kAdjustMin = -100;
constexpr int16_t kAdjustMax = 100;
constexpr int kAdjustTicks = 10;
constexpr int16_t kSharpnessMax = 10;

// The row number in the list is the value stored in the block, so the order of these texts must
// follow the style values. The gamma modes below work the same way.
constexpr int32_t kColorStyleTexts[] = {168, 169, 5};   // "Colourful", "Normal", "User Defined"
constexpr int32_t kGammaModeTexts[] = {159, 160, 161};  // "Not Used", "Independent", "Linked"

// Each pair is a text number and the control that receives it.
constexpr std::pair<int32_t, int> kColorTexts[] = {
    {162, 1303},
    {163, 1310},
    {164, 1308},
    {165, 1309},
    {166, 1312},
    {167, 1605},
    {6, 1358},
    {7, 1311},
    {kTextOk, ui::IDOK_COMMAND},
    {kTextCancel, ui::IDCANCEL_COMMAND},
};
constexpr std::pair<int32_t, int> kGammaTexts[] = {
    {153, 1303},
    {154, 1607},
    {155, 1609},
    {156, 1612},
    {157, 1613},
    {158, 1614},
    {6, 1358},
    {7, 1311},
    {kTextOk, ui::IDOK_COMMAND},
    {kTextCancel, ui::IDCANCEL_COMMAND},
};
constexpr std::pair<int32_t, int> kHalftoneMethodTexts[] = {
    {140, 1446}, {kTextOk, ui::IDOK_COMMAND}, {kTextCancel, ui::IDCANCEL_COMMAND}};

// A trackbar, the static that shows its value, and the value in the block.
struct ValueRow {
  int track;
  int shown;
  int16_t settings::GraphicSettings::*field;
};
// The order matters beyond display: a row's index is also its index in the block's styleValues for
// each style, so moving a row would load and store the wrong value.
constexpr ValueRow kColorRows[] = {
    {kBrightnessTrack, 1057, &settings::GraphicSettings::brightness},
    {kContrastTrack, 1272, &settings::GraphicSettings::contrast},
    {kChromaTrack, 1315, &settings::GraphicSettings::saturation},
    {kSharpnessTrack, 1058, &settings::GraphicSettings::sharpness},
};
// Must stay the index of the sharpness row above; it selects the 0 to 10 range, the unsigned
// display and the one-byte store.
constexpr size_t kSharpnessRow = 3;
constexpr ValueRow kGammaRows[] = {
    {kRedGammaTrack, 1611, &settings::GraphicSettings::gammaR},
    {kGreenGammaTrack, 1618, &settings::GraphicSettings::gammaG},
    {kBlueGammaTrack, 1619, &settings::GraphicSettings::gammaB},
    {kAllGammaTrack, 1620, &settings::GraphicSettings::gammaRgb},
};

// Gives null until the opening handler has stored the record, which is why the functions built on
// it test for null.
DialogRecord* CallerOf(ui::HWND dialog) {
  return reinterpret_cast<DialogRecord*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER));
}
SheetContext* SheetOf(ui::HWND dialog) {
  const DialogRecord* caller = CallerOf(dialog);
  return caller ? caller->sheet : nullptr;
}
settings::GraphicSettings* BlockOf(ui::HWND dialog) { return GraphicsPageBlock(SheetOf(dialog)); }

void SetTrack(ui::HWND dialog, int track, int position) {
  ui::SendMessageW(ui::GetDlgItem(dialog, track), ui::TBM_SETPOS, 1, position);
}
void SetTrackRange(ui::HWND dialog, int track, int16_t low, int16_t high, int ticks) {
  ui::HWND control = ui::GetDlgItem(dialog, track);
  // Both limits travel in one parameter, the low one in the low word. For -100 and 100 the words
  // are 0xFF9C and 0x0064, giving 0x0064FF9C; the casts to 16 bits keep the sign of -100 from
  // spilling into the upper word.
  ui::SendMessageW(control, ui::TBM_SETRANGE, 1,
                   static_cast<ui::LPARAM>(
                       ui::MAKEWPARAM(static_cast<uint16_t>(low), static_cast<uint16_t>(high))));
  ui::SendMessageW(control, ui::TBM_SETTICFREQ, static_cast<ui::WPARAM>(ticks), 0);
  ui::SendMessageW(control, ui::TBM_SETPAGESIZE, 0, ticks);
}
void EnableAll(ui::HWND dialog, std::span<const int> controls, bool enable) {
  for (int control : controls) page::Enable(dialog, control, enable);
}
void RepaintAfterSample(ui::HWND dialog) {
  // Only marks the control as needing paint; the drawing itself happens in the WM_DRAWITEM that
  // follows. The background is not erased, since the sample is copied over in one go.
  ui::InvalidateRect(ui::GetDlgItem(dialog, kAfterSample), false);
}

// A value shown in its static: the sharpness unsigned, the others signed.
void ShowValue(ui::HWND dialog, const ValueRow& row, int16_t value, bool is_unsigned) {
  ui::SetDlgItemTextW(dialog, row.shown,
                      is_unsigned ? text::FormatW(u"%u", static_cast<uint16_t>(value))
                                  : text::FormatW(u"%d", value));
}

// Both dialogs open alike: the block kept, the sample file written, the list
// filled and the texts set.
void OpenBlockDialog(ui::HWND dialog, DialogRecord* caller, int list,
                     std::span<const int32_t> items,
                     std::span<const std::pair<int32_t, int>> texts) {
  // Stored first, because the functions that show the block afterwards reach it through this
  // window value.
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(caller));
  SheetContext* sheet = caller ? caller->sheet : nullptr;
  // The copy has to be taken before any control can change the block: Cancel restores from it and
  // OK compares against it.
  if (const settings::GraphicSettings* block = GraphicsPageBlock(sheet)) sheet->blockCopy = *block;
  // The result is not looked at, so the dialog opens even when the file could not be written.
  WriteSampleFile();
  const uint32_t language = page::LanguageOf(sheet);
  FillTextCombo(ui::GetDlgItem(dialog, list), items, language);
  page::SetControlTexts(dialog, texts, language);
}

// OK: changed when the block differs from the copy; Cancel: the copy back.
void CloseBlockDialog(ui::HWND dialog, bool ok) {
  DialogRecord* caller = CallerOf(dialog);
  SheetContext* sheet = caller ? caller->sheet : nullptr;
  settings::GraphicSettings* block = GraphicsPageBlock(sheet);
  // Cleared first, so that Cancel, or a sheet without a block, reports no change.
  if (caller) caller->changed = 0;
  if (block && ok) {
    // The whole block is compared byte by byte, so what counts is the final state and not whether
    // a control was touched: a gamma value moved from 0 to 5 and back to 0 is no change.
    if (caller) caller->changed = std::memcmp(block, &sheet->blockCopy, sizeof *block) != 0;
  } else if (block) {
    *block = sheet->blockCopy;
  }
  // The result is 0 for OK and Cancel alike; the caller learns of a change from its record only.
  ui::EndDialog(dialog, 0);
}

// --- The colour dialog -----------------------------------------------------

void ShowColorBlock(ui::HWND dialog) {
  const settings::GraphicSettings* block = BlockOf(dialog);
  if (!block) return;
  // A stored style beyond the last row selects -1, which leaves the list without a choice instead
  // of showing a wrong one.
  page::Select(dialog, kColorStyleList,
               block->colorStyle <= kColorStyleUser ? block->colorStyle : -1);
  for (size_t i = 0; i < std::size(kColorRows); ++i) {
    const ValueRow& row = kColorRows[i];
    ShowValue(dialog, row, block->*row.field, i == kSharpnessRow);
    SetTrack(dialog, row.track, block->*row.field);
  }
  RepaintAfterSample(dialog);
  // The values can be moved only in the user style; in the others they show what the style holds.
  EnableAll(dialog, kColorValueControls, block->colorStyle == kColorStyleUser);
}

void InitColorDialog(ui::HWND dialog, DialogRecord* caller) {
  // The ranges are set before the positions, because a trackbar limits a position to its current
  // range. With the default range of 0 to 100 a stored -40 would end up at 0.
  for (size_t i = 0; i < std::size(kColorRows); ++i) {
    if (i == kSharpnessRow) {
      SetTrackRange(dialog, kColorRows[i].track, 0, kSharpnessMax, 1);
    } else {
      SetTrackRange(dialog, kColorRows[i].track, kAdjustMin, kAdjustMax, kAdjustTicks);
    }
  }
  OpenBlockDialog(dialog, caller, kColorStyleList, kColorStyleTexts, kColorTexts);
  ShowColorBlock(dialog);
}

void ColorFromTrack(ui::HWND dialog, ui::HWND track) {
  settings::GraphicSettings* block = BlockOf(dialog);
  for (size_t i = 0; block && i < std::size(kColorRows); ++i) {
    const ValueRow& row = kColorRows[i];
    // The scroll message carries the trackbar's window and not its number, so the row is found by
    // comparing windows.
    if (ui::GetDlgItem(dialog, row.track) != track) continue;
    const auto position = static_cast<int16_t>(ui::SendMessageW(track, ui::TBM_GETPOS, 0, 0));
    // Scroll messages also arrive when the position has not moved; those leave the block and the
    // shown value alone.
    if (position != block->*row.field) {
      block->*row.field = position;
      // The value is also kept in the user style's slot, so that choosing another style and then
      // the user style again brings it back.
      int16_t& user_value = block->styleValues[kColorStyleUser][i];
      if (i == kSharpnessRow) {  // the sharpness goes in as its low byte
        // One byte is enough for the range 0 to 10, and the slot's other byte keeps what it held:
        // a slot of 3 becomes 7 for position 7.
        std::memcpy(&user_value, &position, 1);
      } else {
        user_value = position;
      }
      ShowValue(dialog, row, position, i == kSharpnessRow);
    }
  }
  RepaintAfterSample(dialog);
}

void ColorStyleChosen(ui::HWND dialog) {
  settings::GraphicSettings* block = BlockOf(dialog);
  const int style = page::Selection(dialog, kColorStyleList);
  // An empty selection gives -1. The upper limit keeps the index into styleValues within the
  // styles.
  if (!block || style < 0 || style > kColorStyleUser) return;
  block->colorStyle = static_cast<uint16_t>(style);
  // Choosing a style overwrites all four current values with the style's own. Nothing set by hand
  // is lost, since ColorFromTrack has already stored it in the user slot.
  for (size_t i = 0; i < std::size(kColorRows); ++i)
    block->*kColorRows[i].field = block->styleValues[style][i];
  // Moves the trackbars to the new values and enables or disables them for the new style.
  ShowColorBlock(dialog);
}

// --- The gamma dialog --------------------------------------------------------

void ShowGammaBlock(ui::HWND dialog) {
  const settings::GraphicSettings* block = BlockOf(dialog);
  if (!block) return;
  page::Select(dialog, kGammaModeList, block->gammaMode <= kGammaLinked ? block->gammaMode : -1);
  // All four rows are filled whatever the mode, so the disabled ones show their stored values too.
  for (const ValueRow& row : kGammaRows) {
    ShowValue(dialog, row, block->*row.field, false);
    SetTrack(dialog, row.track, block->*row.field);
  }
  RepaintAfterSample(dialog);
  if (block->gammaMode > kGammaLinked) return;  // any other mode leaves the rows as they are
  // At most one group is enabled: the three channels when independent, the common value when
  // linked, and neither when gamma is not used.
  EnableAll(dialog, kGammaChannelControls, block->gammaMode == kGammaIndependent);
  EnableAll(dialog, kGammaAllControls, block->gammaMode == kGammaLinked);
}

void InitGammaDialog(ui::HWND dialog, DialogRecord* caller) {
  // As in the colour dialog, the ranges come before the positions that ShowGammaBlock sets.
  for (const ValueRow& row : kGammaRows)
    SetTrackRange(dialog, row.track, kAdjustMin, kAdjustMax, kAdjustTicks);
  OpenBlockDialog(dialog, caller, kGammaModeList, kGammaModeTexts, kGammaTexts);
  ShowGammaBlock(dialog);
}

void GammaFromTrack(ui::HWND dialog, ui::HWND track) {
  settings::GraphicSettings* block = BlockOf(dialog);
  for (const ValueRow& row : kGammaRows) {
    if (!block || ui::GetDlgItem(dialog, row.track) != track) continue;
    const auto position = static_cast<int16_t>(ui::SendMessageW(track, ui::TBM_GETPOS, 0, 0));
    if (position != block->*row.field) {
      // Unlike the colours, gamma has no slots per mode, so the field in the block is the only
      // place to update.
      block->*row.field = position;
      ShowValue(dialog, row, position, false);
    }
  }
  RepaintAfterSample(dialog);
}

void GammaModeChosen(ui::HWND dialog) {
  settings::GraphicSettings* block = BlockOf(dialog);
  const int mode = page::Selection(dialog, kGammaModeList);
  if (!block || mode < 0) return;
  // Only the mode changes. The channel values and the common value stay in the block, so switching
  // back and forth between modes loses none of them.
  block->gammaMode = static_cast<uint16_t>(mode);
  ShowGammaBlock(dialog);
}

// --- The two samples ---------------------------------------------------------

void DrawBeforeSample(const ui::DRAWITEMSTRUCT* item) {
  gdi::HBITMAP bitmap = LoadResourceBitmap(kSampleBitmap);
  if (!bitmap) return;
  gdi::BITMAP size;
  gdi::GetObjectW(bitmap, sizeof size, &size);
  // The bitmap keeps its own size from the item's top left corner and is not stretched to the
  // control: at left 10 a picture 50 wide ends at 60.
  const gdi::RECT place = {item->rcItem.left, item->rcItem.top, item->rcItem.left + size.bmWidth,
                           item->rcItem.top + size.bmHeight};
  pages::DrawTransparentBitmap(item->hDC, bitmap, place);
  // The bitmap is loaded anew for each paint, so it has to be released each time.
  gdi::DeleteObject(bitmap);
}

// The sample as the block's colour and gamma values make it: drawn over the
// control's own picture off-screen, then copied onto it in one go.
void DrawAfterSample(ui::HWND dialog, const ui::DRAWITEMSTRUCT* item) {
  const settings::GraphicSettings* block = BlockOf(dialog);
  if (!block) return;
  const pages::ColorSettings colour{block->brightness, block->contrast, block->saturation,
                                    block->sharpness};
  // Stays as constructed when the mode is neither independent nor linked.
  pages::GammaValues gamma;
  if (block->gammaMode == kGammaIndependent) {
    gamma = {block->gammaR, block->gammaG, block->gammaB};
  } else if (block->gammaMode == kGammaLinked) {
    // Linked mode applies one value to all channels: a common value of 20 gives 20, 20, 20.
    gamma = {block->gammaRgb, block->gammaRgb, block->gammaRgb};
  }
  const gdi::RECT client = ui::GetClientRect(item->hwndItem);
  gdi::HDC scratch = gdi::CreateCompatibleDC(item->hDC);
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(item->hDC, client.width(), client.height());
  gdi::HGDIOBJ old = gdi::SelectObject(scratch, bitmap);
  // A new compatible bitmap has no defined contents, so the control's present picture is copied in
  // before the preview is drawn over it.
  gdi::BitBlt(scratch, 0, 0, client.width(), client.height(), item->hDC, 0, 0, gdi::SRCCOPY);
  pages::DrawColorSamplePreview(dialog, scratch, colour, item, &gamma);
  gdi::BitBlt(item->hDC, 0, 0, client.width(), client.height(), scratch, 0, 0, gdi::SRCCOPY);
  // The old bitmap goes back into the DC first, because a bitmap must not be deleted while it is
  // selected.
  gdi::SelectObject(scratch, old);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(scratch);
}

intptr_t DrawSample(ui::HWND dialog, ui::LPARAM lparam) {
  const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
  if (item->CtlID == kBeforeSample) {
    DrawBeforeSample(item);
  } else if (item->CtlID == kAfterSample) {
    DrawAfterSample(dialog, item);
  } else {
    // Zero tells the dialog manager that the item was not drawn here.
    return 0;
  }
  return 1;
}

// The messages both dialogs answer alike; nullopt for the others.
std::optional<intptr_t> CommonMessage(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                                      ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_COMMAND:
      if (ui::LOWORD(wparam) == ui::IDOK_COMMAND || ui::LOWORD(wparam) == ui::IDCANCEL_COMMAND) {
        CloseBlockDialog(dialog, ui::LOWORD(wparam) == ui::IDOK_COMMAND);
        return 1;
      }
      // Other commands are left undecided here, and BlockDialogMessage turns that into 0.
      return std::nullopt;
    case ui::WM_DRAWITEM:
      return DrawSample(dialog, lparam);
    case ui::WM_NOTIFY:
      return 1;
    default:
      return WhiteColourRequest(message, true);
  }
}

// What tells the two block dialogs apart: how they open, what their
// trackbars and their list do.
struct BlockDialogKind {
  void (*init)(ui::HWND, DialogRecord*);
  void (*fromTrack)(ui::HWND, ui::HWND);
  int list;
  void (*chosen)(ui::HWND);
};
constexpr BlockDialogKind kColorDialog = {&InitColorDialog, &ColorFromTrack, kColorStyleList,
                                          &ColorStyleChosen};
constexpr BlockDialogKind kGammaDialog = {&InitGammaDialog, &GammaFromTrack, kGammaModeList,
                                          &GammaModeChosen};

// The dialog's own messages are tried first, then the shared ones. A list notification other than
// a changed selection falls through to CommonMessage, which does not handle it, and the answer is
// 0.
intptr_t BlockDialogMessage(const BlockDialogKind& kind, ui::HWND dialog, ui::UINT message,
                            ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      // At WM_INITDIALOG lparam is the parameter the dialog was opened with, here the caller's
      // record.
      kind.init(dialog, reinterpret_cast<DialogRecord*>(lparam));
      return 1;
    case ui::WM_HSCROLL:
      kind.fromTrack(dialog, reinterpret_cast<ui::HWND>(lparam));
      return 1;
    case ui::WM_COMMAND:
      if (ui::LOWORD(wparam) == kind.list && ui::HIWORD(wparam) == ui::CBN_SELCHANGE) {
        kind.chosen(dialog);
        return 1;
      }
      break;
    default:
      break;
  }
  return CommonMessage(dialog, message, wparam, lparam).value_or(0);
}

// --- The halftone method dialog ------------------------------------------------

// The method the dialog opened with, in its own window data.
uint16_t OpenedMethod(ui::HWND dialog) {
  return static_cast<uint16_t>(ui::GetWindowLongPtrW(dialog, ui::GWLP_USERDATA));
}

// Replaces this thread's table entry with what the sheet holds now. Anything put into the table
// but not saved is lost at the next call, so a change must be followed by SaveBlackDetail before
// another message is handled.
BlackDetailRecord RefreshWorkingCopy(ui::HWND dialog) {
  BlackDetailRecord fresh;
  LoadBlackDetail(SheetOf(dialog), &fresh);
  TheBlackDetailTable().Put(sys::GetCurrentThreadId(), fresh);
  return fresh;
}

void InitHalftoneMethod(ui::HWND dialog, DialogRecord* caller) {
  // Has to come before RefreshWorkingCopy, which finds the sheet through this value.
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(caller));
  const BlackDetailRecord fresh = RefreshWorkingCopy(dialog);
  // Remembered for Cancel: choices are saved as they are made, so the sheet itself no longer knows
  // the opening method afterwards.
  ui::SetWindowLongPtrW(dialog, ui::GWLP_USERDATA, fresh.halftoneMethod);
  SheetContext* sheet = SheetOf(dialog);
  if (sheet && sheet->privateDm) {
    // The front side is reported on the front graphics page and the back side on any other page.
    const settings::GraphicSettings& shown =
        sheet->privateDm->Graphic[sheet->pageIndex == kFrontGraphicsPage ? settings::kFrontSide
                                                                         : settings::kBackSide];
    sys::OutputDebugStringA(text::ToUtf8(
        text::FormatW(u"graphicData.blackArea.width = %d graphicData.blackArea.height = %d",
                      shown.blackArea.width, shown.blackArea.height)));
  }
  const uint32_t language = page::LanguageOf(sheet);
  ui::SetWindowTextW(dialog, page::Text(kSideTextHalftoneSetting, language));
  page::SetControlTexts(dialog, kHalftoneMethodTexts, language);
  // The three methods with their values; no row is chosen for a method
  // that is none of them.
  ui::HWND list = ui::GetDlgItem(dialog, kSideHalftoneList);
  // Emptied first, so that only the rows added below are in the list.
  ui::SendMessageW(list, ui::CB_RESETCONTENT, 0, 0);
  for (int32_t i = 0; i < pages::kHalftoneMethods; ++i) {
    const int row = page::AppendItem(
        dialog, kSideHalftoneList,
        page::Text(kSideTextFirstHalftoneName + i, language, page::kListItemChars));
    const auto method = static_cast<uint16_t>(kFirstHalftoneMethod + i);
    // The method travels with its row, so later code reads it from the item and does not depend on
    // the row's position. For i = 2 the text is 143 and the method 3.
    ui::SendMessageW(list, ui::CB_SETITEMDATA, static_cast<ui::WPARAM>(row), method);
    if (method == fresh.halftoneMethod) page::Select(dialog, kSideHalftoneList, row);
  }
}

void HalftoneMethodChosen(ui::HWND dialog) {
  const int row = page::Selection(dialog, kSideHalftoneList);
  // With no row chosen there is no method to read, and the stored one stays.
  if (row < 0) return;
  // The record is refreshed before it is edited, so the save carries the sheet's current values
  // for everything but the method.
  BlackDetailRecord record = RefreshWorkingCopy(dialog);
  record.halftoneMethod = static_cast<uint16_t>(page::SendItem(
      dialog, kSideHalftoneList, ui::CB_GETITEMDATA, static_cast<ui::WPARAM>(row), 0));
  TheBlackDetailTable().Put(sys::GetCurrentThreadId(), record);
  SaveBlackDetail(dialog);
  // The repaint comes after the save, because WM_DRAWITEM reloads the record from the sheet and
  // picks the result picture by its method.
  ui::InvalidateRect(ui::GetDlgItem(dialog, kHalftoneResultSampleId), true);
}

void CloseHalftoneMethod(ui::HWND dialog, bool ok) {
  DialogRecord* caller = CallerOf(dialog);
  if (ok) {
    // A successful save counts as a change even if the method is the one the dialog opened with; a
    // failed save leaves the caller's flag as it was, and the dialog still closes with 1.
    if (SaveBlackDetail(dialog) == S_OK && caller) caller->changed = 1;
    ui::EndDialog(dialog, 1);
    return;
  }
  BlackDetailRecord record = RefreshWorkingCopy(dialog);
  // Cancel has work to do only if a choice was saved meanwhile. Opened with 1 and now at 3, the
  // method is set back to 1 and saved; the rest of the record stays as just loaded.
  if (record.halftoneMethod != OpenedMethod(dialog)) {
    record.halftoneMethod = OpenedMethod(dialog);
    TheBlackDetailTable().Put(sys::GetCurrentThreadId(), record);
    SaveBlackDetail(dialog);
  }
  ui::EndDialog(dialog, 0);
}

}  // namespace
}  // namespace side_color

std::u16string SampleFilePath() {
  return files::GetTempPathW() + text::ToUtf16(pages::kSampleFileName);
}

int32_t WriteSampleFile() {
  const std::u16string folder = files::GetTempPathW();
  // The temporary folder may not exist yet, so it is created on demand; 0 is returned if that
  // fails or if the bitmap cannot be loaded.
  if (!files::DirectoryExists(folder) && !files::EnsureWindowsFolder(folder)) return 0;
  gdi::HBITMAP bitmap = LoadResourceBitmap(kSampleBitmap);
  if (!bitmap) return 0;
  const int32_t written = pages::WriteBitmapFile(SampleFilePath(), bitmap);
  // The file has been written by now, so the bitmap is released whether or not that worked.
  gdi::DeleteObject(bitmap);
  return written;
}

intptr_t ColorAdjustDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                               ui::LPARAM lparam) {
  return side_color::BlockDialogMessage(side_color::kColorDialog, dialog, message, wparam, lparam);
}

intptr_t GammaDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return side_color::BlockDialogMessage(side_color::kGammaDialog, dialog, message, wparam, lparam);
}

intptr_t HalftoneMethodDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      side_color::InitHalftoneMethod(dialog, reinterpret_cast<DialogRecord*>(lparam));
      return 1;
    case ui::WM_COMMAND:
      // Done before any command is handled, so that OK, which saves without refreshing itself,
      // starts from the sheet's current values.
      side_color::RefreshWorkingCopy(dialog);
      switch (ui::LOWORD(wparam)) {
        case side_color::kSideHalftoneList:
          if (ui::HIWORD(wparam) == ui::CBN_SELCHANGE) side_color::HalftoneMethodChosen(dialog);
          // Other notifications of the list are answered as handled too, with nothing done.
          return 1;
        case ui::IDOK_COMMAND:
        case ui::IDCANCEL_COMMAND:
          side_color::CloseHalftoneMethod(dialog, ui::LOWORD(wparam) == ui::IDOK_COMMAND);
          return 1;
        default:
          return 0;
      }
    case ui::WM_DRAWITEM: {
      // Reloaded for each drawing, so the result picture matches the method last saved.
      const BlackDetailRecord record = side_color::RefreshWorkingCopy(dialog);
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID == side_color::kHalftoneSourceSampleId) {
        DrawResourceBitmap(item, side_color::kSideHalftoneSourceBitmap, false);
      } else if (item->CtlID == side_color::kHalftoneResultSampleId) {
        DrawResourceBitmap(item, HalftoneResultBitmap(record.halftoneMethod), false);
      }
      // Answers 1 for any owner-drawn item, even one that is neither of the two samples;
      // DrawSample answers 0 there.
      return 1;
    }
    default:
      return WhiteColourRequest(message, true).value_or(0);
  }
}

}  // namespace qvk::driver
