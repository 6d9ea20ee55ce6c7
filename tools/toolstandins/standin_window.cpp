#include "tools/toolstandins/standin_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/toolcommand/tool_command_line.h"
#include "platform/process/command_line.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::tools {
namespace {

constexpr int kTextId = 100;
// The buttons' row, in dialog units: the last one's left edge, each one's
// size and the step between their left edges.
constexpr int16_t kLastButtonX = 140;
constexpr int16_t kButtonY = 36;
// The last button ends at 140 + 52 = 192, level with the text's right edge (8 + 184), and the step
// of 56 leaves 4 units between buttons.
constexpr int16_t kButtonWidth = 52;
constexpr int16_t kButtonHeight = 16;
constexpr int16_t kButtonStep = 56;

}  // namespace

ui::DialogTemplate StandInTemplate(std::u16string title, std::u16string text,
                                   std::vector<StandInButton> buttons) {
  ui::DialogTemplate dialog;
  dialog.style =
      ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_VISIBLE | ui::DS_MODALFRAME;
  dialog.cx = 200;
  dialog.cy = 60;
  dialog.title = std::move(title);
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  dialog.items = {{ui::WS_VISIBLE, 0, 8, 8, 184, 20, kTextId, std::u16string(ui::kStaticClass),
                   std::move(text)}};
  // The start is counted back from the last button's fixed place, so the row grows to the left:
  // three buttons would start at 140 - 56 * 2 = 28.
  auto x = static_cast<int16_t>(kLastButtonX - kButtonStep * (std::ssize(buttons) - 1));
  for (StandInButton& button : buttons) {
    // Only the text stands in the items when the first button is added, so a size of 1 marks that
    // button as the default.
    const uint32_t style =
        ui::WS_VISIBLE | ui::WS_TABSTOP | (dialog.items.size() == 1 ? ui::BS_DEFPUSHBUTTON : 0);
    dialog.items.push_back({style, 0, x, kButtonY, kButtonWidth, kButtonHeight, button.id,
                            std::u16string(ui::kButtonClass), std::move(button.text)});
    x = static_cast<int16_t>(x + kButtonStep);
  }
  return dialog;
}

StandInLine ReadStandInLine() {
  StandInLine read;
  read.line = process::GetCommandLineW();
  const toolcommand::ParsedCommandLine parsed =
      toolcommand::ParseWindowsCommandLine(process::CommandLineArguments(read.line));
  read.printer = parsed.printerName;
  read.language = parsed.languageId;
  return read;
}

bool AnswerHelp(std::u16string_view arguments, const char* usage) {
  // The comparison is exact: "--help" followed by anything else goes on to the option check and is
  // refused there.
  if (arguments != u"--help") return false;
  std::fputs(usage, stdout);
  return true;
}

std::string StandInOptionError(std::u16string_view arguments) {
  const std::vector<std::u16string> tokens = toolcommand::SplitCommandLine(arguments);
  // Tokens are taken in pairs, option then value, so a value that looks like an option is not
  // checked as one. The name is tested before the value, so an unknown last option is reported as
  // unknown.
  for (size_t i = 0; i < tokens.size(); i += 2) {
    if (toolcommand::ToolOptionOf(tokens[i]) == toolcommand::ToolOption::kNone)
      return "unknown option: " + text::ToUtf8(tokens[i]);
    if (i + 1 == tokens.size()) return "option without its value: " + text::ToUtf8(tokens[i]);
  }
  return {};
}

int RunStandInWindow(const char16_t* title, std::u16string_view printer, std::u16string_view text) {
  ui::WindowDirectoryServer directory;  // the launcher finds the window by its title
  const std::u16string name(printer);
  ui::Dialog window(StandInTemplate(text::FormatW(title, name.c_str()), std::u16string(text)));
  // Closing the window is the expected end and gives 0; another result of DoModal gives 1.
  return window.DoModal() == ui::IDCANCEL_COMMAND ? 0 : 1;
}

}  // namespace qvk::tools
