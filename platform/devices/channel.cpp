// Device channels (the host side) and device servers (the device side),
// joined by a Unix stream socket carrying frames.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/devices/devices.h"
#include "platform/devices/frame.h"
#include "platform/system/deadline.h"
#include "platform/system/system.h"

namespace qvk::devices {
namespace {

using Clock = sys::SteadyClock;
// Wait given to WriteAll for each frame the device side sends; the sender holds its link's mutex
// meanwhile.
constexpr uint32_t kDeviceSendWaitMs = 2000;

// The address starts zeroed and one byte is held back from the copy, so sun_path stays terminated.
// strncpy would cut a longer path silently; both callers pass a path that EndpointPath has already
// accepted for its length.
sockaddr_un UnixAddress(const std::filesystem::path& endpoint) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, endpoint.c_str(), sizeof sa.sun_path - 1);
  return sa;
}

// Adds one to the eventfd's counter, which makes it readable for poll. Several signals before a
// drain merge into a single wake-up.
void Signal(int event_fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(event_fd, &one, sizeof one);
}

// Reading resets the counter to zero. The eventfds are non-blocking, so with nothing signalled
// this returns at once.
void Drain(int event_fd) {
  uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(event_fd, &value, sizeof value);
}

}  // namespace

// ---- Host side ----------------------------------------------------------

struct DeviceChannel::State {
  // Apart from waiting, this state has no locking, so calls that read or send on one channel must
  // not overlap; CancelIo is the call meant for another thread.
  int fd = -1;
  int cancelFd = -1;
  std::u16string path;
  std::vector<uint8_t> pending;                // bytes not yet a whole frame
  std::deque<std::vector<uint8_t>> transfers;  // device transfers not yet read
  // One slot is enough: Control empties it before sending and compares ids, so a late reply that
  // Read happened to pump in is discarded by the next Control.
  std::optional<frame::Frame> reply;           // the last control reply
  // Compared for equality only, so wrapping round after 2^32 requests does no harm.
  uint32_t nextId = 1;
  // Once set it stays set, and each later Pump or Send fails at once. Transfers queued before that
  // can still be read, since Read looks at the queue first.
  bool broken = false;
  std::atomic<int> waiting{0};  // waits in progress, which CancelIo may end

  // Also cleans up after an Open that failed halfway, hence the checks for -1.
  ~State() {
    if (fd >= 0) ::close(fd);
    if (cancelFd >= 0) ::close(cancelFd);
  }

  Io Fail(uint32_t error) {
    sys::SetLastError(error);
    return Io::Failed;
  }

  // Reads what the device sent and sorts it into transfers and replies.
  // Done when something arrived (or the wait woke early: callers look and
  // pump again), TimedOut once the deadline has passed, Failed when the
  // device went away or the wait was cancelled.
  Io Pump(Clock::time_point deadline) {
    if (broken) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    ++waiting;
    const int rc = ::poll(p, 2, sys::MillisecondsUntil(deadline));
    --waiting;
    // Woken before the deadline with nothing: the caller's loop waits again.
    if (rc == 0) return sys::DeadlinePassed(deadline) ? Io::TimedOut : Io::Done;
    if (rc < 0) return errno == EINTR ? Io::Done : Fail(ERROR_GEN_FAILURE);
    // A cancel is looked at before the data. Bytes that arrived together with it stay in the
    // socket for the next call.
    if (p[1].revents & POLLIN) {
      Drain(cancelFd);
      return Fail(ERROR_OPERATION_ABORTED);
    }
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero bytes means the peer closed its end. EAGAIN and EINTR only mean nothing could be read
    // this time, and the channel stays usable.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      broken = true;
      return Fail(ERROR_DEVICE_NOT_CONNECTED);
    }
    if (n > 0) pending.insert(pending.end(), chunk, chunk + n);
    // One chunk may end several frames or none. A frame whose rest has not come yet stays in
    // pending until a later Pump completes it.
    for (;;) {
      bool malformed = false;
      auto f = frame::Take(pending, &malformed);
      if (malformed) {
        broken = true;
        return Fail(ERROR_DEVICE_NOT_CONNECTED);
      }
      if (!f) break;
      if (f->type == frame::kTransfer) {
        transfers.push_back(std::move(f->data));
      } else if (f->type == frame::kControlReply) {
        reply = std::move(*f);
      }
    }
    return Io::Done;
  }

  // For a control request the status argument carries the request id, because a request has no
  // status of its own; Run reads it back from the same field.
  Io Send(uint8_t type, uint32_t code, uint32_t status, std::span<const uint8_t> data,
          uint32_t wait_ms, frame::WriteWait how = frame::WriteWait::Whole) {
    if (broken) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const auto bytes = frame::Encode(type, code, status, data);
    if (frame::WriteAll(fd, bytes, wait_ms, how)) return Io::Done;
    // errno still holds WriteAll's reason here, so no other call may come between the two.
    if (errno == ETIMEDOUT) {
      broken = true;  // a frame cut in the middle leaves the stream unusable
      return Io::TimedOut;
    }
    broken = true;
    return Fail(ERROR_DEVICE_NOT_CONNECTED);
  }

  // One transfer to the device; *written is all of it once it went.
  Io Transfer(std::span<const uint8_t> data, uint32_t wait_ms, frame::WriteWait how,
              uint32_t* written) {
    *written = 0;
    const Io io = Send(frame::kTransfer, 0, 0, data, wait_ms, how);
    if (io == Io::Done) *written = static_cast<uint32_t>(data.size());
    return io;
  }
};

DeviceChannel::DeviceChannel(std::unique_ptr<State> state) : state_(std::move(state)) {}
DeviceChannel::~DeviceChannel() = default;
DeviceChannel::DeviceChannel(DeviceChannel&&) noexcept = default;
DeviceChannel& DeviceChannel::operator=(DeviceChannel&&) noexcept = default;

std::optional<DeviceChannel> DeviceChannel::Open(std::u16string_view path) {
  const auto endpoint = EndpointPath(path);
  if (!endpoint) {
    sys::SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->path = std::u16string(path);
  // Non-blocking, so that the waiting happens in poll, where a deadline and a cancel can end it.
  state->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  state->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const sockaddr_un sa = UnixAddress(*endpoint);
  // Whatever fails here is reported as a missing device; State's destructor closes the descriptors
  // that were made.
  if (state->fd < 0 || state->cancelFd < 0 ||
      ::connect(state->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    sys::SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return DeviceChannel(std::move(state));
}

int64_t DeviceChannel::handle() const { return state_->fd; }
const std::u16string& DeviceChannel::path() const { return state_->path; }

Io DeviceChannel::Write(std::span<const uint8_t> data, uint32_t wait_ms, uint32_t* written) {
  return state_->Transfer(data, wait_ms, frame::WriteWait::Whole, written);
}

Io DeviceChannel::WriteWhileTaken(std::span<const uint8_t> data, uint32_t idle_ms,
                                  uint32_t* written) {
  return state_->Transfer(data, idle_ms, frame::WriteWait::Idle, written);
}

Io DeviceChannel::Read(std::span<uint8_t> buffer, uint32_t wait_ms, uint32_t* read) {
  *read = 0;
  Drain(state_->cancelFd);  // a cancel meant for an earlier call
  const auto deadline = sys::DeadlineAfter(wait_ms);
  // Done from Pump promises no transfer: it may have been an early wake, part of a frame or a
  // control reply. So the queue is checked again each time, against the same deadline.
  while (state_->transfers.empty()) {
    const Io io = state_->Pump(deadline);
    if (io != Io::Done) return io;
  }
  auto& head = state_->transfers.front();
  // A transfer of 10 bytes read with a 4-byte buffer comes out as 4, 4 and 2. An empty transfer is
  // removed too and gives Done with 0 bytes read.
  const size_t count = std::min(head.size(), buffer.size());
  std::copy_n(head.begin(), count, buffer.begin());
  if (count == head.size()) {
    state_->transfers.pop_front();
  } else {
    head.erase(head.begin(), head.begin() + static_cast<ptrdiff_t>(count));
  }
  *read = static_cast<uint32_t>(count);
  return Io::Done;
}

Io DeviceChannel::Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                          uint32_t wait_ms, uint32_t* returned) {
  *returned = 0;
  Drain(state_->cancelFd);
  // Fixed before sending, so the time the send takes comes off the wait for the reply: with
  // wait_ms 1000 and 300 ms spent sending, 700 ms remain. Transfers that arrive meanwhile are
  // queued for Read.
  const auto deadline = sys::DeadlineAfter(wait_ms);
  const uint32_t id = state_->nextId++;
  state_->reply.reset();
  if (const Io io = state_->Send(frame::kControl, code, id, input, wait_ms); io != Io::Done) {
    return io;
  }
  // A reply to an earlier request that timed out is not this one's.
  while (!state_->reply || state_->reply->code != id) {
    const Io io = state_->Pump(deadline);
    if (io != Io::Done) return io;
  }
  const auto& reply = *state_->reply;
  // The device's own error status becomes the caller's last error.
  if (reply.status != ERROR_SUCCESS) return state_->Fail(reply.status);
  // Unlike in Read, reply bytes that do not fit the output are dropped.
  const size_t count = std::min(reply.data.size(), output.size());
  std::copy_n(reply.data.begin(), count, output.begin());
  *returned = static_cast<uint32_t>(count);
  return Io::Done;
}

// If the wait ends by itself just before the signal lands, the signal is left over; the drain at
// the start of Read and Control removes it.
void DeviceChannel::CancelIo() {
  if (state_->waiting > 0) Signal(state_->cancelFd);
}

// ---- Device side --------------------------------------------------------

bool DeviceLink::SendFrame(uint8_t type, uint32_t code, uint32_t status,
                           std::span<const uint8_t> data) {
  // Held for the whole frame, so that frames from different threads do not mix in the stream, and
  // so that fd_ cannot be closed between the check of open_ and the write.
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  return frame::WriteAll(fd_, frame::Encode(type, code, status, data), kDeviceSendWaitMs);
}

bool DeviceLink::Send(std::span<const uint8_t> data) {
  return SendFrame(frame::kTransfer, 0, 0, data);
}

bool DeviceLink::AnswerControl(const ControlRequest& request, uint32_t status,
                               std::span<const uint8_t> output) {
  // The id travels in the reply's code field, which is where Control looks for it.
  return SendFrame(frame::kControlReply, request.id, status, output);
}

void DeviceLink::Disconnect() {
  std::lock_guard lock(mutex_);
  // Only shuts the socket down. Run then sees the end of the stream, closes the descriptor and
  // calls OnClose, so the descriptor has a single place where it is closed.
  if (open_) ::shutdown(fd_, SHUT_RDWR);
}

// The server keeps a reference to the handler and calls it from its own thread, so the handler
// must outlive the server.
std::unique_ptr<DeviceServer> DeviceServer::Start(std::u16string_view path,
                                                  DeviceHandler& handler) {
  const auto endpoint = EndpointPath(path);
  if (!endpoint) {
    sys::SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::error_code ec;
  std::filesystem::create_directories(endpoint->parent_path(), ec);
  std::filesystem::remove(*endpoint, ec);  // a stale endpoint of a device that died
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un sa = UnixAddress(*endpoint);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, 8) != 0) {
    if (fd >= 0) ::close(fd);
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::unique_ptr<DeviceServer> server(new DeviceServer(handler, fd, stop_fd, *endpoint));
  // Started only once the object is complete. The raw pointer stays good because the destructor
  // joins the thread.
  server->thread_ = std::thread([s = server.get()] { s->Run(); });
  return server;
}

DeviceServer::DeviceServer(DeviceHandler& handler, int listen_fd, int stop_fd,
                           std::filesystem::path endpoint)
    : handler_(handler), listen_fd_(listen_fd), stop_fd_(stop_fd), endpoint_(std::move(endpoint)) {}

DeviceServer::~DeviceServer() {
  std::error_code ec;
  // Removed first, so that no new channel can find the endpoint while the thread winds down. The
  // descriptors are closed after the join because Run polls them until it ends.
  std::filesystem::remove(endpoint_, ec);  // no longer present
  Signal(stop_fd_);
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

void DeviceServer::Broadcast(std::span<const uint8_t> data) {
  // Keeps Run from adding or erasing links during the loop. Run calls the handler without holding
  // this mutex, so a handler may broadcast.
  std::lock_guard lock(links_mutex_);
  for (auto& link : links_) link->Send(data);
}

void DeviceServer::Run() {
  struct Connection {
    std::shared_ptr<DeviceLink> link;
    std::vector<uint8_t> pending;
  };
  std::vector<Connection> connections;
  auto close_connection = [&](size_t i) {
    auto& link = connections[i].link;
    {
      // Clearing open_ and closing under the link's mutex keeps a sender from writing to a
      // descriptor number the system has since given to something else. The mutex is released
      // before OnClose, where a send then simply returns false.
      std::lock_guard lock(link->mutex_);
      link->open_ = false;
      ::close(link->fd_);
    }
    handler_.OnClose(*link);
    std::lock_guard lock(links_mutex_);
    // Must come before the erase below, since link refers into the connection that is erased
    // there.
    std::erase(links_, link);
    connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
  };
  for (;;) {
    std::vector<pollfd> fds = {{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    // Connection i is polled at index 2 + i, behind the stop and listen descriptors.
    for (const auto& c : connections) fds.push_back({c.link->fd_, POLLIN, 0});
    // An interrupted poll leaves the revents at their initial 0, so the round does nothing and the
    // loop polls again.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    // Walk backwards so that closing a connection keeps the indexes valid.
    for (size_t i = connections.size(); i-- > 0;) {
      // Any event counts, hang-up and error included; recv then tells whether the connection has
      // ended.
      if (!fds[2 + i].revents) continue;
      uint8_t chunk[65536];
      const ssize_t n = ::recv(connections[i].link->fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close_connection(i);
        continue;
      }
      if (n < 0) continue;
      auto& c = connections[i];
      c.pending.insert(c.pending.end(), chunk, chunk + n);
      bool malformed = false;
      while (auto f = frame::Take(c.pending, &malformed)) {
        if (f->type == frame::kTransfer) {
          handler_.OnWrite(*c.link, f->data);
        } else if (f->type == frame::kControl) {
          handler_.OnControl(*c.link, ControlRequest{f->code, f->status, std::move(f->data)});
        }
      }
      // Frames that came whole before the malformed one have already reached the handler.
      if (malformed) close_connection(i);
    }
    // Accepted last, so that the indexes above match the polled descriptors.
    if (fds[1].revents & POLLIN) {
      // Takes one connection a round; others still queued make the next poll return at once.
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        auto link = std::make_shared<DeviceLink>(fd);
        {
          std::lock_guard lock(links_mutex_);
          links_.push_back(link);
        }
        connections.push_back({link, {}});
        // Called after the link is listed and links_mutex_ released, so a broadcast from OnOpen
        // reaches the new channel as well.
        handler_.OnOpen(*link);
      }
    }
  }
  while (!connections.empty()) close_connection(connections.size() - 1);
}

}  // namespace qvk::devices
