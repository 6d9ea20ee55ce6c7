#pragma once
// Programs the installer runs hidden and waits for: rundll32 (the print
// UI's entry points) and others such as pnputil, both taken from the system
// directory.
#include <cstdint>
#include <string_view>

#include "silentinstall/setupwizard/log/installer_log.h"

namespace qvk::setup {

// How long a run is waited for.
inline constexpr uint32_t kProgramRunWaitMs = 600'000;

// The text for a start error of a program run ("Other error occurred." for
// an error without one of its own).
std::u16string_view ProgramStartErrorText(uint32_t error);

// Runs "rundll32 PARAMETERS" and waits for it; its exit code is not read.
// A start failure stores the error in *error and, in an interactive run,
// shows its text in a box titled "ERROR".
bool RunRundll32(std::u16string_view parameters, uint32_t* error, bool interactive);
// The same for any program, without a box.
bool RunProgram(std::u16string_view program, std::u16string_view parameters, uint32_t* error);

// Asks Plug and Play to look for devices again ("pnputil /scan-devices") and
// logs it; whether pnputil ran is not looked at.
void ScanForHardwareChanges(InstallerLog& log);

}  // namespace qvk::setup
