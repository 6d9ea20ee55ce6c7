#pragma once
// The print-area editor's test double hands its result back as the editor
// does: it reads the caller's BlackAreaRecord at "-blackarea" from the
// process "-processid" into its own copy (a zeroed one when the read fails),
// changes the copy as QVK_AREA_EDIT says, and on its OK button 1016 sends
// the result message (area_handback.h) synchronously to the window
// "-handleid" with wParam 0 and lParam its copy's address, then closes; its
// Close button sends nothing.
//
// QVK_AREA_EDIT: assignments separated by ';': "mode=N", "orientation=N",
// "count=N", "unit=N", "rectI=L,T,R,B" (I from 0 to 31) and "picture=PATH";
// anything else is ignored. QVK_AREA_READ_FILE, when set, receives the 1048
// bytes as read (before the changes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/settings/private_devmode.h"

namespace qvk::tools {

inline constexpr int kAreaEditorOkButton = 1016;

// The value of `SWITCH "VALUE"` in the command line (the switch with its
// dash); nullopt without one.
std::optional<std::u16string> QuotedOption(std::u16string_view line, std::u16string_view name);
// Applies QVK_AREA_EDIT's assignments to `record`.
void ApplyAreaEdits(std::string_view edits, settings::BlackAreaRecord& record);

// Runs the double's window for the printer of `line`; the exit code.
int RunAreaEditorDouble(std::u16string_view line, std::u16string_view printer);

}  // namespace qvk::tools
