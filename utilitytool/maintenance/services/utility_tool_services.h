#pragma once
// UtilityToolServices: the main dialog's services as the program installs
// them (utility_services.h).
//
// The pipe server: UtilityPipeThread on a thread of its own over the
// dialog's flags, events and status texts. Its job notices reach the dialog
// as sent WM_JOB_RUNNING and WM_JOB_IDLE; a status text it sets is pushed
// into its edit by the dialog's text timer, started for it. At the dialog's
// end the server is told "Exit/" (StopUtilityPipe); one that it did not
// reach has its waits cancelled, and CloseUtilityPipe returns once the
// server's thread has ended (bounded by kServerEndWaitMs), so that no
// server outlives the dialog it reaches.
//
// The configuration files: Import and Export of the dialog's mode through
// the open and save file dialogs (config_files.h), on the list's copy of
// the record. An import's groups go to the dialog's import group mask and
// the chosen path to its imported-file text (1037), shown at once.
//
// One object serves one dialog at a time.
#include <atomic>
#include <memory>
#include <thread>

#include "utilitytool/maintenance/config/config_files.h"
#include "utilitytool/maintenance/maindialog/utility_services.h"

namespace qvk::utility {

// How long CloseUtilityPipe waits for the server's thread to end once it
// was told to, or had its waits cancelled (it never should take this long).
inline constexpr uint32_t kServerEndWaitMs = 10'000;

class UtilityToolServices final : public UtilityServices {
 public:
  UtilityToolServices();
  // A server still running has its waits cancelled and is waited for.
  ~UtilityToolServices() override;
  UtilityToolServices(const UtilityToolServices&) = delete;
  UtilityToolServices& operator=(const UtilityToolServices&) = delete;

  void StartUtilityPipe(ServicesHost& dialog) override;
  bool UtilityPipeExists(ServicesHost& dialog) override;
  bool StopUtilityPipe(ServicesHost& dialog) override;
  void CloseUtilityPipe(ServicesHost& dialog) override;

  bool ImportConfig(ServicesHost& dialog, bool server_mode) override;
  void ExportConfig(ServicesHost& dialog, bool server_mode) override;

  // The last accepted file of each kind.
  const ConfigFileState& config_files() const { return files_; }

 private:
  class DialogPipeHost;
  void EndServerThread();

  std::unique_ptr<DialogPipeHost> host_;
  std::thread server_;
  std::atomic<bool> server_done_{true};
  ConfigFileState files_;
};

}  // namespace qvk::utility
