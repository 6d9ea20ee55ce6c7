#pragma once
// Print queues of the simulated machine that reach a simulated printer, as
// the installer would set them up: a queue on a USB port ("USB%03d"), on a
// port of the package's TCP/IP port monitor, or on its HID port monitor.
//
// Several queues may share one port (two queues of one printer). Each
// returns false with the reason in words in *why, when given.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvk::printersim {

// The driver the queues are installed with, unless told another.
inline constexpr char16_t kQueueDriverName[] = u"QVK7100 Card Printer";
// The package's model, the name of the driver its INF installs.
inline constexpr char16_t kPackageModel[] = u"ORBANE QVK7100";
// Where the package's "Printer Driver" folder is put before its INF is
// installed, as a person unpacks the installer.
inline constexpr char16_t kPackageDriverFolder[] = u"C:\\QVK7100Setup\\Printer Driver";

bool InstallUsbQueue(std::u16string_view printer, uint32_t port_number, std::string* why = nullptr,
                     std::u16string_view driver = kQueueDriverName);
// An existing port of that name is taken when it is the TCP/IP port
// monitor's port for the same address.
bool InstallTcpQueue(std::u16string_view printer, std::u16string_view port,
                     std::u16string_view address, std::string* why = nullptr,
                     std::u16string_view driver = kQueueDriverName);
bool InstallHidQueue(std::u16string_view printer, std::u16string_view port, uint32_t vendor_id,
                     uint32_t product_id);

// Installs the package's driver as the installer does: the package's
// "Printer Driver" folder (of the build's `package`) copied to
// kPackageDriverFolder, its INF staged and kPackageModel installed from it,
// with its files, its language monitor and the driver's events.
bool InstallPackageDriver(const std::filesystem::path& package, std::string* why);
// Switches the queue's language monitor on, as the installer's "/ENABLELM"
// does (printer data "ObUser", "LM" = "ENABLELM").
bool SwitchLanguageMonitorOn(std::u16string_view printer);

// The name of the USB port that `serve --usb N` backs: "USB%03u".
std::u16string UsbPortName(uint32_t port_number);
// The printer address held in the record of a TCP/IP monitor's port; empty
// for a port of another kind or no port.
std::u16string TcpPortAddress(std::u16string_view port);

}  // namespace qvk::printersim
