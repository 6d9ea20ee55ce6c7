#pragma once
// The installer's command line: ten switches, each found by its literal in
// upper or lower case (a mixed-case spelling is not a switch), a flag's
// value the literal in lower case, a quoted value the text up to the next
// double quote, taken only when it has at least two characters.
//
// A switch counts only where a blank-separated word outside double quotes
// begins with it ("/Uninstall" is "/U"), so a switch's letters inside a
// printer name or a folder ("Card A/Upstairs") select nothing.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr char16_t kInstallerCaption[] = u"Orbane Printer Installer";
inline constexpr char16_t kUninstallCaption[] = u"Printer Driver Uninstall";
inline constexpr char16_t kRemovalMode[] = u"/u";  // the mode option's value that removes

// The first place where a blank-separated word outside double quotes
// begins with `prefix`; npos when none does.
size_t FindAtWordStart(std::u16string_view line, std::u16string_view prefix);

// The switch of `index` (the order of Option) as (upper-case, lower-case)
// forms; two empty strings outside 0-9.
std::pair<std::u16string, std::u16string> GetSwitchLiteral(size_t index);
// Puts the value of switch `index` found in `command_line` into `value`:
// false, `value` unchanged, when the switch is absent or its quoted value
// is missing, unterminated or shorter than two characters.
bool FindSwitchValue(std::u16string_view command_line, size_t index, std::u16string& value);
// The defaults, then each switch in table order (none for an empty line).
InstallerOptions ParseInstallerOptions(std::u16string_view command_line);

// "Printer Driver Uninstall" when the mode option is exactly "/u", else
// "Orbane Printer Installer"; the run removes when the caption is the
// removal caption in any case.
std::u16string InstallerCaption(const InstallerOptions& options);
uint32_t ModeFromCaption(std::u16string_view caption);

}  // namespace qvk::setup
