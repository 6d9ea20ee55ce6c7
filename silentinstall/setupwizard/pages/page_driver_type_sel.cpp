/*
 * Asks whether the printer is connected by USB or Ethernet and passes the answer to the property
 * sheet. Activation labels and disables the sheet's buttons before it starts a version check,
 * whose outcome decides whether the user may go on. Next reads the radio buttons and sends the
 * choice synchronously, so the sheet has handled it before the wizard advances.
 */
#include "silentinstall/setupwizard/pages/page_driver_type_sel.h"

#include "platform/ui/controls/button.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {
namespace {

// Both values are subtracted from the dialog font's height: from -12, titles become -15 and
// explanations -13.
constexpr int32_t kTitleGrow = 3;
constexpr int32_t kTextGrow = 1;

constexpr char16_t kPromptText[] =
    u"Please choose a connection method with the printer and click [next] button.";
constexpr char16_t kUsbGroupText[] = u"USB Connection";
constexpr char16_t kEthernetGroupText[] = u"Ethernet Connection";
constexpr char16_t kUsbExplanation[] =
    u"Select this option if you are connected to the printer using a USB cable. After pressing "
    u"Next, the Setup program will automatically select the configuration parameters if the "
    u"printer is turned on. If the printer is switched off, the configuration parameters will "
    u"be requested.";
constexpr char16_t kEthernetExplanation[] =
    u"Select this option if you are using the printer via Ethernet cable. After pressing Next, "
    u"you will be asked for the communication parameters with your printer.";

// RadioButtonColours fills this in on first use and returns the same brush afterwards. It is
// shared by all instances of the page, so no single page may delete it.
gdi::HBRUSH white_radio_brush = nullptr;  // made once for the process

}  // namespace

void ActivateConnectionTypePage(ui::HWND page, InstallerState& state,
                                const PageServices& services) {
  ui::SetWindowTextW(page, kInstallerCaption);
  state.spooler.StartSpoolerIfStopped();
  // The buttons are children of the sheet and not of the page, so they are looked up through the
  // page's parent.
  const ui::HWND sheet = ui::GetParent(page);
  LabelSheetButton(sheet, ui::ID_WIZBACK, kBackLabel);
  ShowSheetButton(sheet, ui::ID_WIZBACK, false);
  LabelSheetButton(sheet, ui::ID_WIZNEXT, kNextLabel);
  // Next and Cancel are disabled before the check starts. In the reverse order a quick check could
  // enable them and then have that undone here.
  EnableSheetButton(sheet, ui::ID_WIZNEXT, false);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
  EnableSheetButton(sheet, ui::IDCANCEL_COMMAND, false);
  // The check enables Next and Cancel when the installation may go on; a
  // check that cannot start must not leave the wizard without a way on or out.
  if (!services.startVersionCheckThread || services.startVersionCheckThread() == 0) {
    // A missing callback and a returned 0 both count as a check that did not start.
    EnableSheetButton(sheet, ui::ID_WIZNEXT, true);
    EnableSheetButton(sheet, ui::IDCANCEL_COMMAND, true);
  }
}

CPageDriverTypeSel::CPageDriverTypeSel(InstallerState& state, const PageServices& services)
    : BackgroundPage(kDriverTypeSelTemplate), state_(state), services_(services) {}

bool CPageDriverTypeSel::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  const gdi::LOGFONTW dialog_font = DialogFont();
  title_font_.Make(dialog_font, kTitleGrow);
  text_font_.Make(dialog_font, kTextGrow);
  // Each row ties a control to its font and text. The font is held by reference because a PageFont
  // deletes its GDI handle when destroyed, so a copy would delete it a second time.
  const struct {
    int id;
    const PageFont& font;
    const char16_t* text;
  } texts[] = {
      {kConnectionPrompt, title_font_, kPromptText},     {kUsbGroup, title_font_, kUsbGroupText},
      {kEthernetGroup, title_font_, kEthernetGroupText}, {kUsbText, text_font_, kUsbExplanation},
      {kEthernetText, text_font_, kEthernetExplanation},
  };
  for (const auto& text : texts) {
    text.font.SetOn(GetDlgItem(text.id));
    ui::SetDlgItemTextW(GetSafeHwnd(), text.id, text.text);
  }
  // Set when the dialog is created and not on each activation, so a user who comes back finds the
  // earlier choice still checked.
  ui::CheckDlgButton(GetSafeHwnd(), kUsbRadio, ui::BST_CHECKED);
  return true;
}

bool CPageDriverTypeSel::OnSetActive() {
  ActivateConnectionTypePage(GetSafeHwnd(), state_, services_);
  return true;
}

intptr_t CPageDriverTypeSel::OnWizardNext() {
  // Zero stands for no radio button checked. In that case nothing is sent, though the return value
  // still lets the wizard advance.
  uint32_t type = 0;
  if (ui::IsDlgButtonChecked(GetSafeHwnd(), kUsbRadio) == ui::BST_CHECKED) {
    type = kConnectionUsb;
  } else if (ui::IsDlgButtonChecked(GetSafeHwnd(), kEthernetRadio) == ui::BST_CHECKED) {
    type = kConnectionEthernet;
  }
  // The type travels in lParam. Posting it instead would let the wizard look for its next page
  // before the sheet had handled the choice.
  if (type) ui::SendMessageW(Sheet(), WM_CONNECTION_TYPE_CHOSEN, 0, type);
  return 0;
}

gdi::HBRUSH CPageDriverTypeSel::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) {
  const int id = ui::GetDlgCtrlID(control);
  // The justification is set on the DC the control is about to draw with, so it affects just these
  // two long texts.
  if (id == kUsbText || id == kEthernetText)
    gdi::SetTextJustification(dc, kLongTextExtra, kLongTextBreaks);
  switch (kind) {
    case ColourKind::Edit:
    case ColourKind::ListBox:
      return TransparentNullBrush(dc);
    case ColourKind::Button:
      return IsAutoRadioButton(control) ? RadioButtonColours(dc, &white_radio_brush) : nullptr;
    case ColourKind::Static:
      // Group boxes ask for their colours as static controls. Null makes BackgroundPage::OnMessage
      // report the message as unhandled, which leaves them the default colours.
      return id == kUsbGroup || id == kEthernetGroup ? nullptr : TransparentNullBrush(dc);
    default:
      return nullptr;
  }
}

}  // namespace qvk::setup
