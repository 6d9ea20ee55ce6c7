#pragma once
// CPageDriverTypeSel (template 107), the install wizard's first page: how
// the printer is connected, by USB (radio 1001, checked at first) or by
// Ethernet (1002). Its activation starts the spooler and the version check
// with Back hidden and Next and Cancel disabled until the check enables them
// (ActivateConnectionTypePage, which the welcome page shares); Next tells the
// sheet the type (WM_CONNECTION_TYPE_CHOSEN, sent), which appends the pages
// of that type before the wizard moves on.
#include <cstdint>

#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kDriverTypeSelTemplate = 107;
inline constexpr int kUsbRadio = 1001;
inline constexpr int kEthernetRadio = 1002;
inline constexpr int kConnectionPrompt = 1003;
inline constexpr int kUsbText = 1004;
inline constexpr int kEthernetText = 1005;
inline constexpr int kUsbGroup = 1039;
inline constexpr int kEthernetGroup = 1040;

// In this order: the page's caption; the spooler started (on the calling
// window thread); Back labelled "Back" and hidden; Next labelled "Next" and
// disabled; Cancel labelled "Cancel" and disabled; the version check started.
// A check that cannot be started leaves Next and Cancel enabled.
void ActivateConnectionTypePage(ui::HWND page, InstallerState& state, const PageServices& services);

class CPageDriverTypeSel : public BackgroundPage {
 public:
  CPageDriverTypeSel(InstallerState& state, const PageServices& services);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  InstallerState& state_;
  const PageServices& services_;
  PageFont title_font_;
  PageFont text_font_;
};

}  // namespace qvk::setup
