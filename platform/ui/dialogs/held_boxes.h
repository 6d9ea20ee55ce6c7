#pragma once
// Message boxes and file dialogs held open as windows of their process
// (while HostMessageBoxes::Enabled): a modal dialog that a person sees in the
// window directory and answers, or a test answers through the host root.
// Only the layer's own sources include this.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ui/dialogs/message_box.h"

namespace qvk::ui {

// The button bits of a message box type.
inline constexpr uint32_t kMessageBoxButtonsMask = 0x0000000F;
// The icon bits.
inline constexpr uint32_t kMessageBoxIconMask = 0x000000F0;
// The box's text and icon as its controls' ids.
inline constexpr uint16_t kBoxTextId = 0xFFFF;
inline constexpr uint16_t kBoxIconId = 20;

// What a box closed without an answer gives: IDCANCEL with a Cancel button,
// IDNO for Yes/No, else IDOK.
int ClosedAnswer(uint32_t type);

// How long a held box waits for the host root's answer: kHostBoxWaitMs, or,
// on a desktop where a person sees it, until it has one.
enum class HostWait { kBounded, kUntilAnswered };
// The time a wait of that kind is given (nullopt: no end).
inline std::optional<uint32_t> HostWaitLimit(HostWait wait) {
  return wait == HostWait::kBounded ? std::optional<uint32_t>(kHostBoxWaitMs) : std::nullopt;
}

// Shows box `number` of the host root as a modal window on this thread until
// a button of it is clicked or the host root answers it; the answer.
int RunHeldMessageBox(const MessageBoxCall& call, size_t number, HostWait wait);

// Waits (polling) until box `number` of the host root has an answer, then
// calls `answered` with it; false when `stop` was set or the time ran out
// first.
bool WaitForHostAnswer(size_t number, const std::atomic<bool>& stop,
                       const std::function<void(int)>& answered, HostWait wait);

}  // namespace qvk::ui
