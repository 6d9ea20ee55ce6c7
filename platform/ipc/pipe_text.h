#pragma once
// Text on the pipes is UTF-16 little-endian, whatever the host's order.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::ipc {

std::vector<uint8_t> Utf16LeBytes(std::u16string_view text);
// The text up to its first NUL or the end of the data; an odd last byte is
// no unit and is dropped.
std::u16string TextFromUtf16Le(std::span<const uint8_t> data);

}  // namespace qvk::ipc
