#pragma once
// The driver package the installer carries: "Printer Driver\QVK7100.inf"
// below the installer's own folder. Its model list (section "ORB"), its
// staging through pnputil (or, on systems of major version 5, the
// driver-install frameworks library) and, for the driver-only run, its
// drivers added to the print server through the print UI's entry point.
#include <cstdint>
#include <string>
#include <vector>

#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr char16_t kPackageFolderName[] = u"Printer Driver";
inline constexpr char16_t kPackageInfName[] = u"QVK7100.inf";
inline constexpr char16_t kInfModelSection[] = u"ORB";
inline constexpr char16_t kDifxLibrary[] = u"difxapi.dll";
inline constexpr char16_t kPnputilProgram[] = u"pnputil";
inline constexpr char kDifxPreinstall[] = "DriverPackagePreinstallW";

// AddDriverPackage's results.
inline constexpr int kPackageAdded = 0;            // Ethernet
inline constexpr int kPackageAddedWithQueues = 1;  // USB, and new queues appeared
inline constexpr int kPnputilNotStarted = 2;
inline constexpr int kNoNewUsbQueue = 3;

// How long new USB queues are waited for after pnputil ran.
inline constexpr uint32_t kUsbQueueWaitMs = 2000;
// The pause after each model's driver when every model is added.
inline constexpr uint32_t kDriverAddPauseMs = 50;
inline constexpr int kPackageAddRuns = 2;
// Systems of this major version have no pnputil to stage with.
inline constexpr uint32_t kSystemMajorVersion5 = 5;

// The running program's folder with its trailing backslash, as a Windows
// path; empty when the program lies outside the simulated machine.
std::u16string GetInstallerFolder();
// Sets the state's INF path (the installer folder is found once); 1.
int LocateDriverPackage(InstallerState& state);
// The quoted model names of the INF's section "ORB", in order. No INF or no
// such section: true and none; a line that opens a quote and does not close
// it: false and none; an INF that cannot be read (beyond the reader's
// bounds): false.
bool ReadInfModels(InstallerState& state, std::vector<std::u16string>* models);
// Stages the package with pnputil; for a USB connection, the package's
// printers that appeared meanwhile go into *new_queues. One of the results
// above; a pnputil that cannot start leaves its error in *run_error.
int AddDriverPackage(InstallerState& state, std::vector<std::u16string>* new_queues,
                     uint32_t* run_error);
// The quiet driver-only run: stages the package and adds the drivers (the
// state's model, or every model of the INF) without a queue; sets the
// success flag and signals the done event. Answers 0.
uint32_t DriverOnlyInstallThread(InstallerState& state);

}  // namespace qvk::setup
