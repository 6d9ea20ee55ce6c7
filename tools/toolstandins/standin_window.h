#pragma once
// What the stand-ins of the companion programs share: their command line
// read as the maintenance utility reads its own ("-printer", "-langid"), and
// one plain window with the title the launcher looks for, shown to the other
// processes of the host root until it is closed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/dialog_template.h"
#include "platform/ui/dialogs/dialog.h"

namespace qvk::tools {

struct StandInLine {
  std::u16string line;  // the whole Windows command line, exactly as passed
  std::u16string printer;
  int32_t language = 0;
};
StandInLine ReadStandInLine();

// "--help" alone: the usage printed, true. Checked before anything else.
bool AnswerHelp(std::u16string_view arguments, const char* usage);

// What is wrong with the options after the program path: empty when they
// are only "-printer" and "-langid" (or "/printer", "/langid", any letter
// case), each with its value; else a message naming the first option that
// is unknown or has no value.
std::string StandInOptionError(std::u16string_view arguments);

// A button of a stand-in's window.
struct StandInButton {
  uint16_t id;
  std::u16string text;
};
// The stand-ins' plain window: `text`, then `buttons` in a row at the
// bottom right (the first the default one); Close alone unless given.
ui::DialogTemplate StandInTemplate(std::u16string title, std::u16string text,
                                   std::vector<StandInButton> buttons = {
                                       {ui::IDCANCEL_COMMAND, u"Close"}});

// Runs the window titled `title` (a format with one "%s", the printer name)
// until it is closed; the exit code.
int RunStandInWindow(const char16_t* title, std::u16string_view printer, std::u16string_view text);

}  // namespace qvk::tools
