#include "tools/toolstandins/standin_window.h"

#include <cstdio>

#include "platform/process/command_line.h"
#include "platform/text/format.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_directory.h"
#include "utilitytool/maintenance/startup/command_line.h"

namespace qvk::tools {
namespace {

constexpr int kTextId = 100;

ui::DialogTemplate StandInTemplate(std::u16string title, std::u16string text) {
  ui::DialogTemplate dialog;
  dialog.style =
      ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_VISIBLE | ui::DS_MODALFRAME;
  dialog.cx = 200;
  dialog.cy = 60;
  dialog.title = std::move(title);
  dialog.font_face = u"MS Shell Dlg";
  dialog.font_size = 8;
  dialog.items = {
      {ui::WS_VISIBLE, 0, 8, 8, 184, 20, kTextId, std::u16string(ui::kStaticClass),
       std::move(text)},
      {ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON, 0, 140, 36, 52, 16,
       ui::IDCANCEL_COMMAND, std::u16string(ui::kButtonClass), u"Close"},
  };
  return dialog;
}

}  // namespace

StandInLine ReadStandInLine() {
  StandInLine read;
  read.line = process::GetCommandLineW();
  const utility::ParsedCommandLine parsed =
      utility::ParseCommandLine(process::CommandLineArguments(read.line));
  read.printer = parsed.printer_name;
  read.language = parsed.language_id;
  return read;
}

bool AnswerHelp(std::u16string_view arguments, const char* usage) {
  if (arguments != u"--help") return false;
  std::fputs(usage, stdout);
  return true;
}

int RunStandInWindow(const char16_t* title, std::u16string_view printer, std::u16string_view text) {
  ui::WindowDirectoryServer directory;  // the launcher finds the window by its title
  const std::u16string name(printer);
  ui::Dialog window(StandInTemplate(text::FormatW(title, name.c_str()), std::u16string(text)));
  return window.DoModal() == ui::IDCANCEL_COMMAND ? 0 : 1;
}

}  // namespace qvk::tools
