/*
 * Lets processes of one user list and drive each other's top-level windows through one named pipe
 * per process. A WindowDirectoryServer creates the pipe, leaves a marker file named by its pid,
 * and answers requests on its own thread through HandleDirectoryRequest. The client functions read
 * the marker folder to learn which processes serve, ask each for its windows, pick one by title or
 * address, and then send a request naming it by handle. Requests are fields joined by kSeparator;
 * a reply is a status word, a separator and a payload. The pipe must exist before the marker,
 * since the marker invites clients to connect.
 */
#include "platform/ui/directory/window_directory.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "platform/ipc/named_pipe.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/controls/sys_link.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

// Stands between the fields of a request, between a reply's status word and its payload, and
// between the fields of each listed window.
constexpr char16_t kSeparator = u'\x1f';
// Before a window's handle where a request names the window (a title never
// holds it).
constexpr char16_t kHandleMark = u'\x1e';
constexpr std::u16string_view kReplyOk = u"OK";
constexpr std::u16string_view kFailed = u"ERR";
constexpr std::u16string_view kFront = u"front";  // the process's foreground window
// The server takes a request with a single read into a buffer of this size, which holds 32768
// UTF-16 units.
constexpr size_t kMaxRequestBytes = 64 * 1024;
// Transact allocates a buffer of this size for each request, so it bounds the longest dump or
// listing a client can take.
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
constexpr uint32_t kBusyWaitMs = 2000;
// With kBusyWaitMs for each attempt, a pipe that stays busy holds a client for about 10 seconds
// before it gives up.
constexpr int kOpenAttempts = 5;

// Holds one empty file per serving process, named by its decimal pid. The server creates and
// removes its own; ServingProcesses removes those of dead processes.
std::filesystem::path MarkerFolder() { return sys::HostRoot() / "ui"; }

// Server and client both derive the name from the pid alone, so a marker file needs no content.
std::u16string PipeNameFor(uint32_t pid) { return text::FormatW(u"\\\\.\\pipe\\qvk-ui-%u", pid); }

// Requests and replies are whole messages; a NUL inside one is text.
std::u16string TextOf(std::span<const uint8_t> bytes) {
  return text::TextFromUtf16Le(bytes, text::Utf16End::AllUnits);
}

// The result has at least one part: an empty text gives one empty part, and a text ending in the
// separator gives an empty last part. HandleDirectoryRequest relies on this when it reads
// parts[0].
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) return parts;
    start = end + 1;
  }
}

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text); }

std::optional<uint64_t> ParseUnsigned(std::u16string_view digits) {
  uint64_t value = 0;
  // Twenty digits are enough for the largest value, 18446744073709551615; leading zeros count
  // towards the limit.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Tested before multiplying, so nothing wraps. With value 1844674407370955161, digit 5 passes
    // and gives the maximum, while digit 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

uint64_t HandleValue(HWND window) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}

// A top-level window other processes see: a live one whose dialog (if it
// is one) has started.
bool ListedWindow(HWND window) { return IsWindow(window) && WindowStarted(window); }

// The window a request names: by its handle (a listed top-level window of
// this process only) or by its title.
HWND LocalWindowOf(std::u16string_view name) {
  const bool by_handle = !name.empty() && name[0] == kHandleMark;
  const auto handle = by_handle ? ParseUnsigned(name.substr(1)) : std::nullopt;
  // A handle mark followed by anything but a number finds nothing; it is not tried as a title.
  if (by_handle && !handle) return nullptr;
  for (HWND window : TopLevelWindows()) {
    if (!ListedWindow(window)) continue;
    // The handle is compared with those of listed windows and not used as a pointer, so a stale
    // number just finds nothing. Among equal titles the first in TopLevelWindows order wins.
    if (by_handle ? HandleValue(window) == *handle : GetWindowTextW(window) == name) return window;
  }
  return nullptr;
}

std::u16string ListLocalWindows() {
  std::u16string lines;
  for (HWND window : TopLevelWindows()) {
    if (!ListedWindow(window)) continue;
    // Five fields: title, class, pid, front mark, handle. The front field is empty for other
    // windows but keeps its separators, because ListHostWindowsBut drops lines without exactly
    // five fields.
    lines += GetWindowTextW(window) + kSeparator + GetClassNameW(window) + kSeparator +
             text::FormatW(u"%u", sys::GetCurrentProcessId()) + kSeparator +
             std::u16string(window == GetForegroundWindow() ? kFront : u"") + kSeparator +
             text::FormatW(u"%llu", static_cast<unsigned long long>(HandleValue(window))) + u"\n";
  }
  return lines;
}

// The payload may hold separators itself, as a listing does, since Transact cuts the reply at the
// first one only.
std::u16string Reply(bool ok, std::u16string_view payload) {
  return std::u16string(ok ? kReplyOk : kFailed) + kSeparator + std::u16string(payload);
}

std::u16string NoWindow(std::u16string_view title) {
  // Leaves out the handle mark, so the message shows the plain digits.
  if (!title.empty() && title[0] == kHandleMark)
    return Reply(false, u"no window " + std::u16string(title.substr(1)));
  return Reply(false, u"no window titled \"" + std::u16string(title) + u"\"");
}

// These verbs go to ActOnControl with their arguments unchecked here; a verb missing from the list
// ends as an unknown request.
bool IsControlVerb(std::u16string_view word) {
  for (std::u16string_view verb :
       {u"click", u"type", u"choose", u"check", u"hover", u"select", u"key", u"slide", u"drag"}) {
    if (word == verb) return true;
  }
  return false;
}

// "cell", title, list id, row, column: a person's click on that cell of a
// list view, done on the list's thread.
std::u16string ClickCellRequest(HWND window, const std::vector<std::u16string>& parts) {
  int numbers[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    size_t end = 0;
    numbers[i] = static_cast<int>(text::StrToL(parts[3 + i], &end, 10));
    // The whole field must be a number: "12x" stops at 2 of 3 characters and is refused. An empty
    // field needs its own test, as end and size are both 0. Negative numbers pass.
    if (end != parts[3 + i].size() || parts[3 + i].empty())
      return Reply(false, u"not a number: " + parts[3 + i]);
  }
  std::u16string error;
  HWND list = FindControl(window, parts[2], &error);
  if (!list) return Reply(false, error);
  // Checked before the click, because the id may name a control of another class.
  if (GetClassNameW(list) != kListViewClass)
    return Reply(false, u"control " + parts[2] + u" is not a list view");
  ListView_ClickCell(list, numbers[0], numbers[1]);
  return Reply(true, u"");
}

// "send", window handle, message, wParam, lParam (unsigned decimal; lParam
// as its 64 bits): SendMessageW to a live window of this process on behalf
// of the requesting process, answered with the result once handled. Only a
// handle of this process's own live windows is taken: any other number is
// refused before it is used.
std::u16string SendRequest(const std::vector<std::u16string>& parts, uint32_t sender_process) {
  if (parts.size() != 5) return Reply(false, u"malformed request");
  // A sender of 0 means the pipe could not tell the peer's pid; the one-argument
  // HandleDirectoryRequest passes 0 too, so it cannot send.
  if (sender_process == 0) return Reply(false, u"unknown sender");
  uint64_t numbers[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const auto number = ParseUnsigned(parts[1 + i]);
    if (!number) return Reply(false, u"not a number: " + parts[1 + i]);
    numbers[i] = *number;
  }
  // The cast to UINT below would cut a larger number to its low 32 bits: 4294967297 would go out
  // as message 1.
  if (numbers[1] > UINT32_MAX) return Reply(false, u"not a message: " + parts[2]);
  const auto handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(numbers[0]));
  if (!IsWindow(handle)) return Reply(false, u"no window " + parts[1]);
  // The server's thread waits here until the window has handled the message, so its other requests
  // wait as well.
  const LRESULT result =
      SendMessageAs(handle, static_cast<UINT>(numbers[1]), static_cast<WPARAM>(numbers[2]),
                    static_cast<LPARAM>(numbers[3]), sender_process);
  // The result travels as its unsigned bits, so -1 goes out as 18446744073709551615 and
  // SendHostMessage casts it back.
  return Reply(true, text::FormatW(u"%llu", static_cast<unsigned long long>(result)));
}

}  // namespace

// For callers that hold no pipe: the deferred step runs before the reply is returned, so a close
// is already posted when the caller sees the answer.
std::u16string HandleDirectoryRequest(std::u16string_view request) {
  std::function<void()> after_reply;
  std::u16string reply = HandleDirectoryRequest(request, &after_reply, 0);
  if (after_reply) after_reply();
  return reply;
}

std::u16string HandleDirectoryRequest(std::u16string_view request,
                                      std::function<void()>* after_reply, uint32_t sender_process) {
  const auto parts = Split(request, kSeparator);
  const std::u16string& word = parts[0];
  // List and send come before the window lookup: list names no window, and send carries a bare
  // handle without kHandleMark.
  if (word == u"list") return Reply(true, ListLocalWindows());
  if (word == u"send") return SendRequest(parts, sender_process);
  if (parts.size() < 2) return Reply(false, u"malformed request");
  HWND window = LocalWindowOf(parts[1]);
  if (!window) return NoWindow(parts[1]);
  if (word == u"dump") return Reply(true, DumpWindow(window));
  // A known word with the wrong number of fields falls through to the unknown request at the end.
  if (word == u"snap" && parts.size() == 3) {
    std::string error;
    if (!SnapshotWindow(window, std::filesystem::path(Utf8(parts[2])), &error)) {
      return Reply(false, text::ToUtf16(error));
    }
    return Reply(true, u"");
  }
  if (IsControlVerb(word)) {
    std::u16string error;
    // Fields 0 and 1 are the verb and the window; everything after them belongs to the control
    // action.
    const std::vector<std::u16string> args(parts.begin() + 2, parts.end());
    return ActOnControl(window, word, args, &error) ? Reply(true, u"") : Reply(false, error);
  }
  if (word == u"cell" && parts.size() == 5) return ClickCellRequest(window, parts);
  if (word == u"sync" && parts.size() == 3) {
    const auto bound = ParseUnsigned(parts[2]);
    if (!bound || *bound > UINT32_MAX) return Reply(false, u"not a number: " + parts[2]);
    // The wait runs on the server's thread, so the bound given by the client also bounds how long
    // this step delays the next request.
    if (SyncWithWindow(window, static_cast<uint32_t>(*bound))) return Reply(true, u"");
    return Reply(false,
                 u"the window's thread did not take its messages within " + parts[2] + u" ms");
  }
  // after_reply must not be null here. The lambda holds the handle by value, because it runs after
  // this call has returned.
  if (word == u"close") {
    // Posted once the reply is out: a program may end at once on its close.
    *after_reply = [window] { PostMessageW(window, WM_CLOSE, 0, 0); };
    return Reply(true, u"");
  }
  if (word == u"activate") {
    ShowWindow(window, SW_SHOWNORMAL);
    // On behalf of the asking process: the window takes the keyboard when
    // that process has it (a person's click there asked for the window).
    const uint32_t requester = sender_process ? sender_process : sys::GetCurrentProcessId();
    // A refusal carries an empty payload, so the client sees failure with an empty error text.
    return Reply(SetForegroundWindowFor(window, requester), u"");
  }
  return Reply(false, u"unknown request");
}

namespace {

bool ProcessAlive(uint32_t pid) {
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means that it does
  // but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// One request to a process's directory server: the reply's payload.
std::optional<std::u16string> Transact(uint32_t pid, std::u16string_view request,
                                       std::string* error) {
  const std::u16string name = PipeNameFor(pid);
  std::unique_ptr<ipc::PipeClient> client;
  for (int attempt = 0; attempt < kOpenAttempts && !client; ++attempt) {
    client = ipc::PipeClient::Open(name);
    // Only a busy pipe is worth another attempt; after any other error the process is taken as not
    // answering.
    if (!client && sys::GetLastError() == ERROR_PIPE_BUSY)
      ipc::WaitNamedPipe(name, kBusyWaitMs);
    else if (!client)
      break;
  }
  if (!client) {
    if (error) *error = "process " + std::to_string(pid) + " does not answer";
    return std::nullopt;
  }
  // Message mode keeps each reply whole, so the single Read below takes one complete answer.
  client->SetReadMode(ipc::ReadMode::Message);
  const auto bytes = text::Utf16LeBytes(request);
  uint32_t written = 0;
  std::vector<uint8_t> buffer(kMaxReplyBytes);
  uint32_t read = 0;
  if (!client->Write(bytes, &written) || !client->Read(buffer, &read)) {
    if (error) *error = "process " + std::to_string(pid) + " did not reply";
    return std::nullopt;
  }
  const std::u16string reply = TextOf({buffer.data(), read});
  const size_t separator = reply.find(kSeparator);
  if (separator == std::u16string::npos) {
    if (error) *error = "malformed reply";
    return std::nullopt;
  }
  // For a refused request the payload is the server's explanation, and it becomes the caller's
  // error text.
  if (reply.substr(0, separator) != kReplyOk) {
    if (error) *error = Utf8(reply.substr(separator + 1));
    return std::nullopt;
  }
  return reply.substr(separator + 1);
}

std::vector<uint32_t> ServingProcesses() {
  std::vector<uint32_t> pids;
  std::error_code ec;
  // With the error code, a folder that does not exist yet gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(MarkerFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str(), &end, 10);
    // Takes only names that are decimal numbers to the end, so a name such as "12.tmp" is skipped;
    // 0 is no valid pid.
    if (name.empty() || *end != 0 || pid == 0) continue;
    if (!ProcessAlive(static_cast<uint32_t>(pid))) {
      std::filesystem::remove(entry.path(), ec);  // left behind by a process that died
      continue;
    }
    pids.push_back(static_cast<uint32_t>(pid));
  }
  // Directory order is unspecified. Sorting makes searches repeatable: with equal titles in two
  // processes, the lower pid is found first.
  std::sort(pids.begin(), pids.end());
  return pids;
}

// "@PID/CLASS" or "@PID:HANDLE" taken apart; nullopt for a title.
struct ParsedAddress {
  uint32_t processId = 0;
  // Set only for the ":" form, where className stays empty; the "/" form fills className and
  // leaves this unset.
  std::optional<uint64_t> handle;
  std::u16string className;
};

std::optional<ParsedAddress> ParseAddress(std::u16string_view address) {
  if (!address.starts_with(u"@")) return std::nullopt;
  // The first mark decides the form, so a class name may contain further marks. In "@4711:99" it
  // is at index 5, which leaves "4711" as the pid and 99 as the handle. A text starting with "@"
  // but without a mark counts as a title.
  const size_t mark = address.find_first_of(u"/:");
  if (mark == std::u16string_view::npos) return std::nullopt;
  const auto pid = ParseUnsigned(address.substr(1, mark - 1));
  if (!pid || *pid == 0 || *pid > UINT32_MAX) return std::nullopt;
  ParsedAddress parsed{static_cast<uint32_t>(*pid), std::nullopt, {}};
  const std::u16string_view rest = address.substr(mark + 1);
  if (address[mark] == u'/') {
    if (rest.empty()) return std::nullopt;
    parsed.className = std::u16string(rest);
  } else {
    parsed.handle = ParseUnsigned(rest);
    if (!parsed.handle) return std::nullopt;
  }
  return parsed;
}

std::string NoHostWindow(std::u16string_view address) {
  if (ParseAddress(address)) return "no window " + Utf8(address);
  return "no window titled \"" + Utf8(address) + "\"";
}

// `verb` with the window found at `address` named by its handle (the very
// window found, whatever its title), then `args`.
template <typename Request>
bool OnHostWindow(std::u16string_view address, std::string* error, Request request) {
  // Each call lists the windows of all serving processes anew. The window may still go away before
  // the request reaches its process, which then answers that there is no such window.
  const auto window = FindHostWindow(address);
  if (!window) {
    if (error) *error = NoHostWindow(address);
    return false;
  }
  return request(*window);
}

std::u16string RequestOn(std::u16string_view verb, const HostWindow& window,
                         const std::vector<std::u16string>& args = {}) {
  // Clicking control 12 in window 99 gives the fields "click", the mark with "99", and "12". An
  // argument must not contain kSeparator, or the server would count it as two fields.
  std::u16string request = std::u16string(verb) + kSeparator + kHandleMark +
                           text::FormatW(u"%llu", static_cast<unsigned long long>(window.handle));
  for (const std::u16string& arg : args) request += kSeparator + arg;
  return request;
}

// Handles of other processes' windows, as FindWindowW gives them: one per
// process and title, kept for the life of the process (a handle must stay
// valid for as long as a caller may hold it).
struct RemoteWindow {
  uint32_t processId;
  std::u16string title;
};

struct RemoteWindows {
  std::mutex mutex;
  // The address of a RemoteWindow is the handle given out, so each is allocated on its own and
  // keeps its place while the map grows.
  std::map<std::pair<uint32_t, std::u16string>, std::unique_ptr<RemoteWindow>> byKey;
};

RemoteWindows& remote_windows() {
  static RemoteWindows* windows = new RemoteWindows;  // outlives every static destructor
  return *windows;
}

HWND RemoteHandle(const HostWindow& window) {
  RemoteWindows& remote = remote_windows();
  std::lock_guard lock(remote.mutex);
  // The first lookup creates an empty slot and the next line fills it; a later find of the same
  // pid and title returns the same handle.
  auto& slot = remote.byKey[{window.processId, window.title}];
  if (!slot) slot = std::make_unique<RemoteWindow>(RemoteWindow{window.processId, window.title});
  return reinterpret_cast<HWND>(slot.get());
}

const RemoteWindow* RemoteWindowOf(HWND handle) {
  RemoteWindows& remote = remote_windows();
  std::lock_guard lock(remote.mutex);
  // Compares addresses without following the handle, which may belong to a local window. The
  // pointer stays good after the lock is released, because entries are not removed.
  for (const auto& [key, window] : remote.byKey) {
    if (reinterpret_cast<HWND>(window.get()) == handle) return window.get();
  }
  return nullptr;
}

}  // namespace

HWND FindOtherProcessWindow(std::u16string_view title) {
  // Not asked of this process's own server: it may be waiting for the very
  // thread that asks (a window found by a person's input), and FindWindowW
  // has looked at this process's windows already.
  for (const HostWindow& window : ListHostWindowsBut(sys::GetCurrentProcessId())) {
    if (window.title == title) return RemoteHandle(window);
  }
  return nullptr;
}

std::optional<bool> ActivateOtherProcessWindow(HWND handle) {
  const RemoteWindow* window = RemoteWindowOf(handle);
  // Nullopt says that the handle did not come from RemoteHandle, which differs from false, a
  // failed activation.
  if (!window) return std::nullopt;
  // The title goes without kHandleMark, so the other process looks it up afresh and activates
  // whichever window has that title now.
  return Transact(window->processId, u"activate" + std::u16string(1, kSeparator) + window->title,
                  nullptr)
      .has_value();
}

struct WindowDirectoryServer::Impl {
  std::unique_ptr<ipc::PipeServer> pipe;
  std::filesystem::path marker;
  std::thread thread;

  void Serve() {
    std::vector<uint8_t> buffer(kMaxRequestBytes);
    for (;;) {
      // A client may connect before Connect is called; that is reported as ERROR_PIPE_CONNECTED
      // and is served like any other.
      if (!pipe->Connect() && sys::GetLastError() != ERROR_PIPE_CONNECTED) {
        // CancelWaits in the destructor ends the wait with this error, which is how the thread
        // learns to stop. Other errors reset the pipe and wait again.
        if (sys::GetLastError() == ERROR_OPERATION_ABORTED) return;
        pipe->Disconnect();
        continue;
      }
      uint32_t read = 0;
      if (pipe->Read(buffer, &read) && read > 0) {
        std::function<void()> after_reply;
        // Asked while the client is still connected; an unknown peer becomes sender 0, which
        // SendRequest refuses.
        const auto peer = pipe->Client();
        const auto reply =
            text::Utf16LeBytes(HandleDirectoryRequest(TextOf({buffer.data(), read}), &after_reply,
                                                      peer ? static_cast<uint32_t>(peer->pid) : 0));
        uint32_t written = 0;
        pipe->Write(reply, &written);
        // Disconnect discards what the client has not read yet, so the reply is flushed first. The
        // deferred close comes after that, since it may end the process.
        pipe->Flush();
        if (after_reply) after_reply();
      } else if (sys::GetLastError() == ERROR_OPERATION_ABORTED) {
        return;
      }
      pipe->Disconnect();
    }
  }
};

WindowDirectoryServer::WindowDirectoryServer() : impl_(std::make_unique<Impl>()) {
  ipc::PipeOptions options;
  // Only the user this process runs as may connect.
  options.access.allowedUids = {::geteuid()};
  impl_->pipe = ipc::PipeServer::Create(PipeNameFor(sys::GetCurrentProcessId()), options);
  if (!impl_->pipe) return;
  std::error_code ec;
  std::filesystem::create_directories(MarkerFolder(), ec);
  // Written once the pipe exists, so a client that finds the marker can open the pipe.
  impl_->marker = MarkerFolder() / std::to_string(sys::GetCurrentProcessId());
  FILE* marker = std::fopen(impl_->marker.c_str(), "w");
  if (!marker) return;
  std::fclose(marker);
  // The thread uses the plain Impl pointer, so the destructor must join it before impl_ is freed.
  // The lines from here on are reached only when both pipe and marker were made.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
  serving_ = true;
}

WindowDirectoryServer::~WindowDirectoryServer() {
  // Wakes the thread out of its wait; without this the join could block for good.
  if (impl_->pipe) impl_->pipe->CancelWaits();
  if (impl_->thread.joinable()) impl_->thread.join();
  std::error_code ec;
  if (!impl_->marker.empty()) std::filesystem::remove(impl_->marker, ec);
}

// Skips no process, because ServingProcesses leaves out pid 0.
std::vector<HostWindow> ListHostWindows() { return ListHostWindowsBut(0); }

std::vector<HostWindow> ListHostWindowsBut(uint32_t skipped_process) {
  std::vector<HostWindow> windows;
  for (uint32_t pid : ServingProcesses()) {
    if (pid == skipped_process) continue;
    const auto lines = Transact(pid, u"list", nullptr);
    // A process that has died or does not answer is left out and does not fail the whole listing.
    if (!lines) continue;
    for (const std::u16string& line : Split(*lines, u'\n')) {
      const auto fields = Split(line, kSeparator);
      // The newline after the last window gives an empty last line, which has one field and is
      // dropped here.
      const auto handle = fields.size() == 5 ? ParseUnsigned(fields[4]) : std::nullopt;
      if (!handle) continue;
      windows.push_back({fields[0], fields[1], pid, fields[3] == kFront, *handle});
    }
  }
  return windows;
}

std::u16string HostWindowAddress(const HostWindow& window) {
  return text::FormatW(u"@%u:%llu", window.processId,
                       static_cast<unsigned long long>(window.handle));
}

// A text that does not parse as an address is compared as an exact title. A class address fits
// each window of that class in the process, so FindHostWindow takes the first listed.
bool IsAtAddress(const HostWindow& window, std::u16string_view address) {
  const auto parsed = ParseAddress(address);
  if (!parsed) return window.title == address;
  if (parsed->processId != window.processId) return false;
  return parsed->handle ? *parsed->handle == window.handle : parsed->className == window.className;
}

std::optional<HostWindow> FindHostWindow(std::u16string_view title) {
  for (const HostWindow& window : ListHostWindows()) {
    if (IsAtAddress(window, title)) return window;
  }
  return std::nullopt;
}

std::optional<std::u16string> DumpHostWindow(std::u16string_view title, std::string* error) {
  std::optional<std::u16string> dump;
  OnHostWindow(title, error, [&](const HostWindow& window) {
    dump = Transact(window.processId, RequestOn(u"dump", window), error);
    return dump.has_value();
  });
  return dump;
}

bool SnapHostWindow(std::u16string_view title, const std::filesystem::path& png,
                    std::string* error) {
  // The other process writes the file and may have another working directory, so a relative path
  // is resolved here.
  const std::filesystem::path absolute = std::filesystem::absolute(png);
  return OnHostWindow(title, error, [&](const HostWindow& window) {
    return Transact(window.processId,
                    RequestOn(u"snap", window, {text::ToUtf16(absolute.string())}), error)
        .has_value();
  });
}

bool SyncHostWindow(std::u16string_view title, uint32_t timeout_ms, std::string* error) {
  if (!FindHostWindow(title)) return true;  // gone: it has taken all it ever will
  std::string failure;
  const bool synced = OnHostWindow(title, &failure, [&](const HostWindow& window) {
    return Transact(window.processId,
                    RequestOn(u"sync", window, {text::FormatW(u"%u", timeout_ms)}), &failure)
        .has_value();
  });
  // The window may have closed during the request, which then fails; that counts as synced. Only a
  // failure with the window still there reaches error.
  if (synced || !FindHostWindow(title)) return true;
  if (error) *error = failure;
  return false;
}

bool ClickHostWindow(std::u16string_view title, int id, std::string* error) {
  return ActOnHostWindow(title, u"click", {text::FormatW(u"%d", id)}, error);
}

bool ActOnHostWindow(std::u16string_view title, std::u16string_view verb,
                     const std::vector<std::u16string>& args, std::string* error) {
  return OnHostWindow(title, error, [&](const HostWindow& window) {
    return Transact(window.processId, RequestOn(verb, window, args), error).has_value();
  });
}

bool WaitForHostWindow(std::u16string_view title, bool gone, uint32_t timeout_ms) {
  // With gone false it waits for the window to appear, with gone true to vanish. The time is
  // checked between listings, so a slow process can stretch the wait.
  return WaitUntil([&] { return FindHostWindow(title).has_value() != gone; }, timeout_ms);
}

bool ClickHostCell(std::u16string_view title, int id, int row, int column, std::string* error) {
  return ActOnHostWindow(
      title, u"cell",
      {text::FormatW(u"%d", id), text::FormatW(u"%d", row), text::FormatW(u"%d", column)}, error);
}

std::optional<LRESULT> SendHostMessage(uint32_t process_id, uint64_t window, UINT message,
                                       WPARAM wparam, LPARAM lparam, std::string* error) {
  const std::u16string request =
      u"send" + std::u16string(1, kSeparator) +
      text::FormatW(u"%llu", static_cast<unsigned long long>(window)) + kSeparator +
      text::FormatW(u"%u", message) + kSeparator +
      text::FormatW(u"%llu", static_cast<unsigned long long>(wparam)) + kSeparator +
      text::FormatW(u"%llu", static_cast<unsigned long long>(static_cast<uintptr_t>(lparam)));
  const auto answer = Transact(process_id, request, error);
  if (!answer) return std::nullopt;
  const auto result = ParseUnsigned(*answer);
  if (!result) {
    if (error) *error = "malformed reply";
    return std::nullopt;
  }
  return static_cast<LRESULT>(static_cast<uintptr_t>(*result));
}

// True means that the request was accepted; WM_CLOSE is posted after the reply and the window may
// stay open. WaitForHostWindow with gone set tells when it has closed.
bool CloseHostWindow(std::u16string_view title, std::string* error) {
  return ActOnHostWindow(title, u"close", {}, error);
}

// The other process takes the requester's pid from the pipe and raises the window on its behalf,
// so this fails when that is refused.
bool ActivateHostWindow(std::u16string_view title, std::string* error) {
  return ActOnHostWindow(title, u"activate", {}, error);
}

}  // namespace qvk::ui
