#include "driver/langmon/job_watch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/printerport/packets/printer_statuses.h"
#include "common/printerport/packets/short_command.h"
#include "common/printerport/port/printer_port.h"
#include "driver/langmon/job_watch_testing.h"
#include "driver/shared/helpers/language_monitor_switch.h"
#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_words.h"
#include "driver/shared/helpers/utility_pipe_words.h"
#include "platform/ipc/named_pipe.h"
#include "platform/registry/registry.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::langmon {
namespace {

using driver::kLanguageMonitorSwitchKey;
using driver::kLanguageMonitorSwitchOn;
using driver::kLanguageMonitorSwitchValue;
// Room for the switch's text and its terminator, and a little more.
constexpr uint32_t kSwitchBytes = 64;
// How long a busy utility pipe is waited for before a word is dropped.
constexpr uint32_t kUtilityBusyWaitMs = 2000;
// The utility's largest message and reply.
constexpr size_t kUtilityMessageBytes = 2048;

// How long a status request waits for the printer's answer over TCP/IP.
// A printer answers in milliseconds; one that does not is not waited for
// at the job's end longer than this, the poll under way.
constexpr uint32_t kStatusReplyWaitMs = 2000;

std::atomic<uint32_t> g_error_hold_ms{kErrorHoldMs};

// A job is held while its printer answers with an error. A printer that
// does not answer is not waited for: it cannot tell whether it took the
// job, nor that an error cleared.
bool AnswersWithError(const PrinterStatus& status) {
  return status.error != kNoError && status.error != kNotAnswering;
}

std::u16string Number(uint32_t value) { return text::FormatW(u"%u", value); }
std::u16string Hex(uint32_t value) { return text::FormatW(u"0x%08X", value); }

// An error as a person reads it: its code, and the package's English text
// for the codes it names ("0x45000301 (Out of ribbon)").
std::u16string ErrorWords(uint32_t error) {
  for (const auto& status : printerport::kPrinterStatuses) {
    if (status.code == error) return Hex(error) + u" (" + std::u16string(status.english) + u")";
  }
  return Hex(error);
}

void SendToStatusMonitor(std::u16string_view message) {
  driver::SendStatusMonitorMessage(message, false);
}

// One word on the utility's pipe, as its senders write them (UTF-16 without
// a terminator); nothing when no utility is open for the printer.
void SendToUtility(const std::u16string& pipe, std::u16string_view message, bool wait_for_reply) {
  auto client = ipc::PipeClient::Open(pipe);
  if (!client && sys::GetLastError() == ERROR_PIPE_BUSY &&
      ipc::WaitNamedPipe(pipe, kUtilityBusyWaitMs)) {
    client = ipc::PipeClient::Open(pipe);
  }
  if (!client || !client->SetReadMode(ipc::ReadMode::Message)) return;
  const std::vector<uint8_t> bytes = text::Utf16LeBytes(message);
  uint32_t written = 0;
  if (!client->Write(bytes, &written) || !wait_for_reply) return;
  // "StartPrintJob" is answered once the utility holds its controls (or
  // given up by it); the answer's bytes are not needed.
  std::vector<uint8_t> reply(kUtilityMessageBytes);
  uint32_t read = 0;
  client->Read(reply, &read);
}

// The printer's status through the printer port, as the utility reads it;
// a printer that cannot be reached reports kNotAnswering, a port that serves
// no exchange or a reply that is no answer nothing.
std::optional<PrinterStatus> ReadPrinterStatus(const std::u16string& printer) {
  const std::vector<uint8_t> request = StatusRequest();
  if (request.empty()) return std::nullopt;
  printerport::PortSettings settings = printerport::PortSettings::MaintenanceUtility();
  settings.tcpReplyTimeoutMs = kStatusReplyWaitMs;
  printerport::PrinterPort port(settings);
  printerport::PortHandle handle = printerport::kInvalidPortHandle;
  printerport::PortKind kind = printerport::PortKind::Unknown;
  PrinterStatus not_answering;
  not_answering.error = kNotAnswering;
  if (!port.OpenPrinterPort(printer, handle, kind)) return not_answering;
  if (kind == printerport::PortKind::Unknown) return std::nullopt;
  printerport::PortReply reply = printerport::PortReply::Allocate();
  const int32_t result = port.PortExchangeAndClose(handle, kind, request, reply, 0);
  if (result == printerport::kPortFailed || result == printerport::kPortTimedOut) {
    return not_answering;
  }
  if (result <= 0 || printerport::IsRefusal(reply.bytes())) return std::nullopt;
  return StatusOfReply(request, reply.bytes());
}

std::optional<spool::JobInfo2> JobOf(const std::u16string& printer, uint32_t job_id) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return std::nullopt;
  auto job = spool::GetJob(handle, job_id);
  spool::ClosePrinter(handle);
  return job;
}

}  // namespace

bool MonitorEnabled(std::u16string_view printer) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return false;
  uint8_t data[kSwitchBytes] = {};
  uint32_t type = 0;
  uint32_t needed = 0;
  const uint32_t error =
      spool::GetPrinterDataEx(handle, kLanguageMonitorSwitchKey, kLanguageMonitorSwitchValue, &type,
                              data, sizeof data, &needed);
  spool::ClosePrinter(handle);
  if (error != ERROR_SUCCESS || type != reg::REG_SZ) return false;
  const std::u16string value = text::TextFromUtf16Le(
      std::span(data, std::min<uint32_t>(needed, sizeof data)), text::Utf16End::AtNul);
  return value == kLanguageMonitorSwitchOn;
}

std::u16string StatusMonitorUpdate(std::u16string_view printer, uint32_t job_id,
                                   const PrinterStatus& status) {
  // job id / error / main status / warning / fourth code
  return std::u16string(driver::kUpdateStatusWord) + u"/" + std::u16string(printer) + u"/" +
         Number(job_id) + u"/" + Hex(status.error) + u"/" + Hex(status.mainStatus) + u"/" +
         Hex(status.warning) + u"/0/";
}

std::u16string UtilityUpdate(const PrinterStatus& status) {
  // main status / error / warning / - / head / heater / -
  return std::u16string(driver::kUtilityUpdateStatusWord) + u"/" + Hex(status.mainStatus) + u"/" +
         Hex(status.error) + u"/" + Hex(status.warning) + u"/0/" + Number(status.headTemperature) +
         u"/" + Number(status.heaterTemperature) + u"/0/";
}

JobWatch::Peers JobWatch::DefaultPeers(std::u16string_view printer) {
  const std::u16string name(printer);
  const std::u16string pipe = driver::UtilityPipeName(printer);
  return {SendToStatusMonitor,
          [pipe](std::u16string_view message, bool wait_for_reply) {
            SendToUtility(pipe, message, wait_for_reply);
          },
          [name] { return ReadPrinterStatus(name); }};
}

JobWatch::JobWatch(std::u16string printer, uint32_t job_id, Peers peers)
    : printer_(std::move(printer)), job_id_(job_id), peers_(std::move(peers)) {}

JobWatch::~JobWatch() {
  stop_.Set();
  if (poller_.joinable()) poller_.join();
}

void JobWatch::Start() {
  peers_.toUtility(driver::kUtilityStartPrintJobWord, true);
  // A printer that answers with an error gets no byte of the job until the
  // error clears: a job cancelled meanwhile never reaches it.
  if (const auto status = peers_.readStatus()) Take(*status);
  HoldWhileInError(u"the job is sent once it clears");
  poller_ = std::thread([this] { Poll(); });
}

void JobWatch::HoldWhileInError(std::u16string_view until) {
  ipc::Event never(ipc::Event::ResetMode::Manual, false);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_error_hold_ms.load());
  uint32_t told = kNoError;  // the error the job's word names
  while (AnswersWithError(last_read_) && !JobDeleted() &&
         std::chrono::steady_clock::now() < deadline) {
    if (last_read_.error != told) {
      told = last_read_.error;
      SetJobWord(u"waiting for the printer: it reports error " + ErrorWords(told) + u"; " +
                 std::u16string(until));
    }
    never.Wait(kStatusPollMs);
    if (const auto status = peers_.readStatus()) Take(*status);
  }
  if (told != kNoError) SetJobWord(u"");
}

void JobWatch::SetJobWord(std::u16string_view word) const {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer_, &handle)) return;
  spool::SetJobUserIntervention(handle, job_id_, word);  // a job kept or gone keeps its own
  spool::ClosePrinter(handle);
}

void JobWatch::Poll() {
  do {
    if (const auto status = peers_.readStatus()) Take(*status);
  } while (!stop_.Wait(kStatusPollMs));
}

void JobWatch::Take(const PrinterStatus& status) {
  last_read_ = status;
  if (status.error == last_sent_.error && status.warning == last_sent_.warning &&
      status.mainStatus == last_sent_.mainStatus) {
    return;
  }
  if (status.error != last_sent_.error || status.warning != last_sent_.warning) {
    peers_.toStatusMonitor(StatusMonitorUpdate(printer_, job_id_, status));
  }
  peers_.toUtility(UtilityUpdate(status), false);
  last_sent_ = status;
}

bool JobWatch::JobDeleted() const {
  const auto job = JobOf(printer_, job_id_);
  return !job || (job->status & spool::JOB_STATUS_DELETING) != 0;
}

uint32_t JobWatch::JobPages() const {
  const auto job = JobOf(printer_, job_id_);
  return job ? job->totalPages : 0;
}

void JobWatch::End(uint32_t port_result) {
  stop_.Set();
  if (poller_.joinable()) poller_.join();
  if (port_result == ERROR_SUCCESS) {
    // The printer keeps the card while it answers with an error.
    HoldWhileInError(u"it keeps the card until it clears");
  }
  const std::u16string job = u"/" + printer_ + u"/" + Number(job_id_) + u"/";
  peers_.toStatusMonitor(std::u16string(driver::kPageEndWord) + job + Number(JobPages()) + u"/");
  peers_.toStatusMonitor(std::u16string(driver::kEndPrintJobWord) + job);
  peers_.toUtility(driver::kUtilityEndPrintJobWord, false);
}

void SetErrorHoldForTesting(uint32_t hold_ms) { g_error_hold_ms = hold_ms; }

}  // namespace qvk::langmon
