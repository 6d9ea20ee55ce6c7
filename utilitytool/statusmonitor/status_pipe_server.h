#pragma once
// The status monitor's side of the status pipe: the command words, the
// per-printer records, and the loop that serves one connection at a time.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ipc/named_pipe.h"
#include "utilitytool/statusmonitor/status_record.h"
#include "utilitytool/statusmonitor/status_windows.h"

namespace qvk::statusmonitor {

// The server reads at most this much of a message; a longer one is refused.
inline constexpr size_t kStatusMessageMaxBytes = 4096;
// How long a connection may keep its message back (on the real clock): a
// peer that says nothing within it is dropped, so that it cannot hold the
// pipe from the senders that follow.
inline constexpr uint32_t kMessageWaitMs = 5000;
// How long "ShowStatus" waits for a printer's window to appear.
inline constexpr uint32_t kWindowWaitMs = 10000;
inline constexpr uint32_t kWindowPollMs = 100;
// The record map holds installed print queues only: a message naming no
// queue of the spooler is answered as any other, but leaves no record and
// starts no window. It holds at most this many printers: a new printer beyond
// it takes the place of the least recently used record whose printer has no
// status window open; with a window for each, the new printer is refused (its
// message does nothing).
inline constexpr size_t kMaxStatusRecords = 256;

// The peers the pipe serves, in place of the Windows security descriptor:
// processes of the monitor's own user and of the system account.
bool IsTrustedPeer(uid_t uid);
ipc::PipeAccess StatusPipeAccess();

// A numeric field, read as the C library's unsigned conversion with automatic
// base reads it on Windows (32 bits; beyond them 0xFFFFFFFF).
uint32_t ParseNumericField(std::u16string_view field);

class StatusPipeServer {
 public:
  using ReplySink = std::function<void(std::u16string_view reply)>;

  explicit StatusPipeServer(StatusWindows& windows);

  // Handles one message as received (UTF-16LE, up to its first NUL); the
  // words with a reply call `reply` once.
  void HandleMessage(std::span<const uint8_t> data, uid_t sender, const ReplySink& reply);

  // StatusPipeThread's loop: serves `pipe` until "ExitStatus" (or until its
  // waits are cancelled), then empties the record map.
  void Serve(ipc::PipeServer& pipe);

  bool ExitRequested() const;
  std::optional<PrintStatusRecord> FindRecord(std::u16string_view printer) const;
  size_t RecordCount() const;
  // For those who watch the loop: connections served so far, and a bounded
  // wait until at least `count` have been.
  uint64_t ConnectionsServed() const;
  bool WaitForConnections(uint64_t count, uint32_t timeout_ms) const;

 private:
  class FieldReader;
  struct Word;
  static const Word kWords[];

  struct Record {
    PrintStatusRecord status;
    uint64_t lastUsed = 0;
  };

  PrintStatusRecord* FindOrCreate(std::u16string_view printer, bool* created);
  bool MakeRoomForRecord();
  PrintStatusRecord* LookUpPrinter(FieldReader& fields, bool* created = nullptr);
  int ShowBox(std::u16string_view text, std::u16string_view caption, uint32_t buttons);
  // Records the kind of change and hands a copy to a new window thread.
  void Changed(PrintStatusRecord& record, StatusMessageKind kind);
  void WaitForWindow(const PrintStatusRecord& record, uint32_t started);
  void FillPortName(PrintStatusRecord& record);

  void OnShow(FieldReader& fields, const ReplySink& reply, bool show);
  void OnShowError(FieldReader& fields, const ReplySink& reply);
  void OnUnknownRibbon(FieldReader& fields, const ReplySink& reply);
  void OnEncodingFailed(FieldReader& fields, const ReplySink& reply);
  void OnShowStatus(FieldReader& fields);
  void OnUpdateStatus(FieldReader& fields);
  void OnEndPrintJob(FieldReader& fields);
  void OnPageEnd(FieldReader& fields);
  void OnSetPrinterInfo(FieldReader& fields);
  void OnAccessoryStatus(FieldReader& fields);
  void OnExit(uid_t sender);

  StatusWindows& windows_;
  // Held by the pipe thread for each connection.
  std::mutex connection_section_;
  // Guards the map and the exit flag against readers on other threads; the
  // pipe thread lets go of it while a message box or a window wait blocks.
  mutable std::mutex records_mutex_;
  std::unique_lock<std::mutex>* handling_lock_ = nullptr;
  std::map<std::u16string, Record> records_;
  PrintStatusRecord passing_{};  // the record of a message naming no installed queue
  uint64_t use_count_ = 0;
  bool exit_ = false;
  mutable std::mutex served_mutex_;
  mutable std::condition_variable served_changed_;
  uint64_t served_ = 0;
};

}  // namespace qvk::statusmonitor
