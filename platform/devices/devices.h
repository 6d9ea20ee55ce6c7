#pragma once
// Devices of the simulated machine: device interfaces of a class (the USB
// printer class, the HID class) with their paths and registry properties,
// and device channels to open such a device and read, write and send
// control requests with time-outs.
//
// An interface is registered in the registry below
// HKLM\SYSTEM\CurrentControlSet\Control\DeviceClasses\{class}, as Windows
// keeps it; it is present while its device serves its endpoint, a Unix
// socket under <host root>/dev named by a hash of the device path. The
// device side (DeviceServer) is run by the simulated printer or a test.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace qvk::devices {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};
// "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}"
std::u16string GuidText(const Guid& guid);

inline constexpr Guid kUsbPrinterInterface{
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
inline constexpr Guid kHidInterface{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// ---- Interfaces ---------------------------------------------------------

struct DeviceParameter {
  std::u16string name;
  uint32_t value = 0;  // REG_DWORD
};

// Registers an interface of `cls` at `path` ("\\?\usb#vid_0471&pid_0055#...#{class}"),
// with REG_DWORD values in its "#\Device Parameters" key, and its device: the
// interface's "DeviceInstance" value names the device instance
// (DeviceInstanceIdOfPath), whose key below HKLM\SYSTEM\CurrentControlSet\Enum
// holds the device's "HardwareID" list. Returns a Win32 status.
uint32_t AddDeviceInterface(const Guid& cls, std::u16string_view path,
                            std::span<const DeviceParameter> parameters = {},
                            const std::vector<std::u16string>& hardware_ids = {});
uint32_t RemoveDeviceInterface(const Guid& cls, std::u16string_view path);

// The device instance id of an interface path, as Windows makes it: the
// path without its "\\?\" and its class part, "#" as "\", in capitals
// ("USB\VID_0471&PID_0055\SIM127.0.0.5").
std::u16string DeviceInstanceIdOfPath(std::u16string_view path);
// The hardware ids of a device instance; none for an unknown one.
std::vector<std::u16string> DeviceHardwareIds(std::u16string_view instance_id);

// The key name of an interface below its class key: every "\" of the path
// becomes "#".
std::u16string InterfaceKeyName(std::u16string_view path);

// A REG_DWORD value of an interface's "#\Device Parameters" key (the USB
// printer interface's "Port Number"); nullopt when it has none.
std::optional<uint32_t> InterfaceParameter(const Guid& cls, std::u16string_view path,
                                           std::u16string_view name);

// The class key of a class's interfaces (SetupDiOpenClassRegKeyEx for
// interfaces); ERROR_FILE_NOT_FOUND when the class has none registered.
uint32_t OpenClassInterfaceKey(const Guid& cls, reg::Key* out);

// The present interfaces of a class at the time of construction, in the
// order of their keys (SetupDiGetClassDevs with present and interface flags).
// A set that cannot be had (the class key cannot be read) is not valid, with
// the last error set; a class without interfaces gives a valid, empty set.
class DeviceInterfaceSet {
 public:
  explicit DeviceInterfaceSet(const Guid& cls);
  bool valid() const { return valid_; }
  // The device path of interface `index`; false with ERROR_NO_MORE_ITEMS
  // past the end.
  bool InterfacePath(uint32_t index, std::u16string* path) const;
  // Its device's instance id (SetupDiGetDeviceInstanceIdW).
  bool InstanceId(uint32_t index, std::u16string* instance_id) const;
  size_t size() const { return paths_.size(); }

 private:
  bool valid_ = true;
  std::vector<std::u16string> paths_;
  std::vector<std::u16string> instances_;
};

// Where the device of `path` serves its channel; nullopt when that place
// would not fit a socket address.
std::optional<std::filesystem::path> EndpointPath(std::u16string_view path);

// ---- Channels -----------------------------------------------------------

enum class Io { Done, TimedOut, Failed };

// An open device (CreateFile on the device path). I/O completes or fails
// within the wait it is given; nothing is left pending when a call returns.
// Move-only; closes on destruction.
class DeviceChannel {
 public:
  // ERROR_FILE_NOT_FOUND when no device serves the path.
  static std::optional<DeviceChannel> Open(std::u16string_view path);
  ~DeviceChannel();
  DeviceChannel(DeviceChannel&&) noexcept;
  DeviceChannel& operator=(DeviceChannel&&) noexcept;

  // The handle value callers hold (unique among the open channels).
  int64_t handle() const;
  const std::u16string& path() const;

  // Sends one transfer to the device.
  Io Write(std::span<const uint8_t> data, uint32_t wait_ms, uint32_t* written);
  // The same, waiting as long as the device keeps reading the transfer: it
  // times out once the device took nothing of it for idle_ms.
  Io WriteWhileTaken(std::span<const uint8_t> data, uint32_t idle_ms, uint32_t* written);
  // Receives at most buffer.size() bytes of the device's next transfer; what
  // does not fit stays for the next read.
  Io Read(std::span<uint8_t> buffer, uint32_t wait_ms, uint32_t* read);
  // A device I/O control request; at most output.size() bytes come back.
  Io Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
             uint32_t wait_ms, uint32_t* returned);
  // Ends a wait that another thread has in progress on this channel; that
  // call fails with ERROR_OPERATION_ABORTED. Without a wait it does nothing.
  void CancelIo();

 private:
  struct State;
  explicit DeviceChannel(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// ---- The device side ----------------------------------------------------

// One control request as the device receives it.
struct ControlRequest {
  uint32_t code = 0;
  uint32_t id = 0;
  std::vector<uint8_t> input;
};

// The device's end of one open channel. Safe to use from any thread; sends
// after the host closed its channel fail.
class DeviceLink {
 public:
  explicit DeviceLink(int fd) : fd_(fd) {}
  // One transfer the host reads.
  bool Send(std::span<const uint8_t> data);
  // The reply to a control request; status is a Win32 error (0 success).
  bool AnswerControl(const ControlRequest& request, uint32_t status,
                     std::span<const uint8_t> output);
  // Drops the channel, as an unplugged device does.
  void Disconnect();

 private:
  friend class DeviceServer;
  bool SendFrame(uint8_t type, uint32_t code, uint32_t status, std::span<const uint8_t> data);
  std::mutex mutex_;
  int fd_;
  bool open_ = true;
};

class DeviceHandler {
 public:
  virtual ~DeviceHandler() = default;
  // A transfer the host wrote.
  virtual void OnWrite(DeviceLink& link, std::span<const uint8_t> data) = 0;
  // A control request; the handler answers it with link.AnswerControl, now,
  // later, or never (the host's wait then runs out).
  virtual void OnControl(DeviceLink& link, const ControlRequest& request) = 0;
  virtual void OnOpen(DeviceLink&) {}
  // The channel ended (the host closed it, or the server stops); the link
  // sends nothing more.
  virtual void OnClose(DeviceLink&) {}
};

// Serves one device path on its endpoint from a thread of its own, one
// handler call at a time. The interface is present while the server runs.
class DeviceServer {
 public:
  // nullptr (last error set) when the endpoint cannot be served.
  static std::unique_ptr<DeviceServer> Start(std::u16string_view path, DeviceHandler& handler);
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Sends to every open channel (input the device produces on its own).
  void Broadcast(std::span<const uint8_t> data);

 private:
  DeviceServer(DeviceHandler& handler, int listen_fd, int stop_fd, std::filesystem::path endpoint);
  void Run();

  DeviceHandler& handler_;
  int listen_fd_;
  int stop_fd_;
  std::filesystem::path endpoint_;
  std::mutex links_mutex_;
  std::vector<std::shared_ptr<DeviceLink>> links_;
  std::thread thread_;
};

}  // namespace qvk::devices
