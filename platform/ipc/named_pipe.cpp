#include "platform/ipc/named_pipe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe_testing.h"
#include "platform/ipc/unique_fd.h"
#include "platform/system/system.h"

namespace qvk::ipc {
namespace detail {
namespace {

// Byte 0 of a pipe's lock file is held by the serving process while the pipe
// exists, byte 1 while one of its instances listens.
constexpr off_t kPipeOwnerByte = 0;
constexpr off_t kListeningByte = 1;

// The server's first byte on a new connection: admitted or refused.
constexpr char kAdmitted = 'A';
constexpr char kRefused = 'D';
// How long a client waits for that byte once its connection is queued.
constexpr int kGreetingWaitMs = 5000;
constexpr uint32_t kDefaultWaitMs = 50;
constexpr auto kWaitPollInterval = std::chrono::milliseconds(2);

std::filesystem::path SocketPath(const std::filesystem::path& endpoint) {
  return endpoint.string() + ".s";
}
std::filesystem::path LockPath(const std::filesystem::path& endpoint) {
  return endpoint.string() + ".lock";
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const std::string& native = path.native();
  if (native.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, native.c_str(), native.size() + 1);
  return true;
}

bool SendByte(int fd, char byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1; }

using WaitClock = std::chrono::steady_clock;

// What poll() is given for the time left to `deadline`: whole milliseconds
// rounded up, so that no wait ends before it; -1 without a deadline.
int PollTimeout(const std::optional<WaitClock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

// Waits until `fd` is readable; false when the cancel descriptor fires
// first (ERROR_OPERATION_ABORTED) or the deadline has passed
// (ERROR_SEM_TIMEOUT).
bool WaitReadable(int fd, int cancel_fd,
                  std::optional<WaitClock::time_point> deadline = std::nullopt) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
  const nfds_t count = cancel_fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(fds, count, PollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      sys::SetLastError(MapErrno(errno));
      return false;
    }
    if (ready == 0) {
      if (WaitClock::now() < *deadline) continue;
      sys::SetLastError(ERROR_SEM_TIMEOUT);
      return false;
    }
    if (count == 2 && fds[1].revents != 0) {
      sys::SetLastError(ERROR_OPERATION_ABORTED);
      return false;
    }
    return true;
  }
}

std::optional<WaitClock::time_point> DeadlineAfter(uint32_t timeout_ms) {
  if (timeout_ms == INFINITE) return std::nullopt;
  return WaitClock::now() + std::chrono::milliseconds(timeout_ms);
}

enum class LockState { Missing, Free, Held };
LockState PipeLockState(const std::filesystem::path& endpoint, off_t byte) {
  const UniqueFd lock = OpenLockFile(LockPath(endpoint).c_str(), false);
  if (!lock) return LockState::Missing;
  return IsByteLockedByOthers(lock.get(), byte) ? LockState::Held : LockState::Free;
}

bool PipeExists(const std::filesystem::path& endpoint) {
  return PipeLockState(endpoint, kPipeOwnerByte) == LockState::Held;
}

std::mutex g_recorder_mutex;
std::vector<OpenRecorder::Attempt>* g_attempts = nullptr;

void RecordAttempt(std::u16string_view name, uint32_t error) {
  std::lock_guard lock(g_recorder_mutex);
  if (g_attempts) g_attempts->push_back({std::u16string(name), error});
}

}  // namespace

// One connection's message stream, shared by both ends.
class MessageChannel {
 public:
  MessageChannel(UniqueFd fd, int cancel_fd, ReadMode mode)
      : fd_(std::move(fd)), cancel_fd_(cancel_fd), mode_(mode) {}

  void set_mode(ReadMode mode) { mode_ = mode; }

  bool Read(std::span<uint8_t> buffer, uint32_t* bytes_read, uint32_t timeout_ms = INFINITE) {
    if (bytes_read) *bytes_read = 0;
    if (pending_pos_ >= pending_.size() && !ReceiveMessage(DeadlineAfter(timeout_ms))) {
      return false;
    }
    const size_t n = std::min(buffer.size(), pending_.size() - pending_pos_);
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_pos_), n, buffer.begin());
    pending_pos_ += n;
    if (bytes_read) *bytes_read = static_cast<uint32_t>(n);
    if (pending_pos_ < pending_.size() && mode_ == ReadMode::Message) {
      sys::SetLastError(ERROR_MORE_DATA);
      return false;
    }
    return true;
  }

  bool Write(std::span<const uint8_t> data, uint32_t* bytes_written) {
    if (bytes_written) *bytes_written = 0;
    if (data.empty()) return true;
    for (;;) {
      const ssize_t sent = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0) {
        sys::SetLastError(MapErrno(errno));
        return false;
      }
      if (bytes_written) *bytes_written = static_cast<uint32_t>(sent);
      return true;
    }
  }

 private:
  // Takes the next whole message off the socket into `pending_`.
  bool ReceiveMessage(std::optional<WaitClock::time_point> deadline) {
    for (;;) {
      if (!WaitReadable(fd_.get(), cancel_fd_, deadline)) return false;
      const ssize_t size = ::recv(fd_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
      if (size < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (size <= 0) {
        // End of stream (we never send empty messages) or a reset connection.
        sys::SetLastError(ERROR_BROKEN_PIPE);
        return false;
      }
      pending_.resize(static_cast<size_t>(size));
      pending_pos_ = 0;
      if (::recv(fd_.get(), pending_.data(), pending_.size(), MSG_DONTWAIT) != size) {
        pending_.clear();
        sys::SetLastError(ERROR_BROKEN_PIPE);
        return false;
      }
      return true;
    }
  }

  UniqueFd fd_;
  int cancel_fd_;
  ReadMode mode_;
  std::vector<uint8_t> pending_;
  size_t pending_pos_ = 0;
};

// What the instances of one pipe share in the serving process: the owner lock
// and the listening socket, open while at least one instance listens.
class PipeObject {
 public:
  static std::shared_ptr<PipeObject> Acquire(const std::filesystem::path& endpoint,
                                             uint32_t max_instances) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::weak_ptr<PipeObject>> registry;
    std::lock_guard lock(registry_mutex);
    if (auto existing = registry[endpoint.string()].lock()) return existing;
    UniqueFd lock_fd = OpenLockFile(LockPath(endpoint).c_str(), true);
    if (!lock_fd) {
      sys::SetLastError(MapErrno(errno));
      return nullptr;
    }
    if (!TryLockByte(lock_fd.get(), kPipeOwnerByte, true)) {
      sys::SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto object = std::shared_ptr<PipeObject>(
        new PipeObject(endpoint, std::move(lock_fd), std::max<uint32_t>(1, max_instances)));
    registry[endpoint.string()] = object;
    return object;
  }

  ~PipeObject() {
    CloseListener();
    ::unlink(socket_path_.c_str());
    // lock_fd_ closes last, releasing the name only once the socket is gone.
  }

  bool AddInstance() {
    std::lock_guard lock(mutex_);
    if (instances_ >= max_instances_) return false;
    ++instances_;
    return true;
  }
  void RemoveInstance() {
    std::lock_guard lock(mutex_);
    --instances_;
  }

  bool BeginListening() {
    std::lock_guard lock(mutex_);
    if (listening_ == 0 && !OpenListener()) return false;
    ++listening_;
    return true;
  }
  void EndListening() {
    std::lock_guard lock(mutex_);
    if (--listening_ == 0) CloseListener();
  }
  int listener() {
    std::lock_guard lock(mutex_);
    return listener_.get();
  }

 private:
  PipeObject(const std::filesystem::path& endpoint, UniqueFd lock_fd, uint32_t max_instances)
      : socket_path_(SocketPath(endpoint)),
        lock_fd_(std::move(lock_fd)),
        max_instances_(max_instances) {}

  bool OpenListener() {
    sockaddr_un address;
    if (!FillAddress(socket_path_, &address)) {
      sys::SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::unlink(socket_path_.c_str());
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
      sys::SetLastError(MapErrno(errno));
      return false;
    }
    // Who may connect is the access check's business, not the file mode's.
    ::chmod(socket_path_.c_str(), 0666);
    listener_ = std::move(fd);
    TryLockByte(lock_fd_.get(), kListeningByte, true);
    return true;
  }

  void CloseListener() {
    if (!listener_) return;
    UnlockByte(lock_fd_.get(), kListeningByte);
    listener_.Reset();
  }

  std::mutex mutex_;
  std::filesystem::path socket_path_;
  UniqueFd lock_fd_;
  UniqueFd listener_;
  uint32_t max_instances_;
  uint32_t instances_ = 0;
  uint32_t listening_ = 0;
};

}  // namespace detail

using detail::MessageChannel;
using detail::UniqueFd;

bool PipeAccess::Admits(uid_t uid) const {
  return allowedUids.empty() ||
         std::find(allowedUids.begin(), allowedUids.end(), uid) != allowedUids.end();
}

PipeAccess PipeAccess::ThisUserAndSystem() { return PipeAccess{{::geteuid(), 0}}; }

// --- server ------------------------------------------------------------------

std::unique_ptr<PipeServer> PipeServer::Create(std::u16string_view name,
                                               const PipeOptions& options) {
  const auto endpoint = PipeEndpoint(name);
  if (!endpoint) {
    sys::SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto object = detail::PipeObject::Acquire(*endpoint, options.maxInstances);
  if (!object) return nullptr;
  if (!object->AddInstance()) {
    sys::SetLastError(ERROR_PIPE_BUSY);
    return nullptr;
  }
  std::unique_ptr<PipeServer> server(new PipeServer(object, options.access));
  if (server->cancel_fd_ < 0) sys::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  if (server->cancel_fd_ < 0 || !object->BeginListening()) {
    server->state_ = State::Disconnected;
    return nullptr;
  }
  sys::SetLastError(ERROR_SUCCESS);
  return server;
}

PipeServer::PipeServer(std::shared_ptr<detail::PipeObject> object, PipeAccess access)
    : object_(std::move(object)),
      access_(std::move(access)),
      cancel_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PipeServer::~PipeServer() {
  channel_.reset();
  if (state_ == State::Listening) object_->EndListening();
  object_->RemoveInstance();
  if (cancel_fd_ >= 0) ::close(cancel_fd_);
}

bool PipeServer::Connect() {
  if (state_ == State::Connected) {
    sys::SetLastError(ERROR_PIPE_CONNECTED);
    return false;
  }
  if (state_ == State::Disconnected) {
    if (!object_->BeginListening()) return false;
    state_ = State::Listening;
  }
  for (;;) {
    const int listener = object_->listener();
    if (!detail::WaitReadable(listener, cancel_fd_)) return false;
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      sys::SetLastError(detail::MapErrno(errno));
      return false;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) continue;
    if (!access_.Admits(peer.uid)) {
      detail::SendByte(fd.get(), detail::kRefused);
      continue;
    }
    if (!detail::SendByte(fd.get(), detail::kAdmitted)) continue;  // the client gave up
    object_->EndListening();
    state_ = State::Connected;
    channel_ = std::make_unique<MessageChannel>(std::move(fd), cancel_fd_, ReadMode::Message);
    client_ = PeerCredentials{peer.pid, peer.uid, peer.gid};
    sys::SetLastError(ERROR_SUCCESS);
    return true;
  }
}

bool PipeServer::Read(std::span<uint8_t> buffer, uint32_t* bytes_read, uint32_t timeout_ms) {
  if (!channel_) {
    if (bytes_read) *bytes_read = 0;
    sys::SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return false;
  }
  return channel_->Read(buffer, bytes_read, timeout_ms);
}

bool PipeServer::Write(std::span<const uint8_t> data, uint32_t* bytes_written) {
  if (!channel_) {
    if (bytes_written) *bytes_written = 0;
    sys::SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return false;
  }
  return channel_->Write(data, bytes_written);
}

bool PipeServer::Flush() {
  if (!channel_) {
    sys::SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return false;
  }
  return true;
}

bool PipeServer::Disconnect() {
  if (state_ == State::Listening) object_->EndListening();
  channel_.reset();
  client_.reset();
  state_ = State::Disconnected;
  return true;
}

std::optional<PeerCredentials> PipeServer::Client() const { return client_; }

void PipeServer::CancelWaits() {
  const uint64_t one = 1;
  if (cancel_fd_ >= 0) (void)!::write(cancel_fd_, &one, sizeof one);
}

// --- client ------------------------------------------------------------------

namespace {

// Connects and takes the server's greeting; the Win32 error on failure.
uint32_t ConnectClient(const std::filesystem::path& endpoint, UniqueFd* out) {
  sockaddr_un address;
  if (!detail::FillAddress(detail::SocketPath(endpoint), &address)) return ERROR_INVALID_NAME;
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) return detail::MapErrno(errno);
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EACCES || errno == EPERM) return ERROR_ACCESS_DENIED;
    // No listening socket: the pipe is busy if its server is alive.
    return detail::PipeExists(endpoint) ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND;
  }
  pollfd pfd{fd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, detail::kGreetingWaitMs);
  } while (ready < 0 && errno == EINTR);
  char greeting = 0;
  // A connection dropped before it was taken (another client got the last
  // listening instance) means the pipe was busy.
  if (ready <= 0 || ::recv(fd.get(), &greeting, 1, 0) != 1) return ERROR_PIPE_BUSY;
  if (greeting == detail::kRefused) return ERROR_ACCESS_DENIED;
  if (greeting != detail::kAdmitted) return ERROR_BAD_PIPE;
  *out = std::move(fd);
  return ERROR_SUCCESS;
}

}  // namespace

std::unique_ptr<PipeClient> PipeClient::Open(std::u16string_view name) {
  const auto endpoint = PipeEndpoint(name);
  UniqueFd fd;
  const uint32_t error = endpoint ? ConnectClient(*endpoint, &fd) : ERROR_INVALID_NAME;
  detail::RecordAttempt(name, error);
  sys::SetLastError(error);
  if (error != ERROR_SUCCESS) return nullptr;
  return std::unique_ptr<PipeClient>(
      new PipeClient(std::make_unique<MessageChannel>(std::move(fd), -1, ReadMode::Byte)));
}

PipeClient::PipeClient(std::unique_ptr<MessageChannel> channel) : channel_(std::move(channel)) {}
PipeClient::~PipeClient() = default;

bool PipeClient::SetReadMode(ReadMode mode) {
  channel_->set_mode(mode);
  return true;
}

bool PipeClient::Read(std::span<uint8_t> buffer, uint32_t* bytes_read) {
  return channel_->Read(buffer, bytes_read);
}

bool PipeClient::Write(std::span<const uint8_t> data, uint32_t* bytes_written) {
  return channel_->Write(data, bytes_written);
}

bool WaitNamedPipe(std::u16string_view name, uint32_t timeout_ms) {
  const auto endpoint = PipeEndpoint(name);
  if (!endpoint) {
    sys::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (timeout_ms == 0) timeout_ms = detail::kDefaultWaitMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto listening = detail::PipeLockState(*endpoint, detail::kListeningByte);
    if (listening == detail::LockState::Held) return true;
    if (listening == detail::LockState::Missing || !detail::PipeExists(*endpoint)) {
      sys::SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    if (timeout_ms != NMPWAIT_WAIT_FOREVER && std::chrono::steady_clock::now() >= deadline) {
      sys::SetLastError(ERROR_SEM_TIMEOUT);
      return false;
    }
    std::this_thread::sleep_for(detail::kWaitPollInterval);
  }
}

// --- recorder ----------------------------------------------------------------

namespace {
std::vector<OpenRecorder::Attempt> g_recorded;
}

OpenRecorder::OpenRecorder() {
  std::lock_guard lock(detail::g_recorder_mutex);
  g_recorded.clear();
  detail::g_attempts = &g_recorded;
}

OpenRecorder::~OpenRecorder() {
  std::lock_guard lock(detail::g_recorder_mutex);
  detail::g_attempts = nullptr;
}

std::vector<OpenRecorder::Attempt> OpenRecorder::Attempts() const {
  std::lock_guard lock(detail::g_recorder_mutex);
  return g_recorded;
}

}  // namespace qvk::ipc
