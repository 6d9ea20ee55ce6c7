/*
 * Asks a printer for its information block over UDP, by address or by broadcast. QueryDevice
 * claims the channel, opens a fresh socket, sends the request and hands the first acceptable reply
 * to TakeQueryReply. The socket, target and reply buffer are members shared by these steps, so the
 * idle_ flag admits one query at a time.
 */
#include "common/printerport/port/net_query_channel.h"

#include <algorithm>

#include "platform/system/deadline.h"
#include "platform/system/system.h"

namespace qvk::printerport {

uint8_t PacketSum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  // Writing i + 1 < size avoids the underflow that size - 1 would have on an empty span.
  for (size_t i = 1; i + 1 < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

std::array<uint8_t, kDeviceQueryRequestSize> BuildDeviceQueryRequest(
    std::span<const uint8_t, 6> device_address, std::string_view credential) {
  std::array<uint8_t, kDeviceQueryRequestSize> r{};
  r[0] = 0xFF;
  r[1] = 0x13;
  r[2] = 0x06;
  std::copy(device_address.begin(), device_address.end(), r.begin() + 3);
  // A longer credential is cut to 6 bytes, and a shorter one leaves zeros in both fields.
  const size_t n = std::min<size_t>(credential.size(), 6);
  std::copy_n(credential.begin(), n, r.begin() + 9);   // user name
  std::copy_n(credential.begin(), n, r.begin() + 15);  // password
  r[21] = PacketSum8(r);
  return r;
}

void TakeQueryReply(std::span<const uint8_t> reply, std::span<uint8_t> out, uint32_t* out_length) {
  *out_length = 0;
  // Keeps size - 4 from wrapping below. A 10-byte reply yields the 6 bytes 3 to 8.
  if (reply.size() < 4) return;
  const size_t n = std::min(reply.size() - 4, out.size());
  std::copy_n(reply.begin() + 3, n, out.begin());
  *out_length = static_cast<uint32_t>(reply.size() - 4);
}

NetQueryChannel::NetQueryChannel(const PortSettings& settings) : settings_(settings) {}

NetQueryChannel::~NetQueryChannel() { CloseQueryChannel(); }

bool NetQueryChannel::SetQueryTarget(std::string_view text) {
  // Only a null pointer is refused; an empty text is valid and selects broadcast.
  if (text.data() == nullptr) return false;
  target_text_.fill(0);
  // The last array byte stays zero, since the text is read back as a zero-terminated string.
  std::copy_n(text.begin(), std::min(text.size(), target_text_.size() - 1), target_text_.begin());
  return true;
}

void NetQueryChannel::ClearQueryTarget() { target_text_.fill(0); }

std::optional<NetQueryChannel::Target> NetQueryChannel::ResolveQueryTarget() const {
  const std::string_view text = target_text_.data();
  if (text.empty()) return Target{{net::kBroadcastAddress, kPrinterPort}, true};
  const auto address = net::ParseIpv4(text);
  if (!address) return std::nullopt;
  return Target{{*address, kPrinterPort}, false};
}

void NetQueryChannel::CloseQueryChannel() {
  socket_.Close();
  reply_.clear();
  reply_.shrink_to_fit();
}

int NetQueryChannel::QueryDevice(std::span<const uint8_t> device_block, std::span<uint8_t> out,
                                 uint32_t* out_length) {
  // A busy caller leaves without touching *out_length. Every return after this point must release
  // the flag, or later queries would all get kBusy.
  if (!idle_.exchange(false)) return kBusy;  // the test and the change in one step
  *out_length = 0;
  std::array<uint8_t, 6> address{};
  if (device_block.size() >= 15) std::copy_n(device_block.begin() + 9, 6, address.begin());
  CloseQueryChannel();
  if (!OpenQuerySocket(kPrinterPort)) {
    ReleaseQueryBusy();
    return kNotSent;
  }
  const auto request = BuildDeviceQueryRequest(address, settings_.queryCredential);
  if (!SendQueryRequest(request, kPrinterPort)) {
    CloseQueryChannel();
    ReleaseQueryBusy();
    return kNotSent;
  }
  // The result is ignored because the first request has already gone out.
  if (settings_.queryAlsoPort1901) SendQueryRequest(request, kPrinterFallbackPort);
  const int count = WaitQueryReply(settings_.queryReplyMax);
  if (count <= 0) {
    CloseQueryChannel();
    ReleaseQueryBusy();
    return kNoReply;
  }
  // Must run before CloseQueryChannel, which empties the reply_ buffer this span points into.
  TakeQueryReply({reply_.data(), static_cast<size_t>(count)}, out, out_length);
  CloseQueryChannel();
  ReleaseQueryBusy();
  return kReplied;
}

bool NetQueryChannel::OpenQuerySocket(uint16_t port) {
  target_ = ResolveQueryTarget();
  if (!target_) return false;
  target_->endpoint.port = port;
  socket_ = net::Socket::Udp();
  if (!socket_.valid()) return false;
  if (target_->broadcast && !socket_.EnableBroadcast()) return false;
  return socket_.SetNonBlocking(true);
}

bool NetQueryChannel::SendQueryRequest(std::span<const uint8_t> request, uint16_t port) {
  std::lock_guard lock(send_lock_);
  net::Endpoint to = target_->endpoint;
  // Changes a copy, so target_ keeps its own port.
  to.port = port;
  return socket_.SendTo(request, to) == static_cast<int>(request.size());
}

// One reply datagram within the reply wait. Datagrams from any other sender
// than the printer are dropped (on a broadcast query any sender answers).
int NetQueryChannel::WaitQueryReply(size_t size) {
  const auto deadline = sys::DeadlineAfter(settings_.queryReplyWaitMs);
  reply_.assign(size, 0);
  for (int datagrams = 0; datagrams < 64; ++datagrams) {
    // The deadline is fixed before the loop, so dropped datagrams shorten the remaining wait
    // instead of restarting it.
    const auto left = static_cast<uint32_t>(sys::MillisecondsUntil(deadline));
    if (socket_.WaitReadable(left) != net::Wait::Ready) return 0;
    net::Endpoint from;
    const int n = socket_.ReceiveFrom(reply_, &from);
    if (n <= 0) return 0;
    // Only the address is compared, so a reply from another port of the printer counts too.
    if (target_->broadcast || from.address == target_->endpoint.address) return n;
  }
  return 0;
}

}  // namespace qvk::printerport
