#pragma once
// Message-mode named pipes ("\\.\pipe\<name>", names compared without regard
// to case) over Unix sequenced-packet sockets in the host root.
//
// As on Windows: a server instance is listening from its creation and after
// each Connect; a client's open succeeds only while an instance listens, fails
// with ERROR_PIPE_BUSY while the pipe exists but every instance is taken, and
// with ERROR_FILE_NOT_FOUND when no server has the pipe. One Write is one
// message; a Read too small for the next message gets its first part and
// ERROR_MORE_DATA, the rest is left for the next Read.
//
// Here: a pipe name belongs to one process (its instances share one socket);
// who may connect is decided from the peer's credentials at connect time, in
// place of a security descriptor; an empty message is never sent.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc/wait.h"

namespace qvk::ipc {

// The start of every local pipe name.
inline constexpr std::u16string_view kLocalPipePrefix = u"\\\\.\\pipe\\";
inline constexpr uint32_t NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;
inline constexpr uint32_t PIPE_UNLIMITED_INSTANCES = 255;

enum class ReadMode { Byte, Message };

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The users whose processes may connect (their effective uid when they
// connect); empty admits everyone. A refused client's open fails with
// ERROR_ACCESS_DENIED and the server goes on waiting.
struct PipeAccess {
  std::vector<uid_t> allowedUids;
  bool Admits(uid_t uid) const;
  // The server's own user and the system account (root), in place of the
  // package's security descriptors for its pipes.
  static PipeAccess ThisUserAndSystem();
};

struct PipeOptions {
  uint32_t maxInstances = 1;
  uint32_t outBufferSize = 4096;  // kept for the callers' sake; sockets size themselves
  uint32_t inBufferSize = 4096;
  uint32_t defaultTimeoutMs = 0;
  PipeAccess access;
};

namespace detail {
class PipeObject;
class MessageChannel;
}  // namespace detail

// One instance of a named pipe, as CreateNamedPipeW gives it. Failures return
// false (null from Create) with the Win32 error in the per-thread last error.
class PipeServer {
 public:
  // ERROR_INVALID_NAME for a name that is not "\\.\pipe\..." (or does not fit
  // a socket path), ERROR_PIPE_BUSY when the instances are all made,
  // ERROR_ACCESS_DENIED when another process serves the name.
  static std::unique_ptr<PipeServer> Create(std::u16string_view name, const PipeOptions& options);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // ConnectNamedPipe: waits for a client. ERROR_PIPE_CONNECTED when one is
  // still connected; ERROR_OPERATION_ABORTED after CancelWaits.
  bool Connect();
  // ReadFile on the connected client: ERROR_MORE_DATA (with the first part),
  // ERROR_BROKEN_PIPE when the client has closed, ERROR_PIPE_NOT_CONNECTED
  // without a client. With a time-out, as an overlapped read given up when
  // nothing came within it (on the real clock): ERROR_SEM_TIMEOUT, the
  // client stays connected.
  bool Read(std::span<uint8_t> buffer, uint32_t* bytes_read, uint32_t timeout_ms = INFINITE);
  bool Write(std::span<const uint8_t> data, uint32_t* bytes_written);
  // FlushFileBuffers. What was written stays readable by the client after the
  // server disconnects, so there is nothing to wait for.
  bool Flush();
  // DisconnectNamedPipe: drops the client; the instance listens again only at
  // the next Connect.
  bool Disconnect();
  // The connected client's credentials.
  std::optional<PeerCredentials> Client() const;
  // From any thread: a Connect or Read waiting now, and every later one, fails
  // with ERROR_OPERATION_ABORTED. Used to stop a server thread.
  void CancelWaits();

 private:
  enum class State { Listening, Connected, Disconnected };
  PipeServer(std::shared_ptr<detail::PipeObject> object, PipeAccess access);

  std::shared_ptr<detail::PipeObject> object_;
  PipeAccess access_;
  State state_ = State::Listening;
  int cancel_fd_ = -1;
  std::unique_ptr<detail::MessageChannel> channel_;
  std::optional<PeerCredentials> client_;
};

// A client's handle on a pipe, as CreateFileW on the pipe name gives it.
class PipeClient {
 public:
  // ERROR_FILE_NOT_FOUND (no server), ERROR_PIPE_BUSY, ERROR_ACCESS_DENIED.
  static std::unique_ptr<PipeClient> Open(std::u16string_view name);
  ~PipeClient();
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // SetNamedPipeHandleState. A new handle reads in byte mode: a short read
  // succeeds and leaves the rest of the message for the next read.
  bool SetReadMode(ReadMode mode);
  // Blocks until a message comes or the server disconnects (ERROR_BROKEN_PIPE).
  bool Read(std::span<uint8_t> buffer, uint32_t* bytes_read);
  // ERROR_NO_DATA when the server has gone.
  bool Write(std::span<const uint8_t> data, uint32_t* bytes_written);

 private:
  explicit PipeClient(std::unique_ptr<detail::MessageChannel> channel);
  std::unique_ptr<detail::MessageChannel> channel_;
};

// WaitNamedPipeW: true as soon as an instance listens; ERROR_FILE_NOT_FOUND at
// once when no server has the pipe, ERROR_SEM_TIMEOUT when the time is up
// (0 is the default wait, 50 ms). Waits on the real clock: it waits for
// another thread or process.
bool WaitNamedPipe(std::u16string_view name, uint32_t timeout_ms);

}  // namespace qvk::ipc
