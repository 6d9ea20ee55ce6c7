#include "utilitytool/maintenance/services/utility_tool_services.h"

#include "platform/ui/core/window.h"
#include "utilitytool/maintenance/maindialog/worker_host.h"
#include "utilitytool/maintenance/pipe/utility_pipe.h"

namespace qvk::utility {

// The pipe server's view of the dialog.
class UtilityToolServices::DialogPipeHost final : public UtilityPipeHost {
 public:
  explicit DialogPipeHost(ServicesHost& dialog)
      : dialog_(dialog), state_(*dialog.shared().pipeReady, *dialog.shared().pipeEnded) {}

  std::u16string PrinterName() const override { return dialog_.printer_name(); }
  UtilityPipeState& PipeState() override { return state_; }
  uint32_t Language() const override { return dialog_.language(); }
  bool Initialised() const override { return dialog_.shared().initialised != 0; }
  bool ShuttingDown() const override { return dialog_.shared().shuttingDown != 0; }
  bool JobRunning() const override { return dialog_.shared().jobRunning != 0; }
  // The job is the pipe's: marked before the dialog hears of it, so that a
  // worker's WM_JOB_IDLE in between leaves it running. Its end releases the
  // dialog only once a write that runs meanwhile has ended too.
  void SendJobRunning() override {
    dialog_.shared().pipeJob = 1;
    ui::SendMessageW(dialog_.host_window(), WM_JOB_RUNNING, 0, 0);
  }
  void SendJobIdle() override {
    dialog_.shared().pipeJob = 0;
    ui::SendMessageW(dialog_.host_window(), WM_JOB_IDLE, 0, 0);
  }
  void ClearRecordValid() override { dialog_.shared().recordValid = 0; }
  void EndJobAtExit() override {
    dialog_.shared().pipeJob = 0;
    dialog_.shared().idle->Set();
    dialog_.shared().jobRunning = 0;
  }
  void SetBoundText(int control, std::u16string text) override {
    dialog_.SetStatusText(control, std::move(text));
    // During a job nothing else pushes the texts into their edits.
    dialog_.PostTextTimer(kTextTimerStartMs);
  }

  ServicesHost& dialog() { return dialog_; }

 private:
  ServicesHost& dialog_;
  UtilityPipeState state_;
};

namespace {

ConfigDialog ConfigDialogOf(ServicesHost& dialog, ConfigFileState& files) {
  return ConfigDialog{dialog.items(), files, dialog.printer_name(), dialog.host_window()};
}

}  // namespace

UtilityToolServices::UtilityToolServices() = default;

UtilityToolServices::~UtilityToolServices() { EndServerThread(); }

void UtilityToolServices::StartUtilityPipe(ServicesHost& dialog) {
  EndServerThread();  // of an earlier dialog
  host_ = std::make_unique<DialogPipeHost>(dialog);
  server_done_ = false;
  server_ = std::thread([this] {
    UtilityPipeThread(*host_);
    server_done_ = true;
  });
}

bool UtilityToolServices::UtilityPipeExists(ServicesHost& dialog) {
  return host_ && &host_->dialog() == &dialog && host_->PipeState().HasPipe();
}

bool UtilityToolServices::StopUtilityPipe(ServicesHost& dialog) {
  // The dialog is closing: a server busy with a connection is not waited
  // for; CloseUtilityPipe cancels its waits.
  return host_ && &host_->dialog() == &dialog && utility::StopUtilityPipe(*host_, 0) == 1;
}

void UtilityToolServices::CloseUtilityPipe(ServicesHost& dialog) {
  if (!host_ || &host_->dialog() != &dialog) return;
  EndServerThread();
  host_->PipeState().ClosePipe();
}

void UtilityToolServices::EndServerThread() {
  if (!server_.joinable()) return;
  if (!server_done_) host_->PipeState().CancelServerWaits();
  // The server may be sending the dialog a job notice meanwhile.
  ui::WaitHandlingSends([this] { return server_done_.load(); }, kServerEndWaitMs);
  if (server_done_) {
    server_.join();
  } else {
    server_.detach();  // the process ends with the dialog
  }
}

bool UtilityToolServices::ImportConfig(ServicesHost& dialog, bool server_mode) {
  // The dialog's mask and name are the ones that count: a write clears the
  // mask, ResetImportDisplay the name.
  files_.importMask = dialog.shared().importGroups;
  files_.importedFileName = dialog.imported_file();
  ConfigDialog config = ConfigDialogOf(dialog, files_);
  const bool imported = server_mode ? ImportServerConfig(config) : ImportClientConfig(config);
  dialog.shared().importGroups = files_.importMask;
  dialog.set_imported_file(files_.importedFileName);
  dialog.UpdateData(false);
  return imported;
}

void UtilityToolServices::ExportConfig(ServicesHost& dialog, bool server_mode) {
  ConfigDialog config = ConfigDialogOf(dialog, files_);
  if (server_mode) {
    ExportServerConfig(config);
  } else {
    ExportClientConfig(config);
  }
}

}  // namespace qvk::utility
