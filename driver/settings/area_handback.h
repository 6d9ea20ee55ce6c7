#pragma once
// The print-area editor's road to and from the sheet that starts it, as the
// sheet, the editor and the editor's test double all speak it: the switches
// of the editor's command line, the window title by which the sheet finds a
// running editor, and the message that brings the edited BlackAreaRecord
// (private_devmode.h) back.
#include <cstdint>

namespace qvk::settings {

// The editor's switches, each followed by its quoted value: the printer,
// the sheet's window, the address of the sheet's record, the sheet's
// process and the language.
inline constexpr char16_t kAreaEditorPrinterSwitch[] = u"-printer";
inline constexpr char16_t kAreaEditorWindowSwitch[] = u"-handleid";
inline constexpr char16_t kAreaEditorRecordSwitch[] = u"-blackarea";
inline constexpr char16_t kAreaEditorProcessSwitch[] = u"-processid";
inline constexpr char16_t kAreaEditorLanguageSwitch[] = u"-langid";

// The editor's window title, with the printer name.
inline constexpr char16_t kAreaEditorTitleFormat[] = u"%s_BlackValidArea";

// Sent by the editor on OK, synchronously, to the sheet's window: wParam 0,
// lParam the address of the editor's copy of the record inside the editor's
// process, which the sheet reads while the send waits.
inline constexpr uint32_t kAreaResultMessage = 0x4C8;  // WM_USER + 200

}  // namespace qvk::settings
