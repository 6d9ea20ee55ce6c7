#pragma once
// Test hook of the dialogs: what to do when a dialog opens, registered by a
// test before the code under test opens it (the test driver, ui_testing.h,
// hands it on).
#include <cstdint>
#include <functional>

#include "platform/ui/core/window.h"

namespace qvk::ui {

// Called on a dialog's thread once it is made and initialised, before its
// modal loop runs. The token removes the hook.
using DialogOpenedHook = std::function<void(HWND dialog)>;
uint64_t WatchDialogOpens(DialogOpenedHook hook);
void UnwatchDialogOpens(uint64_t token);

}  // namespace qvk::ui
