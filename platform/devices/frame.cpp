/*
 * Builds and splits the frames of the device wire and sends bytes down a socket. Encode and Take
 * mirror each other's head layout, so a change to one needs the same change in the other; Take
 * works on a buffer to which its caller keeps appending what arrives.
 */
#include "platform/devices/frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/byte_order.h"
#include "platform/system/deadline.h"

namespace qvk::devices::frame {

std::vector<uint8_t> Encode(uint8_t type, uint32_t code, uint32_t status,
                            std::span<const uint8_t> data) {
  std::vector<uint8_t> out(kHeadSize + data.size(), 0);
  out[0] = type;
  sys::StoreLE32(&out[4], code);
  sys::StoreLE32(&out[8], status);
  sys::StoreLE32(&out[12], static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), out.begin() + kHeadSize);
  return out;
}

std::optional<Frame> Take(std::vector<uint8_t>& pending, bool* malformed) {
  *malformed = false;
  if (pending.size() < kHeadSize) return std::nullopt;
  const uint32_t length = sys::LoadLE32(&pending[12]);
  // Checked before the data is waited for, so a bad length is reported as soon as the head is in.
  // `pending` is left as it was.
  if (length > kMaxLength) {
    *malformed = true;
    return std::nullopt;
  }
  if (pending.size() < kHeadSize + length) return std::nullopt;
  Frame f;
  f.type = pending[0];
  f.code = sys::LoadLE32(&pending[4]);
  f.status = sys::LoadLE32(&pending[8]);
  f.data.assign(pending.begin() + kHeadSize, pending.begin() + kHeadSize + length);
  pending.erase(pending.begin(), pending.begin() + kHeadSize + length);
  return f;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, uint32_t wait_ms, WriteWait how) {
  auto deadline = sys::DeadlineAfter(wait_ms);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // Progress restarts the idle wait.
      if (how == WriteWait::Idle) deadline = sys::DeadlineAfter(wait_ms);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // Tested only after a send found no room, so bytes that fit at once go out even with a wait of
    // 0.
    if (sys::DeadlinePassed(deadline)) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, sys::MillisecondsUntil(deadline));
  }
  return true;
}

}  // namespace qvk::devices::frame
