#pragma once
// A small printer package for the setup tests: its INF (two models, their
// language monitor) and its files in a folder of the simulated machine; the
// built stand-ins of the system's programs put in its system directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/printers.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::setup::test {

inline constexpr char16_t kPackageFolder[] = u"C:\\Pkg";
inline constexpr char16_t kPackageInf[] = u"C:\\Pkg\\QVK7100.inf";
// The package as it lies beside the installer.
inline constexpr char16_t kInstallerFolder[] = u"C:\\QVK7100Setup\\";
inline constexpr char16_t kInstallerPackageFolder[] = u"C:\\QVK7100Setup\\Printer Driver";
inline constexpr char16_t kInstallerInf[] = u"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";

inline std::string PackageInfText(const std::string& driver_ver = "12/01/2026,1.2.3.4") {
  return "[Version]\r\n"
         "Signature=\"$Windows NT$\"\r\n"
         "Class=Printer\r\n"
         "Provider=%Mfg%\r\n"
         "DriverVer=" + driver_ver + "\r\n"
         "\r\n"
         "[Manufacturer]\r\n"
         "%Mfg%=ORB\r\n"
         "\r\n"
         "[ORB]\r\n"
         "\"ORBANE QVK7100\" = QVK7100.Install,ORBANEQVK7100ABCD,USBPRINT\\ORBANEQVK7100ABCD\r\n"
         "\"ORBANE QVK7100 FP\" = QVK7100.Install,ORBANEQVK7100FP01,USBPRINT\\ORBANEQVK7100FP01\r\n"
         "\r\n"
         "[QVK7100.Install]\r\n"
         "CopyFiles=QVK7100.Driver, QVK7100.System\r\n"
         "DriverFile=UNIDRV.DLL\r\n"
         "ConfigFile=UNIDRVUI.DLL\r\n"
         "DataFile=QVK7100.GPD\r\n"
         "LanguageMonitor=%LM%,QVK7100LM.dll\r\n"
         "\r\n"
         "[QVK7100.Driver]\r\n"
         "QVK7100.GPD\r\n"
         "QVK7100UI.dll\r\n"
         "\r\n"
         "[QVK7100.System]\r\n"
         "QVK7100SM.exe\r\n"
         "QVK7100LM.dll\r\n"
         "\r\n"
         "[DestinationDirs]\r\n"
         "DefaultDestDir=66000\r\n"
         "QVK7100.System=11\r\n"
         "\r\n"
         "[Strings]\r\n"
         "Mfg=\"ORBANE\"\r\n"
         "LM=\"QVK7100 Language Monitor\"\r\n";
}

class PackageTest : public qvk::test::HostRootTest {
 protected:
  // Writes the INF and its package files; the program keeps its executable bit.
  void PutPackage(const std::string& inf_text = PackageInfText(),
                  const std::u16string& folder = kPackageFolder) {
    ASSERT_TRUE(files::EnsureWindowsFolder(folder));
    Write(folder + u"\\QVK7100.inf", inf_text);
    Write(folder + u"\\QVK7100.GPD", "gpd");
    Write(folder + u"\\QVK7100UI.so", "ui");
    Write(folder + u"\\QVK7100LM.so", "lm");
    Write(folder + u"\\QVK7100SM", "#!/bin/sh\n");
    std::filesystem::permissions(*files::HostPath(folder + u"\\QVK7100SM"),
                                 std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  // A built program (pnputil, rundll32) as the system directory's program.
  static void PutSystemProgram(const std::string& host_name) {
    const auto system = *files::HostPath(files::KnownFolderPath(files::KnownFolder::System));
    std::filesystem::create_directories(system);
    std::filesystem::copy_file(qvk::test::BinDir() / host_name, system / host_name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The queue of that name as the spooler gives it; nullopt without one.
  static std::optional<spool::PrinterInfo2> Queue(std::u16string_view name) {
    spool::PrinterHandle handle = nullptr;
    if (!spool::OpenPrinter(name, &handle)) return std::nullopt;
    auto info = spool::GetPrinter2(handle);
    spool::ClosePrinter(handle);
    return info;
  }
  static void Write(const std::u16string& path, const std::string& bytes) {
    ASSERT_TRUE(files::WriteFileBytes(
        path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  }
  static std::string Read(const std::u16string& path) {
    const auto bytes = files::ReadFileBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(missing)";
  }
};

}  // namespace qvk::setup::test
