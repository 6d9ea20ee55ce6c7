/*
 * Starts a program through the shell without a window, blocks until it ends or the wait limit
 * passes, and reports only whether the start worked. Both public runners go through RunHidden; the
 * rundll32 one can add a box whose text is looked up by error code. The hardware rescan is such a
 * run of pnputil, with its result dropped before the log line is written.
 */
#include "silentinstall/setupwizard/spooler/program_runs.h"

#include <string>

#include "platform/process/shell_execute.h"
#include "platform/system/system.h"
#include "platform/ui/dialogs/message_box.h"

namespace qvk::setup {
namespace {

constexpr char16_t kRundll32[] = u"rundll32";
constexpr char16_t kErrorCaption[] = u"ERROR";

struct StartErrorText {
  uint32_t error;
  std::u16string_view text;
};
constexpr StartErrorText kStartErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, u"The specified file was not found."},
    {ERROR_PATH_NOT_FOUND, u"The specified path was not found."},
    {ERROR_ACCESS_DENIED, u"Access to the specified file is denied."},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory to perform the specified action."},
    {ERROR_SHARING_VIOLATION, u"A sharing violation occurred."},
    {process::ERROR_NO_ASSOCIATION,
     u"There is no application associated with the given file name extension."},
    {process::ERROR_DDE_FAIL, u"The Dynamic Data Exchange (DDE) transaction failed."},
    {process::ERROR_DLL_NOT_FOUND,
     u"One of the library files necessary to run the application can't be found."},
    {ERROR_CANCELLED,
     u"The function prompted the user for additional information, but the user canceled the "
     u"request."},
};
constexpr std::u16string_view kOtherStartError = u"Other error occurred.";

// Runs the program hidden and waits for it; the start error in *error.
bool RunHidden(std::u16string_view program, std::u16string_view parameters, uint32_t* error) {
  // The shell call needs null-terminated strings, which a view does not promise; these copies must
  // outlive the call.
  const std::u16string file(program);
  const std::u16string arguments(parameters);
  process::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Without SEE_MASK_NOCLOSEPROCESS no process handle comes back, and there would be nothing to
  // wait for below.
  info.fMask = process::SEE_MASK_NOCLOSEPROCESS | process::SEE_MASK_NOASYNC;
  info.lpVerb = u"open";
  info.lpFile = file.c_str();
  info.lpParameters = arguments.c_str();
  info.nShow = process::SW_HIDE;
  if (!process::ShellExecuteExW(&info)) {
    if (error) *error = sys::GetLastError();
    return false;
  }
  // The wait's result is dropped: after 600,000 ms (ten minutes) a program still running is left
  // to itself, and the run still counts as started.
  process::WaitForSingleObject(info.hProcess, kProgramRunWaitMs);
  process::CloseHandle(info.hProcess);
  return true;
}

}  // namespace

std::u16string_view ProgramStartErrorText(uint32_t error) {
  for (const StartErrorText& entry : kStartErrorTexts) {
    if (entry.error == error) return entry.text;
  }
  return kOtherStartError;
}

bool RunRundll32(std::u16string_view parameters, uint32_t* error, bool interactive) {
  // Kept locally so that the box has its code even when the caller passes a null error.
  uint32_t start_error = 0;
  if (RunHidden(kRundll32, parameters, &start_error)) return true;
  if (error) *error = start_error;
  if (interactive) {
    ui::MessageBoxW(nullptr, ProgramStartErrorText(start_error), kErrorCaption, ui::MB_ICONERROR);
  }
  return false;
}

bool RunProgram(std::u16string_view program, std::u16string_view parameters, uint32_t* error) {
  return RunHidden(program, parameters, error);
}

void ScanForHardwareChanges(InstallerLog& log) {
  uint32_t ignored = 0;
  // The parameters' own leading space comes on top of the separating one, so the command line has
  // two.
  RunProgram(u"pnputil", u" /scan-devices", &ignored);
  log.WriteLog(u"Install: Scan for hardware changes.", kLogInfo);
}

}  // namespace qvk::setup
