#pragma once
// The window objects and the per-thread queues behind window.h. Only the
// layer's own sources include this.
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct ThreadQueue;

inline constexpr size_t kKeyCount = 256;

// A message sent from another thread, waiting for the owner to handle it.
struct SentMessage {
  MSG msg;
  uint32_t senderProcess = 0;  // another process's id when it sent the message, else 0
  LRESULT result = 0;
  bool done = false;
  std::weak_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND window = nullptr;
  uintptr_t id = 0;
  uint32_t intervalMs = 0;
  uint64_t dueMs = 0;
};

// A posted message, and whether it is input. The home platform hands input
// to a window only when its thread takes it: a pointer message whose window's
// top-level window is disabled by then (a modal box opened meanwhile)
// reaches nothing, and a desktop's key, posted to the top-level window that
// took it, goes to the focus the thread has then (InputTargetNow).
enum class InputKind { kNone, kPointer, kKey };
struct PostedMessage {
  MSG msg;
  InputKind input = InputKind::kNone;
};

// A thread's caret (caret.h): its window (null: none), its size, its place
// in that window's client area, and how many more hides than shows it had.
struct Caret {
  HWND window = nullptr;
  int32_t width = 0, height = 0;
  POINT at;
  int32_t hidden = 0;
};

// One per thread that made a window or sends: its posted messages, the sends
// it must handle, its timers, its focus and caret. `mutex` guards everything here.
struct ThreadQueue {
  uint32_t threadId = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PostedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sends;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool ended = false;  // the thread is gone: sends are answered at once
  HWND focus = nullptr;
  Caret caret;
  // The keys down as the messages this thread took from its queue say.
  std::array<bool, kKeyCount> keysDown{};
  // The last input the thread took from its queue: the serial of the window
  // a key went to; 0 after a pointer button, or before any input.
  uint64_t lastKeyWindow = 0;

  void Wake() { changed.notify_all(); }
};

// SendMessageW on behalf of `sender_process` (another process's id, 0 for
// this one): its window procedure finds it with SendingProcessId().
LRESULT SendMessageAs(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                      uint32_t sender_process);

// PostMessageW for input (see PostedMessage).
bool PostInputMessage(InputKind input, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The window a message taken from the queue now goes to (input.cpp): its
// own for a message that is not input; null when input reaches nothing.
HWND InputTargetNow(const PostedMessage& posted);

// The calling thread's queue, made on first use; it ends with the thread.
std::shared_ptr<ThreadQueue> CurrentQueue();

struct Subclass {
  SUBCLASSPROC proc = nullptr;
  uintptr_t id = 0;
  uintptr_t refData = 0;
};

// State of one window. The fields are read by any thread (listing, dumps,
// snapshots) and written by the owner: `Window::mutex` guards them.
struct Window {
  mutable std::mutex mutex;
  std::u16string className;
  std::u16string text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  RECT rect;  // screen for a top-level window, else the parent's client area
  uint16_t id = 0;
  HWND parent = nullptr;
  std::vector<HWND> children;
  intptr_t userData = 0;
  std::map<int, intptr_t> dialogSlots;  // DWLP_MSGRESULT, DWLP_USER
  WindowProc proc;
  std::weak_ptr<ThreadQueue> owner;
  uint32_t ownerThread = 0;
  bool destroying = false;
  uint64_t serial = 0;  // stable number of this window within the process

  // Control state: one per kind; empty for the other kinds.
  std::shared_ptr<void> control;

  // The subclass chain, the oldest first (a copy is taken for each message).
  std::shared_ptr<const std::vector<Subclass>> subclasses;

  // Layered-window attributes (LWA_*).
  uint32_t layeredFlags = 0;
  uint8_t layeredAlpha = 255;
  COLORREF layeredKey = 0;

  // The top-level window that owns this top-level one (a dialog's or a
  // message box's owner, a popup's parent): a desktop keeps it above that one.
  HWND ownerWindow = nullptr;
  uint64_t ownerSerial = 0;  // the owner's serial: a handle may be reused once it is gone
  // Whether other processes see it in the window directory: a dialog only
  // once its WM_INITDIALOG has returned, as a person sees it only then.
  bool started = true;

  uint16_t uiState = 0;     // its UI state's UISF_* bits (input.h)
  uint64_t raised = 0;      // SetForegroundWindow calls naming it (presenter.h)
  uint32_t raisedBy = 0;    // the process that made the last of them
  uintptr_t cursorSet = 0;  // the id of the cursor its procedure last set (0: none)
};

// CreateWindowExW for the layer's own dialogs: the window is owned by the
// top-level window `owner` (may be null), and stays out of the window
// directory until MarkWindowStarted.
struct WindowCreation {
  HWND owner = nullptr;
  bool started = true;
};
HWND CreateWindowAs(const WindowCreation& creation, uint32_t ex_style,
                    std::u16string_view class_name, std::u16string_view text, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uint16_t id,
                    LPARAM create_param = 0);
void MarkWindowStarted(HWND window);
bool WindowStarted(HWND window);
// The top-level window that owns `window` (null: none).
HWND OwnerWindow(HWND window);

// The live window behind a handle, kept alive while the caller holds it;
// null (and ERROR_INVALID_WINDOW_HANDLE) when the handle is not a window.
std::shared_ptr<Window> LockWindow(HWND window);
// The window whose procedure the calling thread is running (the innermost
// call); null outside any.
HWND HandlingWindow();
// Forgets the windows of a thread that ended (no messages: their code is gone).
void ForgetWindowsOfThread(uint32_t thread_id);
// The window with this serial number, if it lives.
HWND WindowBySerial(uint64_t serial);
// The focus of the thread that owns `window` (null: none): what a painter
// asks, which may run on another thread (a snapshot the window directory takes).
HWND FocusOfOwningThread(HWND window);

// The font of the dialog a window is in (the window itself or an ancestor):
// its face, and its size in points.
std::u16string DialogFontFace(HWND window, uint16_t* points);

// The layer's own messages, each a number of its own, all named here.
//
// A person's slide, posted by Trackbar_Slide (lParam the position); never
// dispatched to a dialog.
inline constexpr UINT kSlideMessage = 0xBFE0;
// Posted by a test driver: the loop that takes it sets the token, so that
// everything posted before it has been handled. Not dispatched.
inline constexpr UINT kSyncMessage = 0xBFF0;
// Ctrl+Tab in a dialog (IsDialogMessageW): a property sheet moves to its
// next page (wParam 1) or its previous one (0); other dialogs ignore it.
inline constexpr UINT kSheetStepMessage = 0xBFF1;
// Posted by a held message box's watcher: the host root answered (wParam,
// 0 for no answer: the box closes).
inline constexpr UINT kHostAnswerMessage = 0xBFF2;
// A person's click on a list view's cell, handled on the list's thread
// (wParam the item, lParam the sub-item).
inline constexpr UINT kListClickMessage = 0xBFF3;
// The same for a double click: the click, then NM_DBLCLK.
inline constexpr UINT kListDoubleClickMessage = 0xBFF4;

// lParam is the token's number; tokens live in a table until their waiter
// leaves, so a mark lost with its window frees nothing twice and leaks nothing.
struct SyncToken {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};
uint64_t AddSyncToken(std::shared_ptr<SyncToken> token);
std::shared_ptr<SyncToken> TakeSyncToken(uint64_t number);

// The brush the window's class was registered with (0: none), what the
// default erasing paints the client area with.
uintptr_t ClassBackgroundBrush(HWND window);

// The window's style bits (GWL_STYLE).
inline uint32_t StyleOf(HWND window) {
  return static_cast<uint32_t>(GetWindowLongPtrW(window, GWL_STYLE));
}
// A mouse message's point (client coordinates, signed 16-bit each).
inline POINT PointOf(LPARAM lparam) {
  return {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
          static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)))};
}

// The class name compared as Windows compares it (without regard to case).
bool HasClass(HWND window, std::u16string_view class_name);
// A class name as the class table keys it: two names are one class when
// their keys are equal.
std::u16string ClassKey(std::u16string_view name);
// WM_COMMAND to the control's parent with its id and `code`.
void NotifyParentCommand(HWND control, uint16_t code);

// The pointer's part of dispatching (input.cpp): true when `msg` was the
// hover timer, handled here; a move restarts a tracked window's hover time.
bool DispatchPointerTimer(const MSG& msg);
// A window being destroyed leaves the pointer's records.
void ForgetPointerWindow(HWND window);
// A message the calling thread took from its queue: a key's or a pointer
// button's is its last input (UIS_INITIALIZE).
void NoteTakenInput(const MSG& msg);

// The UI state (input.h): the state a new window starts with (a child its
// parent's); the UI state's messages as DefWindowProcW answers them.
uint16_t InitialUiState(HWND parent, uint32_t style);
LRESULT DefUiStateMessage(HWND window, UINT message, WPARAM wparam);
// What a painter draws of the keyboard cues: the focus mark of `window` when
// it is the focus of its thread and its UI state shows focus marks; the
// underlines of its access keys unless its UI state hides them.
bool ShowsFocusMark(HWND window);
bool ShowsAccessKeys(HWND window);

// Typed control state of a window (made on first use by its class).
template <typename T>
T* ControlState(HWND window) {
  return static_cast<T*>(window->control.get());
}

// The window procedure of a control class whose state is a `State`: made
// at WM_CREATE, then handed to `handle(control, state, message, wparam,
// lparam)` with every message.
template <typename State, typename Handler>
LRESULT ProcWithState(HWND control, UINT message, WPARAM wparam, LPARAM lparam, Handler handle) {
  auto window = LockWindow(control);
  if (!window) return 0;
  if (message == WM_CREATE) {
    window->control = std::make_shared<State>();
    return 0;
  }
  State* state = ControlState<State>(window.get());
  if (!state) return DefWindowProcW(control, message, wparam, lparam);
  return handle(control, *state, message, wparam, lparam);
}

// Gives the picture statics (SS_BITMAP) of `dialog` the bitmaps their texts
// name ("#id") from `module`; a picture whose bitmap is missing stays empty.
void LoadTemplatePictures(HWND dialog, const void* module);

// FindWindowW within this process only.
HWND FindLocalWindow(std::u16string_view class_name, std::u16string_view title);
// Another process's top-level window of this title (window_directory.cpp):
// a handle that only FindWindowW gives and SetForegroundWindow takes; null
// when no other process of the host root shows one.
HWND FindOtherProcessWindow(std::u16string_view title);
// Brings such a window to the front: nullopt when `handle` is not one.
std::optional<bool> ActivateOtherProcessWindow(HWND handle);
// SetForegroundWindow of a window of this process, asked by the process
// `requester` (through the window directory): a desktop lets the window take
// the keyboard when that process could, as on Windows a foreground process
// hands the foreground to the window it names.
bool SetForegroundWindowFor(HWND window, uint32_t requester);

}  // namespace qvk::ui
