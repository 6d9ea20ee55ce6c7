#pragma once
// Top-level windows across the processes of one host root.
//
// As on Windows: one process finds another's top-level window by its exact
// title, and can act on it (bring it to the front, close it, click a button,
// have it painted).
// Here: each process with windows that others may see runs a
// WindowDirectoryServer: it marks itself in the host root's "ui" folder and
// answers requests on its own pipe ("\\.\pipe\qvk-ui-<pid>"), admitting only
// processes of its own user. The requests are served on the server's thread;
// what they do to a window goes through that window's own thread (posted
// messages), as a user's input would.
//
// Failures: the functions give nullopt / false with a message in `error`
// (no such window, the process is gone, the reply was malformed).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/host_records.h"  // EscapeControlText, as the dumps write texts

namespace qvk::ui {

struct HostWindow {
  std::u16string title;
  std::u16string className;
  uint32_t processId = 0;
  bool foreground = false;  // its process's foreground window
  uint64_t handle = 0;      // the window's handle in its own process
};

// Where a window is, as `uiview` and the functions below take it: its exact
// title; "@PID/CLASS", the first top-level window of that class in process
// PID; or "@PID:HANDLE", the window of that handle there (as
// HostWindowAddress writes it). Any other text is a title.
std::u16string HostWindowAddress(const HostWindow& window);
bool IsAtAddress(const HostWindow& window, std::u16string_view address);

// What a person sees of a window, as text (tools/uiview/README.md): a first
// line with the title, class and process; for a property sheet a line with
// the current page and the changed state; one line per control (id, class,
// enabled, visible, text with CR, LF, tab and backslash written as \r, \n,
// \t, \\; a password masked), each followed by indented lines: its
// rectangle in window pixels, check state, combo selection and items, up-down
// and trackbar position, list-view columns and rows, tooltips. A sheet's current page and
// the visible child dialogs follow, their controls addressed "PAGE/ID".
std::u16string DumpWindow(HWND window);

class WindowDirectoryServer {
 public:
  WindowDirectoryServer();
  ~WindowDirectoryServer();
  WindowDirectoryServer(const WindowDirectoryServer&) = delete;
  WindowDirectoryServer& operator=(const WindowDirectoryServer&) = delete;
  bool Serving() const { return serving_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool serving_ = false;
};

// A directory server's answer to one request as it came from the pipe
// ("OK" or "ERR", U+001F, the payload). Any text gets an answer.
std::u16string HandleDirectoryRequest(std::u16string_view request);

// The top-level windows of every process of the host root that serves its
// windows (this one included when it does), in process order.
std::vector<HostWindow> ListHostWindows();
// The same without the windows of the process `skipped_process`, which is
// not asked.
std::vector<HostWindow> ListHostWindowsBut(uint32_t skipped_process);
// The first window at this address (a title, "@PID/CLASS" or
// "@PID:HANDLE"), wherever it lives. Every function below that takes a
// `title` takes such an address.
std::optional<HostWindow> FindHostWindow(std::u16string_view title);
std::optional<std::u16string> DumpHostWindow(std::u16string_view title, std::string* error);
// The owning process paints the window into `png` (a host path).
bool SnapHostWindow(std::u16string_view title, const std::filesystem::path& png,
                    std::string* error);
// Once the window's thread has taken every message posted to it before (a
// desktop's click or key it was given), within `timeout_ms`; true also for a
// window that is gone, which has taken all it ever will.
bool SyncHostWindow(std::u16string_view title, uint32_t timeout_ms, std::string* error);
// Clicks control `id` of the window as a user would (a mouse click at its
// centre); returns once handled.
bool ClickHostWindow(std::u16string_view title, int id, std::string* error);
// A person's input to a control of the window, by its address ("ID" or
// "PAGE/ID"): "click", "type" (text), "choose" (index or item text),
// "check", "hover", "select" (a tree item's path, "A/B"), "slide" (a trackbar's position),
// "drag" (X1 Y1 X2 Y2: pressed at one client point, moved, released at the other); "key"
// takes a key name ("return", "escape", "tab", "ctrl+tab", "shift+tab", "up", "down"). Hidden
// controls and disabled ones (but an owner-drawn button, whose click reaches its parent) are
// refused. True once the window handled it.
bool ActOnHostWindow(std::u16string_view title, std::u16string_view verb,
                     const std::vector<std::u16string>& args, std::string* error);
// Waits until a window of that title exists (or, with `gone`, no longer does).
bool WaitForHostWindow(std::u16string_view title, bool gone, uint32_t timeout_ms);
// Clicks cell (row, column) of list view `id` of the window as a person would
// (the list takes the focus, the row is selected, NM_CLICK); returns once
// handled.
bool ClickHostCell(std::u16string_view title, int id, int row, int column, std::string* error);
// Sends `message` synchronously to the window whose handle value in its own
// process `process_id` is `window`: the owning process's directory takes it
// only for a live window of its own and hands it to that window's thread,
// which sees this process's id as SendingProcessId() (from the pipe peer's
// credentials, never from the request) while it handles it. The window
// procedure's result once handled; nullopt with `error` when the process does
// not answer or has no such window.
std::optional<LRESULT> SendHostMessage(uint32_t process_id, uint64_t window, UINT message,
                                       WPARAM wparam, LPARAM lparam, std::string* error);
// Closes the window (its close box).
bool CloseHostWindow(std::u16string_view title, std::string* error);
// Shows the window normally and brings it to the front.
bool ActivateHostWindow(std::u16string_view title, std::string* error);

}  // namespace qvk::ui
