/*
 * Turns messages from the status pipe into changes of printer records, message boxes, window
 * threads or an exit request. Serve takes one connection at a time, reads one message and passes
 * it to HandleMessage, which picks the command word by its prefix and runs that word's handler on
 * a FieldReader over the rest. Handlers find or make the printer's record, store fields in it and
 * pass the change on through Changed. records_mutex_ is held for the whole message except while
 * ShowBox or WaitForWindow blocks, so a handler must not lock it itself.
 */
#include "utilitytool/statusmonitor/status_pipe_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/shared/helpers/status_pipe_words.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"

namespace qvk::statusmonitor {
namespace {

constexpr std::u16string_view kRibbonMismatchText =
    u"The Ribbon Type of printer using is not the same with the driver's setting.\r\n"
    u"  You can change the printer's ribbon, and then click the \"OK\" button to continue the "
    u"print job. Or click \"Cancel\" button to delete the print job.";
constexpr std::u16string_view kUnknownRibbonText =
    u"The Driver does not support the type of ribbon that the printer is using. \r\n"
    u" Please upgrade the printer driver.";
constexpr std::u16string_view kEncodingFailedText =
    u"Encoding failed. Check the encoder's status please.";
constexpr std::u16string_view kEncodingTimeoutText =
    u"Encoding timeout. Check the encoder's status please.";
// Appended to a printer name to form the window title, "P1" giving "P1 Status Monitor".
// WaitForWindow and MakeRoomForRecord both find windows by this title, so it has to match what the
// windows really use.
constexpr std::u16string_view kWindowTitleSuffix = u" Status Monitor";
constexpr std::u16string_view kConsent = driver::kConsentReply;
constexpr std::u16string_view kRefusal = driver::kRefusalReply;
constexpr uint32_t kBoxStyle = ui::MB_ICONERROR | ui::MB_SYSTEMMODAL | ui::MB_TOPMOST;
constexpr uint32_t kConnectRetryPauseMs = 100;

template <size_t N>
void SetText(char16_t (&field)[N], std::u16string_view value) {
  text::CopyBounded(field, value);  // cut to N - 1 units, terminated
}

// Opening the queue is the test for its existence; the handle is closed again at once.
// FindOrCreate asks this only for names without a record, so a record already in the map is not
// checked again.
bool IsInstalledQueue(std::u16string_view printer) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return false;
  spool::ClosePrinter(handle);
  return true;
}

}  // namespace

bool IsTrustedPeer(uid_t uid) { return uid == ::geteuid() || uid == 0; }

ipc::PipeAccess StatusPipeAccess() { return ipc::PipeAccess::ThisUserAndSystem(); }

// Base 0 lets the prefix choose the base: "010" gives 8, "0x1F" gives 31 and "12" gives 12. A
// field without digits, even an empty one, gives 0, so a caller cannot tell it from a real zero.
uint32_t ParseNumericField(std::u16string_view field) { return text::StrToUL(field, nullptr, 0); }

// The fields after a word: each runs up to its closing '/'; one that is not
// closed within the message ends the reading.
class StatusPipeServer::FieldReader {
 public:
  // The reader and the fields it returns are views into HandleMessage's decoded text, so none of
  // them may outlive that call.
  explicit FieldReader(std::u16string_view rest) : rest_(rest) {}
  // With "P1/7/" left, this returns "P1" and leaves "7/". Two slashes in a row give an empty
  // field, which is not a failure. An unclosed field leaves rest_ as it was, so later reads fail
  // too.
  std::optional<std::u16string_view> Text() {
    const size_t slash = rest_.find(u'/');
    if (slash == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view field = rest_.substr(0, slash);
    rest_.remove_prefix(slash + 1);
    return field;
  }
  std::optional<uint32_t> Number() {
    const auto field = Text();
    if (!field) return std::nullopt;
    return ParseNumericField(*field);
  }
  // Stores numeric fields one by one as they are read; false at one not closed.
  bool Numbers(std::initializer_list<uint32_t*> targets) {
    // Targets filled before a failure keep their new values. "UpdateStatus/P1/8/0x12/" therefore
    // changes the job id and the error code, although the handler then stops without calling
    // Changed.
    for (uint32_t* target : targets) {
      const auto value = Number();
      if (!value) return false;
      *target = *value;
    }
    return true;
  }
  // Text too long for the array is cut, not refused. If the field is not closed, the target keeps
  // its old text.
  template <size_t N>
  bool TextInto(char16_t (&target)[N]) {
    const auto field = Text();
    if (field) SetText(target, *field);
    return field.has_value();
  }

 private:
  std::u16string_view rest_;
};

struct StatusPipeServer::Word {
  std::u16string_view text;
  // When true, the handler runs only if a slash follows somewhere after the word, and its fields
  // start behind that slash. When false, the word alone is enough.
  bool hasFields;
  void (*handle)(StatusPipeServer&, FieldReader&, const ReplySink&, uid_t sender);
};

// In the order in which they are tried; the first that matches is handled.
const StatusPipeServer::Word StatusPipeServer::kWords[] = {
    {driver::kHideStatusMonitorWord, true,
     [](auto& s, auto& f, auto& r, uid_t) { s.OnShow(f, r, false); }},
    {driver::kShowStatusMonitorWord, true,
     [](auto& s, auto& f, auto& r, uid_t) { s.OnShow(f, r, true); }},
    {driver::kRibbonMismatchWord, true,
     [](auto& s, auto& f, auto& r, uid_t) { s.OnShowError(f, r); }},
    {driver::kUnknownRibbonWord, true,
     [](auto& s, auto& f, auto& r, uid_t) { s.OnUnknownRibbon(f, r); }},
    {driver::kEncodingFailedWord, true,
     [](auto& s, auto& f, auto& r, uid_t) { s.OnEncodingFailed(f, r); }},
    {driver::kShowStatusWord, true, [](auto& s, auto& f, auto&, uid_t) { s.OnShowStatus(f); }},
    {driver::kUpdateStatusWord, true, [](auto& s, auto& f, auto&, uid_t) { s.OnUpdateStatus(f); }},
    {driver::kEndPrintJobWord, true, [](auto& s, auto& f, auto&, uid_t) { s.OnEndPrintJob(f); }},
    {driver::kPageEndWord, true, [](auto& s, auto& f, auto&, uid_t) { s.OnPageEnd(f); }},
    {driver::kSetPrinterInfoWord, true,
     [](auto& s, auto& f, auto&, uid_t) { s.OnSetPrinterInfo(f); }},
    {driver::kAccessoryStatusWord, true,
     [](auto& s, auto& f, auto&, uid_t) { s.OnAccessoryStatus(f); }},
    {driver::kExitStatusWord, false, [](auto& s, auto&, auto&, uid_t sender) { s.OnExit(sender); }},
};

StatusPipeServer::StatusPipeServer(StatusWindows& windows) : windows_(windows) {}

// Must be called by one thread at a time, because handling_lock_ and passing_ are shared by
// whatever message is being handled. The reply sink runs with records_mutex_ held, so it must not
// call FindRecord, RecordCount or ExitRequested on this server.
void StatusPipeServer::HandleMessage(std::span<const uint8_t> data, uid_t sender,
                                     const ReplySink& reply) {
  const std::u16string text = text::TextFromUtf16Le(data, text::Utf16End::AtNul);
  std::unique_lock lock(records_mutex_);
  // Lends the local lock to ShowBox and WaitForWindow, which release and retake it. Those two may
  // therefore run only below this call; the pointer is cleared before the lock goes out of scope.
  handling_lock_ = &lock;
  for (const Word& word : kWords) {
    // Only the word's own length is compared, so "ShowSMxyz/P2/" runs ShowSM for P2. The text
    // between the word and the slash is ignored.
    if (std::u16string_view(text).substr(0, word.text.size()) != word.text) continue;
    const size_t slash = word.hasFields ? text.find(u'/', word.text.size()) : text.size();
    if (slash != std::u16string::npos) {
      // For a word without fields, slash equals text.size(), and slash + 1 would make substr
      // throw. The min turns that into an empty rest.
      FieldReader fields(std::u16string_view(text).substr(std::min(slash + 1, text.size())));
      word.handle(*this, fields, reply, sender);
    }
    break;
  }
  handling_lock_ = nullptr;
}

void StatusPipeServer::Serve(ipc::PipeServer& pipe) {
  std::vector<uint8_t> buffer(kStatusMessageMaxBytes);
  const ReplySink write_reply = [&pipe](std::u16string_view reply) {
    uint32_t written = 0;
    pipe.Write(text::Utf16LeBytes(reply), &written);
  };
  while (!ExitRequested()) {
    std::lock_guard section(connection_section_);
    // A client that connected before this call makes Connect report ERROR_PIPE_CONNECTED, which
    // counts as a connection like any other.
    if (!pipe.Connect() && sys::GetLastError() != ERROR_PIPE_CONNECTED) {
      const bool cancelled = sys::GetLastError() == ERROR_OPERATION_ABORTED;
      pipe.Disconnect();
      // Leaves the loop rather than the function, so the map is still emptied below.
      if (cancelled) break;
      sys::Sleep(kConnectRetryPauseMs);  // rather than spin on a lasting failure
      continue;
    }
    uint32_t received = 0;
    // A failed read (also a message over the buffer, or none in time) or an
    // empty one is dropped.
    if (pipe.Read(buffer, &received, kMessageWaitMs) && received > 0) {
      const auto client = pipe.Client();
      // A client that cannot be identified gets uid -1, which belongs to no real user. Its
      // ExitStatus is then refused, while the other words do not look at the sender.
      HandleMessage({buffer.data(), received}, client ? client->uid : static_cast<uid_t>(-1),
                    write_reply);
    }
    pipe.Flush();
    pipe.Disconnect();
    {
      std::lock_guard lock(served_mutex_);
      // Counted after the disconnect, and for dropped messages as well, so a waiter that sees the
      // count knows the server has finished with that connection.
      ++served_;
    }
    served_changed_.notify_all();
  }
  std::lock_guard lock(records_mutex_);
  records_.clear();
}

bool StatusPipeServer::ExitRequested() const {
  std::lock_guard lock(records_mutex_);
  return exit_;
}

std::optional<PrintStatusRecord> StatusPipeServer::FindRecord(std::u16string_view printer) const {
  std::lock_guard lock(records_mutex_);
  const auto it = records_.find(std::u16string(printer));
  if (it == records_.end()) return std::nullopt;
  // Returns a copy, since the pipe thread may change or erase the entry as soon as the lock is
  // released.
  return it->second.status;
}

size_t StatusPipeServer::RecordCount() const {
  std::lock_guard lock(records_mutex_);
  return records_.size();
}

uint64_t StatusPipeServer::ConnectionsServed() const {
  std::lock_guard lock(served_mutex_);
  return served_;
}

// The count is a total since the server was made, not a number of further connections. Returns
// false if the total is not reached in time.
bool StatusPipeServer::WaitForConnections(uint64_t count, uint32_t timeout_ms) const {
  std::unique_lock lock(served_mutex_);
  return served_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [&] { return served_ >= count; });
}

// --- records ----------------------------------------------------------------

PrintStatusRecord* StatusPipeServer::FindOrCreate(std::u16string_view printer, bool* created) {
  // A name that does not fit the record is refused rather than cut: a cut
  // name could address another printer's record.
  if (printer.size() >= std::extent_v<decltype(PrintStatusRecord::szPrinterName)>) return nullptr;
  // The returned pointer stays valid while other entries come and go, because std::map does not
  // move its elements. A pointer to passing_ holds only until the next unknown name resets it.
  std::u16string key(printer);
  auto it = records_.find(key);
  const bool inserted = it == records_.end();
  if (inserted && !IsInstalledQueue(printer)) {
    // No such queue: the message is handled on a record of its own that
    // nothing keeps, so that no record, window or thread stays behind.
    passing_ = PrintStatusRecord{};
    SetText(passing_.szPrinterName, printer);
    if (created) *created = true;
    return &passing_;
  }
  if (inserted) {
    // Room is made before the insertion, so the map does not exceed kMaxStatusRecords and the new
    // record cannot be the one removed.
    if (records_.size() >= kMaxStatusRecords && !MakeRoomForRecord()) return nullptr;
    it = records_.try_emplace(std::move(key)).first;
    it->second.status = PrintStatusRecord{};
    SetText(it->second.status.szPrinterName, printer);
  }
  // A counter rather than a clock gives each use a distinct place in the order, so two records
  // never tie for the oldest.
  it->second.lastUsed = ++use_count_;
  if (created) *created = inserted;
  return &it->second.status;
}

// Sorts iterators by lastUsed and erases the first record without an open window.
// StatusWindowExists is called here with records_mutex_ held, so an implementation must not call
// back into the server's readers.
bool StatusPipeServer::MakeRoomForRecord() {
  std::vector<std::map<std::u16string, Record>::iterator> by_age;
  for (auto it = records_.begin(); it != records_.end(); ++it) by_age.push_back(it);
  std::sort(by_age.begin(), by_age.end(),
            [](const auto& a, const auto& b) { return a->second.lastUsed < b->second.lastUsed; });
  for (const auto& it : by_age) {
    if (windows_.StatusWindowExists(it->first + std::u16string(kWindowTitleSuffix))) continue;
    records_.erase(it);
    return true;
  }
  return false;
}

PrintStatusRecord* StatusPipeServer::LookUpPrinter(FieldReader& fields, bool* created) {
  const auto printer = fields.Text();
  return printer ? FindOrCreate(*printer, created) : nullptr;
}

// The caption may be a view into a record, so it is copied while the lock is still held. Callers
// may keep their record pointer across the box: records are erased only by message handling and at
// the end of Serve, not by the readers let in meanwhile.
int StatusPipeServer::ShowBox(std::u16string_view text, std::u16string_view caption,
                              uint32_t buttons) {
  // The pipe thread waits for the user; readers of the map need not.
  const std::u16string owned_caption(caption);
  handling_lock_->unlock();
  const int answer = ui::MessageBoxW(nullptr, text, owned_caption, kBoxStyle | buttons);
  handling_lock_->lock();
  return answer;
}

void StatusPipeServer::Changed(PrintStatusRecord& record, StatusMessageKind kind) {
  record.nMessageKind = kind;
  // The shared passing_ record is recognised by its address. Without this test, each message for
  // an unknown printer would start a window thread.
  if (&record != &passing_) windows_.StartStatusWindowThread(record);
}

void StatusPipeServer::WaitForWindow(const PrintStatusRecord& record, uint32_t started) {
  const std::u16string title =
      std::u16string(text::View(record.szPrinterName)) + std::u16string(kWindowTitleSuffix);
  handling_lock_->unlock();
  // Looks before checking the time, so an open window ends the wait without a sleep. The unsigned
  // difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
  while (!windows_.StatusWindowExists(title) && sys::GetTickCount() - started < kWindowWaitMs) {
    sys::Sleep(kWindowPollMs);
  }
  handling_lock_->lock();
}

void StatusPipeServer::FillPortName(PrintStatusRecord& record) {
  // Cleared first, so that a queue that cannot be opened or read leaves an empty port name instead
  // of an earlier one.
  SetText(record.szPortName, u"");
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(text::View(record.szPrinterName), &printer)) return;
  if (const auto info = spool::GetPrinter2(printer)) SetText(record.szPortName, info->portName);
  spool::ClosePrinter(printer);
}

// --- the words --------------------------------------------------------------

void StatusPipeServer::OnShow(FieldReader& fields, const ReplySink& reply, bool show) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  if (!record) return;
  // Changed is not called, so no window starts now; the flag takes effect when a later ShowStatus
  // decides whether to wait.
  record->bShow = show ? 1 : 0;
  reply(kConsent);
}

void StatusPipeServer::OnShowError(FieldReader& fields, const ReplySink& reply) {
  const auto printer = fields.Text();
  if (!printer) return;
  const int answer = ShowBox(kRibbonMismatchText, *printer, ui::MB_OKCANCEL);
  // Any answer other than OK counts as a refusal. No record is looked up, so the box appears for
  // unknown printers too.
  reply(answer == ui::IDOK ? kConsent : kRefusal);
}

void StatusPipeServer::OnUnknownRibbon(FieldReader& fields, const ReplySink& reply) {
  const auto printer = fields.Text();
  if (!printer) return;
  ShowBox(kUnknownRibbonText, *printer, ui::MB_OK);
  reply(kConsent);
}

void StatusPipeServer::OnEncodingFailed(FieldReader& fields, const ReplySink& reply) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  if (!record) return;
  const auto flag = fields.Number();
  if (!flag) return;
  // Zero selects the failure text and any other number the timeout text; a field such as "abc"
  // reads as 0.
  ShowBox(*flag == 0 ? kEncodingFailedText : kEncodingTimeoutText,
          text::View(record->szPrinterName), ui::MB_OK);
  reply(kConsent);
  record->dwErrCode = kEncodingFailedError;
  record->dwStatus = kEncodingFailedStatus;
  record->dwWrnCode = 0;
  Changed(*record, kStatusChanged);
}

void StatusPipeServer::OnShowStatus(FieldReader& fields) {
  bool created = false;
  PrintStatusRecord* record = LookUpPrinter(fields, &created);
  if (!record) return;
  // Only a new record is switched to showing. One that exists keeps its bShow, so an earlier
  // UnshowSM still holds.
  if (created) record->bShow = 1;
  if (!fields.Numbers({&record->dwJobId}) || !fields.TextInto(record->szSerialNo) ||
      !fields.Numbers({&record->dwDeviceId})) {
    return;
  }
  FillPortName(*record);
  record->dwErrCode = kNoPrinterError;
  record->dwStatus = 0;
  record->dwWrnCode = 0;
  record->dwExtCode = 0;
  Changed(*record, kJobStarted);
  const uint32_t started = sys::GetTickCount();
  if (record->bShow == 1 && record != &passing_) WaitForWindow(*record, started);
}

void StatusPipeServer::OnUpdateStatus(FieldReader& fields) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  if (record && fields.Numbers({&record->dwJobId, &record->dwErrCode, &record->dwStatus,
                                &record->dwWrnCode, &record->dwExtCode})) {
    Changed(*record, kStatusChanged);
  }
}

void StatusPipeServer::OnEndPrintJob(FieldReader& fields) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  if (!record || !fields.Numbers({&record->dwJobId})) return;
  SetText(record->szPages, u"0");
  Changed(*record, kJobEnded);
}

void StatusPipeServer::OnPageEnd(FieldReader& fields) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  uint32_t pages = 0;
  if (!record || !fields.Numbers({&record->dwJobId, &pages})) return;
  // Formatted as a signed number, so 0xFFFFFFFF is stored as "-1". The count goes through a local
  // variable, which leaves szPages alone when the field is not closed.
  text::FormatInto(record->szPages, u"%d", static_cast<int32_t>(pages));
  Changed(*record, kPagePrinted);
}

void StatusPipeServer::OnSetPrinterInfo(FieldReader& fields) {
  PrintStatusRecord* record = LookUpPrinter(fields);
  if (record && fields.Numbers({&record->dwJobId}) && fields.TextInto(record->szSerialNo) &&
      fields.Numbers({&record->dwDeviceId, &record->dwErrCode, &record->dwStatus,
                      &record->dwWrnCode, &record->dwExtCode})) {
    Changed(*record, kPrinterInfo);
  }
}

void StatusPipeServer::OnAccessoryStatus(FieldReader& fields) {
  const auto printer = fields.Text();
  if (!printer) return;
  const auto code = fields.Number();
  if (!code) return;
  const auto text = fields.Text();
  if (!text) return;
  // Looked up only after all three fields have been read, so an incomplete message neither creates
  // a record nor changes one.
  PrintStatusRecord* record = FindOrCreate(*printer, nullptr);
  if (!record) return;
  record->dwAccessoryCode = *code;
  SetText(record->szAccessoryText, *text);
  Changed(*record, kAccessoryStatus);
}

void StatusPipeServer::OnExit(uid_t sender) {
  if (!IsTrustedPeer(sender)) {
    sys::OutputDebugStringA("ExitStatus refused: the sender is neither this user nor the system\n");
    return;
  }
  // Written under the lock HandleMessage holds. Serve notices it at its next loop check, after the
  // current connection has been closed and counted.
  exit_ = true;
}

}  // namespace qvk::statusmonitor
