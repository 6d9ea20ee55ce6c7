#pragma once
// The driver plug-ins' client of the status monitor's pipe: one message per
// call, nothing kept between calls.
#include <string_view>

#include "driver/shared/helpers/status_pipe_words.h"

namespace qvk::driver {

// Sends `message` (up to its first NUL, written with the terminator) and,
// when `wait_for_reply`, reads one reply. True only when a reply was read and
// it is "IDOK"; false in every other case, also after a delivered message
// that was not waited for. Blocks while the monitor is absent (six opens,
// 100 ms apart), busy (20 s per wait) or waiting for its user.
bool SendStatusMonitorMessage(std::u16string_view message, bool wait_for_reply);
// Sends `message` as SendStatusMonitorMessage does without waiting for a
// reply; true when the whole message was delivered (for tools that report it).
bool PostStatusMonitorMessage(std::u16string_view message);

}  // namespace qvk::driver
