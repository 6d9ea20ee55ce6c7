#pragma once
// The UDP query by which a printer on the package's TCP/IP port gives its
// information block: one DeviceQueryRequest out, one reply datagram back,
// a fresh socket for each query and one query at a time per channel.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printerport/port/port_settings.h"
#include "platform/net/net.h"

namespace qvk::printerport {

inline constexpr size_t kDeviceQueryRequestSize = 22;
inline constexpr uint16_t kPrinterPort = 9100;
inline constexpr uint16_t kPrinterFallbackPort = 1901;

// The 8-bit sum, wrapping, of all bytes but the first and the last.
uint8_t PacketSum8(std::span<const uint8_t> bytes);

// FF 13 06, the six device address bytes, the credential as user name and
// as password (each zero-padded to 6 bytes), the PacketSum8.
std::array<uint8_t, kDeviceQueryRequestSize> BuildDeviceQueryRequest(
    std::span<const uint8_t, 6> device_address, std::string_view credential);

// What a reply datagram gives the caller: bytes 3 to size-2 (size - 4 bytes,
// at most out.size()) copied to out, and size - 4 (0 for a reply under 4
// bytes) stored in *out_length, even where out is shorter.
void TakeQueryReply(std::span<const uint8_t> reply, std::span<uint8_t> out, uint32_t* out_length);

class NetQueryChannel {
 public:
  enum Result : int { kReplied = 0, kBusy = 1, kNotSent = 2, kNoReply = 3 };

  explicit NetQueryChannel(const PortSettings& settings);
  ~NetQueryChannel();
  NetQueryChannel(const NetQueryChannel&) = delete;
  NetQueryChannel& operator=(const NetQueryChannel&) = delete;

  // The printer's dotted address; at most 259 characters are kept. An empty
  // text means broadcast.
  bool SetQueryTarget(std::string_view text);
  void ClearQueryTarget();
  std::string_view QueryTarget() const { return target_text_.data(); }

  // Where the request goes: the target's address, or the broadcast address
  // when the text is empty; nullopt for a text that is no address.
  struct Target {
    net::Endpoint endpoint;
    bool broadcast = false;
  };
  std::optional<Target> ResolveQueryTarget() const;

  // Sends the request built from bytes 9 to 14 of the device block and
  // waits for the reply. kReplied copies bytes 3 to count-2 of the reply
  // (count - 4 bytes, at most out.size()) and stores count - 4 (0 for a
  // reply under 4 bytes) in *out_length.
  int QueryDevice(std::span<const uint8_t> device_block, std::span<uint8_t> out,
                  uint32_t* out_length);
  void CloseQueryChannel();

 private:
  bool OpenQuerySocket(uint16_t port);
  bool SendQueryRequest(std::span<const uint8_t> request, uint16_t port);
  int WaitQueryReply(size_t size);
  void ReleaseQueryBusy() { idle_.store(true); }

  const PortSettings& settings_;
  std::atomic<bool> idle_{true};
  net::Socket socket_;
  std::optional<Target> target_;
  std::mutex send_lock_;
  std::array<char, 260> target_text_{};
  std::vector<uint8_t> reply_;
};

}  // namespace qvk::printerport
