#pragma once
// WorkerHost: what the utility's threads (worker_threads.h) may ask of the
// main dialog that starts them, and the state they share with it
// (UtilityShared); ServicesHost: what the dialog's services
// (utility_services.h) ask of it beyond that, with the messages they send. A thread reads the shared state, posts boxes and
// results to the dialog's thread, and has the dialog switch its controls
// by name; it knows no window of the dialog. The dialog implements the
// host over its own windows; the calls that say "sent" return once the
// dialog's thread ran them, and are never made with the settings lock held.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ipc/event.h"
#include "platform/ui/core/window.h"
#include "utilitytool/maintenance/exchange/settings_exchange.h"
#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility {

// Sent to the dialog by the pipe server, and by the dialog itself around a
// Write; both return 0.
inline constexpr ui::UINT WM_JOB_IDLE = ui::WM_USER + 908;     // 0x78C
inline constexpr ui::UINT WM_JOB_RUNNING = ui::WM_USER + 909;  // 0x78D

// The one-shot timer that pushes the bound texts into their edits: set when
// a thread starts work and when it ends it.
inline constexpr uint32_t kTextTimerStartMs = 100;
inline constexpr uint32_t kTextTimerEndMs = 200;

// The customer-characters block: display (an entry of 1043), placement (an
// entry of 1041), then the characters as 8-bit text ended by a zero byte.
inline constexpr size_t kCustomerCharsSize = 28;
inline constexpr size_t kCustomerCharsDisplay = 0;
inline constexpr size_t kCustomerCharsPlacement = 1;
inline constexpr size_t kCustomerCharsText = 2;
// The unavailable-groups bit of the customer characters.
inline constexpr uint64_t kCustomerCharsGroup = 0x80000000;
using CustomerChars = std::array<uint8_t, kCustomerCharsSize>;

// What the dialog shares with its threads, each flag and mask one atomic
// value. The events are manual-reset and made by the dialog's set-up.
struct UtilityShared {
  explicit UtilityShared(printerport::PortSettings settings) : host(settings) {}

  // The settings record, the port, the commit-armed flag, the
  // unavailable-groups mask (0x80000000: the customer characters) and the
  // settings lock.
  ExchangeHost host;
  std::atomic<uint32_t> connectionState{0};  // byte 33 of the device information
  // The printer's customer characters, under the settings lock.
  CustomerChars customerChars{};

  std::atomic<uint32_t> initialised{0};  // the tree is complete; its notifications act
  std::atomic<uint32_t> jobRunning{0};
  // A print job announced on the pipe runs. Set and cleared by the pipe
  // server before it sends WM_JOB_RUNNING and WM_JOB_IDLE: while it is set,
  // a worker's WM_JOB_IDLE ends only the worker's own work, and the job
  // keeps the job-running flag, the idle event and its hold on the controls
  // until the pipe ends it.
  std::atomic<uint32_t> pipeJob{0};
  // The same for a worker that keeps the printer to itself (a write): set
  // and cleared by the dialog around the write's WM_JOB_RUNNING and
  // WM_JOB_IDLE. While it is set, the pipe's end of a job leaves the flag,
  // the event and the controls to the worker's end: whichever ends last
  // releases them.
  std::atomic<uint32_t> workerJob{0};
  std::atomic<uint32_t> recordValid{0};
  std::atomic<uint32_t> serverMode{0};
  std::atomic<uint32_t> factoryEds{0};
  std::atomic<uint32_t> reading{0};
  std::atomic<uint32_t> shuttingDown{0};
  std::atomic<uint32_t> pollerRunning{0};
  std::atomic<uint32_t> importPending{0};
  std::atomic<uint32_t> allGroupsRead{0};
  std::atomic<uint32_t> writePresent{0};
  std::atomic<uint32_t> charsReaderRunning{0};
  std::atomic<uint32_t> pollsDone{0};  // status poll cycles that ended
  // The poller waits for a print job's end (for those who watch it).
  std::atomic<uint32_t> pollerHeldByJob{0};
  std::atomic<uint64_t> importGroups{0};
  std::atomic<uint64_t> allGroups{0};   // of the current mode
  std::atomic<uint64_t> nodeGroups{0};  // of the current node's rows

  std::unique_ptr<ipc::Event> readDone;
  std::unique_ptr<ipc::Event> pipeEnded;
  std::unique_ptr<ipc::Event> statusRequest;
  std::unique_ptr<ipc::Event> pollerEnded;
  std::unique_ptr<ipc::Event> idle;  // set while no print job runs
  std::unique_ptr<ipc::Event> pipeReady;
  std::unique_ptr<ipc::Event> charsReaderEnded;
};

// The bound texts of 1025, 1027, 1029 and 1030, written by the status
// poller and pushed into the edits by the text timer.
struct StatusTexts {
  std::u16string headTemperature;
  std::u16string heaterTemperature;
  std::u16string mainStatus;
  std::u16string errorOrWarning;
};

// The switches of the controls a thread may ask for (the enabled-state
// table of main_dialog_controls.h). While a print job announced on the pipe
// runs, none of them enables a control that the job holds.
enum class ControlSwitch {
  Disable,             // kDisableSet off
  DisableMaintenance,  // kMaintenanceSet off, for a restore or a clearing
  Enable,              // kEnableSet on; 1018 in server mode, off otherwise
  FollowRecord,        // 1004 and 5 follow the record-valid flag
  EndMaintenance,      // kMaintenanceEndSet on, then FollowRecord, then 1018
  CharsEditing,        // 1042, 1040, 1041 and 1043 on, 1038 writable
  CharsViewing,        // the same off, 1038 read-only
};

// What a Write's thread did, posted to the dialog once at its end.
struct WriteOutcome {
  int32_t result = kExchangeLost;      // of the write's exchange
  bool readBack = false;               // the groups were read back after it...
  int32_t readResult = kExchangeLost;  // ...with this result
  bool imported = false;               // the groups were those of a pending import
  uint64_t mask = 0;                   // the groups written
};

class WorkerHost {
 public:
  virtual ~WorkerHost() = default;

  virtual UtilityShared& shared() = 0;
  virtual const std::u16string& printer_name() const = 0;
  virtual uint32_t language() const = 0;

  // Boxes, posted: a text of the utility's table in an error box ("Error",
  // error icon, OK), or in a plain box (the program's name, OK only).
  virtual void PostErrorBox(int32_t text_id) = 0;
  virtual void PostPlainBox(int32_t text_id) = 0;

  // Results. The bound texts (kept under the dialog's own lock); timer 1 to
  // `ms`, posted; a ReadSettings exchange's end, posted (the record into
  // the list, the boxes, the controls); a Write's end, posted; the
  // customer characters a read brought, sent.
  virtual void SetStatusTexts(StatusTexts texts) = 0;
  virtual void PostTextTimer(uint32_t ms) = 0;
  virtual void PostReadFinished(int32_t result) = 0;
  virtual void PostWriteFinished(const WriteOutcome& outcome) = 0;
  virtual void ShowCustomerChars(const CustomerChars& block) = 0;

  // Controls. A switch of the table, from any thread; the controls that
  // WM_JOB_IDLE enables, sent, without clearing the job-running flag (only
  // the end of a print job announced on the pipe clears it); the
  // customer-characters editing back to viewing as Leave does it, sent.
  virtual void SwitchControls(ControlSwitch which) = 0;
  virtual void ReleaseControls() = 0;
  virtual void LeaveCharsEditing() = 0;

  // A printer writer's last byte went out: the dialog's end need no longer
  // wait for it (PrinterWriteScope).
  virtual void EndPrinterWrite() = 0;
};

// What the pipe server and the configuration files ask of the dialog: its
// window (WM_JOB_RUNNING and WM_JOB_IDLE are sent there; it owns the file
// dialogs), the list's items, one bound text by its edit (1025, 1027, 1029,
// 1030; other ids do nothing), the imported file's name (1037), and, on the
// dialog's thread, the bound texts pushed into their edits.
class ServicesHost : public WorkerHost {
 public:
  virtual ui::HWND host_window() const = 0;
  virtual items::ItemDialog& items() = 0;
  virtual void SetStatusText(int control, std::u16string text) = 0;
  virtual std::u16string imported_file() const = 0;
  virtual void set_imported_file(std::u16string name) = 0;
  virtual void UpdateData(bool save_and_validate) = 0;
};

// A printer writer's claim on the dialog's end: the dialog counts the
// writer when it starts it (so that an end right after the click waits for
// it too), and the writer ends the claim after its last byte to the
// printer, before it waits for the printer or reads back.
class PrinterWriteScope {
 public:
  explicit PrinterWriteScope(WorkerHost& host) : host_(&host) {}
  ~PrinterWriteScope() { End(); }
  PrinterWriteScope(const PrinterWriteScope&) = delete;
  PrinterWriteScope& operator=(const PrinterWriteScope&) = delete;
  void End() {
    if (host_) host_->EndPrinterWrite();
    host_ = nullptr;
  }

 private:
  WorkerHost* host_;
};

}  // namespace qvk::utility
