#pragma once
// CPagePtrSel (template 114): the choice among several attached USB printers.
// Its list view 1007 shows one row per row of the state's USB device table
// (FillUsbPrinterList): the model from the printer's IEEE 1284 device ID and
// the serial number from its interface path. Next takes the row of the
// selection mark; when the INF has a model of that device ID, the printer's
// USB port becomes the state's port. A double click moves on.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kPtrSelTemplate = 114;
inline constexpr int kPrinterList = 1007;
inline constexpr int kPtrSelPrompt = 1029;
inline constexpr int kPrinterListLabel = 1030;

inline constexpr int kPrinterColumnWidth = 130;
inline constexpr uint32_t kPrinterListStyles = 0x408E1;
// A cell shows at most this many characters of its text.
inline constexpr size_t kPrinterCellChars = 63;

// The text after "MDL:" (else after "MODEL:"), both case-sensitive, up to
// the next ";"; nullopt without the key or the ";".
std::optional<std::u16string> ParseModelFromDeviceId(std::u16string_view device_id);
// The text between the first "#" after "PID_" (else "pid_") and the next
// "#"; nullopt when any of them is missing.
std::optional<std::u16string> ParseSerialFromPath(std::u16string_view interface_path);
// The rows in table order; a row whose model or serial cannot be read, or
// that cannot be inserted, ends the list (the rows before it stay). The
// number of rows listed.
int FillUsbPrinterList(ui::HWND list, std::span<const UsbPrinterEntry> rows);

class CPagePtrSel : public BackgroundPage {
 public:
  CPagePtrSel(InstallerState& state, const PageServices& services);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  InstallerState& state_;
  const PageServices& services_;
};

}  // namespace qvk::setup
