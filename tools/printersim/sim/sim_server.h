#pragma once
// The simulated printer on the wire: on a loopback address of its own
// (127.0.0.N) it listens on TCP port 9100 and answers the UDP query there,
// and it backs a simulated USB printer interface and a HID device, all from
// one SimPrinter.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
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

#include "platform/devices/devices.h"
#include "platform/net/net.h"
#include "tools/printersim/sim/sim_printer.h"

namespace qvk::printersim {

// A print job reaching the printer, handed over as its bytes arrive (on
// the thread of the channel it came by).
class IncomingJob {
 public:
  virtual ~IncomingJob() = default;
  virtual void Add(std::span<const uint8_t> bytes) = 0;
  // The channel ended, once the printer has closed its side: `cut` says why
  // the transfer did not end normally ("" when the sender closed it).
  virtual void End(std::string_view cut) = 0;
};

struct SimOptions {
  // 127.0.0.N; 0 claims a free one. Nothing but loopback addresses is served.
  uint32_t address = 0;
  // The state file; empty keeps the defaults in memory.
  std::filesystem::path statePath;
  enum class Tcp {
    Listen,      // accepts on 9100
    Refuse9100,  // refuses 9100, accepts on 1901
    Silent,      // never completes a connection on 9100
  } tcp = Tcp::Listen;
  std::optional<uint32_t> usbPortNumber;  // a USB printer interface with this "Port Number"
  std::optional<std::pair<uint16_t, uint16_t>> hidIds;  // a HID device of {vendor, product}
  uint16_t hidOutputLength = 65;
  uint16_t hidInputLength = 1027;  // one input report carries any reply
  // Called when a TCP connection or a USB channel starts a print job: the
  // receiver of its bytes. With it, nothing is kept for Streams().
  std::function<std::unique_ptr<IncomingJob>()> onJob;
  // The same for a raw test-card job (SimPrinter::StartsTestCardJob).
  std::function<std::unique_ptr<IncomingJob>()> onRawJob;
  // The request log: one line per request and per reply, "CHANNEL N request
  // HEX", "CHANNEL N reply HEX" (or "... no reply", "... closed"), CHANNEL
  // one of tcp, usb, hid, udp and N the channel's connection number; empty:
  // no log.
  std::filesystem::path logPath;
};

class SimServer {
 public:
  static std::unique_ptr<SimServer> Start(const SimOptions& options, std::string* error);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  uint32_t address() const { return address_; }
  std::string addressText() const { return net::FormatIpv4(address_); }
  const std::u16string& usbPath() const { return usb_path_; }
  const std::u16string& hidPath() const { return hid_path_; }
  SimPrinter& printer() { return printer_; }

  // What reached the printer: UDP datagrams, and whole requests of the
  // TCP, USB and HID channels. The waits are bounded by timeout_ms.
  std::vector<std::vector<uint8_t>> Queries() const;
  std::vector<std::vector<uint8_t>> Requests() const;
  bool AwaitQueries(size_t count, uint32_t timeout_ms) const;
  bool AwaitRequests(size_t count, uint32_t timeout_ms) const;
  // How many replies went out on the TCP, USB and HID channels: a reply
  // counts once its bytes were handed to the channel.
  bool AwaitRepliesSent(size_t count, uint32_t timeout_ms) const;
  void NoteReplySent();
  // Without a job receiver: everything each TCP connection that the sender
  // closed brought, and every print job (or raw test-card job) of a USB
  // channel, in the order they ended.
  std::vector<std::vector<uint8_t>> Streams() const;
  bool AwaitStreams(size_t count, uint32_t timeout_ms) const;

  // Used by the channels: records (and logs) a request and gives the
  // printer's answer. `channel` names the transport and its connection
  // number for the log ("tcp 3").
  enum class Outcome { Reply, Silent, Close };
  // A fault knob of the request's kind (FaultKnob) acts here.
  Outcome Handle(std::span<const uint8_t> request, std::vector<uint8_t>* reply,
                 std::string_view channel);
  // The device query's answer on a channel (the UDP query, the information
  // request): `answer` unless the queries are quiet or a "query" fault
  // acts on it; logged.
  std::optional<std::vector<uint8_t>> AnswerDeviceQuery(std::span<const uint8_t> request,
                                                        std::optional<std::vector<uint8_t>> answer,
                                                        std::string_view channel);
  // A new connection number for the log.
  uint32_t NextConnection() { return ++connections_; }
  const SimOptions& options() const { return options_; }
  void RecordStream(std::vector<uint8_t> stream);
  // Waits ms (real time), cut short when the server stops.
  void Pause(uint32_t ms);

 private:
  SimServer(const SimOptions& options, SimPrinter printer);
  bool ClaimAddress(std::string* error);
  bool BindAt(uint32_t address);
  bool StartDevices(std::string* error);
  void RunNetwork();
  void Record(std::vector<std::vector<uint8_t>>& list, std::span<const uint8_t> bytes);
  void Log(std::string_view channel, std::string_view what, std::span<const uint8_t> bytes);
  // A cut or head fault applied to the reply (other faults leave it).
  static void Spoil(const FaultKnob& fault, std::vector<uint8_t>& reply);

  SimOptions options_;
  SimPrinter printer_;
  uint32_t address_ = 0;
  net::Socket udp_;
  net::Socket listener_;    // accepting (9100, or 1901 when 9100 refuses)
  net::Socket claim_9100_;  // bound, never listening: 9100 refuses
  std::vector<net::Socket> queue_fillers_;
  int stop_fd_ = -1;
  std::thread network_;

  std::u16string usb_path_;
  std::u16string hid_path_;
  std::unique_ptr<devices::DeviceHandler> usb_handler_;
  std::unique_ptr<devices::DeviceHandler> hid_handler_;
  std::unique_ptr<devices::DeviceServer> usb_server_;
  std::unique_ptr<devices::DeviceServer> hid_server_;

  mutable std::mutex seen_mutex_;
  mutable std::condition_variable seen_changed_;
  std::vector<std::vector<uint8_t>> queries_;
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<std::vector<uint8_t>> streams_;
  size_t replies_sent_ = 0;

  std::mutex pause_mutex_;
  std::condition_variable pause_ended_;
  bool stopping_ = false;

  std::atomic<uint32_t> connections_{0};
  std::mutex log_mutex_;
  std::FILE* log_ = nullptr;
};

}  // namespace qvk::printersim
