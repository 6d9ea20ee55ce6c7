/*
 * Keeps every window of the process in one registry, keyed by the address of its Window object,
 * and carries each window from creation through its messages to its destruction. CreateWindowAs
 * registers and links a window before its procedure hears WM_CREATE; SendMessageAs runs a message
 * at once on the owning thread or queues it there and waits; DestroyTree takes the window out
 * again. A message passes the window's subclass chain, newest entry first, then its procedure,
 * with DefWindowProcW as the last resort. The registry's mutex guards the lists and classes, each
 * window's own mutex its changing fields. Neither is held while a procedure runs, since procedures
 * call back into these functions and the mutexes are not recursive.
 */
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/core/window_surface.h"

namespace qvk::ui {

// Folds only A to Z, so "Edit" and "EDIT" both give "edit" while letters outside ASCII must match
// exactly. Class entries are stored under this key, so every lookup has to go through it.
std::u16string ClassKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return key;
}

namespace {

constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
// The simulated screen, whose work area is used when no presenter has named one.
constexpr RECT kScreen = {0, 0, 1920, 1080};
constexpr int32_t kTaskBarHeight = 40;

// What a registered class holds. The procedure is copied into each window at its creation, while
// the cursor and the background are looked up by class name at each request, so a change to them
// reaches windows that exist already.
struct ClassEntry {
  WindowProc proc;
  uintptr_t cursor = 0;
  uint16_t atom = 0;
  uintptr_t background = 0;  // the class's brush (hbrBackground)
};
// String atoms start here on Windows too; being above 0, an atom can be told from the 0 of a
// failed registration.
constexpr uint16_t kFirstAtom = 0xC000;

// Every live window by handle; holding the shared pointer keeps a window's
// memory valid while another thread reads it or waits on a send to it.
struct Registry {
  // Guards all the fields below. Let it go before calling a procedure or LockWindow, which takes
  // it again.
  std::mutex mutex;
  // The key is the window's own address, which a later window may get again after this one is
  // freed; the serial tells the two apart.
  std::map<HWND, std::shared_ptr<Window>> windows;
  // New windows are appended, and Restack then moves entries to either end. FindLocalWindow
  // returns the first match in this order.
  std::vector<HWND> topLevel;  // creation order
  std::map<std::u16string, ClassEntry> classes;
  // Reset to null when the window it names is unregistered or its thread's windows are forgotten.
  HWND foreground = nullptr;
  // Starts at 1 because an owner serial of 0 means no owner.
  uint64_t nextSerial = 1;
  uint16_t nextAtom = kFirstAtom;
};
Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may outlive static destruction
  return *r;
}

// Must be called without the registry's lock, which registering a class takes. A second thread
// arriving during the first call waits until the built-in classes are there.
void EnsureClasses() {
  static std::once_flag once;
  std::call_once(once, RegisterBuiltInClasses);
}

// Where each message of the calling thread stands in its window's subclass
// chain, the innermost last: DefSubclassProc passes on from there.
struct SubclassFrame {
  HWND window = nullptr;
  // The chain as it stood when the message began. Subclassing replaces the window's vector instead
  // of editing it, so indexes into this one stay valid while the message runs.
  std::shared_ptr<const std::vector<Subclass>> chain;
  size_t next = 0;  // the number of chain entries still to call
};
thread_local std::vector<SubclassFrame> t_subclass_frames;

// A window may have an empty procedure, from its class or from SetWindowProc; the default handling
// then answers in its place.
LRESULT CallOwnProc(HWND handle, const WindowProc& proc, UINT message, WPARAM wparam,
                    LPARAM lparam) {
  return proc ? proc(handle, message, wparam, lparam)
              : DefWindowProcW(handle, message, wparam, lparam);
}

// Calls the chain entry `frame.next - 1` (or the window's procedure at 0).
LRESULT CallFromFrame(HWND handle, SubclassFrame frame, UINT message, WPARAM wparam,
                      LPARAM lparam) {
  // The procedure is read here, not when the message began, so one that a subclass entry has just
  // put in with SetWindowProc already gets this message. If the window is gone, the empty
  // procedure leads to DefWindowProcW, which answers 0.
  if (frame.next == 0) {
    WindowProc proc;
    if (auto window = LockWindow(handle)) {
      std::lock_guard lock(window->mutex);
      proc = window->proc;
    }
    return CallOwnProc(handle, proc, message, wparam, lparam);
  }
  // With two entries `next` starts at 2: entry 1, the newer, runs with a frame saying 1, its
  // DefSubclassProc runs entry 0 with a frame saying 0, and the next pass reaches the procedure.
  // The frame is a copy, so an entry that passes a message on twice starts from the same place
  // both times.
  const Subclass entry = (*frame.chain)[--frame.next];
  t_subclass_frames.push_back(frame);
  // A destructor pops the frame, so that it also goes when the entry throws and the frames below
  // it stay in step.
  struct Pop {
    ~Pop() { t_subclass_frames.pop_back(); }
  } pop;
  return entry.proc(handle, message, wparam, lparam, entry.id, entry.refData);
}

// The window whose procedure the calling thread runs now (the innermost).
thread_local HWND t_handling_window = nullptr;

// Runs the procedure on the calling thread whoever owns the window; SendMessageAs is where the
// thread is chosen. The caller's shared pointer keeps the window's memory valid even if the
// procedure destroys the window.
LRESULT CallProc(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam,
                 LPARAM lparam) {
  struct Restore {
    HWND outer;
    // Messages nest, so the outer window is put back instead of null.
    ~Restore() { t_handling_window = outer; }
  } restore{std::exchange(t_handling_window, window.get())};
  // Both are copied under the lock and called after it is released: a procedure that handles
  // WM_SETTEXT, for one, locks the same window again.
  WindowProc proc;
  std::shared_ptr<const std::vector<Subclass>> chain;
  {
    std::lock_guard lock(window->mutex);
    proc = window->proc;
    chain = window->subclasses;
  }
  if (chain && !chain->empty())
    return CallFromFrame(window.get(), {window.get(), chain, chain->size()}, message, wparam,
                         lparam);
  return CallOwnProc(window.get(), proc, message, wparam, lparam);
}

// The owning thread is set before the window is registered and not changed here afterwards, so it
// is read without the lock.
bool OwnedByCaller(const Window& window) { return window.ownerThread == sys::GetCurrentThreadId(); }

// Takes the handle out of use; the memory lives on while someone still holds the shared pointer.
void Unregister(HWND handle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.windows.erase(handle);
  r.topLevel.erase(std::remove(r.topLevel.begin(), r.topLevel.end(), handle), r.topLevel.end());
  if (r.foreground == handle) r.foreground = nullptr;
}

// Tears a window down with its children inside its own two messages. For a dialog with one button
// the order is: dialog WM_DESTROY, button WM_DESTROY, button WM_NCDESTROY, dialog WM_NCDESTROY.
// The window stays registered until the end, so its procedure can still use the handle in both.
void DestroyTree(const std::shared_ptr<Window>& window) {
  {
    std::lock_guard lock(window->mutex);
    // A procedure that destroys its window again while handling WM_DESTROY ends here, so each
    // message is sent once.
    if (window->destroying) return;
    window->destroying = true;
  }
  CallProc(window, WM_DESTROY, 0, 0);
  // A copy, because each child removes itself from this window's list, under this window's lock,
  // while the loop runs.
  std::vector<HWND> children;
  {
    std::lock_guard lock(window->mutex);
    children = window->children;
  }
  for (HWND child : children) {
    // A child that a procedure has destroyed in the meantime is no longer found and is skipped.
    if (auto locked = LockWindow(child)) DestroyTree(locked);
  }
  CallProc(window, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard lock(window->mutex);
    // Only after WM_NCDESTROY, the last message the subclass entries are to hear.
    window->subclasses.reset();
  }
  ForgetPointerWindow(window.get());
  // The queue outlives the window, so whatever names the handle there must go: a later window may
  // get the same address and would inherit the timers, focus or caret. If the thread has ended,
  // its queue may be gone already.
  if (auto queue = window->owner.lock()) {
    std::lock_guard lock(queue->mutex);
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window.get(); }),
                 timers.end());
    if (queue->focus == window.get()) queue->focus = nullptr;
    if (queue->caret.window == window.get()) queue->caret = {};
  }
  if (auto parent = LockWindow(window->parent)) {
    std::lock_guard lock(parent->mutex);
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window.get()), siblings.end());
  }
  Unregister(window.get());
}

// Moves the window to the top of its siblings (the end of their list) or
// under them (its start); a top-level window among the top-level ones.
void Restack(const std::shared_ptr<Window>& window, bool on_top) {
  // The end of the list is the top, since StackingOrder goes through children from first to last:
  // with A, B, C, moving A to the top gives B, C, A. A handle not in the list is left out, so a
  // window already removed does not come back.
  auto move = [&](std::vector<HWND>& siblings) {
    HWND handle = window.get();
    if (std::find(siblings.begin(), siblings.end(), handle) == siblings.end()) return;
    std::erase(siblings, handle);
    siblings.insert(on_top ? siblings.end() : siblings.begin(), handle);
  };
  if (auto parent = LockWindow(window->parent)) {
    std::lock_guard lock(parent->mutex);
    move(parent->children);
  } else if (!window->parent) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    move(r.topLevel);
  }
}

}  // namespace

// Null while the calling thread runs no window procedure.
HWND HandlingWindow() { return t_handling_window; }

// Finds the window and keeps its memory alive, but does not take its mutex: callers lock that
// themselves. The handle is only compared with the registry's keys, never followed, so a stale one
// is harmless here. A window being destroyed is still found until it is unregistered; IsWindow
// tells the difference.
std::shared_ptr<Window> LockWindow(HWND window) {
  if (window) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.windows.find(window);
    if (found != r.windows.end()) return found->second;
  }
  sys::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Drops the windows without calling their procedures: no WM_DESTROY and no WM_NCDESTROY is sent.
void ForgetWindowsOfThread(uint32_t thread_id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.windows.begin(); it != r.windows.end();) {
    if (it->second->ownerThread == thread_id) {
      r.topLevel.erase(std::remove(r.topLevel.begin(), r.topLevel.end(), it->first),
                       r.topLevel.end());
      if (r.foreground == it->first) r.foreground = nullptr;
      // Erasing gives the next entry, so the loop must not step forward as well.
      it = r.windows.erase(it);
    } else {
      ++it;
    }
  }
}

// Looks through all windows, as the registry is keyed by handle. Serials are set before a window
// is registered, so no window lock is needed; 0 finds nothing.
HWND WindowBySerial(uint64_t serial) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& [handle, window] : r.windows) {
    if (window->serial == serial) return handle;
  }
  return nullptr;
}

bool RegisterClassW(std::u16string_view class_name, WindowProc proc) {
  WNDCLASSEXW window_class;
  // A view need not end in a zero, but the class structure takes a zero-terminated name.
  const std::u16string name(class_name);
  window_class.lpszClassName = name.c_str();
  window_class.lpfnWndProc = std::move(proc);
  return RegisterClassExW(&window_class) != 0;
}

// Returns the new class's atom, or 0 with the last error set.
uint16_t RegisterClassExW(const WNDCLASSEXW* window_class) {
  if (!window_class || window_class->cbSize != sizeof(WNDCLASSEXW) ||
      !window_class->lpszClassName) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The entry takes the next atom, but the counter moves on only once the entry is in: a refused
  // duplicate uses up no number. The first class gets 0xC000, the second 0xC001.
  ClassEntry entry{window_class->lpfnWndProc, reinterpret_cast<uintptr_t>(window_class->hCursor),
                   r.nextAtom, window_class->hbrBackground};
  // A name already registered keeps its old entry, whatever the case of its letters.
  if (!r.classes.emplace(ClassKey(window_class->lpszClassName), std::move(entry)).second) {
    sys::SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return r.nextAtom++;
}

bool UnregisterClassW(std::u16string_view class_name, const void*) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const std::u16string key = ClassKey(class_name);
  auto found = r.classes.find(key);
  if (found == r.classes.end()) {
    sys::SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Windows look their class up by name for the cursor and the background, so the class must
  // outlast them.
  for (const auto& [handle, window] : r.windows) {
    if (ClassKey(window->className) == key) {
      sys::SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return false;
    }
  }
  r.classes.erase(found);
  return true;
}

// Answers for the cursor alone. A result of 0 may mean an unknown window, another index or a class
// without a cursor.
uintptr_t GetClassLongPtrW(HWND handle, int index) {
  auto window = LockWindow(handle);
  if (!window || index != GCL_HCURSOR) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.classes.find(ClassKey(window->className));
  return found == r.classes.end() ? 0 : found->second.cursor;
}

// Gives 0 for an unknown window or class as well as for a class without a brush.
uintptr_t ClassBackgroundBrush(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.classes.find(ClassKey(window->className));
  return found == r.classes.end() ? 0 : found->second.background;
}

uintptr_t SetClassLongPtrW(HWND handle, int index, uintptr_t value) {
  auto window = LockWindow(handle);
  if (!window || index != GCL_HCURSOR) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.classes.find(ClassKey(window->className));
  if (found == r.classes.end()) return 0;
  // Leaves the old cursor in `value`, which is returned. The change is to the class, so it holds
  // for all of its windows.
  std::swap(found->second.cursor, value);
  return value;
}

// A window that is gone has an empty class name and so matches no real class.
bool HasClass(HWND window, std::u16string_view class_name) {
  return ClassKey(GetClassNameW(window)) == ClassKey(class_name);
}

// Puts the control's id in the low word and the code in the high one: id 7 with code 2 gives
// 0x00020007. The send returns after the parent has handled it, so the parent may have destroyed
// the control by then.
void NotifyParentCommand(HWND control, uint16_t code) {
  if (HWND parent = GetParent(control)) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
  }
}

bool SetWindowSubclass(HWND handle, SUBCLASSPROC proc, uintptr_t id, uintptr_t ref_data) {
  auto window = LockWindow(handle);
  if (!window || !proc) return false;
  std::lock_guard lock(window->mutex);
  // A changed copy replaces the chain, because messages under way still hold the old one and count
  // their position in it.
  auto chain = window->subclasses ? std::make_shared<std::vector<Subclass>>(*window->subclasses)
                                  : std::make_shared<std::vector<Subclass>>();
  auto same = std::find_if(chain->begin(), chain->end(),
                           [&](const Subclass& s) { return s.proc == proc && s.id == id; });
  // The procedure and the id together name an entry. Setting the same pair again changes only its
  // data and keeps its place; a new pair goes to the end and is called first.
  if (same != chain->end()) {
    same->refData = ref_data;
  } else {
    chain->push_back({proc, id, ref_data});
  }
  window->subclasses = std::move(chain);
  return true;
}

bool GetWindowSubclass(HWND handle, SUBCLASSPROC proc, uintptr_t id, uintptr_t* ref_data) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  if (!window->subclasses) return false;
  for (const Subclass& entry : *window->subclasses) {
    if (entry.proc != proc || entry.id != id) continue;
    if (ref_data) *ref_data = entry.refData;
    return true;
  }
  return false;
}

// Messages already on their way through the chain still reach the removed entry; later ones do
// not.
bool RemoveWindowSubclass(HWND handle, SUBCLASSPROC proc, uintptr_t id) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  if (!window->subclasses) return false;
  auto chain = std::make_shared<std::vector<Subclass>>(*window->subclasses);
  const size_t before = chain->size();
  std::erase_if(*chain, [&](const Subclass& s) { return s.proc == proc && s.id == id; });
  if (chain->size() == before) return false;
  window->subclasses = std::move(chain);
  return true;
}

LRESULT DefSubclassProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // Searched from the innermost frame outward and matched by window: an entry of one window may
  // have sent a message to another, whose frames then lie on top.
  for (auto it = t_subclass_frames.rbegin(); it != t_subclass_frames.rend(); ++it) {
    if (it->window == handle) return CallFromFrame(handle, *it, message, wparam, lparam);
  }
  // Outside any entry of this window there is no place to go on from, so the message goes straight
  // to the procedure, past the subclasses.
  return CallFromFrame(handle, {handle, nullptr, 0}, message, wparam, lparam);
}

bool SetLayeredWindowAttributes(HWND handle, COLORREF key, uint8_t alpha, uint32_t flags) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  // The values are stored only for a window that has WS_EX_LAYERED at this moment; the reader
  // below asks for the same bit.
  if (!(window->exStyle & WS_EX_LAYERED)) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  window->layeredFlags = flags;
  window->layeredAlpha = alpha;
  window->layeredKey = key;
  return true;
}

bool GetLayeredWindowAttributes(HWND handle, COLORREF* key, uint8_t* alpha, uint32_t* flags) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  if (!(window->exStyle & WS_EX_LAYERED)) return false;
  if (key) *key = window->layeredKey;
  if (alpha) *alpha = window->layeredAlpha;
  if (flags) *flags = window->layeredFlags;
  return true;
}

HWND CreateWindowExW(uint32_t ex_style, std::u16string_view class_name, std::u16string_view text,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HWND parent, uint16_t id, LPARAM create_param) {
  // A top-level window made with a parent is owned by that parent's top-level window.
  WindowCreation creation;
  // The parent may be a control deep inside a dialog; the dialog's top-level window becomes the
  // owner, as the desktop stacks top-level windows only.
  if (parent && !(style & WS_CHILD)) creation.owner = GetAncestor(parent, GA_ROOT);
  return CreateWindowAs(creation, ex_style, class_name, text, style, x, y, width, height, parent,
                        id, create_param);
}

// Builds the window in steps whose order matters: everything that can fail by lookup comes first,
// then the fields, then the registration, and the messages last. Returns null, with nothing left
// registered, when the parent or class is unknown or WM_CREATE answers -1.
HWND CreateWindowAs(const WindowCreation& creation, uint32_t ex_style,
                    std::u16string_view class_name, std::u16string_view text, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uint16_t id,
                    LPARAM create_param) {
  // Before the registry is locked below, since this may register classes.
  EnsureClasses();
  auto window = std::make_shared<Window>();
  std::shared_ptr<Window> parent_window;
  if (parent) {
    parent_window = LockWindow(parent);
    if (!parent_window) return nullptr;
  }
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.classes.find(ClassKey(class_name));
    if (found == r.classes.end()) {
      sys::SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The window has its own copy of the procedure, so SetWindowProc changes this window and not
    // its class.
    window->proc = found->second.proc;
    window->serial = r.nextSerial++;
  }
  window->className = class_name;
  window->text = text;
  window->style = style;
  window->exStyle = ex_style;
  // The right and bottom edges lie just outside: x 10 with width 40 gives right 50.
  window->rect = {x, y, x + width, y + height};
  window->id = id;
  window->parent = parent;
  // The creating thread owns the window from now on, and messages sent from other threads are
  // handed to this queue.
  window->owner = CurrentQueue();
  window->ownerThread = sys::GetCurrentThreadId();
  // The serial is kept beside the handle, so the owner can still be named without looking up a
  // handle that may have gone. An owner that is gone already counts as none.
  if (auto owner = creation.owner ? LockWindow(creation.owner) : nullptr) {
    window->ownerWindow = creation.owner;
    window->ownerSerial = owner->serial;
  }
  window->started = creation.started;
  window->uiState = InitialUiState(parent, style);
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // From here other threads can find the window, so the fields above had to be complete; until
    // now they needed no lock. It comes before WM_CREATE because the procedure uses the handle.
    r.windows.emplace(window.get(), window);
    if (!(style & WS_CHILD)) r.topLevel.push_back(window.get());
  }
  if (parent_window) {
    std::lock_guard lock(parent_window->mutex);
    // Appended last, so the new window lies on top of its siblings.
    parent_window->children.push_back(window.get());
  }
  // The procedure refuses the window with -1. By now it is registered and linked, so it goes the
  // full way down, WM_DESTROY included.
  if (CallProc(window, WM_CREATE, 0, create_param) == -1) {
    DestroyTree(window);
    return nullptr;
  }
  if (style & WS_VISIBLE) CallProc(window, WM_SHOWWINDOW, 1, 0);
  return window.get();
}

void MarkWindowStarted(HWND handle) {
  if (auto window = LockWindow(handle)) {
    std::lock_guard lock(window->mutex);
    window->started = true;
  }
}

bool WindowStarted(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  return window->started;
}

HWND OwnerWindow(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return nullptr;
  std::lock_guard lock(window->mutex);
  return window->ownerWindow;
}

bool DestroyWindow(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return false;
  // The procedures must hear of the end on their own thread, so other threads are refused.
  if (!OwnedByCaller(*window)) {
    sys::SetLastError(ERROR_ACCESS_DENIED);  // another thread's window
    return false;
  }
  DestroyTree(window);
  return true;
}

// False as soon as destruction begins, although the handle can still be looked up and sent to
// until it ends.
bool IsWindow(HWND window) {
  auto locked = LockWindow(window);
  if (!locked) return false;
  std::lock_guard lock(locked->mutex);
  return !locked->destroying;
}

namespace {
// The process whose message this thread's window procedure handles now (0:
// this one).
thread_local uint32_t t_sending_process = 0;
}  // namespace

// Names this process unless the message being handled was sent for another one.
uint32_t SendingProcessId() {
  return t_sending_process ? t_sending_process : sys::GetCurrentProcessId();
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageAs(handle, message, wparam, lparam, 0);
}

// Delivers a message and waits for its result, on whichever thread owns the window. Returns 0
// without delivering if the window or its queue is gone.
LRESULT SendMessageAs(HWND handle, UINT message, WPARAM wparam, LPARAM lparam,
                      uint32_t sender_process) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  auto owner = window->owner.lock();
  if (!owner) return 0;
  auto me = CurrentQueue();
  // A thread's own window is called directly; queued, the message would wait for the very thread
  // that is waiting for it.
  if (owner == me) {
    // Saved and put back because handling one message may send others, and each must see its own
    // sender.
    const uint32_t outer = std::exchange(t_sending_process, sender_process);
    struct Restore {
      uint32_t outer;
      ~Restore() { t_sending_process = outer; }
    } restore{outer};
    return CallProc(window, message, wparam, lparam);
  }

  auto sent = std::make_shared<SentMessage>();
  sent->msg = {handle, message, wparam, lparam};
  sent->senderProcess = sender_process;
  sent->sender = me;
  {
    std::lock_guard lock(owner->mutex);
    // Checked under the same lock as the push below, so the queue's state cannot change between
    // the two.
    if (owner->ended) return 0;
    owner->sends.push_back(sent);
    owner->Wake();
  }
  window.reset();  // a window closing meanwhile may go; its send is then answered 0
  std::unique_lock lock(me->mutex);
  while (!sent->done) {
    // While waiting, this thread answers sends made to it. Without that, two threads sending to
    // each other would both wait forever.
    if (!me->sends.empty()) {
      // Unlocked because the procedures that run now may use this queue, as GetFocus does.
      lock.unlock();
      HandlePendingSends();
      lock.lock();
      continue;
    }
    // May wake for a new send, for the result or for nothing; the loop looks at both conditions
    // again each time.
    me->changed.wait(lock);
  }
  return sent->result;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  switch (message) {
    case WM_SETFONT:
      KeepWindowFont(handle, reinterpret_cast<gdi::HFONT>(wparam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(WindowFont(handle));
    case WM_SETTEXT: {
      std::lock_guard lock(window->mutex);
      // A null pointer clears the text; anything else must end in a zero.
      window->text = lparam ? reinterpret_cast<const char16_t*>(lparam) : u"";
      return 1;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(window->mutex);
      return static_cast<LRESULT>(window->text.size());
    }
    case WM_GETTEXT: {
      if (wparam == 0 || lparam == 0) return 0;
      std::lock_guard lock(window->mutex);
      // The size passed in counts the closing zero: "Hello" with a size of 4 copies "Hel" and the
      // zero and returns 3.
      const size_t count = std::min<size_t>(window->text.size(), wparam - 1);
      auto* out = reinterpret_cast<char16_t*>(lparam);
      std::copy_n(window->text.data(), count, out);
      out[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_CLOSE:
      // Closing is destroying by default; a procedure that wants to ask first answers WM_CLOSE
      // itself.
      DestroyWindow(handle);
      return 0;
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE:
      return DefUiStateMessage(handle, message, wparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      return 0;  // no brush: the control paints in the system colours
    default:
      return 0;
  }
}

// Returns the procedure replaced, for the new one to pass messages on to through CallWindowProcW.
// That also takes an empty one, so the result can be kept without a check.
WindowProc SetWindowProc(HWND handle, WindowProc proc) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  std::swap(window->proc, proc);
  return proc;
}

LRESULT CallWindowProcW(const WindowProc& proc, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  return proc ? proc(window, message, wparam, lparam)
              : DefWindowProcW(window, message, wparam, lparam);
}

bool SetWindowTextW(HWND window, std::u16string_view text) {
  if (!LockWindow(window)) return false;
  // The message carries a plain pointer, so the text needs a closing zero. The copy lives long
  // enough because the send returns only after it is handled.
  const std::u16string copy(text);
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) != 0;
}

// Reads the stored text without sending WM_GETTEXT, so it does not wait for the window's thread.
std::u16string GetWindowTextW(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  return window->text;
}

std::u16string GetClassNameW(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  return window->className;  // never changes
}

HWND GetParent(HWND handle) {
  auto window = LockWindow(handle);
  return window ? window->parent : nullptr;
}

// Climbs while the window is a child and has a parent: from a button in a child page of a popup it
// passes the page and stops at the popup, even if the popup has a parent too.
HWND GetAncestor(HWND handle, UINT kind) {
  if (kind != GA_ROOT || !IsWindow(handle)) return nullptr;
  // A window without WS_CHILD is a top-level one even when it has a parent
  // (an owned popup), as ClientOrigin counts it.
  HWND at = handle;
  while ((StyleOf(at) & WS_CHILD) && GetParent(at)) at = GetParent(at);
  return at;
}

// Looks at direct children only, from the bottom of the stack up. If two share an id the lower one
// is found, so restacking can change the answer.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND child : GetChildren(dialog)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND handle) {
  auto window = LockWindow(handle);
  return window ? window->id : 0;
}

bool SetDlgItemTextW(HWND dialog, int id, std::u16string_view text) {
  HWND item = GetDlgItem(dialog, id);
  return item && SetWindowTextW(item, text);
}

std::u16string GetDlgItemTextW(HWND dialog, int id) {
  // A missing item gives a null handle and so an empty text.
  return GetWindowTextW(GetDlgItem(dialog, id));
}

// A copy, so callers can loop over it while procedures add, remove or restack children. A handle
// in it may be gone when its turn comes.
std::vector<HWND> GetChildren(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  return window->children;
}

// Returns whether the window was visible before, not whether the call succeeded.
bool ShowWindow(HWND handle, int command) {
  auto window = LockWindow(handle);
  if (!window) return false;
  bool was_visible = false;
  bool now_visible = false;
  {
    std::lock_guard lock(window->mutex);
    was_visible = (window->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
      window->style &= ~WS_VISIBLE;
    } else {
      window->style |= WS_VISIBLE;
      // A minimized window keeps WS_VISIBLE. Only the two commands on the next line take
      // WS_MINIMIZE away; a plain SW_SHOW leaves it.
      if (command == SW_SHOWMINIMIZED) window->style |= WS_MINIMIZE;
      if (command == SW_SHOWNORMAL || command == SW_RESTORE) window->style &= ~WS_MINIMIZE;
    }
    now_visible = (window->style & WS_VISIBLE) != 0;
  }
  // Sent after the lock is released, and only on a real change: showing a shown window sends
  // nothing.
  if (was_visible != now_visible) SendMessageW(handle, WM_SHOWWINDOW, now_visible ? 1 : 0, 0);
  return was_visible;
}

// Looks at the window's own bit only, so a child of a hidden parent still counts as visible; the
// stacking order skips such a child by not going into the hidden parent.
bool IsWindowVisible(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  return (window->style & WS_VISIBLE) != 0;
}

bool IsIconic(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  return (window->style & WS_MINIMIZE) != 0;
}

bool EnableWindow(HWND handle, bool enable) {
  auto window = LockWindow(handle);
  if (!window) return false;
  bool was_disabled = false;
  {
    std::lock_guard lock(window->mutex);
    was_disabled = (window->style & WS_DISABLED) != 0;
    if (enable) {
      window->style &= ~WS_DISABLED;
    } else {
      window->style |= WS_DISABLED;
    }
  }
  // Equal values mean a change: enabling (true) one that was disabled (true), or disabling (false)
  // one that was not (false).
  if (was_disabled == enable) SendMessageW(handle, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

bool IsWindowEnabled(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  return (window->style & WS_DISABLED) == 0;
}

// Sends both messages even if nothing changed, where SetWindowPos sends only those that apply.
bool MoveWindow(HWND handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto window = LockWindow(handle);
  if (!window) return false;
  {
    std::lock_guard lock(window->mutex);
    window->rect = {x, y, x + width, y + height};
  }
  SendMessageW(handle, WM_MOVE, 0, 0);
  SendMessageW(handle, WM_SIZE, 0, 0);
  return true;
}

bool SetWindowPos(HWND handle, HWND insert_after, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
  auto window = LockWindow(handle);
  if (!window) return false;
  bool moved = false, sized = false;
  {
    std::lock_guard lock(window->mutex);
    RECT rect = window->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = rect.left != x || rect.top != y;
      // Moving keeps the size: {10, 10, 50, 40} moved to 30, 20 becomes {30, 20, 70, 50}. A resize
      // below then starts from this new corner.
      rect = {x, y, x + rect.width(), y + rect.height()};
    }
    if (!(flags & SWP_NOSIZE)) {
      sized = rect.width() != width || rect.height() != height;
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
    }
    window->rect = rect;
  }
  // Only the top and the bottom are handled; with any other window to insert after, the order
  // stays as it is.
  if (!(flags & SWP_NOZORDER) && (insert_after == HWND_TOP || insert_after == HWND_BOTTOM))
    Restack(window, insert_after == HWND_TOP);
  // The messages come after place and order are both set, so a handler that asks finds the final
  // state.
  if (moved) SendMessageW(handle, WM_MOVE, 0, 0);
  if (sized) SendMessageW(handle, WM_SIZE, 0, 0);
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, SW_SHOW);
  // Hiding comes after showing, so with both flags the window ends hidden.
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  if (flags & SWP_FRAMECHANGED) InvalidateRect(handle, true);
  return true;
}

RECT GetWindowRect(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  return window->rect;
}

// The window's size less its frame, with the origin at 0, 0. The frame follows from the style, so
// a style change alters the client area too.
RECT GetClientRect(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  const FrameInsets insets = FrameInsetsFor(window->style);
  return {0, 0, window->rect.width() - insets.left - insets.right,
          window->rect.height() - insets.top - insets.bottom};
}

HWND SetFocus(HWND handle) {
  auto me = CurrentQueue();
  HWND previous = nullptr;
  {
    std::lock_guard lock(me->mutex);
    previous = me->focus;
  }
  // Checked before the focus moves: an unknown handle leaves it where it was and sends nothing. A
  // null handle is allowed and takes the focus away.
  if (handle && !LockWindow(handle)) return nullptr;
  // The focus moves first: while the old window hears WM_KILLFOCUS, GetFocus
  // names the new one.
  {
    std::lock_guard lock(me->mutex);
    me->focus = handle;
  }
  // Setting the focus where it already is sends neither message. No lock is held here, so the
  // handlers may call GetFocus or SetFocus themselves.
  if (previous && previous != handle)
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
  if (handle && previous != handle)
    SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  auto me = CurrentQueue();
  std::lock_guard lock(me->mutex);
  return me->focus;
}

// The focus belongs to a thread's queue, so this reads it for a window of another thread, where
// GetFocus would answer for the caller's.
HWND FocusOfOwningThread(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return nullptr;
  auto queue = window->owner.lock();
  if (!queue) return nullptr;
  std::lock_guard lock(queue->mutex);
  return queue->focus;
}

bool SetForegroundWindow(HWND handle) {
  // An answer here, even false, means the window is another process's and the matter is settled;
  // only an empty one goes on to this process's windows.
  if (const auto remote = ActivateOtherProcessWindow(handle)) return *remote;
  return SetForegroundWindowFor(handle, sys::GetCurrentProcessId());
}

bool SetForegroundWindowFor(HWND handle, uint32_t requester) {
  auto window = LockWindow(handle);
  if (!window) return false;
  {
    std::lock_guard lock(window->mutex);
    // A count and not a flag: asking again for the same window takes it from 3 to 4, which the
    // presenter's comparison sees as a change and presents again.
    ++window->raised;
    window->raisedBy = requester;
  }
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.foreground = handle;
  }
  // The owner presents the raise when it next waits; another thread wakes it.
  if (!OwnedByCaller(*window)) PostMessageW(handle, WM_NULL, 0, 0);
  return true;
}

HWND GetForegroundWindow() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.foreground;
}

intptr_t GetWindowLongPtrW(HWND handle, int index) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  std::lock_guard lock(window->mutex);
  switch (index) {
    case GWL_STYLE:
      return window->style;
    case GWL_EXSTYLE:
      return window->exStyle;
    case GWLP_USERDATA:
      return window->userData;
    case GWLP_ID:
      return window->id;
    default: {
      // Looked up without creating a slot; one never written reads as 0.
      auto slot = window->dialogSlots.find(index);
      return slot == window->dialogSlots.end() ? 0 : slot->second;
    }
  }
}

intptr_t SetWindowLongPtrW(HWND handle, int index, intptr_t value) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  std::lock_guard lock(window->mutex);
  intptr_t previous = 0;
  switch (index) {
    case GWL_STYLE:
      previous = window->style;
      // Replaces all the bits and sends no message: changing WS_VISIBLE here brings no
      // WM_SHOWWINDOW, and changing WS_CHILD does not move the window in or out of the top-level
      // list.
      window->style = static_cast<uint32_t>(value);
      break;
    case GWL_EXSTYLE:
      previous = window->exStyle;
      window->exStyle = static_cast<uint32_t>(value);
      break;
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = value;
      break;
    case GWLP_ID:
      previous = window->id;
      // Ids have 16 bits, so 0x10005 is kept as 5.
      window->id = static_cast<uint16_t>(value);
      break;
    default:
      // The first write to an index creates its slot at 0, which is then the previous value
      // returned.
      previous = window->dialogSlots[index];
      window->dialogSlots[index] = value;
  }
  return previous;
}

uint32_t GetWindowThreadProcessId(HWND handle, uint32_t* process_id) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  // The registry holds this process's windows only, so the answer is the same for each of them.
  if (process_id) *process_id = sys::GetCurrentProcessId();
  return window->ownerThread;
}

// A copy taken under the lock; windows may end before the caller reaches them, so each handle must
// be looked up again.
std::vector<HWND> TopLevelWindows() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.topLevel;
}

HWND FindWindowW(std::u16string_view class_name, std::u16string_view title) {
  if (HWND local = FindLocalWindow(class_name, title)) return local;
  // Other processes' windows are searched by title alone, so a class name keeps the search inside
  // this process.
  return class_name.empty() ? FindOtherProcessWindow(title) : nullptr;
}

HWND FindLocalWindow(std::u16string_view class_name, std::u16string_view title) {
  for (HWND handle : TopLevelWindows()) {
    auto window = LockWindow(handle);
    if (!window) continue;
    std::lock_guard lock(window->mutex);
    // The title must match exactly, and an empty one finds only a window without text. An empty
    // class name, in contrast, fits any class.
    if (window->destroying || window->text != title) continue;
    if (!class_name.empty() && ClassKey(class_name) != ClassKey(window->className)) continue;
    return handle;
  }
  return nullptr;
}

bool SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
  if (action != SPI_GETWORKAREA || !data) return false;
  RECT area = kScreen;
  // 1080 less 40 gives {0, 0, 1920, 1040}, which is answered only while no presenter has set an
  // area of its own.
  area.bottom -= kTaskBarHeight;
  *static_cast<RECT*>(data) = PresentedWorkArea().value_or(area);
  return true;
}

}  // namespace qvk::ui
