#pragma once
// VE930DaduvarErudEve, the maintenance utility's one window: a modal dialog
// over template 102 for one printer. It shows the printer's settings as a
// tree of groups (1000) and a list of items (1002), the printer's live
// information (temperatures, status texts, customer characters), and the
// buttons that read, write, restore, import and export the settings.
//
// It owns every state its threads share (UtilityShared): the settings
// record, the port, the settings lock, the flags, the masks and the
// manual-reset events. The status poller and the workers (worker_threads.h)
// run on threads of their own; they reach the dialog only by the sent
// messages WM_JOB_RUNNING and WM_JOB_IDLE, by enabling and disabling its
// controls, and by handing it the work that touches windows (texts, lists,
// message boxes), never while they hold the settings lock.
// The pipe server and the configuration files come in through
// UtilityServices (utility_services.h).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ipc/event.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tree_view.h"
#include "utilitytool/maintenance/exchange/settings_exchange.h"
#include "utilitytool/maintenance/items/dialog_item_view.h"
#include "utilitytool/maintenance/items/item_dialog.h"
#include "utilitytool/maintenance/listctrl/editable_list_ctrl.h"
#include "utilitytool/maintenance/maindialog/main_dialog_controls.h"
#include "utilitytool/maintenance/maindialog/utility_services.h"

namespace qvk::utility {

// The printer name, "_" when the name is not empty, then "UtilityTool": the
// title by which the UI plug-in finds a running utility.
std::u16string MainWindowTitle(std::u16string_view printer_name);

// Sent to the dialog by the pipe server and the workers; both return 0.
inline constexpr ui::UINT WM_JOB_IDLE = ui::WM_USER + 908;     // 0x78C
inline constexpr ui::UINT WM_JOB_RUNNING = ui::WM_USER + 909;  // 0x78D

// The one-shot timer that pushes the bound texts into the edits.
inline constexpr uintptr_t kTextTimer = 1;
inline constexpr uint32_t kTextTimerStartMs = 100;  // set when a thread starts work
inline constexpr uint32_t kTextTimerEndMs = 200;    // and when it ends it

// The node table holds at most this many nodes.
inline constexpr int kMaxNodes = 15;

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
// value. The events are manual-reset and made by OnInitDialog.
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
  // and cleared by the worker before its WM_JOB_RUNNING and WM_JOB_IDLE.
  // While it is set, the pipe's end of a job leaves the flag, the event and
  // the controls to the worker's end: whichever ends last releases them.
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
// poller and pushed into the edits by UpdateData(false).
struct StatusTexts {
  std::u16string headTemperature;
  std::u16string heaterTemperature;
  std::u16string mainStatus;
  std::u16string errorOrWarning;
};

class VE930DaduvarErudEve : public ui::Dialog, private items::ItemListView {
 public:
  VE930DaduvarErudEve(
      std::u16string printer_name, ui::HWND parent,
      printerport::PortSettings port_settings = printerport::PortSettings::MaintenanceUtility());
  ~VE930DaduvarErudEve() override;

  const std::u16string& printer_name() const { return printer_name_; }
  uint32_t language() const { return language_; }
  void set_language(uint32_t language) { language_ = language; }
  // The pipe server and the configuration files; the null services until
  // the program installs its own (before DoModal).
  void set_services(UtilityServices* services);
  UtilityServices& services() const { return *services_; }

  UtilityShared& shared() { return shared_; }
  items::ItemDialog& items() { return items_; }
  int32_t current_node() const { return current_node_.load(); }
  ui::HTREEITEM node_item(int node) const;

  // The bound texts, by any thread.
  void SetStatusTexts(StatusTexts texts);
  // One of them by its edit (1025, 1027, 1029, 1030); other ids do nothing.
  void SetStatusText(int control, std::u16string text);
  StatusTexts status_texts() const;
  std::u16string imported_file() const;
  void set_imported_file(std::u16string name);

  // By any thread: a text of the utility's table in an error box on the
  // dialog ("Error", error icon, OK), shown on the dialog's thread.
  void PostErrorBox(int32_t text_id);
  // By any thread: the same in a plain box (the program's name, OK only).
  void PostPlainBox(int32_t text_id);
  // By any thread: timer 1 to `ms`, set on the dialog's thread.
  void PostTextTimer(uint32_t ms);
  // By a worker that holds no lock: runs `work` on the dialog's thread and
  // returns once it ran; false (nothing ran) when the window is gone.
  bool RunOnDialogThread(const std::function<void()>& work);
  // By a worker that holds no lock: the controls that WM_JOB_IDLE enables,
  // without clearing the job-running flag (only the end of a print job
  // announced on the pipe clears it).
  void ReleaseControls();
  // By a worker once ReadSettingsThread's exchange is done and the lock is
  // released: the record taken into the list, the boxes, the controls.
  void PostReadFinished(int32_t result);
  // The same for a read that its starter waits for (a write's read-back):
  // done on the dialog's thread before this returns, so the waiter needs
  // no shared event that another read could set or reset meanwhile.
  void FinishReadNow(int32_t result);

  // Workers start here; each new thread runs with the dialog.
  void StartReadSettings();
  void StartReadCustomerChars();
  void StartWriteSettings();
  void StartRestorePrinter();
  void StartClearCleaningInfo();
  void StartWriteCustomerChars();
  // Workers running, the status poller included.
  int running_workers() const { return workers_.load(); }
  // The union of the group masks of the current node's rows (the dialog's
  // thread, where the node tables live).
  uint64_t CurrentNodeGroups() const;
  // Customer-characters editing back to viewing (1040): 1042 and 1040
  // hidden, 1039 shown, 1041 and 1043 disabled, 1038 read-only.
  void OnLeaveEditing();

  // Pushes the bound texts into their edits (the data exchange from the
  // members to the controls).
  void UpdateData(bool save_and_validate);
  // Clears the import-pending flag, empties 1037 and disables 1044 and 1045.
  void ResetImportDisplay();
  // True when a job of the printer's queue is printing.
  bool IsPrinterBusy() const;

  // Until OnInitDialog has run it to its end, no thread runs.
  bool init_completed() const { return init_completed_; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  bool PreTranslateMessage(const ui::MSG& msg) override;

 private:
  bool InitSettingsSide();
  void FillDisplayCombos();
  void CreateDialogFonts();
  void ApplyDialogFonts();
  void BuildTree();
  void RebuildTree(bool server_layout);
  void SelectNodeZero();
  void FocusListThenTree();

  void OnCommand(int id);
  void OnNotify(const ui::NMHDR& header, ui::LRESULT* result);
  void OnTreeSelectionChanged(const ui::NMTREEVIEWW& change);
  void OnListItemChanged(int item, uint32_t new_state);
  void OnClientMode();
  void OnServerMode();
  void OnModify();
  void OnSaveCustomerChars();
  void OnImport();
  void OnExport();
  void OnJobRunning();
  void OnJobIdle();
  void OnReadFinished(int32_t result);
  void EndReadWithoutDialog();
  void OnDestroy();
  void ShowErrorBox(int32_t text_id);
  void OnReleaseControls();
  int32_t FindNode(ui::HTREEITEM item) const;

  // items::ItemListView over 1002 and 1003 (the value list's seam).
  bool InsertColumn(int column, std::u16string_view heading, int width) override;
  void DeleteAllItems() override;
  bool InsertRow(int index, const items::ItemRow& row) override;
  std::u16string CellText(int row, int column) const override;
  int ColumnWidth(int column) const override;
  void SetColumnWidth(int column, int width) override;
  void FitColumnToContent(int column) override;
  void MarkEditableCell(int column, int row, int editable) override;
  void SetEditMode(int mode, std::span<const std::u16string> choices) override;
  void SetComboChoices(int mode, std::span<const int> text_ids, int language) override;
  void SetDescription(std::u16string_view text) override;
  void ShowMessage(std::u16string_view text, std::u16string_view caption) override;

  std::u16string printer_name_;
  uint32_t language_ = 1033;
  UtilityServices* services_;
  UtilityShared shared_;

  std::unique_ptr<CEditAbleListCtrl> list_;
  std::unique_ptr<items::DialogItemView> list_view_;
  items::ItemDialog items_;

  std::array<ui::HTREEITEM, kMaxNodes> node_items_{};
  std::atomic<int32_t> current_node_{0};
  std::atomic<uint32_t> refill_{0};

  mutable std::mutex texts_mutex_;
  StatusTexts status_texts_;
  std::u16string imported_file_;

  gdi::HFONT fonts_[3] = {};
  bool init_completed_ = false;
  bool refocusing_ = false;  // the focus is moved by the dialog itself
  std::atomic<int> workers_{0};
  // Workers between their first and last byte to the printer: the dialog's
  // end lets them finish, so that no write is cut in half and no
  // maintenance bracket is left open.
  std::atomic<int> printer_writes_{0};
  friend class WorkerScope;
  friend class PrinterWriteScope;
};

// A printer writer's claim on the dialog's end: the dialog counts the
// writer when it starts it (so that an end right after the click waits for
// it too), and the writer ends the claim after its last byte to the
// printer, before it waits for the printer or reads back.
class PrinterWriteScope {
 public:
  explicit PrinterWriteScope(VE930DaduvarErudEve& dialog) : dialog_(&dialog) {}
  ~PrinterWriteScope() { End(); }
  PrinterWriteScope(const PrinterWriteScope&) = delete;
  PrinterWriteScope& operator=(const PrinterWriteScope&) = delete;
  void End() {
    if (dialog_) --dialog_->printer_writes_;
    dialog_ = nullptr;
  }

 private:
  VE930DaduvarErudEve* dialog_;
};

// Stores the dialog's display language: 0 is first the user's default
// language; 2052 stays, every other id gives 1033. The text lookups of the
// program follow it.
void SetUiLanguage(VE930DaduvarErudEve& dialog, int32_t language_id);

}  // namespace qvk::utility
