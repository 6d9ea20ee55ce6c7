#pragma once
// VE930DaduvarErudEve, the maintenance utility's one window: a modal dialog
// over template 102 for one printer. So far it titles itself and shows the
// template's captions, the state it shows when its start-up stops before
// the settings tree is built.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace qvk::utility {

// The printer name, "_" when the name is not empty, then "UtilityTool": the
// title by which the UI plug-in finds a running utility.
std::u16string MainWindowTitle(std::u16string_view printer_name);

class VE930DaduvarErudEve : public ui::Dialog {
 public:
  VE930DaduvarErudEve(std::u16string printer_name, ui::HWND parent);

  const std::u16string& printer_name() const { return printer_name_; }
  uint32_t language() const { return language_; }
  void set_language(uint32_t language) { language_ = language; }

 protected:
  bool OnInitDialog() override;

 private:
  std::u16string printer_name_;
  uint32_t language_ = 0;
};

// Stores the dialog's display language: 0 is first the user's default
// language; 2052 stays, every other id gives 1033. The text lookups of the
// program follow it.
void SetUiLanguage(VE930DaduvarErudEve& dialog, int32_t language_id);

}  // namespace qvk::utility
