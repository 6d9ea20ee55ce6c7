/*
 * Starts the socket library, reads the printer name and language from the command line, and runs
 * the main dialog modally until it closes. Both outcomes of the start step return false, and the
 * end step then terminates the process.
 */
#include "utilitytool/maintenance/app/utility_app.h"

#include <unistd.h>

#include "common/toolcommand/tool_command_line.h"
#include "platform/net/socket_library.h"
#include "platform/ui/dialogs/message_box.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/services/utility_tool_services.h"

namespace qvk::utility {
namespace {

constexpr uint16_t kSocketVersion = net::MAKEWORD(1, 1);
constexpr int kFrameworkExitCode = 0;  // what the framework's end step returns

}  // namespace

CK930UtilityToolApp::CK930UtilityToolApp(std::u16string arguments)
    : arguments_(std::move(arguments)) {}

bool CK930UtilityToolApp::InitInstance() {
  // The layer's control classes exist from the start: nothing to register.
  if (net::WSAStartup(kSocketVersion) != 0) {
    ui::MessageBoxW(nullptr, LoadUtilityResourceString(kSocketFailureString), kProgramName,
                    ui::MB_OK);
    return false;
  }
  const toolcommand::ParsedCommandLine parsed = toolcommand::StartupCommandLine(arguments_);
  // Declared before the dialog, which is handed its address, so that it outlives the dialog.
  UtilityToolServices services;
  VE930DaduvarErudEve dialog(parsed.printerName, nullptr);
  dialog.set_services(&services);
  // Set before DoModal, which returns only once the dialog has closed.
  SetUiLanguage(dialog, parsed.languageId);
  dialog.DoModal();  // its result is not used
  return false;
}

// _exit does not flush stdio buffers either, so output that matters must be flushed earlier.
void CK930UtilityToolApp::ExitInstance() { ::_exit(kFrameworkExitCode); }

}  // namespace qvk::utility
