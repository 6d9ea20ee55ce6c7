#pragma once
// Three pages the installer's sheet carries from its construction to its
// destruction but never adds, in any mode or path: a welcome page in the
// install pages' look whose Next chooses the USB connection
// (CPageWelcomeDL), a warning that the print spooler is running with a
// choice to go on or stop (CDelWarnPage), and a summary of printer names
// before the removal (CDelInfoPage). What they do when shown is what a sheet
// made for them (a test's) sees.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/sheet_classes.h"
#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kWelcomePageTemplate = 158;
inline constexpr uint16_t kDelWarnPageTemplate = 157;
inline constexpr uint16_t kDelInfoPageTemplate = 156;

// CPageWelcomeDL's controls.
inline constexpr int kWelcomeTitleText = 1043;  // the title font
inline constexpr int kWelcomeBodyText = 1044;   // the text font, justified
inline constexpr int kWelcomePicture = 1026;    // bitmap 132, hidden
// CDelWarnPage's controls.
inline constexpr int kSpoolerWarningText = 1019;
inline constexpr int kContinueRadio = 1020;
inline constexpr int kStopRadio = 1021;
// CDelInfoPage's controls.
inline constexpr int kSummaryText = 1007;
inline constexpr int kStartConfirmText = 1022;

// CPageWelcomeDL's fonts: the page's dialog font, larger and bold for the
// title, a little larger and medium for the text.
inline constexpr int32_t kWelcomeTitleGrowth = 8;
inline constexpr int32_t kWelcomeTitleWeight = 700;
inline constexpr int32_t kWelcomeBodyGrowth = 2;
inline constexpr int32_t kWelcomeBodyWeight = 500;
// What the text's DC is given before it is drawn (recorded only).
inline constexpr int32_t kWelcomeJustificationExtra = 1;
inline constexpr int32_t kWelcomeJustificationBreaks = 20;

inline constexpr uint32_t kUsbConnection = 1;  // WM_CONNECTION_TYPE_CHOSEN's lParam

class CPageWelcomeDL : public BackgroundPage {
 public:
  // `services`: the sheet's, for the version check the activation starts.
  CPageWelcomeDL(InstallerState& state, const PageServices& services);

 protected:
  bool OnInitDialog() override;
  // As the connection-type page's (ActivateConnectionTypePage).
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  InstallerState& state_;
  const PageServices& services_;
  PageFont title_font_;
  PageFont body_font_;
};

// Continue (radio 1020, checked at first) goes on with the removal; Stop
// (1021) relabels Next "Finish", and Next then ends the wizard as a
// cancellation (IDCANCEL).
class CDelWarnPage : public ui::PropertyPage {
 public:
  CDelWarnPage();
  uint32_t stop_flag() const { return stop_; }

 protected:
  // Binds the Continue radio button to its member.
  void DoDataExchange(bool save_and_validate);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;

 private:
  ui::HWND continue_button_ = nullptr;
  uint32_t stop_ = 0;  // 0 go on, 1 stop
};

// The summary (static 1007): a line "\n  Printer Name: %s" for each name of
// the sheet's list, in order, after what the template holds; Next is
// labelled "Start".
class CDelInfoPage : public ui::PropertyPage {
 public:
  // `printer_names`: the sheet's list, which outlives the page.
  explicit CDelInfoPage(const std::vector<std::u16string>& printer_names);
  const std::u16string& summary() const { return summary_; }

 protected:
  // The summary to and from static 1007.
  void DoDataExchange(bool save_and_validate);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  intptr_t OnWizardNext() override { return 0; }

 private:
  const std::vector<std::u16string>& printer_names_;
  std::u16string summary_;
};

}  // namespace qvk::setup
