/*
 * Shows the driver model, port and a proposed printer name, and turns the user's answers into
 * settings in the InstallerState shared with the other pages. Activation fills the controls from
 * that state, and Next reads them back before the name is judged. In between, clicks on the two
 * sharing buttons go through OnMessage to OnShare, which records the choice in share_; Next relies
 * on share_ and does not ask the buttons again. Colour requests are answered so that most controls
 * let the page's bitmap show through, which is why changed edits need the page redrawn.
 */
#include "silentinstall/setupwizard/pages/page_ptr_config.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"

namespace qvk::setup {
namespace {

constexpr struct {
  int id;
  const char16_t* text;
} kLabels[] = {
    {1031, u"Printer Name:"},
    {1032, u"Driver Model:"},
    {1033, u"Port Name:"},
    {kPrinterConfigGroup, u"Printer Config"},
    {1035, u"Set as default printer"},
    {kSharePrinterGroup, u"Share Printer"},
    {1037, u"Share"},
    {1038, u"Not share"},
    {kShareNameLabel, u"Share name:"},
    {kLocationLabel, u"Location:"},
    {kCommentLabel, u"Comment:"},
};

// What "Share" enables and "Not share" disables.
constexpr int kShareControls[] = {kCommentLabel, kShareNameLabel, kLocationLabel,
                                  kCommentEdit,  kShareNameEdit,  kLocationEdit};
// The edits redrawn over the background when they change or lose the focus.
constexpr int kRedrawnEdits[] = {kDriverModelEdit, kPortNameEdit, kPrinterNameEdit,
                                 kShareNameEdit,   kLocationEdit, kCommentEdit};

gdi::HBRUSH config_radio_brush = nullptr;  // made once for the process

}  // namespace

CPagePtrConfig::CPagePtrConfig(InstallerState& state, const PageServices& services)
    : BackgroundPage(kPtrConfigTemplate), state_(state), services_(services) {}

bool CPagePtrConfig::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  for (const auto& label : kLabels) ui::SetDlgItemTextW(GetSafeHwnd(), label.id, label.text);
  ui::CheckDlgButton(GetSafeHwnd(), kDefaultPrinterCheck, ui::BST_CHECKED);
  // Matches share_, which starts false. Checking a button this way sends no BN_CLICKED, so OnShare
  // does not run here and the sharing controls stay as the template made them.
  ui::CheckDlgButton(GetSafeHwnd(), kNotShareRadio, ui::BST_CHECKED);
  return true;
}

bool CPagePtrConfig::OnSetActive() {
  ShowCaption();
  ui::SetDlgItemTextW(GetSafeHwnd(), kDriverModelEdit, state_.driverModel);
  ui::SetDlgItemTextW(GetSafeHwnd(), kPortNameEdit, state_.portName);
  std::u16string name;
  // Without a free name the plain model name is proposed; the user can change it, and Refused
  // still judges it on Next.
  if (!MakeUniquePrinterName(state_.driverModel, state_.packageDriverVersion, &name))
    name = state_.driverModel;
  state_.printerName = name.substr(0, kPrinterNameChars);
  ui::SetDlgItemTextW(GetSafeHwnd(), kPrinterNameEdit, state_.printerName);
  // Back is left out of the enabled buttons when usbDetectedFlag is set; it is still shown below,
  // but cannot be pressed.
  const uint32_t buttons = ui::PSWIZB_NEXT | (state_.usbDetectedFlag ? 0 : ui::PSWIZB_BACK);
  ui::SendMessageW(Sheet(), ui::PSM_SETWIZBUTTONS, 0, buttons);
  ShowSheetButton(Sheet(), ui::ID_WIZBACK, true);
  LabelSheetButton(Sheet(), ui::ID_WIZBACK, kBackLabel);
  LabelSheetButton(Sheet(), ui::ID_WIZNEXT, kStartLabel);
  LabelSheetButton(Sheet(), ui::IDCANCEL_COMMAND, kCancelLabel);
  return true;
}

// Turning sharing off only disables the controls; their texts stay until Next clears them. Turning
// it on writes the stored values into the edits, in place of anything typed there since the last
// Next.
void CPagePtrConfig::OnShare(bool share) {
  share_ = share;
  for (int id : kShareControls) ui::EnableWindow(GetDlgItem(id), share);
  if (!share) return;
  // The proposal is the printer name last stored by activation or Next, not one still being typed.
  // A share name that is already stored is kept.
  if (state_.shareName.empty()) state_.shareName = state_.printerName;
  ui::SetDlgItemTextW(GetSafeHwnd(), kShareNameEdit, state_.shareName);
  ui::SetDlgItemTextW(GetSafeHwnd(), kCommentEdit, state_.comment);
  ui::SetDlgItemTextW(GetSafeHwnd(), kLocationEdit, state_.location);
}

// A name the PrintUIEntry line cannot carry, or a printer of the package's
// same version already of that name: the box, and the page stays.
bool CPagePtrConfig::Refused(const std::u16string& name) {
  // Stays null for an acceptable name. The empty and quote tests come first, so the spooler is
  // searched only for a name that passed them.
  const char16_t* refusal = nullptr;
  if (name.empty() || name.find(u'"') != name.npos) {
    refusal = kInvalidPrinterNameText;
  } else if (FindPrinter(state_.spooler, name, state_.packageDriverVersion, nullptr)) {
    refusal = kPrinterNameTakenText;
  }
  if (!refusal) return false;
  ui::MessageBoxW(Sheet(), refusal, kPrinterNameErrorCaption, ui::MB_OK);
  return true;
}

intptr_t CPagePtrConfig::OnWizardNext() {
  state_.setDefaultFlag =
      ui::IsDlgButtonChecked(GetSafeHwnd(), kDefaultPrinterCheck) == ui::BST_CHECKED;
  // The settings are stored before the name is judged, so a refused name is in the state too,
  // until the next press or activation replaces it.
  state_.printerName = ui::GetDlgItemTextW(GetSafeHwnd(), kPrinterNameEdit);
  state_.shareFlag = share_;
  if (share_) {
    state_.shareName = ui::GetDlgItemTextW(GetSafeHwnd(), kShareNameEdit);
    state_.location = ui::GetDlgItemTextW(GetSafeHwnd(), kLocationEdit);
    state_.comment = ui::GetDlgItemTextW(GetSafeHwnd(), kCommentEdit);
  } else {
    // Only the edits are emptied. The state keeps its earlier share name, location and comment, so
    // shareFlag must be read before them, and OnShare can bring them back.
    for (int id : {kShareNameEdit, kLocationEdit, kCommentEdit})
      ui::SetDlgItemTextW(GetSafeHwnd(), id, u"");
  }
  return Refused(state_.printerName) ? ui::kWizardStay : 0;
}

void CPagePtrConfig::OnReset() { DeleteAddedTcpIpPort(state_, services_); }

bool CPagePtrConfig::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                               ui::LRESULT* result) {
  // Other messages, the colour requests among them, go to the base; commands are dealt with here
  // alone.
  if (message != ui::WM_COMMAND) return BackgroundPage::OnMessage(message, wparam, lparam, result);
  const int id = ui::LOWORD(wparam);
  const uint16_t code = ui::HIWORD(wparam);
  if ((id == kShareRadio || id == kNotShareRadio) && code == ui::BN_CLICKED) {
    OnShare(id == kShareRadio);
  } else if (code == ui::EN_CHANGE || code == ui::EN_KILLFOCUS) {
    // The transparent edit is drawn again over the background.
    if (std::find(std::begin(kRedrawnEdits), std::end(kRedrawnEdits), id) ==
        std::end(kRedrawnEdits))
      return false;
    // Erasing is asked for because an edit with the null brush does not wipe its own old text: the
    // page's background has to be painted over it first. Texts set by the code raise EN_CHANGE as
    // well and come through here.
    ui::InvalidateRect(GetSafeHwnd(), true);
  } else {
    return false;
  }
  *result = 0;
  return true;
}

gdi::HBRUSH CPagePtrConfig::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) {
  const int id = ui::GetDlgCtrlID(control);
  switch (kind) {
    case ColourKind::Edit:
      // The edit with the focus gets a filled background while it is typed in; the others let the
      // bitmap show through.
      return HasInputFocus(control) ? DcBrush() : TransparentNullBrush(dc);
    case ColourKind::ListBox:
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      // The reverse of the edits: the null brush with the focus, the DC brush without it, and
      // transparent text in both cases.
      return HasInputFocus(control) ? static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH))
                                    : DcBrush();
    case ColourKind::Button:
      return IsAutoRadioButton(control) ? RadioButtonColours(dc, &config_radio_brush) : nullptr;
    case ColourKind::Static:
      // The two group boxes keep the default colours; the other static controls are drawn over the
      // bitmap.
      return id == kPrinterConfigGroup || id == kSharePrinterGroup ? nullptr
                                                                   : TransparentNullBrush(dc);
    default:
      return nullptr;
  }
}

}  // namespace qvk::setup
