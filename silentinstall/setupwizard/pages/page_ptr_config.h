#pragma once
// CPagePtrConfig (template 112): the printer's name, whether it becomes the
// default printer and whether it is shared. Every activation proposes a free
// name for the driver model (MakeUniquePrinterName; an edited name is
// replaced). "Start" (the relabelled Next) stores the settings and moves on
// unless the name is refused: an empty name or one holding a double quote
// (kInvalidPrinterNameText), or the name of a printer on the package's
// driver of the same version (kPrinterNameTakenText), each in an "Error"
// box owned by the sheet. Cancel deletes the port the add-port dialog made.
#include <cstdint>

#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kPtrConfigTemplate = 112;
inline constexpr int kDriverModelEdit = 1008;
inline constexpr int kPortNameEdit = 1009;
inline constexpr int kPrinterNameEdit = 1010;
inline constexpr int kDefaultPrinterCheck = 1011;
inline constexpr int kNotShareRadio = 1012;
inline constexpr int kShareRadio = 1013;
inline constexpr int kShareNameEdit = 1014;
inline constexpr int kLocationEdit = 1015;
inline constexpr int kCommentEdit = 1016;
inline constexpr int kShareNameLabel = 1017;
inline constexpr int kLocationLabel = 1018;
inline constexpr int kCommentLabel = 1019;
inline constexpr int kPrinterConfigGroup = 1034;
inline constexpr int kSharePrinterGroup = 1036;

// A printer name takes at most this many characters.
inline constexpr size_t kPrinterNameChars = 259;

inline constexpr char16_t kPrinterNameErrorCaption[] = u"Error";
inline constexpr char16_t kPrinterNameTakenText[] =
    u"The printer name input is already exist. Please check and input another one!";
inline constexpr char16_t kInvalidPrinterNameText[] =
    u"The printer name input is invalid. Please check and input another one!";

class CPagePtrConfig : public BackgroundPage {
 public:
  CPagePtrConfig(InstallerState& state, const PageServices& services);
  bool sharing() const { return share_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  void OnReset() override;  // the sheet's Cancel
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  void OnShare(bool share);
  bool Refused(const std::u16string& name);

  InstallerState& state_;
  const PageServices& services_;
  bool share_ = false;
};

}  // namespace qvk::setup
