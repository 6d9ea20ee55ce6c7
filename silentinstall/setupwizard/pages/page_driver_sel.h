#pragma once
// CPageDriverSel (template 113): the driver model (list 1006) and the port
// (list 1007) chosen by hand. An Ethernet run lists the own TCP/IP port
// monitor's ports and selects the state's port by its name; a USB run
// without a port lists every port of the system; a USB run that comes back
// with its port keeps both lists as they were. Next (enabled only while
// both lists have a selection) stores the two texts; a double click presses
// Next. A list with the input focus has both scroll bars enabled, and a
// scroll or wheel message gives the list the focus first. Cancel deletes
// the port the add-port dialog made (DeleteAddedTcpIpPort).
#include <cstdint>

#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kDriverSelTemplate = 113;
inline constexpr int kModelList = 1006;
inline constexpr int kPortList = 1007;
inline constexpr int kDriverSelHint = 1024;
inline constexpr int kModelLabel = 1027;
inline constexpr int kPortLabel = 1028;

inline constexpr char16_t kEthernetDriverHint[] =
    u"Choose a driver model. Click [Next] button to continue.";
inline constexpr char16_t kUsbDriverHint[] =
    u"There have no match online printer. Choose a driver model and a port, click [Next] button "
    u"to continue.";

class CPageDriverSel : public BackgroundPage {
 public:
  CPageDriverSel(InstallerState& state, const PageServices& services);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  void OnReset() override;  // the sheet's Cancel
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  bool BothChosen() const;
  void ShowButtons();
  // The lists filled for the connection type; false when they keep their items.
  bool FillLists();
  void OnListCommand(int id, uint16_t code);

  InstallerState& state_;
  const PageServices& services_;
  PageFont hint_font_;
};

}  // namespace qvk::setup
