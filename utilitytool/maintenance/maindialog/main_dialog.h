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
// run on threads of their own and reach the dialog only through its
// WorkerHost (worker_host.h): boxes and results posted to the dialog's
// thread, and the switches of its controls, never while they hold the
// settings lock. A Write is planned here, on the dialog's thread, between
// its WM_JOB_RUNNING and the thread's start; its thread posts one outcome,
// and the dialog's WM_JOB_IDLE follows it.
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
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/tree_view.h"
#include "utilitytool/maintenance/exchange/settings_exchange.h"
#include "utilitytool/maintenance/items/dialog_item_view.h"
#include "utilitytool/maintenance/items/item_dialog.h"
#include "utilitytool/maintenance/listctrl/editable_list_ctrl.h"
#include "utilitytool/maintenance/maindialog/main_dialog_controls.h"
#include "utilitytool/maintenance/maindialog/utility_services.h"
#include "utilitytool/maintenance/maindialog/worker_host.h"

namespace qvk::utility {

struct WritePlan;  // worker_threads.h

// The printer name, "_" when the name is not empty, then "UtilityTool": the
// title by which the UI plug-in finds a running utility.
std::u16string MainWindowTitle(std::u16string_view printer_name);

// The one-shot timer that pushes the bound texts into the edits.
inline constexpr uintptr_t kTextTimer = 1;

// The node table holds at most this many nodes.
inline constexpr int kMaxNodes = 15;

class VE930DaduvarErudEve : public ui::Dialog, public ServicesHost {
 public:
  VE930DaduvarErudEve(
      std::u16string printer_name, ui::HWND parent,
      printerport::PortSettings port_settings = printerport::PortSettings::MaintenanceUtility());
  ~VE930DaduvarErudEve() override;

  const std::u16string& printer_name() const override { return printer_name_; }
  uint32_t language() const override { return language_; }
  void set_language(uint32_t language) { language_ = language; }
  // The pipe server and the configuration files; the null services until
  // the program installs its own (before DoModal).
  void set_services(UtilityServices* services);
  UtilityServices& services() const { return *services_; }

  UtilityShared& shared() override { return shared_; }
  items::ItemDialog& items() override { return items_; }
  ui::HWND host_window() const override { return GetSafeHwnd(); }
  int32_t current_node() const { return current_node_.load(); }
  ui::HTREEITEM node_item(int node) const;

  // The bound texts, by any thread.
  void SetStatusTexts(StatusTexts texts) override;
  // One of them by its edit (1025, 1027, 1029, 1030); other ids do nothing.
  void SetStatusText(int control, std::u16string text) override;
  StatusTexts status_texts() const;
  std::u16string imported_file() const override;
  void set_imported_file(std::u16string name) override;

  // WorkerHost: what the threads ask of the dialog (worker_host.h).
  void PostErrorBox(int32_t text_id) override;
  void PostPlainBox(int32_t text_id) override;
  void PostTextTimer(uint32_t ms) override;
  void PostReadFinished(int32_t result) override;
  void PostWriteFinished(const WriteOutcome& outcome) override;
  void ShowCustomerChars(const CustomerChars& block) override;
  void SwitchControls(ControlSwitch which) override;
  void ReleaseControls() override;
  void LeaveCharsEditing() override;
  void EndPrinterWrite() override { --printer_writes_; }

  // By a thread that holds no lock: runs `work` on the dialog's thread and
  // returns once it ran; false (nothing ran) when the window is gone.
  bool RunOnDialogThread(const std::function<void()>& work);

  // Workers start here; each new thread runs with the dialog.
  void StartStatusPoller();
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
  void UpdateData(bool save_and_validate) override;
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
  // A Write on the dialog's thread: its plan, and its end with WM_JOB_IDLE.
  WritePlan PlanWrite();
  void OnWriteFinished();
  void EndWriteJob();
  // One control of a switch; a control held by a print job stays off.
  void SetControlEnabled(int id, bool enabled);
  void OnDestroy();
  void ShowErrorBox(int32_t text_id);
  void OnReleaseControls();
  int32_t FindNode(ui::HTREEITEM item) const;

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
  std::vector<WriteOutcome> write_outcomes_;  // posted, under texts_mutex_

  gdi::HFONT fonts_[3] = {};
  bool init_completed_ = false;
  bool refocusing_ = false;  // the focus is moved by the dialog itself
  std::atomic<int> workers_{0};
  // Workers between their first and last byte to the printer: the dialog's
  // end lets them finish, so that no write is cut in half and no
  // maintenance bracket is left open.
  std::atomic<int> printer_writes_{0};
  friend class WorkerScope;
};

// Stores the dialog's display language: 0 is first the user's default
// language; 2052 stays, every other id gives 1033. The text lookups of the
// program follow it.
void SetUiLanguage(VE930DaduvarErudEve& dialog, int32_t language_id);

}  // namespace qvk::utility
