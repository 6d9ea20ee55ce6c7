/*
 * Sends a child's notification back to it as a message and reads the answer from a local record,
 * so the send must finish before returning.
 */
#include "platform/ui/core/notify_reflect.h"

namespace qvk::ui {

bool ReflectNotify(HWND parent, LPARAM nmhdr, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(nmhdr);
  if (!header || !header->hwndFrom || GetParent(header->hwndFrom) != parent) return false;
  ReflectedNotify reflected;
  SendMessageW(header->hwndFrom, WM_REFLECT_NOTIFY, reinterpret_cast<WPARAM>(&reflected), nmhdr);
  if (reflected.handled && result) *result = reflected.result;
  return reflected.handled;
}

}  // namespace qvk::ui
