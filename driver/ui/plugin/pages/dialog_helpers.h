#pragma once
// The two helpers of the UI plug-in that open a window of their own: the
// driver's help file and the open-file dialog of the pages.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui/core/window.h"

namespace qvk::driver {

// The help file, below the printer driver directory.
inline constexpr std::u16string_view kDriverHelpFile = u"\\3\\zp380hhe.chm";

// Opens the help file's default topic with HTML Help; true.
bool ShowDriverHelp(ui::HWND owner);

// The open-file dialog over `filter` (its first type chosen), starting in
// the folder `path` holds; true with the chosen file in `path` (at most 255
// characters and a terminator, or the buffer's size), false when cancelled,
// failed or when the chosen path is longer (`path` unchanged: a path cut
// short would name another file). `unused` is not read.
bool BrowseForFile(ui::HWND owner, intptr_t unused, std::span<char16_t> path,
                   const char16_t* filter);

}  // namespace qvk::driver
