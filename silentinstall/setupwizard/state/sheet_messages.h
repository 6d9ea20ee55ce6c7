#pragma once
// The installer sheet's own window messages, which its pages and the
// workers send or post to it.
#include "platform/ui/core/window.h"

namespace qvk::setup {

inline constexpr ui::UINT WM_CONNECTION_TYPE_CHOSEN = ui::WM_USER + 1000;  // lParam: the type
inline constexpr ui::UINT WM_APPEND_REMOVAL_PAGES = ui::WM_USER + 1003;
// Posted by the version check: the sheet shows the wait dialog modally.
inline constexpr ui::UINT WM_SHOW_WAIT_DIALOG = ui::WM_USER + 1004;
inline constexpr ui::UINT WM_START_VERSION_CHECK = ui::WM_USER + 1005;
static_assert(WM_CONNECTION_TYPE_CHOSEN == 0x7E8 && WM_SHOW_WAIT_DIALOG == 0x7EC);

}  // namespace qvk::setup
