// The TCP/IP port monitor's UI library "QVK7100TCPPortMonUI.dll", a stand-in
// for the monitor's own, which is outside the package. Its add-port entry
// asks for the port's name and the printer's address in the dialog "Add
// Port" over the caller's window and makes the port through the monitor's
// XcvData: "AddPort" on the monitor, then "SetConfig" on the new port. The
// monitor itself is the spooler layer's simulation.
//
// A test knob: with QVK_ADD_PORT_UI_ERROR=N in the environment the entry
// fails at once with the error N, as a monitor that cannot add a port does.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/spool/monitor_ui.h"
#include "platform/spool/ports.h"
#include "platform/spool/scoped_printer_handle.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "tools/tcpportmonui/add_port_dialog.h"

namespace qvk::tools {
namespace {

constexpr char kFailureKnob[] = "QVK_ADD_PORT_UI_ERROR";

std::optional<uint32_t> InjectedFailure() {
  const char* value = std::getenv(kFailureKnob);
  if (value == nullptr || *value == 0) return std::nullopt;
  return static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

// The dialog's answers as the monitor's record of the port.
std::optional<spool::TcpPortConfig> RecordOf(const AddPortAnswer& answer) {
  spool::TcpPortConfig config{};
  if (answer.portName.size() >= std::size(config.portName) ||
      answer.printerAddress.size() >= std::size(config.printerAddress)) {
    return std::nullopt;
  }
  text::CopyBounded(config.portName, answer.portName);
  text::CopyBounded(config.printerAddress, answer.printerAddress);
  return config;
}

// One XcvData command: its status, or the call's own error.
uint32_t SendCommand(const spool::ScopedPrinterHandle& handle, std::u16string_view command,
                     std::span<const uint8_t> input) {
  if (!handle) return sys::GetLastError();
  uint32_t needed = 0, status = 0;
  if (!spool::XcvData(handle.get(), command, input, {}, &needed, &status)) {
    return sys::GetLastError();
  }
  return status;
}

// Makes the port and gives it its record: 0, or the error that stopped it.
uint32_t MakePort(std::u16string_view monitor_name, const spool::TcpPortConfig& config) {
  const auto bytes = std::as_bytes(std::span(&config, 1));
  const std::span<const uint8_t> record(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
  const auto monitor = spool::OpenPrinterWithAccess(
      std::u16string(spool::kXcvMonitorPrefix) + std::u16string(monitor_name),
      spool::SERVER_ACCESS_ADMINISTER);
  if (const uint32_t status =
          SendCommand(monitor, u"AddPort", record.first(sizeof config.portName))) {
    return status;
  }
  const auto port = spool::OpenPrinterWithAccess(
      std::u16string(spool::kXcvPortPrefix) + config.portName, spool::SERVER_ACCESS_ADMINISTER);
  return SendCommand(port, u"SetConfig", record);
}

// The port's name in a block the caller frees with GlobalFree.
char16_t* GlobalCopy(std::u16string_view name) {
  const size_t bytes = (name.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<char16_t*>(sys::GlobalAlloc(sys::GMEM_ZEROINIT, bytes));
  if (block != nullptr) std::memcpy(block, name.data(), name.size() * sizeof(char16_t));
  return block;
}

bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

bool AddPortUi(const char16_t* /*server_name*/, ui::HWND window, const char16_t* monitor_name,
               char16_t** port_name) {
  if (monitor_name == nullptr || port_name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *port_name = nullptr;
  if (const auto error = InjectedFailure()) return Fail(*error);
  const std::optional<AddPortAnswer> answer = AskForPort(window);
  if (!answer) return false;  // the dialog's own error: ERROR_CANCELLED for Cancel
  const auto config = RecordOf(*answer);
  if (!config) return Fail(ERROR_INVALID_PARAMETER);
  if (const uint32_t error = MakePort(monitor_name, *config)) return Fail(error);
  *port_name = GlobalCopy(answer->portName);
  return *port_name != nullptr;  // GlobalAlloc's error otherwise
}

const spool::MonitorUi kMonitorUi{sizeof(spool::MonitorUi), AddPortUi, nullptr, nullptr};

}  // namespace
}  // namespace qvk::tools

extern "C" __attribute__((visibility("default"))) const qvk::spool::MonitorUi*
InitializePrintMonitorUI() {
  return &qvk::tools::kMonitorUi;
}
