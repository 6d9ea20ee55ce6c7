/*
 * Handles the messages of the maintenance tab in the printing preferences and runs the windows its
 * buttons open. The page procedure keeps the sheet context at WM_INITDIALOG and fetches it again
 * for later messages. A button click wraps that context in a DialogRecord, which the print-test
 * dialog and the information sheet borrow while they are up. The dialog turns the checked radio
 * into a byte span for SendPrintTest, which reports the whole spooler sequence as one bool. The
 * third button starts a separate utility, which the page ends when it is destroyed.
 */
#include "driver/ui/plugin/pages/maintenance_page.h"

#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/process/dialog_resource.h"
#include "platform/spool/drivers.h"
#include "platform/spool/jobs.h"
#include "platform/text/format.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr uint32_t kMaintenancePageId = 6;  // the page id the sheet records
constexpr size_t kDriverVersionChars = 64;
constexpr int32_t kTextCouldNotSend = 189;
constexpr int32_t kTextNameRefused = 190;

// {text id, control id} of the page's labels, and the controls in the page font.
constexpr std::pair<int32_t, int> kMaintenanceTexts[] = {
    {67, kPrintTestLabel},      {68, 1050}, {69, kPrinterInfoLabel}, {70, 1500},
    {71, kPrinterSettingLabel}, {72, 1322},
};
// The last two entries have no text id in kMaintenanceTexts: their content is the printer name and
// the driver version, filled in by SetMaintenancePageTexts.
constexpr int kPageFontControls[] = {
    kPrintTestLabel,      1050, kPrinterInfoLabel,       1500,
    kPrinterSettingLabel, 1322, kMaintenancePrinterName, kDriverVersionText};
// Used twice: initialisation removes the client edge of these controls, and
// MaintenanceStaticColour gives them the strip brush instead of a transparent background.
constexpr int kMaintenanceFrameStrips[] = {1569, 1570, 1571, 1572};

// Ties a button to its picture ids, in the order normal, hover, pressed: 1263, 1262, 1264 for the
// print-test button.
struct ImageButton {
  int control;
  PngButtonImages images;
};
constexpr ImageButton kImageButtons[] = {
    {kPrintTestButton, {1263, 1262, 1264, 0}},
    {kPrinterInfoButton, {1266, 1265, 1267, 0}},
    {kPrinterSettingButton, {1269, 1268, 1270, 0}},
};

// The print-test dialog's texts and caption, and its picture.
constexpr std::pair<int32_t, int> kPrintTestTexts[] = {
    {74, 1512},
    {75, kTestCardRadio},
    {76, kTechnologicalTestRadio},
    {kTextOk, ui::IDOK_COMMAND},
    {kTextCancel, ui::IDCANCEL_COMMAND},
};
constexpr int32_t kTextPrintTestCaption = 73;
// The same picture that the print-test button shows in its normal state.
constexpr uint16_t kPrintTestPng = 1263;

// Passes a missing record on as a null sheet, so callers need only one null check further down.
const SheetContext* SheetOf(const DialogRecord* record) { return record ? record->sheet : nullptr; }
std::u16string PrinterOf(const SheetContext* sheet) {
  return sheet ? page::PrinterNameOf(sheet) : std::u16string();
}

void SetMaintenancePageTexts(ui::HWND page, SheetContext* context) {
  for (const int control : kPageFontControls) {
    ui::SendMessageW(ui::GetDlgItem(page, control), ui::WM_SETFONT,
                     reinterpret_cast<ui::WPARAM>(context->shared.pageFont), 1);
  }
  page::SetControlTexts(page, kMaintenanceTexts, page::LanguageOf(context));
  ui::SetDlgItemTextW(page, kMaintenancePrinterName, page::PrinterNameOf(context));
  uint64_t version = 0;
  bool known = false;
  // Asks the spooler through the sheet's open printer handle. If that fails, the page still opens
  // and shows the label with nothing after it.
  if (const auto driver = spool::GetPrinterDriver6(context->printer)) {
    version = driver->driverVersion;
    known = true;
  }
  std::u16string shown = known ? DriverVersionText(version) : u"Driver Version: ";
  // The limit counts a terminator, so at most 63 characters stay. A formatted version does not
  // reach it: 16 characters of label plus four parts of up to 5 digits and 3 dots make 39.
  if (shown.size() >= kDriverVersionChars) shown.resize(kDriverVersionChars - 1);
  ui::SetDlgItemTextW(page, kDriverVersionText, shown);
}

void InitMaintenancePage(ui::HWND page, SheetContext* context) {
  for (const int control : {kPrintTestButton, kPrinterInfoButton, kPrintTestLabel, 1050,
                            kPrinterInfoLabel, 1500, kPrinterSettingLabel, 1322}) {
    ui::EnableWindow(ui::GetDlgItem(page, control), true);
  }
  // The utility is offered only for a printer that is not a network connection, so its button is
  // left out of the loop above and follows isNetwork.
  ui::EnableWindow(ui::GetDlgItem(page, kPrinterSettingButton), context->isNetwork == 0);
  for (const int strip : kMaintenanceFrameStrips) pages::RemoveClientEdge(page, strip);
  SetMaintenancePageTexts(page, context);
  // Registers the pictures that the WM_DRAWITEM branch draws from. WM_DESTROY undoes this with
  // ForgetPngButtons.
  for (const ImageButton& button : kImageButtons)
    RegisterPngButton(page, button.control, button.images);
}

// Answers WM_CTLCOLORSTATIC: the returned brush paints the control's background, while the text
// colour and background mode are set on the DC it is about to draw with.
intptr_t MaintenanceStaticColour(ui::HDC dc, int control) {
  for (const int strip : kMaintenanceFrameStrips) {
    if (control == strip) return reinterpret_cast<intptr_t>(page::FrameStripBrush());
  }
  // Transparent text and the null brush belong together: neither paints behind the letters, so the
  // page's white background shows through.
  ui::SetBkMode(dc, ui::TRANSPARENT);
  gdi::COLORREF colour = kMaintenanceTextColour;
  if (control == kPrintTestLabel) colour = kPrintTestColour;
  if (control == kPrinterSettingLabel) colour = kPrinterSettingColour;
  if (control == kPrinterInfoLabel) colour = kPrinterInfoColour;
  ui::SetTextColor(dc, colour);
  return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::NULL_BRUSH));
}

void MaintenancePageCommand(ui::HWND page, SheetContext* context, int control, int code) {
  // WM_COMMAND also carries other notification codes, such as focus changes; only a real click may
  // open something.
  if (code != ui::BN_CLICKED) return;
  // Lives on the stack and is lent by address. That works because the dialog and the sheet are
  // modal: both calls below return only after their window has closed. A modeless window would be
  // left with a dangling pointer.
  DialogRecord record;
  record.sheet = context;
  switch (control) {
    case kPrintTestButton:
      if (const auto dialog = process::LoadDialogTemplate(
              UiModule().resources, process::ResourceName::Id(kPrintTestTemplate))) {
        ui::DialogBoxIndirectParamW(*dialog, page, &PrintTestDialogProc,
                                    reinterpret_cast<ui::LPARAM>(&record));
      }
      return;
    case kPrinterInfoButton:
      ShowPrinterInfoSheet(&record, page);
      return;
    case kPrinterSettingButton: {
      const ToolSheet sheet = page::ToolSheetOf(context);
      if (!LaunchUtilityTool(sheet)) {
        // Nothing started: without a word the button would seem dead.
        ui::MessageBoxW(page, page::Text(kTextNameRefused, page::LanguageOf(context)),
                        sheet.printerName, ui::MB_OK | ui::MB_ICONWARNING);
      }
      return;
    }
    default:
      return;
  }
}

intptr_t MaintenancePageNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  if (!header) return 0;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      // Passes this page's id along, so the sheet's record of the current page becomes 6 when the
      // tab is shown.
      return page::PageShown(page, context, kMaintenancePageId);
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    default:
      return 0;
  }
}

// ---- The print-test dialog ----

void InitPrintTestDialog(ui::HWND dialog, DialogRecord* record) {
  // Keeps the record with the dialog, because only WM_INITDIALOG receives it as a parameter and
  // PrintTestCommand needs it later.
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(record));
  const uint32_t language = page::LanguageOf(SheetOf(record));
  page::SetControlTexts(dialog, kPrintTestTexts, language);
  ui::SetWindowTextW(dialog, page::Text(kTextPrintTestCaption, language));
}

void PrintTestCommand(ui::HWND dialog, int control) {
  if (control == ui::IDCANCEL_COMMAND) {
    ui::EndDialog(dialog, 0);
    return;
  }
  // Clicks on the radios arrive here too. They need no action, since the checked state is read
  // only at OK.
  if (control != ui::IDOK_COMMAND) return;
  // Stays empty when neither radio is checked; the job is then sent with no bytes in it, and that
  // counts as success.
  std::span<const uint8_t> data;
  if (ui::IsDlgButtonChecked(dialog, kTestCardRadio) == ui::BST_CHECKED) {
    data = kTestCardCommand;
  } else if (ui::IsDlgButtonChecked(dialog, kTechnologicalTestRadio) == ui::BST_CHECKED) {
    data = kTechnologicalTestCommand;
  }
  const SheetContext* sheet = SheetOf(DialogRecordOf(dialog));
  const std::u16string printer = PrinterOf(sheet);
  if (!SendPrintTest(printer, data)) {
    // A test that never left would otherwise close as if it had been printed.
    ui::MessageBoxW(dialog, page::Text(kTextCouldNotSend, page::LanguageOf(sheet)), printer,
                    ui::MB_OK | ui::MB_ICONWARNING);
  }
  ui::EndDialog(dialog, 1);
}

// ---- The information sheet ----

constexpr uint32_t kInfoTextChars = 128;
constexpr int32_t kTextInfoCaption = 170;
constexpr int kLandscape = 2;  // the card page size is the landscape one

// Text ids 174 to 177 each appear twice because the graphics and text areas carry the same kind of
// headings: 174, "Horizontal" in English, goes to both 1479 and 1483.
constexpr std::pair<int32_t, int> kSystemInfoTexts[] = {
    {171, 1473}, {172, 1095}, {173, 1103}, {174, 1479}, {174, 1483}, {175, 1001},
    {175, 1484}, {176, 1480}, {176, 1485}, {177, 1481}, {177, 1486},
};

void SetNumber(ui::HWND page, int control, uint32_t value) {
  ui::SetDlgItemTextW(page, control, text::FormatW(u"%u", value));
}

void InitSystemInfoPage(ui::HWND page, const DialogRecord* record) {
  const SheetContext* sheet = SheetOf(record);
  const uint32_t language = page::LanguageOf(sheet);
  for (const auto& [text_id, control] : kSystemInfoTexts)
    ui::SetDlgItemTextW(page, control, page::Text(text_id, language, kInfoTextChars));
  SetNumber(page, kResolutionValue, kSystemInfoResolution);
  // Zeroed first, so the fields have defined values whatever the call below fills in. Without a
  // sheet the call gets a null private devmode.
  settings::CardPageSize size{};
  settings::GetCardPageSize(sheet ? sheet->privateDm : nullptr, 0, kLandscape, &size);
  // Graphics and text share one printable area, so the same width, and below it the same height,
  // goes into both fields.
  for (const int control : {kGraphicsWidthValue, kTextWidthValue})
    SetNumber(page, control, size.width);
  for (const int control : {kGraphicsHeightValue, kTextHeightValue})
    SetNumber(page, control, size.height);
  // Relies on the four ids 1104 to 1107 being consecutive.
  for (int control = kMinimumAreaFirst; control <= kMinimumAreaLast; ++control)
    SetNumber(page, control, 0);
}

}  // namespace

std::u16string DriverVersionText(uint64_t version) {
  // Moves one 16-bit field to the bottom and masks off the rest. For 5.1.2600.0 the value is
  // 0x000500010A280000; a shift by 16 leaves 0x0A28 in the low bits, which is 2600. The mask keeps
  // each part within 0 to 65535, so the signed %d does not show a negative number.
  const auto part = [version](int shift) {
    return static_cast<int32_t>((version >> shift) & 0xFFFF);
  };
  const std::u16string parts = text::FormatW(u"%d.%d.%d.%d", part(48), part(32), part(16), part(0));
  return text::FormatW(u"Driver Version: %s", parts.c_str());
}

bool SendPrintTest(std::u16string_view printer, std::span<const uint8_t> data) {
  spool::PrinterHandle handle = nullptr;
  // Nothing to close yet on this path. Once the handle is open, the code below runs through to
  // ClosePrinter without an early return.
  if (!spool::OpenPrinter(printer, &handle)) return false;
  bool sent = false;
  spool::DocInfo document;
  document.docName = kPrintTestDocument;
  document.datatype = u"RAW";
  if (spool::StartDocPrinter(handle, document) != 0) {
    if (spool::StartPagePrinter(handle)) {
      uint32_t written = 0;
      // A write that succeeds but takes fewer bytes than given counts as a failure. With empty
      // data both sides of the comparison are 0, so an empty job can succeed.
      sent =
          spool::WritePrinter(handle, data.data(), static_cast<uint32_t>(data.size()), &written) &&
          written == data.size();
      // The call stands left of && so that the page is ended even after a failed write; the other
      // way round, a false `sent` would skip it.
      sent = spool::EndPagePrinter(handle) && sent;
    }
    // Same order for the document. If the page could not be started, the document is still ended
    // and `sent` stays false.
    sent = spool::EndDocPrinter(handle) && sent;
  }
  spool::ClosePrinter(handle);
  return sent;
}

intptr_t PrintTestDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                             ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      InitPrintTestDialog(dialog, reinterpret_cast<DialogRecord*>(lparam));
      return 1;
    case ui::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      // Other owner-drawn items are reported as not handled.
      if (!item || item->CtlID != kPrintTestPicture) return 0;
      pages::DrawPngCentered(item, kPrintTestPng, false);
      return 1;
    }
    case ui::WM_COMMAND:
      PrintTestCommand(dialog, ui::LOWORD(wparam));
      return 1;
    default:
      return 0;
  }
}

int ShowPrinterInfoSheet(DialogRecord* record, ui::HWND parent) {
  const void* resources = UiModule().resources;
  // Checked up front so that the function can return 0 without opening a sheet.
  if (!process::FindResourceW(resources, process::ResourceName::Id(kSystemInfoTemplate),
                              process::ResourceName::Id(process::RT_DIALOG)))
    return 0;
  const uint32_t language = page::LanguageOf(SheetOf(record));
  // The page structure points at this buffer, and the header at the caption string below. Both
  // must stay alive until PropertySheetW returns.
  char16_t title[kPageTitleChars] = {};
  GetPageTitle(title, kPageTitleChars, language, kSystemInfoTemplate);
  const std::u16string caption = page::Text(kTextInfoCaption, language, kInfoTextChars);
  ui::PROPSHEETPAGEW page;
  page.dwFlags = ui::PSP_USETITLE;
  // The flag and the handle are set together and only for a valid context, because the flag tells
  // the property sheet to read hActCtx.
  const process::HANDLE_ACTCTX activation = PageActivationContext();
  if (activation != process::InvalidActCtx()) {
    page.dwFlags |= ui::PSP_USEFUSIONCONTEXT;
    page.hActCtx = activation;
  }
  page.hInstance = resources;
  page.pszTemplate = kSystemInfoTemplate;
  page.pszTitle = title;
  page.pfnDlgProc = &SystemInfoPageProc;
  page.lParam = reinterpret_cast<intptr_t>(record);
  ui::PROPSHEETHEADERW header;
  // PSH_PROPSHEETPAGE makes ppsp an array of page structures instead of page handles;
  // PSH_NOAPPLYNOW removes the Apply button, as there is nothing to change here.
  header.dwFlags = ui::PSH_PROPSHEETPAGE | ui::PSH_NOAPPLYNOW | ui::PSH_NOCONTEXTHELP;
  header.hwndParent = parent;
  header.hInstance = resources;
  header.pszCaption = caption.c_str();
  header.nPages = 1;
  header.nStartPage = 0;
  header.ppsp = &page;
  ui::PropertySheetW(&header);
  return 1;
}

intptr_t SystemInfoPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  if (message != ui::WM_INITDIALOG) return 0;
  // For a property sheet page, lParam at WM_INITDIALOG is the page structure; the record lies one
  // step further, in that structure's own lParam.
  const auto* description = reinterpret_cast<const ui::PROPSHEETPAGEW*>(lparam);
  InitSystemInfoPage(
      page, description ? reinterpret_cast<const DialogRecord*>(description->lParam) : nullptr);
  return 1;
}

intptr_t MaintenancePageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam,
                             ui::LPARAM lparam) {
  if (message == ui::WM_INITDIALOG) {
    // Must come before ContextOf, which otherwise has nothing to find for this page.
    KeepPageContext(page, lparam);
    if (SheetContext* context = page::ContextOf(page)) InitMaintenancePage(page, context);
    return 1;
  }
  SheetContext* context = page::ContextOf(page);
  // Windows sends some messages before WM_INITDIALOG; with no context kept yet they get default
  // handling.
  if (!context) return 0;
  switch (message) {
    case ui::WM_COMMAND:
      MaintenancePageCommand(page, context, ui::LOWORD(wparam), ui::HIWORD(wparam));
      return 0;
    case ui::WM_NOTIFY:
      return MaintenancePageNotify(page, context, reinterpret_cast<const ui::NMHDR*>(lparam));
    case ui::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      return item && DrawPngButtonItem(static_cast<int>(item->CtlID), item) ? 1 : 0;
    }
    case ui::WM_CTLCOLORDLG:
      // White behind the whole page, which the transparent labels let through.
      return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::WHITE_BRUSH));
    case ui::WM_CTLCOLORSTATIC:
      return MaintenanceStaticColour(reinterpret_cast<ui::HDC>(wparam),
                                     ui::GetDlgCtrlID(reinterpret_cast<ui::HWND>(lparam)));
    case ui::WM_DESTROY:
      // Ends the utility started from this thread, so a sheet on another thread keeps its own.
      EndThreadTool(UtilityToolRegistry());
      ForgetPngButtons(page);
      return 0;
    default:
      return 0;
  }
}

}  // namespace qvk::driver
