#include "utilitytool/maintenance/maindialog/main_dialog.h"

#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/startup/command_line.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {

std::u16string MainWindowTitle(std::u16string_view printer_name) {
  std::u16string title(printer_name);
  if (!title.empty()) title += u'_';
  return title + u"UtilityTool";
}

VE930DaduvarErudEve::VE930DaduvarErudEve(std::u16string printer_name, ui::HWND)
    : ui::Dialog(LoadUtilityTemplate(kMainDialogTemplate).value_or(ui::DialogTemplate{})),
      printer_name_(std::move(printer_name)) {}

bool VE930DaduvarErudEve::OnInitDialog() {
  ui::SetWindowTextW(GetSafeHwnd(), MainWindowTitle(printer_name_));
  return true;
}

void SetUiLanguage(VE930DaduvarErudEve& dialog, int32_t language_id) {
  const uint32_t language = DisplayLanguageOf(language_id);
  dialog.set_language(language);
  SetDialogLanguage(language);
}

}  // namespace qvk::utility
