// "SetupWizard.exe": installs and removes the printer driver package, as a
// wizard or quietly from its command line.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/cli/program_conventions.h"
#include "platform/process/command_line.h"
#include "platform/text/text.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "silentinstall/setupwizard/app/setup_wizard_app.h"
#include "silentinstall/setupwizard/options/installer_options.h"

namespace {

constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: SetupWizard [/U] [/Q] [DRIVER=\"MODEL\"] [PRINTER=\"NAME\"] [PORT=\"PORT\"]\n"
    "                   [IP=\"ADDRESS\"] [/ENABLELM] [/DIR=\"FOLDER\"] [/MARK] [/LOGCONSOLE]\n"
    "Installs the printer driver package (a wizard without /Q), or removes it with /U.\n"
    "/Q runs without a window: with DRIVER=, PORT= or IP= for a network printer, else for\n"
    "the one USB printer attached (the driver alone for none or several). /DIR= is the\n"
    "folder of SetupLog.txt and, with /MARK, of the marks file; /LOGCONSOLE echoes the log.\n"
    "Exit code 0 on success, 1 on failure (silentinstall/setupwizard/README.md).\n";

// A word outside double quotes that begins with "--": no switch of ours.
std::u16string UnknownOption(std::u16string_view line) {
  const size_t at = qvk::setup::FindAtWordStart(line, u"--");
  if (at == line.npos) return {};
  const size_t end = line.find_first_of(u" \t", at);
  return std::u16string(line.substr(at, end == line.npos ? line.npos : end - at));
}

}  // namespace

int main() {
  const std::u16string arguments(
      qvk::process::CommandLineArguments(qvk::process::GetCommandLineW()));
  if (qvk::text::TrimWideSpace(arguments) == u"--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const std::u16string unknown = UnknownOption(arguments); !unknown.empty()) {
    std::fprintf(stderr, "SetupWizard: unknown option %s\n", qvk::text::ToUtf8(unknown).c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (const auto refused = qvk::cli::RefuseUnreadableMachine("SetupWizard")) return *refused;
  int code = 0;
  {
    qvk::ui::WindowDirectoryServer directory;  // other processes of the host root see the wizard
    const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees it
    qvk::setup::CSetupWizardApp app(arguments);
    code = app.Run();
    // Leaving the block lets the directory answer a request the wizard's end interrupted.
  }
  std::fflush(stdout);
  // No static destructor runs: a worker left after a time-out ends with the process.
  ::_exit(code);
}
