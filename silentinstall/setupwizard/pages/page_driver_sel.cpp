/*
 * Lets the user pick a driver model and a port by hand and stores both texts in the shared
 * installer state. Activation fills the two list boxes through the service callbacks, or keeps
 * them when the user returns with a port already stored, and then sets the Next button from the
 * selections. List notifications arrive as WM_COMMAND and refresh that button, so Next normally
 * finds a selection in both lists. The list colours depend on the focus, which is why losing it
 * also repaints the page.
 */
#include "silentinstall/setupwizard/pages/page_driver_sel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/core/input.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/controls/up_down.h"

namespace qvk::setup {
namespace {

// PageFont::Make subtracts this from the font height, so a negative height such as -12 becomes -15
// and the hint is drawn larger.
constexpr int32_t kHintGrow = 3;
constexpr char16_t kModelLabelText[] = u"Driver Selection:";
constexpr char16_t kPortLabelText[] = u"Port Selection:";
// Procedure and id together name a subclass, so setting the same pair again would replace it and
// not stack a second one.
constexpr uintptr_t kListSubclass = 1;

// A scroll bar or wheel message for a list gives it the focus first.
ui::LRESULT FocusOnScroll(ui::HWND list, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                          uintptr_t, uintptr_t) {
  // SetFocus completes before the default handling below, so the LBN_SETFOCUS it raises can enable
  // the scroll bars before the list acts on the scroll.
  if (message == ui::WM_HSCROLL || message == ui::WM_VSCROLL || message == ui::WM_MOUSEWHEEL)
    ui::SetFocus(list);
  return ui::DefSubclassProc(list, message, wparam, lparam);
}

void Fill(ui::HWND list, const std::vector<std::u16string>& items) {
  // The reset drops the selection along with the items, so a caller has to select again after
  // filling.
  ui::SendMessageW(list, ui::LB_RESETCONTENT, 0, 0);
  for (const std::u16string& item : items) ui::ListBox_AddString(list, item);
}

// The widest item in the list's font plus one average character: the
// horizontal extent a person scrolls through.
void SetHorizontalExtent(ui::HWND list, const std::vector<std::u16string>& items) {
  gdi::HDC dc = ui::GetDC(list);
  gdi::HGDIOBJ font = ui::WindowFont(list);
  // A fresh DC holds the system font, so the list's own font must be selected to measure what is
  // drawn. A null font means the list uses the system font already.
  gdi::HGDIOBJ previous = font ? gdi::SelectObject(dc, font) : nullptr;
  int32_t widest = 0;
  for (const std::u16string& item : items) {
    gdi::SIZE size;
    // An item that cannot be measured is left out, and an empty list keeps a width of 0.
    if (gdi::GetTextExtentPoint32W(dc, item, &size)) widest = std::max(widest, size.cx);
  }
  gdi::TEXTMETRICW metrics;
  const int32_t average = gdi::GetTextMetricsW(dc, &metrics) ? metrics.tmAveCharWidth : 0;
  // The DC gets its old font back before release, because the list still owns the one selected
  // here.
  if (previous) gdi::SelectObject(dc, previous);
  ui::ReleaseDC(list, dc);
  // With a widest item of 180 pixels and an average character of 6, the extent is 186.
  ui::SendMessageW(list, ui::LB_SETHORIZONTALEXTENT, static_cast<ui::WPARAM>(widest + average), 0);
}

}  // namespace

CPageDriverSel::CPageDriverSel(InstallerState& state, const PageServices& services)
    : BackgroundPage(kDriverSelTemplate), state_(state), services_(services) {}

bool CPageDriverSel::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  hint_font_.Make(DialogFont(), kHintGrow);
  hint_font_.SetOn(GetDlgItem(kDriverSelHint));
  ui::SetDlgItemTextW(GetSafeHwnd(), kModelLabel, kModelLabelText);
  ui::SetDlgItemTextW(GetSafeHwnd(), kPortLabel, kPortLabelText);
  for (int id : {kModelList, kPortList})
    ui::SetWindowSubclass(GetDlgItem(id), FocusOnScroll, kListSubclass, 0);
  return true;
}

bool CPageDriverSel::BothChosen() const {
  // A list without a selection, an empty one included, reports -1, so index 0 already counts as
  // chosen.
  return ui::ListBox_GetCurSel(GetDlgItem(kModelList)) >= 0 &&
         ui::ListBox_GetCurSel(GetDlgItem(kPortList)) >= 0;
}

// Next only while both lists have a selection: a Next without one would
// install with an empty model or port.
void CPageDriverSel::ShowButtons() {
  // The flags replace the whole button set: 0 disables Next, and Back is disabled in both cases
  // because its flag is not passed.
  ui::SendMessageW(Sheet(), ui::PSM_SETWIZBUTTONS, 0, BothChosen() ? ui::PSWIZB_NEXT : 0);
}

// The stored connection type and port name choose between three paths. Both filling paths go on to
// read the models, while the third returns before either list is touched.
bool CPageDriverSel::FillLists() {
  ui::HWND models = GetDlgItem(kModelList);
  ui::HWND ports = GetDlgItem(kPortList);
  // This is a reference into the shared state, so the names listed here outlast the page's
  // activation.
  std::vector<std::u16string>& port_names = state_.removalPorts;
  if (state_.connectionType == kConnectionEthernet) {
    ui::SetDlgItemTextW(GetSafeHwnd(), kDriverSelHint, kEthernetDriverHint);
    // An Ethernet run asks for the ports only while the state holds none, so names already there
    // are shown as they are.
    if (port_names.empty() && services_.listTcpIpPorts) services_.listTcpIpPorts(&port_names);
    Fill(ports, port_names);
    // The state's port by its whole name (none when it is not listed).
    const int chosen =
        state_.portName.empty() ? 0 : ui::ListBox_FindStringExact(ports, -1, state_.portName);
    // A stored name missing from the list gives -1, which clears the selection and leaves Next
    // disabled until the user picks a port.
    ui::ListBox_SetCurSel(ports, chosen);
  } else if (state_.portName.empty()) {
    ui::SetDlgItemTextW(GetSafeHwnd(), kDriverSelHint, kUsbDriverHint);
    // Names left from an earlier pass are dropped so that the list shows just what the system
    // reports now.
    port_names.clear();
    if (services_.listPorts) services_.listPorts(&port_names);
    Fill(ports, port_names);
    ui::ListBox_SetCurSel(ports, 0);
  } else {
    return false;  // back from the next page: as the user left them
  }
  std::vector<std::u16string> model_names;
  if (services_.readInfModels) services_.readInfModels(state_, &model_names);
  Fill(models, model_names);
  // On an empty list this selects nothing, so BothChosen stays false and Next stays disabled.
  ui::ListBox_SetCurSel(models, 0);
  SetHorizontalExtent(models, model_names);
  SetHorizontalExtent(ports, port_names);
  return true;
}

bool CPageDriverSel::OnSetActive() {
  ShowCaption();
  ShowSheetButton(Sheet(), ui::ID_WIZBACK, true);
  LabelSheetButton(Sheet(), ui::ID_WIZBACK, kBackLabel);
  LabelSheetButton(Sheet(), ui::ID_WIZNEXT, kNextLabel);
  LabelSheetButton(Sheet(), ui::IDCANCEL_COMMAND, kCancelLabel);
  if (!FillLists()) {
    for (int id : {kModelList, kPortList})
      ui::SendMessageW(GetDlgItem(id), ui::LB_SETHORIZONTALEXTENT, 0, 0);
  }
  // This has to follow the filling, since it reads the selections made there.
  ShowButtons();
  return true;
}

// Storing the port name also steers later activations: in a USB run a non-empty name makes
// FillLists keep both lists. Returning 0 lets the sheet move to its next page.
intptr_t CPageDriverSel::OnWizardNext() {
  ui::HWND ports = GetDlgItem(kPortList);
  ui::HWND models = GetDlgItem(kModelList);
  state_.portName = ui::ListBox_GetText(ports, ui::ListBox_GetCurSel(ports));
  state_.driverModel = ui::ListBox_GetText(models, ui::ListBox_GetCurSel(models));
  return 0;
}

void CPageDriverSel::OnReset() { DeleteAddedTcpIpPort(state_, services_); }

void CPageDriverSel::OnListCommand(int id, uint16_t code) {
  ui::HWND list = GetDlgItem(id);
  switch (code) {
    case ui::LBN_DBLCLK:
      // Posted, so the list's own double-click handling returns before the sheet changes page.
      if (BothChosen()) ui::PostMessageW(Sheet(), ui::PSM_PRESSBUTTON, ui::PSBTN_NEXT, 0);
      break;
    case ui::LBN_SELCHANGE:
      ShowButtons();
      break;
    case ui::LBN_SETFOCUS:
      ui::EnableScrollBar(list, ui::SB_BOTH, ui::ESB_ENABLE_BOTH);
      break;
    case ui::LBN_KILLFOCUS:
      ui::EnableScrollBar(list, ui::SB_VERT, ui::ESB_DISABLE_BOTH);
      // ControlColour gives a list without the focus a transparent brush, so the page must be
      // erased and redrawn for the change to show.
      ui::InvalidateRect(GetSafeHwnd(), true);
      break;
    default:
      break;
  }
}

bool CPageDriverSel::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                               ui::LRESULT* result) {
  if (message == ui::WM_COMMAND) {
    const int id = ui::LOWORD(wparam);
    // Returning false leaves commands of other controls to the default handling.
    if (id != kModelList && id != kPortList) return false;
    OnListCommand(id, ui::HIWORD(wparam));
    *result = 0;
    return true;
  }
  return BackgroundPage::OnMessage(message, wparam, lparam, result);
}

gdi::HBRUSH CPageDriverSel::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) {
  if (ui::GetDlgCtrlID(control) == kDriverSelHint)
    gdi::SetTextJustification(dc, kLongTextExtra, kLongTextBreaks);
  switch (kind) {
    case ColourKind::Edit:
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      // An empty edit control lets the page background show through, while one with text gets a
      // solid fill behind it.
      return ui::GetWindowTextW(control).empty() ? TransparentNullBrush(dc) : DcBrush();
    case ColourKind::ListBox:
      return HasInputFocus(control) ? DcBrush() : TransparentNullBrush(dc);
    case ColourKind::Static:
      return TransparentNullBrush(dc);
    default:
      return nullptr;
  }
}

}  // namespace qvk::setup
