#pragma once
// The wire between a device channel and its device: frames of a 16-byte
// little-endian head {type, 3 zero bytes, code, status, length} and length
// bytes. Internal to the devices layer.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qvk::devices::frame {

enum Type : uint8_t {
  kTransfer = 1,      // data, either way
  kControl = 2,       // host to device: code = control code, status = request id
  kControlReply = 3,  // device to host: code = request id, status = Win32 status
};

inline constexpr size_t kHeadSize = 16;
inline constexpr uint32_t kMaxLength = 16u << 20;

struct Frame {
  uint8_t type = 0;
  uint32_t code = 0;
  uint32_t status = 0;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Encode(uint8_t type, uint32_t code, uint32_t status,
                            std::span<const uint8_t> data);

// Takes the first whole frame off the front of `pending`; nullopt when it is
// not complete yet. `malformed` is set for a length beyond kMaxLength.
std::optional<Frame> Take(std::vector<uint8_t>& pending, bool* malformed);

// How a write's wait is bounded: wait_ms for the whole write, or wait_ms
// in which the reader takes nothing of it.
enum class WriteWait { Whole, Idle };

// Writes all of `bytes` to a descriptor, waiting for room as `how` says;
// false (errno set) on failure or time-out.
bool WriteAll(int fd, std::span<const uint8_t> bytes, uint32_t wait_ms,
              WriteWait how = WriteWait::Whole);

}  // namespace qvk::devices::frame
