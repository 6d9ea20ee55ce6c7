#pragma once
// The maintenance utility's pipe server: while the utility is open for a
// printer it serves "\\.\pipe\<printer>UTnamedpipe" (message mode, up to 255
// instances), so that another process can announce the start and end of a
// print job and the printer's status while the job runs. During a job the
// utility leaves the printer alone: each connection sets the dialog's
// job-running flag (WM_JOB_RUNNING), and "EndPrintJob", a failed read or the
// server's end clear it again.
//
// The server reaches the main dialog only through UtilityPipeHost: its flags,
// the two job messages it sends, and the four bound status texts.
//
// UtilityPipeThread returns 0 (it ends silently for an empty printer name or
// a pipe that cannot be created). StopUtilityPipe returns 1 when "Exit/" was
// written, 0 otherwise. Peers are admitted by their credentials: processes
// of the utility's own user and of the system account.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "driver/shared/helpers/utility_pipe_words.h"
#include "platform/ipc/event.h"
#include "platform/ipc/named_pipe.h"

namespace qvk::utility {

inline constexpr uint32_t kUtilityPipeInstances = ipc::PIPE_UNLIMITED_INSTANCES;
inline constexpr uint32_t kUtilityPipeBufferBytes = 4096;
inline constexpr uint32_t kUtilityPipeDefaultTimeoutMs = 10000;
// "StartPrintJob" looks at the job-running flag this often, and gives up
// (without a reply) after kStartPrintJobGiveUpMs or as soon as the dialog
// shuts down: a job announced before the dialog is initialised, or while it
// closes, never gets the flag set.
inline constexpr uint32_t kJobRunningPollMs = 200;
inline constexpr uint32_t kStartPrintJobGiveUpMs = 5000;
// How long a connection may keep its message back: a peer that says
// nothing within it is dropped, and its job mark ended, so that it holds
// neither the one instance nor the dialog.
inline constexpr uint32_t kMessageWaitMs = kStartPrintJobGiveUpMs;
// StopUtilityPipe's wait for a busy pipe, unless its caller gives another.
inline constexpr uint32_t kStopPipeBusyWaitMs = 20000;
// The error code that stands for "no error": the second status text then
// shows the warning.
inline constexpr uint32_t kNoErrorCode = 0x45000000;
// "Exit/", as StopUtilityPipe writes it.
inline constexpr std::u16string_view kExitMessage = driver::kUtilityExitMessage;

// The main dialog's bound texts that "UpdateStatus" sets.
inline constexpr int kHeadTemperatureText = 1025;
inline constexpr int kHeaterTemperatureText = 1027;
inline constexpr int kMainStatusText = 1029;
inline constexpr int kErrorOrWarningText = 1030;

// "\\.\pipe\" + printer name + "UTnamedpipe".
using driver::UtilityPipeName;

class UtilityPipeHost;

// The pipe's part of the main dialog's state: the pipe name and handle (the
// server thread sets them) and the dialog's pipe-ready and pipe-ended events
// (manual reset), which the server sets once its pipe exists and when it ends.
class UtilityPipeState {
 public:
  UtilityPipeState(ipc::Event& ready_event, ipc::Event& ended_event)
      : ready(ready_event), ended(ended_event) {}
  UtilityPipeState(const UtilityPipeState&) = delete;
  UtilityPipeState& operator=(const UtilityPipeState&) = delete;

  ipc::Event& ready;
  ipc::Event& ended;

  std::u16string Name() const;
  bool HasPipe() const;
  // OnDestroy's last step: the handle closed and marked invalid.
  void ClosePipe();
  // Wakes the server's waits for good (a server that no "Exit/" reached).
  void CancelServerWaits();

 private:
  friend int UtilityPipeThread(UtilityPipeHost& host);
  mutable std::mutex mutex_;
  std::u16string name_;
  std::unique_ptr<ipc::PipeServer> pipe_;
};

// The seam between the pipe server and the main dialog.
class UtilityPipeHost {
 public:
  virtual ~UtilityPipeHost() = default;
  virtual std::u16string PrinterName() const = 0;
  virtual UtilityPipeState& PipeState() = 0;
  // The dialog's display language (2052 or 1033): the status texts' section.
  virtual uint32_t Language() const = 0;
  virtual bool Initialised() const = 0;
  virtual bool ShuttingDown() const = 0;
  virtual bool JobRunning() const = 0;
  // WM_JOB_RUNNING, sent: on return the job-running flag is set and the idle
  // event reset.
  virtual void SendJobRunning() = 0;
  // WM_JOB_IDLE, sent: on return the flag is clear and the idle event set.
  virtual void SendJobIdle() = 0;
  // Write and Export stay disabled until the next successful read.
  virtual void ClearRecordValid() = 0;
  // The server's end: the idle event set and the job-running flag cleared,
  // without a message.
  virtual void EndJobAtExit() = 0;
  // One of the bound texts 1025, 1027, 1029, 1030; they reach the edits when
  // the dialog next copies its bound texts into the controls.
  virtual void SetBoundText(int control, std::u16string text) = 0;
};

int UtilityPipeThread(UtilityPipeHost& host);
// busy_wait_ms 0: a busy pipe is not waited for (0 is returned at once).
int StopUtilityPipe(UtilityPipeHost& host, uint32_t busy_wait_ms = kStopPipeBusyWaitMs);

// The dialog's shutdown step for the pipe, once the shutting-down flag is
// set: when the pipe exists, StopUtilityPipe without waiting for a busy
// pipe (a server that "Exit/" does not reach at once, busy with a
// connection, has its waits cancelled instead), then the wait for the
// pipe-ended event, then the handle closed.
void ShutDownUtilityPipe(UtilityPipeHost& host);

}  // namespace qvk::utility
