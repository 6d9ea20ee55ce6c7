/*
 * Runs the card page of the printer's property sheet, which shows and edits the fields of two
 * records held in the sheet context, the public DEVMODE and the private one. Initialise fills the
 * controls from the records, OnCommand and OnNotify store the user's choices and mark the page
 * changed, and OnDrawItem paints the pictures from what the records hold at that moment. Ribbon
 * changes go through a working copy that the ribbon rules adjust before it replaces the private
 * record. With automatic ribbon on a local printer the page also asks the printer, and it reports
 * the outcome later through a timer. Card input is sent to the printer at once as a read followed
 * by a write, framed and checked by the functions at the end.
 */
#include "driver/ui/plugin/pages/card_page.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/printerport/packets/printer_statuses.h"
#include "common/printerport/port/printer_port.h"
#include "driver/settings/card_forms.h"
#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/shared/printerinfo/printer_info.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_bindings.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/process/dialog_resource.h"
#include "platform/spool/forms.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/controls/up_down.h"

namespace qvk::driver {
namespace card_page {
namespace {

using page::BindKind;
using page::Changed;
using page::Check;
using page::Checked;
using page::Enable;
using page::Field;
using page::LanguageOf;
using page::PrinterNameOf;
using page::Select;
using page::Selection;
using page::SendItem;
using page::Text;
using printerport::PortKind;
using settings::PrivateDevmode;

constexpr ui::UINT WM_NCCALCSIZE = 0x0083;
constexpr int LOGPIXELSY = 90;
constexpr int kPointsPerInch = 72;
constexpr int32_t kPageFontPoints = 10;
constexpr int32_t kFontWeight = 400;
constexpr size_t kRibbonItemChars = 64;
constexpr size_t kFormItemChars = 64;
constexpr size_t kCopiesDigits = 3;
constexpr size_t kCopiesTextChars = 20;
constexpr uint32_t kAccelSeconds = 200;
// Handed to the port with each exchange in ExchangePrinterCommand, whichever kind of port carries
// it.
constexpr uint32_t kExchangePauseMs = 100;
constexpr size_t kDeviceNameChars = 31;

// The record's bytes that have no field of their own.
constexpr size_t kPaperNameCountOffset = 26284;

// Texts of the page (ids of the text table).
constexpr int32_t kTextThick = 40, kTextThin = 41;
constexpr int32_t kTextTop = 42, kTextRight = 43, kTextAuto = 44;
constexpr int32_t kTextNoPrinter = 45, kTextSyncFailed = 46, kTextSyncDone = 47;
// Also the text OnTimer falls back to when the stored status is not in kRibbonAlarms.
constexpr int32_t kTextRfidError = 52;

// The card input messages are the page's own, in English only.
constexpr char16_t kJobsQueuedText[] = u"Can not change card input because printing job detected. ";
constexpr char16_t kCardInputChangedText[] = u"Card input changed.";
constexpr char16_t kCardInputFailedText[] = u"Fail to change card input.";

// {text id, control id} of the 19 labels the page sets.
constexpr std::pair<int32_t, int> kCardControlTexts[] = {
    {21, 1166}, {22, 1168}, {23, 1165}, {24, 1631}, {25, 1575}, {26, 1452}, {27, 1318},
    {28, 102},  {29, 109},  {30, 110},  {31, 1453}, {32, 1505}, {33, 1504}, {34, 1167},
    {35, 108},  {36, 107},  {37, 1514}, {38, 105},  {39, 106},
};

// The status codes the page names, and the text of each.
struct StatusText {
  uint32_t code;
  int32_t textId;
};
// A status listed here makes QueryRibbon start the alarm timer instead of the done timer. A new
// alarm needs only a row here, because IsAlarm and OnTimer both walk this table.
constexpr StatusText kRibbonAlarms[] = {
    {printerport::kStatusNoRibbonDetected, 48},
    {printerport::kStatusRibbonPairingAbnormal, 49},
    {printerport::kStatusInvalidRibbonDetected, 50},
    {printerport::kStatusOutOfRibbon, 51},
    {printerport::kStatusRfidVerifyError, 52},
};

// Ribbon codes that split panels never go with, and those that disable it in duplex.
constexpr bool NoSplit(int code) { return code == 10 || code == 24 || code == 27; }
// Not a superset of NoSplit: 13, 15, 17, 18 and 19 stand only here and 27 only there.
// ShowPrintSides uses this list to enable the box, while RibbonChosen and FillRibbonControls use
// NoSplit to clear the mode.
constexpr bool NoSplitInDuplex(int code) {
  return code == 10 || code == 13 || code == 15 || code == 17 || code == 18 || code == 19 ||
         code == 24;
}

// Ribbon pictures by code (0: none).
uint16_t RibbonPicture(int code) {
  constexpr std::pair<int, uint16_t> kPictures[] = {
      {0, 1249},  {1, 1283},  {2, 1280},  {4, 1241},  {5, 1281},  {6, 1279},  {7, 1282},
      {10, 1248}, {12, 1278}, {13, 1243}, {15, 1245}, {17, 1246}, {18, 1247}, {19, 1244},
      {24, 1286}, {25, 1287}, {26, 1284}, {28, 1285}, {32, 1296},
  };
  // A linear search, because the codes have gaps: code 3, for example, has no row and gives 0, for
  // which OnDrawItem draws nothing.
  for (const auto& [ribbon, picture] : kPictures) {
    if (ribbon == code) return picture;
  }
  return 0;
}
constexpr uint16_t kLandscapeFront = 1238, kLandscapeBack = 1237;
constexpr uint16_t kPortraitFront = 1240, kPortraitBack = 1239;

// The controls bound to one field each; the card size, copies, ribbon,
// sides, orientation and card input have handlers of their own. A store
// goes into a working copy of the record, which the ribbon rules take back
// into the sheet's record when the row says so.
constexpr uint32_t kRerunRibbonRules = 1;
// The rule values are bits and can be combined: the automatic ribbon box carries 1 | 2 = 3, so
// StoreBound runs the rules first and then refreshes the page.
constexpr uint32_t kRefreshWholePage = 2;
constexpr page::Binding<PrivateDevmode> kBindings[] = {
    {kCardThicknessList, BindKind::List, Field<&PrivateDevmode::CardType>()},
    {kAutoRibbonBox, BindKind::Check, Field<&PrivateDevmode::AutoRbCheck>(), 1, 0,
     kRerunRibbonRules | kRefreshWholePage},
    {kSplitRibbonBox, BindKind::Check, Field<&PrivateDevmode::RibbonMode>(), 1, 0,
     kRerunRibbonRules},
};

// The public DEVMODE's device name (at most 31 characters), or the printer's.
std::u16string DeviceNameOf(const SheetContext* context) {
  std::u16string name;
  if (context->publicDm) name = text::View(context->publicDm->dmDeviceName);
  if (name.empty()) name = PrinterNameOf(context);
  // The cut comes after both sources, so a printer name of 40 characters is shortened to 31 just
  // as a DEVMODE name would be.
  if (name.size() > kDeviceNameChars) name.resize(kDeviceNameChars);
  return name;
}

// The page applies at once, as the sheet's apply would.
void ApplyAtOnce(ui::HWND page) {
  // Lives on the stack, which works because the message is sent and not posted: the handler has
  // finished with it when SendMessageW returns. For the same reason the apply is complete when
  // this function returns.
  ui::PSHNOTIFY notify;
  notify.hdr.hwndFrom = ui::GetParent(page);
  notify.hdr.code = ui::PSN_APPLY;
  ui::SendMessageW(page, ui::WM_NOTIFY, 0, reinterpret_cast<ui::LPARAM>(&notify));
}

void Repaint(ui::HWND page, int control) {
  // Only marks the control for painting. The drawing comes later through WM_DRAWITEM and reads the
  // records then, so a field stored just after this call in the same handler still shows.
  ui::InvalidateRect(ui::GetDlgItem(page, control), true);
}

void Box(ui::HWND page, std::u16string_view text, const std::u16string& caption, uint32_t icon) {
  ui::MessageBoxW(page, text, caption, ui::MB_SYSTEMMODAL | icon);
}

// A working copy of the record with the ribbon rules, copied back.
void ApplyRules(SheetContext* context, PrivateDevmode& working) {
  // The private record goes in as the old state beside the working copy, so it must not be
  // overwritten before the rules have run.
  settings::ApplyRibbonRules(context->publicDm, &working, &working, context->privateDm);
  // Replaces the whole record, not just the ribbon fields. Anything written straight into the
  // record after WorkingCopy was taken is lost here unless it was put into the working copy too.
  std::memcpy(context->privateDm, &working, sizeof(PrivateDevmode));
}

std::unique_ptr<PrivateDevmode> WorkingCopy(const SheetContext* context) {
  // On the heap because the record is large: kPaperNameCountOffset alone shows that it runs past
  // 26,000 bytes.
  auto working = std::make_unique<PrivateDevmode>();
  std::memcpy(working.get(), context->privateDm, sizeof(PrivateDevmode));
  return working;
}

// ---- Lists ----

// Inserted at the end: the ribbon list's template sorts, its items keep code order.
void AddItem(ui::HWND page, int list, std::u16string_view text) {
  page::AppendItem(page, list, text);
}
std::u16string ItemText(ui::HWND page, int list, int index, size_t capacity) {
  // The list answers a bad index with a negative value, which becomes an empty string.
  const auto length = SendItem(page, list, ui::CB_GETLBTEXTLEN, static_cast<ui::WPARAM>(index), 0);
  if (length < 0) return {};
  // The extra character is for the terminator the list writes: a text of 5 characters needs a
  // buffer of 6 and is cut back to 5 below.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendItem(page, list, ui::CB_GETLBTEXT, static_cast<ui::WPARAM>(index),
           reinterpret_cast<ui::LPARAM>(text.data()));
  // Ends the string at the terminator or at `capacity`, whichever comes first, so the result
  // carries no trailing zero characters that would spoil a comparison.
  text.resize(std::min(text::BoundedLength(text.c_str(), text.size()), capacity));
  return text;
}

void FillCardThickness(ui::HWND page, SheetContext* context) {
  const uint32_t language = LanguageOf(context);
  // Emptied first because RefreshPage calls this again and the items would otherwise double. The
  // selection is loaded last, since resetting the list clears it.
  SendItem(page, kCardThicknessList, ui::CB_RESETCONTENT, 0, 0);
  AddItem(page, kCardThicknessList, Text(kTextThick, language));
  AddItem(page, kCardThicknessList, Text(kTextThin, language));
  page::LoadBindingOf<PrivateDevmode>(page, kBindings, kCardThicknessList, *context->privateDm);
}

// Puts the public DEVMODE on the form `name` (sizes in 0.1 mm).
void TakeForm(SheetContext* context, std::u16string_view name) {
  // Starts at zero, so a form the lookup does not fill in leads to sizes of 0 rather than stray
  // values.
  settings::FormDesc desc{};
  const int index = settings::FindFormIndex(context->printer, name, &desc);
  // A view need not end in a terminator, and the field is passed as a bare pointer, so a
  // terminated copy is made that lives until the call is over.
  const std::u16string copy(name);
  SetPublicField(context, spool::DM_FORMNAME, reinterpret_cast<uintptr_t>(copy.c_str()));
  SetPublicField(context, spool::DM_PAPERSIZE, static_cast<uint16_t>(index));
  // The form's sizes are in thousandths of a millimetre and the DEVMODE's in tenths: 85600 becomes
  // 856, which is 85.6 mm.
  SetPublicField(context, spool::DM_PAPERWIDTH, desc.width / 100);
  SetPublicField(context, spool::DM_PAPERLENGTH, desc.height / 100);
}

// The card size list, filled once: a current form that is no paper name of
// the printer falls back to the default card, then to the first name.
void FillCardSizes(ui::HWND page, SheetContext* context) {
  SendItem(page, kCardSizeList, ui::CB_RESETCONTENT, 0, 0);
  // From here on, each early return leaves the list empty and the form in the DEVMODE as it was.
  if (!context->printer) return;
  const auto info = spool::GetPrinter2(context->printer);
  if (!info) return;
  const auto names = spool::DevicePaperNames(info->printerName);
  if (!names || names->empty()) return;
  const auto count = static_cast<uint32_t>(names->size());
  // Copied as bytes because the count has no named field. The offset is part of the record's
  // layout and must move with it.
  std::memcpy(reinterpret_cast<uint8_t*>(context->privateDm) + kPaperNameCountOffset, &count,
              sizeof(count));
  char16_t current[settings::kFormNameBuffer] = {};
  spool::FormInfo1 form;
  // Turns the stored paper index into a form name in `current`, which is what the items are
  // compared with below.
  const bool named = settings::GetFormName(context->printer, current,
                                           PublicField(context, spool::DM_PAPERSIZE, 0), &form);
  if (!named) {
    settings::SelectForm(context->printer, settings::kDefaultFormName, context->publicDm);
    // Selecting the default form ended on the custom index, so the first paper name the printer
    // reports is taken instead.
    if (PublicField(context, spool::DM_PAPERSIZE, 0) == settings::kCustomFormIndex) {
      settings::SelectForm(context->printer, names->front(), context->publicDm);
    }
    // The form has just changed, so its name is read back. Without this the loop below would
    // search for the old, empty or unknown name.
    text::CopyBounded(current, settings::kFormNameBuffer,
                      text::View(context->publicDm->dmFormName));
    ApplyAtOnce(page);
  }
  int selected = -1;
  for (size_t i = 0; i < names->size(); ++i) {
    // Items are added in the order of `names`, so an index into `names` is also the item's index
    // in the list. The first match is kept if a name occurs twice.
    AddItem(page, kCardSizeList, (*names)[i]);
    if (selected < 0 && (*names)[i] == current) selected = static_cast<int>(i);
  }
  if (selected < 0) {
    // Not among the names: the default card when the printer has it, else
    // the first name; the list stays as it was filled.
    const auto fallback = std::find(names->begin(), names->end(), settings::kDefaultFormName);
    const std::u16string chosen = fallback != names->end() ? *fallback : names->front();
    // The record has to follow what the list will show, otherwise the page would display one card
    // and print with another. It is applied at once because the user has made no choice that would
    // mark the page changed.
    TakeForm(context, chosen);
    ApplyAtOnce(page);
    // `chosen` was taken from `names`, so this search succeeds and the index is valid.
    selected = static_cast<int>(std::find(names->begin(), names->end(), chosen) - names->begin());
  }
  Select(page, kCardSizeList, selected);
  Repaint(page, kCardSizePicture);
}

void ShowCopies(ui::HWND page, SheetContext* context) {
  // Shows the stored count, not what was typed. Setting the text raises EN_CHANGE, which OnCommand
  // then ignores because the number equals the stored one.
  ui::SetDlgItemInt(page, kCopiesEdit, PublicField(context, spool::DM_COPIES, 1), false);
}

void SetUpCopies(ui::HWND page, SheetContext* context) {
  SendItem(page, kCopiesEdit, ui::EM_LIMITTEXT, kCopiesDigits, 0);
  SendItem(page, kCopiesUpDown, ui::UDM_SETRANGE32, kCopiesMin, kCopiesMax);
  // A single entry with an increment of 1, so holding the arrow down does not move on to larger
  // steps.
  ui::UDACCEL accel{kAccelSeconds, 1};
  SendItem(page, kCopiesUpDown, ui::UDM_SETACCEL, 1, reinterpret_cast<ui::LPARAM>(&accel));
  SendItem(page, kCopiesUpDown, ui::UDM_SETPOS32, 0, 0);
  // Comes after the position message, so the edit ends up with the stored count whatever that
  // message did to its text.
  ShowCopies(page, context);
}

// The number in the copies edit: GetDlgItemInt, else its leading digits.
uint32_t CopiesTyped(ui::HWND page, bool* empty) {
  bool translated = false;
  // `translated` tells a real 0 from text that is no number, as both return 0.
  const uint32_t n = ui::GetDlgItemInt(page, kCopiesEdit, &translated, false);
  std::u16string text = ui::GetDlgItemTextW(page, kCopiesEdit);
  *empty = text.empty();
  if (translated) return n;
  if (text.size() > kCopiesTextChars) text.resize(kCopiesTextChars);
  // Stays 0 when nothing can be parsed, which CopiesStep takes as nothing typed and CopiesLeft
  // checks against the range.
  uint32_t digits = 0;
  ParseDecimalDigits(text, static_cast<int32_t>(text.size()), &digits);
  return digits;
}

void CopiesLeft(ui::HWND page, SheetContext* context) {
  bool empty = false;
  uint32_t n = CopiesTyped(page, &empty);
  // With the edit blank, the up-down's position stands in for the missing number.
  if (empty) n = static_cast<uint32_t>(SendItem(page, kCopiesUpDown, ui::UDM_GETPOS32, 0, 0));
  const bool to_up_down = ui::GetFocus() == ui::GetDlgItem(page, kCopiesUpDown);
  // An empty edit is accepted only when the focus went to the up-down, where the user is about to
  // step the number. Leaving it blank for any other control puts the stored count back and returns
  // the focus to the edit.
  if (n >= kCopiesMin && n <= kCopiesMax && !(empty && !to_up_down)) {
    // Drops leading zeros: "007" is read as 7 and shown again as 7.
    if (ui::GetDlgItemTextW(page, kCopiesEdit).starts_with(u'0'))
      ui::SetDlgItemInt(page, kCopiesEdit, n, false);
    // An unchanged count does not mark the page changed, so merely passing through the edit does
    // not enable Apply.
    if (n != PublicField(context, spool::DM_COPIES, 1)) {
      SetPublicField(context, spool::DM_COPIES, n);
      SendItem(page, kCopiesUpDown, ui::UDM_SETPOS32, 0, n);
      Changed(page);
    }
    return;
  }
  // Out of range or left blank: the stored count is restored and the user is kept in the edit.
  ShowCopies(page, context);
  ui::SetFocus(ui::GetDlgItem(page, kCopiesEdit));
}

void CopiesStep(ui::HWND page, SheetContext* context, const ui::NMUPDOWN* step) {
  bool empty = false;
  const uint16_t stored = PublicField(context, spool::DM_COPIES, 1);
  // The step starts from the number in the edit, which may not be stored yet, and not from the
  // up-down's own position. With 12 typed over a stored 5, one step up gives 13.
  uint32_t typed = CopiesTyped(page, &empty);
  if (typed == 0) typed = stored;
  // Signed and 64 bits wide, so a small number with a negative step goes below the range: 1 with a
  // step of -2 gives -1, where unsigned arithmetic would wrap to a huge value.
  const int64_t n = int64_t{typed} + step->iDelta;
  if (n < kCopiesMin || n > kCopiesMax) {
    ShowCopies(page, context);
    // The position is put back together with the text, so the next step starts from the stored
    // count again.
    SendItem(page, kCopiesUpDown, ui::UDM_SETPOS32, 0, stored);
  } else if (n != stored) {
    // Stored before the text is set, so the EN_CHANGE raised by the new text finds the two equal.
    // The one call of Changed below marks the page.
    SetPublicField(context, spool::DM_COPIES, static_cast<uintptr_t>(n));
    ui::SetDlgItemInt(page, kCopiesEdit, static_cast<uint32_t>(n), false);
    Changed(page);
  }
  ui::SetFocus(ui::GetDlgItem(page, kCopiesUpDown));
}

// ---- Ribbon ----

void FillRibbonList(ui::HWND page, SheetContext* context) {
  SendItem(page, kRibbonList, ui::CB_RESETCONTENT, 0, 0);
  // Bit n stands for ribbon code n. A mask with bits 1 and 4 set gives two items, code 1 as item 0
  // and code 4 as item 1, so an item's index is not its code.
  const uint64_t offered = context->privateDm->SupportedRibbonMask;
  for (int code = 0; code < settings::kRibbonCount; ++code) {
    // The shift is done in 64 bits because codes go beyond 31; the picture table has one for 32.
    if (offered & (uint64_t{1} << code)) AddItem(page, kRibbonList, settings::RibbonName(code));
  }
  // The selection is found through the ribbon's name, since the mask decides which position a code
  // gets.
  Select(page, kRibbonList, SelectRibbonItem(page, context->privateDm->Ribbon));
}

bool IsAlarm(uint32_t status) {
  return std::any_of(std::begin(kRibbonAlarms), std::end(kRibbonAlarms),
                     [&](const StatusText& alarm) { return alarm.code == status; });
}

// Asks the printer for its ribbon and status and starts the report's timer.
void QueryRibbon(ui::HWND page, SheetContext* context, uint16_t ribbon_before, uint32_t jobs) {
  PrivateDevmode* record = context->privateDm;
  // The query writes into a copy, so an answer of 0 or -1 leaves the sheet's record as it was.
  auto working = WorkingCopy(context);
  ValueSlots slots = {working->PrinterStatusWord, working->PrinterCardInput};
  // With jobs queued, or their number unknown, no slots are passed and the status word and card
  // input keep the values from the record.
  const int32_t result = QueryPrinterInfo(working.get(), context->publicDm, PrinterNameOf(context),
                                          context->printer, jobs == 0 ? &slots : nullptr);
  if (jobs == 0) {
    working->PrinterStatusWord = slots[kStatusWordSlot];
    working->PrinterCardInput = slots[kCardInputSlot];
  }
  if (result == 1) {
    record->PrinterStatusWord = working->PrinterStatusWord;
    record->PrinterCardInput = working->PrinterCardInput & 0xFF;
    const bool alarm = IsAlarm(working->PrinterStatusWord);
    // Compared with the ribbon from before the query. When they agree, the rules are not run and
    // only the single fields below are taken over.
    if (working->Ribbon != ribbon_before) {
      // The printer holds another ribbon: the record takes it with its rules.
      if (working->Ribbon == settings::kRibbonYmckk) working->RibbonMode = 1;
      // ApplyRules copies the whole working record back, so the values just stored go into it
      // first. Otherwise the card input reduced to its low byte would be replaced by the full
      // value.
      working->PrinterStatusWord = record->PrinterStatusWord;
      working->PrinterCardInput = record->PrinterCardInput;
      ApplyRules(context, *working);
    }
    // The message is left to a timer because a box opened here would stop the page halfway through
    // being filled. WM_TIMER arrives only once messages are processed again, and OnTimer shows the
    // text.
    ui::SetTimer(page, alarm ? kRibbonAlarmTimer : kSyncDoneTimer, 0);
    // Set after ApplyRules, which would overwrite them, and on both paths, so they are taken even
    // when the ribbon is the same.
    record->PrinterRibbonMask = working->PrinterRibbonMask;
    record->DuplexUnitPresent = working->DuplexUnitPresent;
    record->LaminatorPresent = working->LaminatorPresent;
    ApplyAtOnce(page);
  } else if (result == 0) {
    ui::SetTimer(page, kNoPrinterTimer, 0);
  } else if (result == -1) {
    ui::SetTimer(page, kSyncFailedTimer, 0);
  }
}

// Runs when the page opens, on a refresh and on a reset. With automatic ribbon on a local printer,
// each run asks the printer again.
void FillRibbonControls(ui::HWND page, SheetContext* context) {
  PrivateDevmode* record = context->privateDm;
  // As they were before the printer's answer may change them.
  const uint16_t ribbon = record->Ribbon;
  const uint8_t mode = record->RibbonMode;
  SendItem(page, kRibbonList, ui::CB_RESETCONTENT, 0, 0);
  // Counted before the query, because it decides whether QueryRibbon asks for the status and card
  // input too.
  const uint32_t jobs = CountQueuedJobs(context);
  if (!context->isNetwork && record->AutoRbCheck == 1) QueryRibbon(page, context, ribbon, jobs);
  // Must follow the query, which can change both the mask of offered ribbons and the current
  // ribbon.
  FillRibbonList(page, context);
  // Looks at the new ribbon but at the mode from before the query: if split was on and the printer
  // turns out to hold code 10, the mode is cleared.
  if (NoSplit(record->Ribbon) && mode == 1) record->RibbonMode = 0;
  // A network printer is not asked for its ribbon, so the automatic choice is switched off and
  // hidden and the list is left for the user.
  if (context->isNetwork) {
    Enable(page, kRibbonLabel, true);
    Enable(page, kRibbonList, true);
    Enable(page, kAutoRibbonBox, false);
    Check(page, kAutoRibbonBox, false);
    ui::ShowWindow(ui::GetDlgItem(page, kAutoRibbonBox), ui::SW_HIDE);
    if (record->AutoRbCheck == 1) {
      record->AutoRbCheck = 0;
      // The user did not make this change, so it is applied at once instead of waiting for Apply.
      ApplyAtOnce(page);
    }
  } else {
    const bool automatic = record->AutoRbCheck == 1;
    Enable(page, kRibbonLabel, !automatic);
    Enable(page, kRibbonList, !automatic);
    page::LoadBindingOf<PrivateDevmode>(page, kBindings, kAutoRibbonBox, *record);
  }
}

// ---- Card input ----

int CardInputItem(uint32_t value) {
  // Two stored values share the second item, so 2 is shown like 1. A value not named here shows as
  // the first item.
  if (value == 1 || value == 2) return 1;
  if (value == kCardInputAuto) return 2;
  return 0;
}

void FillCardInput(ui::HWND page, SheetContext* context) {
  const uint32_t language = LanguageOf(context);
  SendItem(page, kCardInputList, ui::CB_RESETCONTENT, 0, 0);
  // The order of the items is a contract: CardInputChosen turns the item's index into a value
  // through kValues, and CardInputItem does the reverse.
  for (const int32_t id : {kTextTop, kTextRight, kTextAuto}) {
    AddItem(page, kCardInputList, Text(id, language));
  }
  const bool has_field = settings::FindPrivateField(context->fieldTable, "CardIn") != nullptr;
  // When the field table has no "CardIn" entry the value is 1, which selects the second item.
  // Otherwise the low 16 bits of the value last stored are used.
  const uint32_t value = has_field ? (context->privateDm->PrinterCardInput & 0xFFFF) : 1;
  Select(page, kCardInputList, CardInputItem(value));
  // CountQueuedJobs answers 1 when it cannot ask, so the list is also disabled when the queue is
  // unknown.
  Enable(page, kCardInputList, CountQueuedJobs(context) == 0);
}

// Writes the card input: the printer's settings block is read, its byte 1
// changed and written back.
bool WriteCardInput(const std::u16string& device, uint32_t value) {
  const std::vector<uint8_t> read = CardInputReadRequest();
  std::vector<uint8_t> reply(kCardInputReadReplyCapacity, 0);
  // `got` can be larger than the buffer when the answer did not fit, or 0 when the port failed.
  // CardInputWriteRequest refuses both, so nothing is written on the strength of a bad read.
  const size_t got = ExchangePrinterCommand(device, read, reply);
  const auto write = CardInputWriteRequest(read, reply, got, value);
  if (!write) return false;
  std::vector<uint8_t> answer(kCardInputWriteReplyCapacity, 0);
  const size_t answered = ExchangePrinterCommand(device, *write, answer);
  // Sending the block is not enough: the change counts as made only when the printer's answer
  // repeats the head of the write request.
  return CardInputWriteAnswered(*write, answer, answered);
}

void CardInputChosen(ui::HWND page, SheetContext* context) {
  // Same order as the items added in FillCardInput.
  constexpr uint32_t kValues[] = {kCardInputTop, kCardInputRight, kCardInputAuto};
  const int item = Selection(page, kCardInputList);
  if (item < 0 || item > 2) return;
  const uint32_t value = kValues[item];
  const std::u16string device = DeviceNameOf(context);
  // Asked again at the moment of choice, since a job may have been queued after the list was
  // filled. The list is enabled or disabled to match.
  const bool idle = CountQueuedJobs(context) == 0;
  Enable(page, kCardInputList, idle);
  if (!idle) {
    Box(page, kJobsQueuedText, PrinterNameOf(context), ui::MB_ICONINFORMATION);
    return;
  }
  // The record already holds this value, so the printer is not written to and no message appears.
  if (context->privateDm->PrinterCardInput == value) return;
  if (WriteCardInput(device, value)) {
    // Stored only after the printer has answered, so a failed write leaves the record with the old
    // value.
    context->privateDm->PrinterCardInput = value;
    Box(page, kCardInputChangedText, device, ui::MB_ICONWARNING);
    Changed(page);
  } else {
    Box(page, kCardInputFailedText, device, ui::MB_ICONWARNING);
  }
}

// ---- Sides and orientation ----

void ShowPrintSides(ui::HWND page, SheetContext* context) {
  PrivateDevmode* record = context->privateDm;
  const uint16_t duplex = PublicField(context, spool::DM_DUPLEX, spool::DMDUP_SIMPLEX);
  if (duplex == spool::DMDUP_VERTICAL || duplex == spool::DMDUP_HORIZONTAL) {
    ui::CheckRadioButton(page, kSimplexRadio, kDuplexRadio, kDuplexRadio);
    // The back side box belongs to single-sided printing and the swap box to duplex, so one is
    // always disabled while the other may be used.
    Enable(page, kBackSideBox, false);
    Enable(page, kSwapSidesBox, true);
    Enable(page, kSplitRibbonBox, !NoSplitInDuplex(record->Ribbon));
  } else {
    ui::CheckRadioButton(page, kSimplexRadio, kDuplexRadio, kSimplexRadio);
    // Printing on the back needs the duplex unit, whose presence QueryRibbon takes from the
    // printer's answer.
    Enable(page, kBackSideBox, record->DuplexUnitPresent != 0);
    Enable(page, kSplitRibbonBox, false);
    Enable(page, kSwapSidesBox, false);
  }
  // Two bits, so 0 to 3 are valid; a larger value is shown as no box checked but is not changed in
  // the record. A value of 2 checks the swap box alone.
  const uint16_t use_back = record->UseBack <= 3 ? record->UseBack : 0;
  Check(page, kBackSideBox, use_back & 1);
  Check(page, kSwapSidesBox, use_back & 2);
  page::LoadBindingOf<PrivateDevmode>(page, kBindings, kSplitRibbonBox, *record);
  // Runs the rules on the record in place, without a working copy, so showing the sides can also
  // change the record.
  settings::ApplyRibbonRules(context->publicDm, record, record, record);
}

void ShowOrientation(ui::HWND page, SheetContext* context) {
  // A DEVMODE without an orientation is shown as landscape, as 2 is the value for landscape.
  const bool landscape = PublicField(context, spool::DM_ORIENTATION, 2) == 2;
  ui::CheckRadioButton(page, kPortraitRadio, kLandscapeRadio,
                       landscape ? kLandscapeRadio : kPortraitRadio);
  Check(page, kOrientationLockBox, context->privateDm->OrientationLocked != 0);
}

void RefreshPage(ui::HWND page, SheetContext* context) {
  FillCardThickness(page, context);
  // Comes before the card input and the sides: the printer's answer can change the card input, the
  // ribbon and the duplex unit, which the calls after it display.
  FillRibbonControls(page, context);
  FillCardInput(page, context);
  ShowCopies(page, context);
  ShowPrintSides(page, context);
  ShowOrientation(page, context);
  Repaint(page, kSidesPicture);
  Repaint(page, kCardSizePicture);
  Repaint(page, kRibbonPicture);
}

void SetTexts(ui::HWND page, SheetContext* context) {
  const uint32_t language = LanguageOf(context);
  for (const auto& [text_id, control] : kCardControlTexts) {
    ui::SetDlgItemTextW(page, control, Text(text_id, language));
  }
}

// Reset: the page's fields back to their defaults; whether any changed.
bool Reset(ui::HWND page, SheetContext* context) {
  // Defaults are built in fresh records and compared field by field, so fields that do not belong
  // to this page keep their values.
  auto defaults = std::make_unique<PrivateDevmode>();
  settings::SetPrivateDefaults(nullptr, defaults.get());
  spool::DevMode public_defaults{};
  settings::SetPublicDefaults(nullptr, &public_defaults);
  spool::DevMode* dm = context->publicDm;
  PrivateDevmode* record = context->privateDm;
  bool changed = false;
  const auto take_public = [&](uint32_t flag, int16_t now, int16_t wanted) {
    if (now == wanted) return;
    // Goes through SetPublicField instead of writing to `dm`, as the other handlers here do for
    // the public fields.
    SetPublicField(context, flag, static_cast<uint16_t>(wanted));
    changed = true;
  };
  take_public(spool::DM_COPIES, dm->dmCopies, public_defaults.dmCopies);
  take_public(spool::DM_DUPLEX, dm->dmDuplex, public_defaults.dmDuplex);
  take_public(spool::DM_ORIENTATION, dm->dmOrientation, public_defaults.dmOrientation);
  const auto take = [&](auto& field, const auto& wanted) {
    if (field == wanted) return;
    field = wanted;
    changed = true;
  };
  take(record->Duplex, defaults->Duplex);
  take(record->UseBack, defaults->UseBack);
  take(record->CardType, defaults->CardType);
  // The card input list shows PrinterCardInput, a different field that is not reset here, so a
  // reset sends nothing to the printer.
  take(record->CardIn, defaults->CardIn);
  take(record->Ribbon, defaults->Ribbon);
  take(record->RibbonMode, defaults->RibbonMode);
  take(record->AutoRbCheck, defaults->AutoRbCheck);
  take(record->SpcPrnSide, defaults->SpcPrnSide);
  take(record->Unit, defaults->Unit);
  take(record->OrientationLocked, defaults->OrientationLocked);
  // Runs after the fields are back, so it works with the default ribbon and automatic setting.
  // What it changes itself does not count in the returned flag.
  FillRibbonControls(page, context);
  return changed;
}

void RunUnitDialog(ui::HWND page, SheetContext* context) {
  const auto dialog = process::LoadDialogTemplate(UiModule().resources,
                                                  process::ResourceName::Id(kUnitDialogTemplate));
  if (dialog) {
    // Can live on the stack because the dialog is modal and has ended before the record goes out
    // of scope.
    DialogRecord record;
    record.sheet = context;
    if (ui::DialogBoxIndirectParamW(*dialog, page, &UnitDialogProc,
                                    reinterpret_cast<ui::LPARAM>(&record)) != 0) {
      // Reached only for a nonzero result; a result of 0 leaves the labels, the size list and the
      // changed mark alone.
      SetTexts(page, context);
      FillCardSizes(page, context);
      Changed(page);
    }
  }
  ui::SetFocus(ui::GetDlgItem(page, kUnitButton));
}

// ---- Commands ----

void CardSizeChosen(ui::HWND page, SheetContext* context) {
  const int item = Selection(page, kCardSizeList);
  if (item < 0) return;
  // The list holds only names, so the chosen form is looked up again by its text.
  const std::u16string name = ItemText(page, kCardSizeList, item, kFormItemChars);
  settings::FormDesc desc{};
  const int index = settings::FindFormIndex(context->printer, name, &desc);
  uint32_t width = desc.width, length = desc.height;
  if (index == settings::kCustomFormIndex) {
    // The custom sizes are in tenths of a millimetre and are raised to the unit of the form sizes,
    // so both cases can share the division below: 540 becomes 54000 and then 540 again.
    width = context->privateDm->CustomWidth * 100;
    length = context->privateDm->CustomLength * 100;
  }
  SetPublicField(context, spool::DM_PAPERSIZE, static_cast<uint16_t>(index));
  SetPublicField(context, spool::DM_PAPERWIDTH, width / 100);
  SetPublicField(context, spool::DM_PAPERLENGTH, length / 100);
  // `name` must stay alive through this call because only its address is passed.
  SetPublicField(context, spool::DM_FORMNAME, reinterpret_cast<uintptr_t>(name.c_str()));
  Repaint(page, kCardSizePicture);
  Changed(page);
}

void DuplexChosen(ui::HWND page, SheetContext* context, bool duplex) {
  PrivateDevmode* record = context->privateDm;
  const uint16_t wanted = duplex ? spool::DMDUP_VERTICAL : spool::DMDUP_SIMPLEX;
  // Only the single-sided choice is skipped when it is already in force. Choosing duplex always
  // goes on, so a stored horizontal duplex becomes vertical.
  if (!duplex &&
      PublicField(context, spool::DM_DUPLEX, spool::DMDUP_SIMPLEX) == spool::DMDUP_SIMPLEX)
    return;
  auto working = WorkingCopy(context);
  working->Duplex = duplex ? 1 : 0;
  // Set before the rules run, because ApplyRules hands them the public DEVMODE and they must see
  // the new duplex.
  SetPublicField(context, spool::DM_DUPLEX, wanted);
  ApplyRules(context, *working);
  // Has to follow ApplyRules, which overwrites the whole record with the working copy.
  if (record->DuplexOverride != 0) record->DuplexValue = wanted;
  ShowPrintSides(page, context);
  Repaint(page, kSidesPicture);
  Changed(page);
}

void RibbonChosen(ui::HWND page, SheetContext* context) {
  PrivateDevmode* record = context->privateDm;
  const int item = Selection(page, kRibbonList);
  // Compares list positions, so choosing the current ribbon again does nothing.
  if (item < 0 || item == SelectRibbonItem(page, record->Ribbon)) return;
  auto working = WorkingCopy(context);
  const int code = RibbonCodeOfItem(page, item);
  working->Ribbon = static_cast<uint16_t>(code);
  // The split box matters only in duplex. In single-sided printing ShowPrintSides keeps it
  // disabled, so its state and the mode are left to the rules.
  if (PublicField(context, spool::DM_DUPLEX, spool::DMDUP_SIMPLEX) != spool::DMDUP_SIMPLEX) {
    if (NoSplit(code)) {
      Enable(page, kSplitRibbonBox, false);
      Check(page, kSplitRibbonBox, false);
      working->RibbonMode = 0;
    } else {
      if (code == settings::kRibbonYmckk) {
        // This ribbon starts with split on, but the box is still enabled below, so the user can
        // clear it.
        working->RibbonMode = 1;
        Check(page, kSplitRibbonBox, true);
      }
      Enable(page, kSplitRibbonBox, true);
    }
  }
  ApplyRules(context, *working);
  Repaint(page, kRibbonPicture);
  Changed(page);
}

// The side boxes: bit 0 of "UseBack" is the back side, bit 1 the swap.
void SideBoxClicked(ui::HWND page, SheetContext* context, int control) {
  // A reference into the record, so the assignment below is the store. A value outside the two
  // bits is left untouched.
  uint16_t& use_back = context->privateDm->UseBack;
  if (use_back > 3) return;
  const uint16_t bit = control == kBackSideBox ? 1 : 2;
  // Changes only the clicked box's bit: with 3 stored, clearing the swap box gives 3 & ~2 = 1 and
  // the back side stays on.
  const uint16_t next = Checked(page, control) ? (use_back | bit) : (use_back & ~bit);
  if (next == use_back) return;
  use_back = next;
  Repaint(page, kSidesPicture);
  Changed(page);
}

// A bound control's command: the store into a working copy, its rules, the
// sheet's notice.
void StoreBound(ui::HWND page, SheetContext* context, int control, uint16_t code) {
  auto working = WorkingCopy(context);
  const auto* row = page::StoreBinding<PrivateDevmode>(page, kBindings, *working, control, code);
  // No row means that this notification stored nothing, so the record is left alone and the page
  // is not marked changed.
  if (!row) return;
  if (row->rules & kRerunRibbonRules) {
    ApplyRules(context, *working);
  } else {
    std::memcpy(context->privateDm, working.get(), sizeof(PrivateDevmode));
  }
  // Must come after the copy back, since the refresh reads the sheet's record. This is how
  // checking the automatic ribbon box leads to QueryRibbon.
  if (row->rules & kRefreshWholePage) RefreshPage(page, context);
  Changed(page);
}

void OnCommand(ui::HWND page, SheetContext* context, int control, uint16_t code) {
  PrivateDevmode* record = context->privateDm;
  // Bound controls are dealt with before the switch, so a case added below for one of them would
  // never run.
  if (page::FindBinding<PrivateDevmode>(kBindings, control)) {
    StoreBound(page, context, control, code);
    return;
  }
  switch (control) {
    case kCardSizeList:
      if (code == ui::CBN_SELCHANGE) CardSizeChosen(page, context);
      return;
    case kPortraitRadio:
    case kLandscapeRadio: {
      if (code != ui::BN_CLICKED || !Checked(page, control)) return;
      const uint16_t wanted = control == kPortraitRadio ? 1 : 2;
      // The wanted value is also the default, so a DEVMODE without an orientation counts as
      // already right and nothing is stored.
      if (PublicField(context, spool::DM_ORIENTATION, wanted) == wanted) return;
      SetPublicField(context, spool::DM_ORIENTATION, wanted);
      // The locked value follows the user's choice, so it does not fall behind when the
      // orientation is changed with the lock on.
      record->LockedOrientation = wanted;
      Repaint(page, kSidesPicture);
      Changed(page);
      return;
    }
    case kSimplexRadio:
    case kDuplexRadio:
      if (code == ui::BN_CLICKED && Checked(page, control))
        DuplexChosen(page, context, control == kDuplexRadio);
      return;
    case kRibbonList:
      if (code == ui::CBN_SELCHANGE) RibbonChosen(page, context);
      return;
    case kBackSideBox:
    case kSwapSidesBox:
      if (code == ui::BN_CLICKED) SideBoxClicked(page, context, control);
      return;
    case kOrientationLockBox:
      if (code != ui::BN_CLICKED) return;
      if (Checked(page, control) && record->OrientationLocked == 0) {
        record->OrientationLocked = 1;
        // Takes the orientation in force when the box is checked, or landscape when the DEVMODE
        // has none.
        record->LockedOrientation =
            PublicField(context, spool::DM_ORIENTATION, spool::DMORIENT_LANDSCAPE);
        Changed(page);
      } else if (!Checked(page, control) && record->OrientationLocked == 1) {
        record->OrientationLocked = 0;
        Changed(page);
      }
      return;
    case kCardInputList:
      if (code == ui::CBN_SELCHANGE) CardInputChosen(page, context);
      return;
    case kUnitButton:
      if (code == ui::BN_CLICKED) RunUnitDialog(page, context);
      return;
    case kResetButton:
      if (code != ui::BN_CLICKED) return;
      // If the copies edit still has the focus, this makes it handle its loss now, so a half-typed
      // number is settled before the reset and not after it.
      ui::SetFocus(ui::GetDlgItem(page, kResetButton));
      if (Reset(page, context)) {
        RefreshPage(page, context);
        Changed(page);
      }
      // Set again because CopiesLeft may have pulled the focus back to the edit.
      ui::SetFocus(ui::GetDlgItem(page, kResetButton));
      return;
    case kCopiesEdit:
      if (code == ui::EN_KILLFOCUS) {
        CopiesLeft(page, context);
      } else if (code == ui::EN_CHANGE) {
        bool empty = false;
        // Typing only marks the page changed. The number is checked and stored when the edit loses
        // the focus.
        if (CopiesTyped(page, &empty) != PublicField(context, spool::DM_COPIES, 1)) Changed(page);
      }
      return;
    default:
      return;
  }
}

void OnTimer(ui::HWND page, SheetContext* context, uintptr_t id) {
  // Stopped before the message box opens: the box runs its own message loop, and a timer still
  // running would open one box after another.
  ui::KillTimer(page, id);
  const uint32_t language = LanguageOf(context);
  const std::u16string caption = DeviceNameOf(context);
  switch (id) {
    case kNoPrinterTimer:
      Box(page, Text(kTextNoPrinter, language), caption, ui::MB_ICONINFORMATION);
      return;
    case kSyncFailedTimer:
      Box(page, Text(kTextSyncFailed, language), caption, ui::MB_ICONINFORMATION);
      return;
    case kSyncDoneTimer:
      Box(page, Text(kTextSyncDone, language), caption, ui::MB_ICONINFORMATION);
      return;
    case kRibbonAlarmTimer: {
      // Used when the status in the record matches none of the alarms by the time the timer fires.
      int32_t text = kTextRfidError;
      for (const StatusText& alarm : kRibbonAlarms) {
        if (alarm.code == context->privateDm->PrinterStatusWord) text = alarm.textId;
      }
      Box(page, Text(text, language), caption, ui::MB_ICONWARNING);
      return;
    }
    default:
      return;
  }
}

intptr_t OnDrawItem(SheetContext* context, const ui::DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kSidesPicture: {
      const uint16_t orientation = PublicField(context, spool::DM_ORIENTATION, 1);
      uint16_t duplex = spool::DMDUP_SIMPLEX;
      // A DEVMODE without the duplex field is drawn as single-sided, for which 1 is the value.
      if (GetPublicField(context, spool::DM_DUPLEX, &duplex) != S_OK) duplex = 1;
      const bool landscape = orientation == 2;
      const uint16_t front = landscape ? kLandscapeFront : kPortraitFront;
      const uint16_t back = landscape ? kLandscapeBack : kPortraitBack;
      if (duplex == spool::DMDUP_SIMPLEX) {
        pages::DrawPngCentered(item, front, false);
      } else {
        pages::DrawPngPairPreview(front, back, item);
      }
      return 1;
    }
    case kRibbonPicture:
      // A code without a picture draws nothing, but the message still counts as handled.
      if (const uint16_t picture = RibbonPicture(context->privateDm->Ribbon))
        pages::DrawPngCentered(item, picture, false);
      return 1;
    case kCardSizePicture: {
      const int32_t width = PublicField(context, spool::DM_PAPERWIDTH, 0);
      const int32_t length = PublicField(context, spool::DM_PAPERLENGTH, 0);
      // The longer side is passed first whatever the stored order: 540 by 856 is drawn as 856 by
      // 540.
      pages::DrawCardSizePreview(item, std::max(width, length), std::min(width, length));
      return 1;
    }
    default:
      return 0;
  }
}

void Initialise(ui::HWND page, SheetContext* context) {
  // Comes first because the sheet chrome and the labels below are written in the language settled
  // here.
  SettleUiLanguage(&context->privateDm->UiLanguage, context->printer);
  for (int strip = kFrameStripFirst; strip <= kFrameStripLast; ++strip)
    pages::RemoveClientEdge(page, strip);
  pages::SetPreviewResources(UiModule().resources);
  SetUpSheetChrome(page, context->privateDm->UiLanguage);
  gdi::HDC dc = ui::GetDC(page);
  // A negative height asks for the size of the characters without the internal leading. At 96 dots
  // per inch, 10 points give 10 * 96 / 72 = 13.3, so the height is -13. The page owns this font
  // until WM_DESTROY.
  context->shared.pageFont = gdi::CreateFontW(
      -gdi::MulDiv(kPageFontPoints, gdi::GetDeviceCaps(dc, LOGPIXELSY), kPointsPerInch), 0, 0, 0,
      kFontWeight, 0, 0, 0, 0, 0, 0, 0, 0, uirc::kFontFace);
  ui::ReleaseDC(page, dc);
  SetTexts(page, context);
  FillCardThickness(page, context);
  FillCardSizes(page, context);
  SetUpCopies(page, context);
  // Before the card input and the sides for the same reason as in RefreshPage: the printer's
  // answer may change what they show.
  FillRibbonControls(page, context);
  FillCardInput(page, context);
  ShowPrintSides(page, context);
  ShowOrientation(page, context);
  // Acts on the window class and not on this window alone, so other windows of the same class in
  // the process lose their class cursor too.
  ui::SetClassLongPtrW(page, ui::GCL_HCURSOR, 0);
}

intptr_t OnNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      return page::PageShown(page, context, 1);
    case ui::PSN_APPLY: {
      // The core options are pushed once per apply, by this page.
      context->coreOptionsDone = 0;
      const intptr_t answered = page::AnswerApply(page, context);
      context->coreOptionsDone = 1;
      return answered;
    }
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    case ui::UDN_DELTAPOS:
      // Other up-down controls on the page get 0, meaning not handled.
      if (header->idFrom == kCopiesUpDown) {
        CopiesStep(page, context, reinterpret_cast<const ui::NMUPDOWN*>(header));
        // A dialog procedure returns its real answer through this slot, and 0 lets the up-down go
        // ahead with the step.
        ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

constexpr size_t kReplyEcho = 12;  // a reply repeats the request's first 12 bytes
constexpr size_t kSetupBlockAt = 22;
constexpr size_t kSetupBlockBytes = 34;
// 22 + 34 = 56, the shortest reply that holds the whole block.
constexpr size_t kReadReplyNeeded = kSetupBlockAt + kSetupBlockBytes;
// Equal to kReadReplyNeeded only by value: this one is a 20-byte head plus a payload of 34 + 2
// bytes.
constexpr size_t kWriteRequestBytes = 56;
constexpr printerport::CommandCode kCardSetupWriteCode = {0x1C, 0x03, 0x02, 0x01};

bool Echoes(std::span<const uint8_t> reply, size_t received, std::span<const uint8_t> request) {
  // The count of received bytes and the spans are checked separately, since the count comes from
  // the port and may not match the buffer. All three must cover 12 bytes before any are compared.
  return received >= kReplyEcho && reply.size() >= kReplyEcho && request.size() >= kReplyEcho &&
         std::equal(request.begin(), request.begin() + kReplyEcho, reply.begin());
}

bool OwnMessage(ui::HWND page, SheetContext* context, ui::UINT message, ui::WPARAM wparam,
                ui::LPARAM lparam, intptr_t* result) {
  switch (message) {
    case ui::WM_DESTROY:
      if (context->shared.pageFont) gdi::DeleteObject(context->shared.pageFont);
      // Cleared so that a second WM_DESTROY would not delete the font twice.
      context->shared.pageFont = nullptr;
      *result = 0;
      return true;
    case ui::WM_TIMER:
      OnTimer(page, context, wparam);
      *result = 1;
      return true;
    case ui::WM_DRAWITEM:
      *result = OnDrawItem(context, reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
      return true;
    case WM_NCCALCSIZE:
      sys::OutputDebugStringA("WM_NCCALCSIZE");
      *result = 0;
      return true;
    default:
      return false;
  }
}

// The handlers read the private record without testing for null, so they depend on the need stated
// in the last entry.
constexpr page::PageHandlers kPageHandlers = {.command = &OnCommand,
                                              .notify = &OnNotify,
                                              .firstStrip = kFrameStripFirst,
                                              .lastStrip = kFrameStripLast,
                                              .initialise = &Initialise,
                                              .own = &OwnMessage,
                                              .needs = page::PageNeeds::BothRecords};

}  // namespace
}  // namespace card_page

std::vector<uint8_t> CardInputReadRequest() {
  // Carries no payload. Its first 12 bytes are what the reply must repeat, so the same request has
  // to be passed on to CardInputWriteRequest.
  return printerport::FrameCommandPacket(kCardInputRequestCode, {0, 0, 0, 0}, {});
}

std::optional<std::vector<uint8_t>> CardInputWriteRequest(std::span<const uint8_t> read_request,
                                                          std::span<const uint8_t> reply,
                                                          size_t received, uint32_t value) {
  // Checked before any byte of the block is touched. A reply of 55 bytes is refused and one of 56
  // is enough; a count larger than the buffer means the answer was never copied into it.
  if (received < card_page::kReadReplyNeeded || received > reply.size() ||
      !card_page::Echoes(reply, received, read_request)) {
    return std::nullopt;
  }
  // Bytes 22 to 55 of the reply, taken over unchanged so that the other settings in the block go
  // back to the printer as they came.
  std::vector<uint8_t> payload(
      reply.begin() + card_page::kSetupBlockAt,
      reply.begin() + card_page::kSetupBlockAt + card_page::kSetupBlockBytes);
  // Byte 1 of the block was byte 23 of the reply and becomes byte 21 of the request. Only the low
  // 8 bits of the value are sent.
  payload[1] = static_cast<uint8_t>(value);
  payload.resize(payload.size() + 2, 0);  // two unused bytes after the block
  std::vector<uint8_t> write =
      printerport::FrameCommandPacket(card_page::kCardSetupWriteCode, {0, 0, 0, 0}, payload);
  // Guards the length the printer is sent: if the framing or the block size changes, no request is
  // made.
  if (write.size() != card_page::kWriteRequestBytes) return std::nullopt;
  return write;
}

bool CardInputWriteAnswered(std::span<const uint8_t> write_request, std::span<const uint8_t> reply,
                            size_t received) {
  return received <= reply.size() && card_page::Echoes(reply, received, write_request);
}

size_t ExchangePrinterCommand(std::u16string_view printer_name, std::span<const uint8_t> request,
                              std::span<uint8_t> reply) {
  printerport::PrinterPort port(printerport::PortSettings::UiPlugin());
  printerport::PortHandle handle = printerport::kInvalidPortHandle;
  printerport::PortKind kind = printerport::PortKind::Unknown;
  printerport::OpenOptions probe;
  // The first open serves to find out the kind of port; what follows depends on it.
  probe.probeOnly = true;
  if (port.OpenPrinterPort(printer_name, handle, kind, nullptr, probe) != 1) return 0;
  const std::vector<uint8_t> bytes(request.begin(), request.end());
  auto answer = printerport::PortReply::Allocate();
  if (kind == printerport::PortKind::TcpIp) {
    // A TCP/IP port is not used through the probe's handle: that is closed and a full connection
    // is opened for the exchange.
    port.PortClose(handle, kind);
    printerport::PortHandle connection = printerport::kInvalidPortHandle;
    if (port.OpenPrinterPort(printer_name, connection, kind) == 1) {
      port.PortExchangeAndClose(connection, kind, bytes, answer, card_page::kExchangePauseMs);
    }
    port.PortClose(connection, kind);
  } else if (kind == printerport::PortKind::Usb || kind == printerport::PortKind::Hid) {
    // The probe's handle serves for the exchange itself here. The result of the call is not looked
    // at, because the callers judge by the bytes received.
    port.PortExchange(handle, kind, bytes, answer, card_page::kExchangePauseMs);
    port.PortClose(handle, kind);
  } else {
    port.PortClose(handle, kind);
    return 0;
  }
  const auto received = answer.bytes();
  // An answer too long for the buffer is not copied, yet its full size is returned: 70 bytes for a
  // buffer of 64 return 70 and leave the buffer as it was. Callers must compare the count with
  // their buffer.
  if (received.size() <= reply.size()) std::copy(received.begin(), received.end(), reply.begin());
  return received.size();
}

uint32_t CountQueuedJobs(const SheetContext* sheet) {
  // An unknown queue counts as one job, so the card input stays locked instead of being changed
  // under a job that might be printing.
  if (!sheet || !sheet->printer) return 1;
  const auto info = spool::GetPrinter2(sheet->printer);
  return info ? info->jobs : 1;
}

int SelectRibbonItem(ui::HWND page, int code) {
  const std::u16string name(settings::RibbonName(code));
  // The search starts at the first item, compares the beginning of each text and ignores case. A
  // ribbon that is not in the list gives item 0.
  const auto found =
      page::SendItem(page, kRibbonList, ui::CB_FINDSTRING, static_cast<ui::WPARAM>(-1),
                     reinterpret_cast<ui::LPARAM>(name.c_str()));
  return found == ui::CB_ERR ? 0 : static_cast<int>(found);
}

int RibbonCodeOfItem(ui::HWND page, int index) {
  // The way back from SelectRibbonItem goes through the text too, but needs an exact match with a
  // ribbon name; a text that matches none gives code 0.
  const std::u16string text =
      card_page::ItemText(page, kRibbonList, index, card_page::kRibbonItemChars);
  for (int code = 0; code < settings::kRibbonCount; ++code) {
    if (settings::RibbonName(code) == text) return code;
  }
  return 0;
}

intptr_t CardPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  // Messages reach the handlers above through the shared page procedure and the table passed here,
  // so a new message for this page belongs in OwnMessage.
  return page::PageProcedure(page, message, wparam, lparam, card_page::kPageHandlers);
}

}  // namespace qvk::driver
