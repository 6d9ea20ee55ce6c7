#pragma once
// The device page "Utility" (template 1140): the firmware image, which starts
// the firmware-update program for the print queue (tool_launch.h) unless the
// queue is a network connection, and the display language of the driver's
// pages, kept in step between the queue's default settings and its printer
// data "Monitor"/"PresetLangID".
//
// The page's current and chosen languages (2052 or 1033; 0 none) are
// process-wide, shared by every device sheet of the process under one lock:
// the current one is read from the queue's settings at each page start (0
// there becomes 1033, stored at once) and changes only by an apply whose
// SetPrinter succeeded; the chosen one changes only by the language list.
// An apply writes only when the two differ (none chosen counts as the
// current one), so the first apply of a process writes the queue's language
// and a later one only a change. The page never refuses an apply.
//
// The three images are disabled owner-drawn buttons: the page takes their
// mouse input and draws their icons (256 x 256, stretched to the button).
// UtilityPageProc itself is declared with the other pages in pages.h.
#include <cstdint>

namespace qvk::driver {

// Controls of template 1140.
inline constexpr int kHelpImage = 1293;
inline constexpr int kFirmwareImage = 1294;
inline constexpr int kSettingsImage = 1434;
inline constexpr int kLanguageLabel = 1637;
inline constexpr int kLanguageList = 1630;

// Icons: normal and pressed, the firmware one for a network connection.
inline constexpr uint16_t kHelpIcon = 1162, kHelpPressedIcon = 1173;
inline constexpr uint16_t kFirmwareIcon = 1163, kFirmwarePressedIcon = 1176;
inline constexpr uint16_t kNetworkFirmwareIcon = 1175;
inline constexpr uint16_t kSettingsIcon = 1164, kSettingsPressedIcon = 1179;
inline constexpr int32_t kUtilityIconSize = 256;

}  // namespace qvk::driver
