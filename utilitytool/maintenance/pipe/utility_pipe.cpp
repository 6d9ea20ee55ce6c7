/*
 * Runs the server end of the utility's named pipe, and stops it. UtilityPipeThread creates the
 * pipe, publishes it in the shared UtilityPipeState and serves one connection after another,
 * turning messages into texts and job signals on the host. ShutDownUtilityPipe sends the exit
 * message as a client or, failing that, cancels the server's waits, then waits for the ended event
 * before it closes the pipe. The mutex guards the name and the pointer but not the server's use of
 * the pipe, so that order is what keeps the pipe alive while it is served.
 */
#include "utilitytool/maintenance/pipe/utility_pipe.h"

#include <array>
#include <utility>

#include "platform/system/system.h"
#include "platform/text/text.h"
#include "utilitytool/maintenance/pipe/utility_message.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

// A Connect that fails for another reason than a cancel is tried again
// after this pause rather than in a spin.
constexpr uint32_t kConnectRetryPauseMs = 100;

using ReceiveBuffer = std::array<uint8_t, kUtilityMessageMaxBytes>;

std::u16string StatusText(const UtilityPipeHost& host, uint32_t code) {
  std::u16string text;
  statusmonitor::GetStatusText(host.Language(), code, &text);
  return text;
}

void UpdateStatusTexts(UtilityPipeHost& host, const StatusFields& fields) {
  if (fields.mainStatus) {
    host.SetBoundText(kMainStatusText, StatusText(host, *fields.mainStatus));
  }
  if (fields.warningCode) {
    // Fields are filled in message order, so a warning code implies an error code and the
    // dereference holds. The warning is shown only when there is no error.
    const uint32_t shown =
        *fields.errorCode == kNoErrorCode ? *fields.warningCode : *fields.errorCode;
    host.SetBoundText(kErrorOrWarningText, StatusText(host, shown));
  }
  if (fields.headTemperature) {
    host.SetBoundText(kHeadTemperatureText, TemperatureText(*fields.headTemperature));
  }
  if (fields.heaterTemperature) {
    host.SetBoundText(kHeaterTemperatureText, TemperatureText(*fields.heaterTemperature));
  }
}

// True once the job-running flag is set; false when the dialog shuts down
// or the flag stays clear for kStartPrintJobGiveUpMs.
bool WaitForJobRunning(const UtilityPipeHost& host) {
  // The flag is tested first, so a running job wins over a shutdown. The time counted is that of
  // the sleeps alone.
  for (uint32_t waited = 0; !host.JobRunning(); waited += kJobRunningPollMs) {
    if (host.ShuttingDown() || waited >= kStartPrintJobGiveUpMs) return false;
    sys::Sleep(kJobRunningPollMs);
  }
  return true;
}

void EndConnection(ipc::PipeServer& pipe) {
  // Disconnecting a named pipe discards what the client has not read yet, so the flush comes
  // first.
  pipe.Flush();
  pipe.Disconnect();
}

// Serves one connection; false when the server is to end ("Exit", or its
// waits were cancelled).
bool ServeConnection(UtilityPipeHost& host, ipc::PipeServer& pipe, ReceiveBuffer& buffer) {
  // ERROR_PIPE_CONNECTED means that a client arrived before Connect was called, which is a usable
  // connection.
  if (!pipe.Connect() && sys::GetLastError() != ERROR_PIPE_CONNECTED) {
    if (sys::GetLastError() == ERROR_OPERATION_ABORTED) return false;
    pipe.Disconnect();
    sys::Sleep(kConnectRetryPauseMs);
    return true;
  }
  // Every connection, whatever it carries, marks a job as running.
  if (host.Initialised() && !host.ShuttingDown()) host.SendJobRunning();
  // A start message is answered with the whole buffer, so bytes left from an earlier, longer
  // message would go out with it.
  buffer.fill(0);
  uint32_t received = 0;
  if (!pipe.Read(buffer, &received, kMessageWaitMs) || received == 0) {
    // Read before EndConnection, whose calls may change the last error.
    const bool cancelled = sys::GetLastError() == ERROR_OPERATION_ABORTED;
    EndConnection(pipe);
    // Takes back the running mark made when the client connected.
    if (!host.ShuttingDown()) host.SendJobIdle();
    return !cancelled;
  }
  const UtilityMessage message = ParseUtilityMessage(std::span(buffer).first(received));
  switch (message.word) {
    case UtilityWord::kUpdateStatus:
      UpdateStatusTexts(host, message.status);
      break;
    case UtilityWord::kEndPrintJob:
      host.ClearRecordValid();
      if (!host.ShuttingDown()) host.SendJobIdle();
      break;
    case UtilityWord::kStartPrintJob:
      // When the wait gives up, the connection ends without a reply.
      if (WaitForJobRunning(host)) {
        uint32_t written = 0;
        pipe.Write(buffer, &written);  // the message, then zero bytes
      }
      break;
    case UtilityWord::kExit:
      EndConnection(pipe);
      return false;
    case UtilityWord::kNone:
      break;
  }
  EndConnection(pipe);
  return true;
}

}  // namespace

std::u16string UtilityPipeState::Name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

bool UtilityPipeState::HasPipe() const {
  std::lock_guard lock(mutex_);
  return pipe_ != nullptr;
}

void UtilityPipeState::ClosePipe() {
  std::lock_guard lock(mutex_);
  pipe_.reset();
}

void UtilityPipeState::CancelServerWaits() {
  std::lock_guard lock(mutex_);
  if (pipe_) pipe_->CancelWaits();
}

int UtilityPipeThread(UtilityPipeHost& host) {
  const std::u16string printer = host.PrinterName();
  if (printer.empty()) return 0;
  UtilityPipeState& state = host.PipeState();
  const std::u16string name = UtilityPipeName(printer);
  ipc::PipeOptions options;
  options.maxInstances = kUtilityPipeInstances;
  options.outBufferSize = kUtilityPipeBufferBytes;
  options.inBufferSize = kUtilityPipeBufferBytes;
  options.defaultTimeoutMs = kUtilityPipeDefaultTimeoutMs;
  options.access = ipc::PipeAccess::ThisUserAndSystem();
  ipc::PipeServer* pipe = nullptr;
  {
    std::lock_guard lock(state.mutex_);
    state.name_ = name;
    state.pipe_ = ipc::PipeServer::Create(name, options);
    pipe = state.pipe_.get();
  }
  // Without a pipe, ended is not set either; ShutDownUtilityPipe sees that HasPipe() is false and
  // does not wait for it.
  if (!pipe) return 0;
  state.ready.Set();
  ReceiveBuffer buffer{};
  while (ServeConnection(host, *pipe, buffer)) {
  }
  host.EndJobAtExit();
  // Set after the last use of the pipe, as the waiting side may destroy it from this moment.
  state.ended.Set();
  return 0;
}

int StopUtilityPipe(UtilityPipeHost& host, uint32_t busy_wait_ms) {
  const std::u16string name = host.PipeState().Name();
  auto pipe = ipc::PipeClient::Open(name);
  // Retries once, and only when every instance is busy and the caller allows a wait. Another
  // client may take the freed instance first, so the second Open can fail too.
  if (!pipe && sys::GetLastError() == ERROR_PIPE_BUSY && busy_wait_ms > 0 &&
      ipc::WaitNamedPipe(name, busy_wait_ms)) {
    pipe = ipc::PipeClient::Open(name);
  }
  if (!pipe) return 0;
  const std::vector<uint8_t> message = text::Utf16LeBytes(kExitMessage);
  uint32_t written = 0;
  const bool mode_set = pipe->SetReadMode(ipc::ReadMode::Message);
  const bool sent = pipe->Write(message, &written) && written == message.size();
  return mode_set && sent ? 1 : 0;
}

void ShutDownUtilityPipe(UtilityPipeHost& host) {
  UtilityPipeState& state = host.PipeState();
  if (!state.HasPipe()) return;
  if (!StopUtilityPipe(host, 0)) state.CancelServerWaits();
  // Has no time limit, so it depends on the server thread leaving its loop. The reset lets a later
  // run signal its own end.
  state.ended.Wait(ipc::INFINITE);
  state.ended.Reset();
  state.ClosePipe();
}

}  // namespace qvk::utility
