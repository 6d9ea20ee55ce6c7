#include "platform/ipc/pipe_text.h"

#include "platform/system/byte_order.h"

namespace qvk::ipc {

std::vector<uint8_t> Utf16LeBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * text.size());
  for (char16_t unit : text) sys::AppendLE16(bytes, unit);
  return bytes;
}

std::u16string TextFromUtf16Le(std::span<const uint8_t> data) {
  std::u16string text;
  text.reserve(data.size() / 2);
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(sys::LoadLE16(&data[i]));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace qvk::ipc
