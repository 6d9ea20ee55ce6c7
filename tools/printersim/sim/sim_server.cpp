#include "tools/printersim/sim/sim_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "common/printerport/port/net_query_channel.h"
#include "common/printerport/port/printer_port.h"
#include "platform/devices/hid.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::printersim {
namespace {

using printerport::kPrinterFallbackPort;
using printerport::kPrinterPort;

constexpr uint16_t kUsbVendor = 0x0471;
constexpr uint16_t kUsbProduct = 0x0055;
// The USB printer class driver's request for the IEEE 1284 device ID.
constexpr uint32_t kIoctlUsbPrintGet1284Id = 0x220034;
constexpr size_t kDeviceIdLengthBytes = 2;

std::u16string DevicePath(std::string_view bus, uint16_t vid, uint16_t pid, uint32_t address,
                          const devices::Guid& cls) {
  char text[96];
  std::snprintf(text, sizeof text, "\\\\?\\%.*s#vid_%04x&pid_%04x#sim%s#",
                static_cast<int>(bus.size()), bus.data(), vid, pid,
                net::FormatIpv4(address).c_str());
  std::u16string path = text::ToUtf16(text) + text::FoldCase(devices::GuidText(cls));
  return path;
}

// Gathers the bytes a channel delivers into whole requests, one buffer per
// open channel.
class RequestAssembler {
 public:
  std::vector<std::vector<uint8_t>> Add(const void* channel, std::span<const uint8_t> bytes,
                                        bool complete_when_not_packet) {
    auto& pending = pending_[channel];
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    std::vector<std::vector<uint8_t>> requests;
    for (;;) {
      const size_t n = SimPrinter::RequestLength(pending);
      if (n == 0 || (n == pending.size() && !IsPacketStart(pending) && !complete_when_not_packet)) {
        break;
      }
      requests.emplace_back(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(n));
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(n));
      if (pending.empty()) break;
    }
    return requests;
  }
  void Forget(const void* channel) { pending_.erase(channel); }

 private:
  static bool IsPacketStart(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFE && bytes[1] == 0xDC && bytes[2] == 0xBA &&
           bytes[3] == 0x98;
  }
  std::map<const void*, std::vector<uint8_t>> pending_;
};

// The pace at which the printer takes a print job's bytes: the state's read
// pace, looked at again every kPaceLook, so that a change reaches a job
// under way. Each read is due once the bytes taken before it would have
// taken their time at that pace; a read takes a tenth of a second's bytes
// at most, so that the pace holds over short stretches too.
class ReadPace {
 public:
  explicit ReadPace(const SimState& state) : state_(state) {}

  // How many bytes the printer takes now, at most `room`; 0 while it waits.
  size_t Allowance(size_t room) {
    Look();
    if (bytes_per_second_ == 0) return room;
    if (Clock::now() < due_) return 0;
    return std::clamp<size_t>(bytes_per_second_ / kReadsPerSecond, 1, room);
  }
  void Took(size_t bytes) {
    Look();
    if (bytes_per_second_ == 0) return;
    due_ = std::max(due_, Clock::now()) +
           std::chrono::microseconds(bytes * kMicrosecondsPerSecond / bytes_per_second_);
  }
  // Milliseconds until the next read is due, rounded up; 0 when it is.
  uint32_t WaitMs() const {
    if (bytes_per_second_ == 0) return 0;
    const auto left = due_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kPaceLook = std::chrono::milliseconds(100);
  static constexpr uint64_t kReadsPerSecond = 10;
  static constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

  void Look() {
    const auto now = Clock::now();
    if (looked_ && now - *looked_ < kPaceLook) return;
    bytes_per_second_ = state_.ReadPaceBytesPerSecond();
    looked_ = now;
  }

  const SimState& state_;
  uint64_t bytes_per_second_ = 0;
  std::optional<Clock::time_point> looked_;
  Clock::time_point due_{};
};

// What one channel (a TCP connection, a USB channel) brought. A channel
// that starts with a card start carries a print job, one that starts with a
// test-card command a raw job: its bytes go to the job receiver as they come
// (or are kept for Streams()) and are never answered. Any other carries
// requests, each answered.
class ChannelIntake {
 public:
  // `keep_exchanges`: exchanges are kept for Streams() too (TCP's).
  ChannelIntake(SimServer& server, bool keep_exchanges, std::string label)
      : server_(server),
        keep_exchanges_(keep_exchanges),
        label_(std::move(label)),
        pace_(server.printer().state()) {}
  const std::string& label() const { return label_; }

  // How many bytes the channel takes now, at most `room`: a print job's at
  // the printer's read pace (0 while it waits), requests as they come.
  size_t Allowance(size_t room) { return CarriesJob() ? pace_.Allowance(room) : room; }
  // Milliseconds until a print job's next bytes are due.
  uint32_t WaitMs() const { return CarriesJob() ? pace_.WaitMs() : 0; }

  // The whole requests among the bytes, when the channel carries exchanges.
  std::vector<std::vector<uint8_t>> Add(std::span<const uint8_t> bytes) {
    if (kind_ != Kind::Undecided) return Take(bytes);
    head_.insert(head_.end(), bytes.begin(), bytes.end());
    const auto job = SimPrinter::StartsPrintJob(head_);
    const auto raw = SimPrinter::StartsTestCardJob(head_);
    if (job == true) {
      kind_ = Kind::Job;
    } else if (raw == true) {
      kind_ = Kind::RawJob;
    } else if (job && raw) {
      kind_ = Kind::Exchange;
    } else {
      return {};  // it could still be either
    }
    const std::vector<uint8_t> head = std::move(head_);
    return Take(head);
  }
  // After the channel closed.
  void End(std::string_view cut) {
    if (kind_ == Kind::Undecided && !head_.empty()) {  // too short to be a job
      kind_ = Kind::Exchange;
      Take(std::vector<uint8_t>(std::move(head_)));
    }
    if (job_) job_->End(cut);
    if (cut.empty() && !stream_.empty()) server_.RecordStream(std::move(stream_));
  }

 private:
  enum class Kind { Undecided, Exchange, Job, RawJob };
  bool CarriesJob() const { return kind_ == Kind::Job || kind_ == Kind::RawJob; }
  std::vector<std::vector<uint8_t>> Take(std::span<const uint8_t> bytes) {
    const bool job = CarriesJob();
    if (job) pace_.Took(bytes.size());
    const auto& receiver =
        kind_ == Kind::RawJob ? server_.options().onRawJob : server_.options().onJob;
    if (job && receiver) {
      if (!job_) job_ = receiver();
      if (job_) job_->Add(bytes);
    } else if (!receiver && (job || keep_exchanges_)) {
      stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    }
    if (job) return {};
    return requests_.Add(this, bytes, true);
  }

  SimServer& server_;
  bool keep_exchanges_;
  std::string label_;  // the channel in the request log
  Kind kind_ = Kind::Undecided;
  std::vector<uint8_t> head_;
  std::vector<uint8_t> stream_;
  RequestAssembler requests_;
  std::unique_ptr<IncomingJob> job_;
  ReadPace pace_;
};

// The USB printer interface: each write is a request (a command packet may
// span writes); replies are transfers; the information block answers the
// printer-class request.
class UsbPrinterDevice : public devices::DeviceHandler {
 public:
  explicit UsbPrinterDevice(SimServer& server) : server_(server) {}

  void OnOpen(devices::DeviceLink& link) override {
    requests_.Forget(&link);
    intakes_.insert_or_assign(
        &link, std::make_unique<ChannelIntake>(
                   server_, false, Transport() + " " + std::to_string(server_.NextConnection())));
  }
  void OnWrite(devices::DeviceLink& link, std::span<const uint8_t> data) override {
    const auto intake = intakes_.find(&link);
    if (intake == intakes_.end()) return;
    for (const auto& request : intake->second->Add(data)) {
      Serve(link, request, intake->second->label());
    }
    // A transfer is taken whole; the next waits for the read pace.
    server_.Pause(intake->second->WaitMs());
  }
  void OnClose(devices::DeviceLink& link) override {
    const auto intake = intakes_.find(&link);
    if (intake == intakes_.end()) return;
    const auto ended = std::move(intake->second);
    intakes_.erase(intake);
    ended->End("");
  }
  void OnControl(devices::DeviceLink& link, const devices::ControlRequest& request) override {
    if (request.code == kIoctlUsbPrintGet1284Id) {
      AnswerDeviceIdRequest(link, request);
      return;
    }
    AnswerInformationRequest(link, request);
  }

  // The device ID after its two-byte big-endian length (which counts itself),
  // as printers send it.
  void AnswerDeviceIdRequest(devices::DeviceLink& link, const devices::ControlRequest& request) {
    const std::string id = server_.printer().state().Value(kDeviceIdKey, kDefaultDeviceId);
    std::vector<uint8_t> reply(kDeviceIdLengthBytes + std::min(id.size(), kMaxDeviceIdReply - kDeviceIdLengthBytes));
    sys::StoreBE16(reply.data(), static_cast<uint16_t>(reply.size()));
    std::copy_n(id.begin(), reply.size() - kDeviceIdLengthBytes, reply.begin() + kDeviceIdLengthBytes);
    link.AnswerControl(request, ERROR_SUCCESS, reply);
  }

  void AnswerInformationRequest(devices::DeviceLink& link, const devices::ControlRequest& request) {
    if (request.code != printerport::kIoctlUsbPrintGetDeviceInfo) {
      link.AnswerControl(request, ERROR_INVALID_FUNCTION, {});
      return;
    }
    std::optional<std::vector<uint8_t>> answer;
    if (server_.printer().mode() != ReplyMode::Silent)
      answer = server_.printer().InformationBlock();
    const auto intake = intakes_.find(&link);
    const std::string label = intake != intakes_.end()
                                  ? intake->second->label()
                                  : Transport() + " " + std::to_string(server_.NextConnection());
    answer = server_.AnswerDeviceQuery({}, std::move(answer), label);
    if (!answer) return;  // the wait runs out
    link.AnswerControl(request, ERROR_SUCCESS, *answer);
  }

 protected:
  virtual void Send(devices::DeviceLink& link, std::span<const uint8_t> reply) { link.Send(reply); }
  virtual std::string Transport() const { return "usb"; }
  void Serve(devices::DeviceLink& link, std::span<const uint8_t> request, std::string_view label) {
    std::vector<uint8_t> reply;
    switch (server_.Handle(request, &reply, label)) {
      case SimServer::Outcome::Reply:
        Send(link, reply);
        server_.NoteReplySent();
        break;
      case SimServer::Outcome::Close:
        link.Disconnect();
        break;
      case SimServer::Outcome::Silent:
        break;
    }
  }
  SimServer& server_;
  RequestAssembler requests_;  // the HID device's
  std::map<const devices::DeviceLink*, std::unique_ptr<ChannelIntake>> intakes_;
};

// The HID device: requests arrive in output reports (80, length high, low,
// data); a report not full ends a request that is no command packet. Each
// reply goes back in input reports of the same head.
class HidPrinterDevice : public UsbPrinterDevice {
 public:
  HidPrinterDevice(SimServer& server, devices::HidDescriptor descriptor)
      : UsbPrinterDevice(server), descriptor_(std::move(descriptor)) {}

  void OnWrite(devices::DeviceLink& link, std::span<const uint8_t> report) override {
    if (report.size() < 3) return;
    const size_t room = descriptor_.reportLength[1] - 3u;
    const size_t k = std::min<size_t>(sys::LoadBE16(&report[1]), report.size() - 3);
    auto& label = labels_[&link];
    if (label.empty()) label = Transport() + " " + std::to_string(server_.NextConnection());
    for (const auto& request : requests_.Add(&link, report.subspan(3, k), k < room)) {
      Serve(link, request, label);
    }
  }
  void OnOpen(devices::DeviceLink& link) override {
    UsbPrinterDevice::OnOpen(link);
    labels_.erase(&link);
  }
  void OnControl(devices::DeviceLink& link, const devices::ControlRequest& request) override {
    if (!devices::AnswerHidDescriptorRequest(descriptor_, link, request)) {
      AnswerInformationRequest(link, request);
    }
  }

 protected:
  void Send(devices::DeviceLink& link, std::span<const uint8_t> reply) override {
    const size_t length = descriptor_.reportLength[0];
    const size_t room = length - 3;
    size_t sent = 0;
    do {
      const size_t k = std::min(room, reply.size() - sent);
      std::vector<uint8_t> report(length, 0);
      sys::StoreBE16(&report[1], static_cast<uint16_t>(k));
      std::copy_n(reply.begin() + static_cast<ptrdiff_t>(sent), k, report.begin() + 3);
      link.Send(report);
      sent += k;
    } while (sent < reply.size());
  }
  std::string Transport() const override { return "hid"; }

 private:
  devices::HidDescriptor descriptor_;
  std::map<const devices::DeviceLink*, std::string> labels_;
};

}  // namespace

SimServer::SimServer(const SimOptions& options, SimPrinter printer)
    : options_(options), printer_(std::move(printer)) {}

std::unique_ptr<SimServer> SimServer::Start(const SimOptions& options, std::string* error) {
  std::optional<SimState> state = SimState::Defaults();
  if (!options.statePath.empty()) state = SimState::Load(options.statePath, error);
  if (!state) return nullptr;
  if (options.address != 0 && !net::IsLoopback(options.address)) {
    *error = "the simulated printer serves loopback addresses (127.x.x.x) only";
    return nullptr;
  }
  std::unique_ptr<SimServer> server(new SimServer(options, SimPrinter(std::move(*state))));
  if (!options.logPath.empty() && !(server->log_ = std::fopen(options.logPath.c_str(), "a"))) {
    *error = "cannot write the log " + options.logPath.string();
    return nullptr;
  }
  if (!server->ClaimAddress(error) || !server->StartDevices(error)) return nullptr;
  server->stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  server->network_ = std::thread([s = server.get()] { s->RunNetwork(); });
  return server;
}

SimServer::~SimServer() {
  {
    std::lock_guard lock(pause_mutex_);
    stopping_ = true;
  }
  pause_ended_.notify_all();
  if (stop_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  }
  if (network_.joinable()) network_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
  usb_server_.reset();
  hid_server_.reset();
  if (!usb_path_.empty()) devices::RemoveDeviceInterface(devices::kUsbPrinterInterface, usb_path_);
  if (!hid_path_.empty()) devices::RemoveDeviceInterface(devices::kHidInterface, hid_path_);
  if (log_) std::fclose(log_);
}

// Binding UDP 9100 without address reuse is the claim: one printer per address.
bool SimServer::BindAt(uint32_t address) {
  udp_ = net::Socket::Udp();
  if (!udp_.Bind({address, kPrinterPort})) return false;
  listener_ = net::Socket::Tcp();
  switch (options_.tcp) {
    case SimOptions::Tcp::Listen:
      return listener_.EnableReuseAddress() && listener_.Bind({address, kPrinterPort}) &&
             listener_.Listen(8);
    case SimOptions::Tcp::Refuse9100:
      claim_9100_ = net::Socket::Tcp();
      return claim_9100_.Bind({address, kPrinterPort}) && listener_.EnableReuseAddress() &&
             listener_.Bind({address, kPrinterFallbackPort}) && listener_.Listen(8);
    case SimOptions::Tcp::Silent: {
      // A full accept queue: the kernel drops further connection requests.
      if (!listener_.EnableReuseAddress() || !listener_.Bind({address, kPrinterPort}) ||
          !listener_.Listen(0)) {
        return false;
      }
      for (int i = 0; i < 2; ++i) {
        net::Socket filler = net::Socket::Tcp();
        filler.SetNonBlocking(true);
        filler.Connect({address, kPrinterPort});
        queue_fillers_.push_back(std::move(filler));
      }
      return true;
    }
  }
  return false;
}

bool SimServer::ClaimAddress(std::string* error) {
  if (options_.address != 0) {
    address_ = options_.address;
    if (BindAt(address_)) return true;
    *error = "cannot serve " + addressText() + " (in use?)";
    return false;
  }
  // Start at a place of this process's own, so that parallel tests rarely meet.
  const uint32_t start = (sys::GetCurrentProcessId() * 7u) % 250u;
  for (uint32_t i = 0; i < 250; ++i) {
    address_ = 0x7F000000u | (2 + (start + i) % 250);
    if (BindAt(address_)) return true;
    claim_9100_.Close();
    queue_fillers_.clear();
  }
  *error = "no free loopback address 127.0.0.2 to 127.0.0.251";
  return false;
}

bool SimServer::StartDevices(std::string* error) {
  if (options_.usbPortNumber) {
    usb_path_ = DevicePath("usb", kUsbVendor, kUsbProduct, address_, devices::kUsbPrinterInterface);
    const devices::DeviceParameter params[] = {{u"Port Number", *options_.usbPortNumber}};
    usb_handler_ = std::make_unique<UsbPrinterDevice>(*this);
    const std::vector<std::u16string> hardware_ids = {
        text::ToUtf16(printer_.state().Value(kHardwareIdKey, kDefaultHardwareId))};
    if (devices::AddDeviceInterface(devices::kUsbPrinterInterface, usb_path_, params,
                                    hardware_ids) != ERROR_SUCCESS ||
        !(usb_server_ = devices::DeviceServer::Start(usb_path_, *usb_handler_))) {
      *error = "cannot serve the USB printer interface";
      return false;
    }
  }
  if (options_.hidIds) {
    const auto [vid, pid] = *options_.hidIds;
    hid_path_ = DevicePath("hid", vid, pid, address_, devices::kHidInterface);
    devices::HidDescriptor d;
    d.attributes = {12, vid, pid, 0x0100};
    d.reportLength = {options_.hidInputLength, options_.hidOutputLength, 0};
    d.values[0].push_back(
        {0xFF00, 0, false, 1, 1, static_cast<uint16_t>(options_.hidInputLength - 1), 8, 0, 255});
    d.values[1].push_back(
        {0xFF00, 0, false, 2, 2, static_cast<uint16_t>(options_.hidOutputLength - 1), 8, 0, 255});
    hid_handler_ = std::make_unique<HidPrinterDevice>(*this, d);
    if (options_.hidOutputLength <= 3 || options_.hidInputLength <= 3 ||
        devices::AddDeviceInterface(devices::kHidInterface, hid_path_) != ERROR_SUCCESS ||
        !(hid_server_ = devices::DeviceServer::Start(hid_path_, *hid_handler_))) {
      *error = "cannot serve the HID device";
      return false;
    }
  }
  return true;
}

void SimServer::Record(std::vector<std::vector<uint8_t>>& list, std::span<const uint8_t> bytes) {
  {
    std::lock_guard lock(seen_mutex_);
    list.emplace_back(bytes.begin(), bytes.end());
  }
  seen_changed_.notify_all();
}

void SimServer::Log(std::string_view channel, std::string_view what,
                    std::span<const uint8_t> bytes) {
  if (!log_) return;
  std::lock_guard lock(log_mutex_);
  std::string line = std::string(channel) + " " + std::string(what);
  if (!bytes.empty()) line += " " + FormatHex(bytes);
  std::fprintf(log_, "%s\n", line.c_str());
  std::fflush(log_);  // a reader sees each line as it happens
}

void SimServer::Pause(uint32_t ms) {
  std::unique_lock lock(pause_mutex_);
  pause_ended_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void SimServer::Spoil(const FaultKnob& fault, std::vector<uint8_t>& reply) {
  // The byte of the head's tag that no request sets: the head no longer
  // echoes the request's first 12 bytes, its code and data stay.
  constexpr size_t kSpoiledHeadByte = 9;
  if (fault.action == FaultAction::Cut && reply.size() > fault.amount) reply.resize(fault.amount);
  if (fault.action == FaultAction::Head && reply.size() > kSpoiledHeadByte) {
    reply[kSpoiledHeadByte] ^= 0xFF;
  }
}

SimServer::Outcome SimServer::Handle(std::span<const uint8_t> request, std::vector<uint8_t>* reply,
                                     std::string_view channel) {
  // Logged before it is recorded: a waiter woken by the record reads the log.
  Log(channel, "request", request);
  const auto fault = printer_.mode() == ReplyMode::Close
                         ? std::nullopt
                         : printer_.state().TakeFault(SimPrinter::KindsOf(request));
  if (fault) Log(channel, "fault " + fault->kind + " " + fault->Value(), {});
  if (printer_.mode() == ReplyMode::Close || (fault && fault->action == FaultAction::Close)) {
    Log(channel, "closed", {});
    Record(requests_, request);
    return Outcome::Close;
  }
  std::optional<std::vector<uint8_t>> answer;
  if (fault && fault->action == FaultAction::Refuse) {
    answer = std::vector<uint8_t>{kRefusal};
  } else if (!fault || fault->action != FaultAction::Silent) {
    std::vector<std::string> events;
    answer = printer_.Answer(request, &events);
    for (const std::string& event : events) Log(channel, event, {});
    if (fault && answer) Spoil(*fault, *answer);
    if (fault && fault->action == FaultAction::Quiet) {
      printer_.state().QuietQueriesFor(fault->amount);
    }
    if (fault && fault->action == FaultAction::Delay) Pause(fault->amount);
  }
  Log(channel, answer ? "reply" : "no reply",
      answer ? std::span<const uint8_t>(*answer) : std::span<const uint8_t>{});
  Record(requests_, request);
  if (!answer) return Outcome::Silent;
  *reply = std::move(*answer);
  return Outcome::Reply;
}

std::optional<std::vector<uint8_t>> SimServer::AnswerDeviceQuery(
    std::span<const uint8_t> request, std::optional<std::vector<uint8_t>> answer,
    std::string_view channel) {
  Log(channel, request.empty() ? "information request" : "request", request);
  if (printer_.state().QueriesQuiet()) {
    Log(channel, "quiet", {});
    answer.reset();
  } else if (const auto fault = printer_.state().TakeFault(std::vector<std::string>{"query"})) {
    Log(channel, "fault " + fault->kind + " " + fault->Value(), {});
    switch (fault->action) {
      case FaultAction::Quiet:
        printer_.state().QuietQueriesFor(fault->amount);
        [[fallthrough]];
      case FaultAction::Refuse:
      case FaultAction::Silent:
      case FaultAction::Close:
        answer.reset();
        break;
      case FaultAction::Delay:
        Pause(fault->amount);
        break;
      case FaultAction::Cut:
      case FaultAction::Head:
        if (answer) Spoil(*fault, *answer);
        break;
    }
  }
  Log(channel, answer ? "reply" : "no reply",
      answer ? std::span<const uint8_t>(*answer) : std::span<const uint8_t>{});
  return answer;
}

void SimServer::RecordStream(std::vector<uint8_t> stream) {
  {
    std::lock_guard lock(seen_mutex_);
    streams_.push_back(std::move(stream));
  }
  seen_changed_.notify_all();
}

void SimServer::RunNetwork() {
  struct Connection {
    net::Socket socket;
    std::unique_ptr<ChannelIntake> intake;
  };
  std::vector<Connection> connections;
  const bool accepting = options_.tcp != SimOptions::Tcp::Silent;
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    std::vector<pollfd> fds = {{stop_fd_, POLLIN, 0},
                               {udp_.fd(), POLLIN, 0},
                               {accepting ? listener_.fd() : -1, POLLIN, 0}};
    // A print job that waits for the read pace is not read until its turn.
    std::optional<uint32_t> next_due;
    for (const auto& c : connections) {
      const uint32_t due_in = c.intake->WaitMs();
      fds.push_back({due_in ? -1 : c.socket.fd(), POLLIN, 0});
      if (due_in) next_due = std::min(due_in, next_due.value_or(due_in));
    }
    const int wait_ms = next_due ? static_cast<int>(std::min<uint32_t>(*next_due, INT32_MAX)) : -1;
    if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      std::array<uint8_t, 512> datagram{};
      net::Endpoint from;
      const int n = udp_.ReceiveFrom(datagram, &from);
      if (n > 0) {
        const std::span<const uint8_t> query(datagram.data(), static_cast<size_t>(n));
        // The answer is decided before the query is recorded: a waiter woken by
        // the record may change the reply mode at once.
        const std::string channel = "udp " + std::to_string(NextConnection());
        const auto reply = AnswerDeviceQuery(query, printer_.AnswerQuery(query), channel);
        Record(queries_, query);
        if (reply) udp_.SendTo(*reply, from);
      }
    }
    for (size_t i = connections.size(); i-- > 0;) {
      if (!fds[3 + i].revents) continue;
      auto& c = connections[i];
      const size_t room = c.intake->Allowance(chunk.size());
      if (room == 0) continue;
      const int n = c.socket.Receive({chunk.data(), room});
      if (n < 0 && sys::GetLastError() == net::WSAEWOULDBLOCK) continue;
      std::string cut = n == 0                                      ? ""
                        : sys::GetLastError() == net::WSAECONNRESET ? "the connection was reset"
                                                                    : "the connection failed";
      bool keep = n > 0;
      if (keep) {
        for (const auto& request : c.intake->Add({chunk.data(), static_cast<size_t>(n)})) {
          std::vector<uint8_t> reply;
          const Outcome outcome = Handle(request, &reply, c.intake->label());
          if (outcome == Outcome::Reply) {
            c.socket.Send(reply);
            NoteReplySent();
          }
          if (outcome == Outcome::Close) {
            keep = false;
            cut = "the printer closed the connection";
            break;
          }
        }
      }
      if (!keep) {
        // The printer closes its side first and then acts on what it took,
        // as a printer with a job buffer does.
        const auto intake = std::move(c.intake);
        connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
        intake->End(cut);
      }
    }
    // Accepted last, so that the indexes above match the polled descriptors.
    if (fds[2].revents & POLLIN) {
      net::Socket accepted = listener_.Accept();
      if (accepted.valid() && accepted.SetNonBlocking(true)) {
        connections.push_back(
            {std::move(accepted), std::make_unique<ChannelIntake>(
                                      *this, true, "tcp " + std::to_string(NextConnection()))});
      }
    }
  }
}

std::vector<std::vector<uint8_t>> SimServer::Queries() const {
  std::lock_guard lock(seen_mutex_);
  return queries_;
}

std::vector<std::vector<uint8_t>> SimServer::Streams() const {
  std::lock_guard lock(seen_mutex_);
  return streams_;
}

bool SimServer::AwaitStreams(size_t count, uint32_t timeout_ms) const {
  std::unique_lock lock(seen_mutex_);
  return seen_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return streams_.size() >= count; });
}

std::vector<std::vector<uint8_t>> SimServer::Requests() const {
  std::lock_guard lock(seen_mutex_);
  return requests_;
}

bool SimServer::AwaitQueries(size_t count, uint32_t timeout_ms) const {
  std::unique_lock lock(seen_mutex_);
  return seen_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return queries_.size() >= count; });
}

void SimServer::NoteReplySent() {
  {
    std::lock_guard lock(seen_mutex_);
    ++replies_sent_;
  }
  seen_changed_.notify_all();
}

bool SimServer::AwaitRepliesSent(size_t count, uint32_t timeout_ms) const {
  std::unique_lock lock(seen_mutex_);
  return seen_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return replies_sent_ >= count; });
}

bool SimServer::AwaitRequests(size_t count, uint32_t timeout_ms) const {
  std::unique_lock lock(seen_mutex_);
  return seen_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return requests_.size() >= count; });
}

}  // namespace qvk::printersim
