#include "platform/ui/display/desktop_display.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/system/deadline.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/display/key_map.h"
#include "platform/ui/display/sdl_library.h"
#include "platform/ui/display/x11_window.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/caret.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/presenter.h"

namespace qvk::ui {
namespace {

using display::SdlApi;

constexpr char kDisplaySwitch[] = "QVK_DISPLAY";
constexpr std::string_view kOff = "off";

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

void Debug(const std::string& text) { sys::OutputDebugStringA("desktop display: " + text + "\n"); }

bool HasCaption(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

// A window's latest state from its thread, or its end.
struct Change {
  PresentedWindow window;
  bool withdrawn = false;
};

// A desktop window mirroring one of the layer's.
struct Mirror {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  PresentedWindow state;  // as last applied (its picture the last drawn)
  bool shown = false;
  uint64_t tiedTo = 0;           // the owner's serial its desktop window is transient for
  bool closePressed = false;     // the left button went down on the close box
  bool pressedInClient = false;  // ... or on the client area, which gets its release
  bool keyboardFocus = false;    // the desktop's keys go to it: its caret blinks
  // The picture with the caret on (null: no caret shows in the window).
  std::shared_ptr<const gdi::Image> withCaret;
};

SDL_Rect SdlRectOf(const RECT& rect) { return {rect.left, rect.top, rect.width(), rect.height()}; }

// Processes are nested this deep at most above a program (a session, a
// terminal, its shell, a launcher ...); a longer chain is not followed.
constexpr int kMaxAncestors = 64;

// The parent of process `pid` (0: unknown), from the kernel's record of it.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string record((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "PID (NAME) STATE PPID ...": the name may hold anything, up to the last ')'.
  const size_t name_end = record.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream rest(record.substr(name_end + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return rest ? parent : 0;
}

// Whether process `pid` started this one, or started a process that did.
bool StartedThisProcess(pid_t pid) {
  pid_t at = ::getppid();
  for (int depth = 0; depth < kMaxAncestors && at > 0; ++depth, at = ParentOf(at)) {
    if (at == pid) return true;
  }
  return false;
}

}  // namespace

bool DesktopWanted() {
  const char* choice = std::getenv(kDisplaySwitch);
  if (choice && kOff == choice) return false;
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

struct DesktopDisplay::Impl final : WindowPresenter {
  const SdlApi* sdl = nullptr;
  std::thread thread;

  // Between the layer's threads and the desktop's; `mutex` guards them.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uint64_t, Change> pending;  // the latest change per window
  bool stop = false;
  bool started = false;  // the desktop opened, or failed to (`ready` says which)
  bool ready = false;    // a wake is then also a desktop event
  uint32_t wakeEvent = 0;
  std::optional<RECT> workArea;  // of the desktop's first screen, once opened

  // The desktop thread's own.
  std::map<uint64_t, Mirror> mirrors;  // by the layer's serial
  // The caret of the window with the keyboard's focus blinks: on when it
  // shows or moves, then off and on each blink time.
  bool caretOn = true;
  sys::SteadyClock::time_point nextBlink;
  // The left Alt is held: as on Windows, what it types is a system character
  // (a mnemonic, taken from its key), not text for the focus. The right Alt
  // stays a typing key (AltGr).
  bool leftAltHeld = false;

  void Present(const PresentedWindow& window) override { Queue({window, false}); }
  void Withdraw(uint64_t serial) override {
    Change gone;
    gone.window.serial = serial;
    gone.withdrawn = true;
    Queue(std::move(gone));
  }

  void Queue(Change change) {
    std::lock_guard lock(mutex);
    const uint64_t serial = change.window.serial;
    pending[serial] = std::move(change);
    WakeLocked();
  }

  void WakeLocked() {
    changed.notify_all();
    if (!ready) return;
    SDL_Event wake;
    std::memset(&wake, 0, sizeof wake);
    wake.type = wakeEvent;
    sdl->SDL_PushEvent(&wake);
  }

  bool Open() {
    std::string error;
    sdl = display::LoadSdl(&error);
    if (!sdl) {
      Debug(error);
      return false;
    }
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl->SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // As on Windows, the click that activates a window is a click too.
    sdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The windows' surfaces are the desktop's own shared images, not textures
    // of a renderer: a caret's blink then sends the caret's pixels alone, where
    // a texture would draw the whole window again (on the processor, without
    // a graphics card).
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl->SDL_Init(SDL_INIT_VIDEO) != 0) {
      Debug(std::string("the desktop cannot be opened: ") + sdl->SDL_GetError());
      return false;
    }
    wakeEvent = sdl->SDL_RegisterEvents(1);
    // Windows are placed inside the screen a person sees (without a task
    // bar or panels: all of it), not the layer's simulated one.
    SDL_Rect usable;
    if (sdl->SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
      workArea = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    return true;
  }

  void Run() {
    const bool opened = Open();
    {
      std::lock_guard lock(mutex);
      started = true;
      ready = opened;
      changed.notify_all();
    }
    if (!opened) return;
    for (;;) {
      WaitForWork();
      SDL_Event event;
      while (sdl->SDL_PollEvent(&event)) Handle(event);
      std::map<uint64_t, Change> changes;
      {
        std::lock_guard lock(mutex);
        if (stop) break;
        changes.swap(pending);
      }
      for (auto& [serial, change] : changes) Apply(change);
      for (auto& [serial, mirror] : mirrors) TieToOwner(mirror);  // owners that came later
      Blink();
    }
    for (auto& [serial, mirror] : mirrors) sdl->SDL_DestroyWindow(mirror.sdl);
    mirrors.clear();
    sdl->SDL_Quit();
  }

  // SDL waits on the desktop's connection only while one of its windows is
  // shown (else it polls); without one, the changes are all there is to wait for.
  void WaitForWork() {
    bool any_shown = false;
    for (const auto& [serial, mirror] : mirrors) any_shown = any_shown || mirror.shown;
    if (any_shown) {
      // A blinking caret wakes the desktop at its next blink, and only then.
      SDL_Event event;
      const bool got = Blinking()
                           ? sdl->SDL_WaitEventTimeout(&event, sys::MillisecondsUntil(nextBlink))
                           : sdl->SDL_WaitEvent(&event);
      if (got) Handle(event);
      return;
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stop || !pending.empty(); });
  }

  void Apply(const Change& change) {
    const PresentedWindow& window = change.window;
    auto found = mirrors.find(window.serial);
    if (change.withdrawn || (!window.visible && found == mirrors.end())) {
      if (found != mirrors.end()) {
        HandKeyboardToOwner(found->second);
        sdl->SDL_DestroyWindow(found->second.sdl);
        mirrors.erase(found);
      }
      return;
    }
    const RECT& rect = window.rect;
    bool raise = false;
    if (found == mirrors.end()) {
      SDL_Window* made = sdl->SDL_CreateWindow(
          text::ToUtf8(window.title).c_str(), rect.left, rect.top, std::max(1, rect.width()),
          std::max(1, rect.height()), SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
      if (!made) {
        Debug(std::string("no desktop window: ") + sdl->SDL_GetError());
        return;
      }
      // The window's surface is made now, while it is hidden: SDL may
      // replace the desktop window by another to give it one (for an
      // accelerated surface), and a window replaced after it is shown loses
      // the clicks of that moment and what it was told (its owner).
      sdl->SDL_GetWindowSurface(made);
      sdl->SDL_SetWindowHitTest(made, &Impl::HitTest, this);
      Mirror mirror;
      mirror.sdl = made;
      mirror.sdlId = sdl->SDL_GetWindowID(made);
      mirror.state = window;
      found = mirrors.emplace(window.serial, std::move(mirror)).first;
      raise = window.raised != 0;
    } else {
      Mirror& mirror = found->second;
      const PresentedWindow& was = mirror.state;
      if (window.title != was.title)
        sdl->SDL_SetWindowTitle(mirror.sdl, text::ToUtf8(window.title).c_str());
      if (rect.left != was.rect.left || rect.top != was.rect.top)
        sdl->SDL_SetWindowPosition(mirror.sdl, rect.left, rect.top);
      if (rect.width() != was.rect.width() || rect.height() != was.rect.height())
        sdl->SDL_SetWindowSize(mirror.sdl, std::max(1, rect.width()), std::max(1, rect.height()));
      raise = window.raised != was.raised;
    }
    Mirror& mirror = found->second;
    const auto last_picture = mirror.state.picture;
    const RECT last_caret = mirror.state.caret;
    mirror.state = window;
    if (!window.picture) mirror.state.picture = last_picture;
    TakeCaret(mirror, last_caret);
    TieToOwner(mirror);  // before it is mapped, so that the window manager knows at once
    if (window.visible != mirror.shown) {
      if (window.visible) {
        Show(mirror);
      } else {
        HandKeyboardToOwner(mirror);
        sdl->SDL_HideWindow(mirror.sdl);
      }
      mirror.shown = window.visible;
    }
    if (mirror.shown) Draw(mirror);
    if (mirror.shown && raise) Raise(mirror);
  }

  // Windows' foreground rule between programs: a window takes the keyboard
  // from the window a person is using only when its program may, that is
  // when the program with the keyboard is this one or the one that asked for
  // the window (`requester`: the window directory's caller), or started this
  // one (a program a person started from a terminal), or when no window has
  // it. A program that opens a window by itself (a status window at a
  // printer's error) shows it above the others, and the person's keys go
  // on where they went until the person clicks it.
  bool MayTakeKeyboard(const Mirror& mirror, uint32_t requester) const {
    const auto holder = display::KeyboardFocusProcess(mirror.sdl);
    if (!holder) return true;  // a desktop that does not tell: as SDL does
    const pid_t self = ::getpid();
    return *holder == 0 || *holder == self || *holder == static_cast<pid_t>(requester) ||
           StartedThisProcess(*holder);
  }

  // A window with the keyboard that closes or hides hands it to its owner,
  // as Windows activates the owner of the active window that goes (a message
  // box answered: the keys go to the dialog again). Before it goes: a window
  // manager that saw it go with the keyboard would give the keyboard to the
  // window that had it before.
  void HandKeyboardToOwner(const Mirror& gone) {
    if (!gone.keyboardFocus) return;
    auto owner = mirrors.find(gone.state.ownerSerial);
    if (owner != mirrors.end() && owner->second.shown)
      sdl->SDL_SetWindowInputFocus(owner->second.sdl);
  }

  // Shown on top, with the keyboard only where the rule above lets it.
  void Show(const Mirror& mirror) {
    if (!MayTakeKeyboard(mirror, mirror.state.raisedBy) && display::ShowWithoutFocus(mirror.sdl))
      return;
    sdl->SDL_ShowWindow(mirror.sdl);
  }
  // SetForegroundWindow: on top, and activated where the rule lets the
  // process that asked.
  void Raise(const Mirror& mirror) {
    if (!MayTakeKeyboard(mirror, mirror.state.raisedBy) && display::RaiseWithoutFocus(mirror.sdl))
      return;
    sdl->SDL_RaiseWindow(mirror.sdl);
  }

  // An owned window (a dialog, a message box, a popup) is transient for its
  // owner's desktop window: a window manager keeps it above the owner and
  // raises it with the owner, as Windows does.
  void TieToOwner(Mirror& mirror) {
    const uint64_t owner = mirror.state.ownerSerial;
    if (owner == mirror.tiedTo) return;
    auto found = mirrors.find(owner);
    if (found == mirrors.end() || found->second.sdl == mirror.sdl) return;
    // Once: a desktop that has no such tie (not X11) gets none later.
    display::SetTransientFor(mirror.sdl, found->second.sdl);
    mirror.tiedTo = owner;
  }

  // The shown, enabled window that a disabled one's input goes to, as on
  // Windows: the popup it owns (a modal dialog, a message box), or that
  // popup's own when it is disabled in turn; null when there is none.
  Mirror* EnabledPopupOf(const Mirror& owner) {
    const Mirror* at = &owner;
    for (size_t depth = 0; depth < mirrors.size(); ++depth) {
      Mirror* popup = nullptr;
      for (auto& [serial, mirror] : mirrors) {
        if (mirror.shown && mirror.state.ownerSerial == at->state.serial) popup = &mirror;
      }
      if (!popup) return nullptr;
      if (!(popup->state.style & WS_DISABLED)) return popup;
      at = popup;
    }
    return nullptr;
  }

  // The caret of a new picture, or a caret moved: the picture with it on,
  // shown at once in the window with the keyboard's focus.
  void TakeCaret(Mirror& mirror, const RECT& last_caret) {
    const RECT& caret = mirror.state.caret;
    const auto& picture = mirror.state.picture;
    if (caret.width() <= 0 || !picture) {
      mirror.withCaret.reset();
      return;
    }
    auto with_caret = std::make_shared<gdi::Image>(*picture);
    InvertPixels(*with_caret, caret);
    mirror.withCaret = std::move(with_caret);
    if (mirror.keyboardFocus && caret != last_caret) RestartBlink();
  }

  void RestartBlink() {
    caretOn = true;
    nextBlink = sys::DeadlineAfter(GetCaretBlinkTime());
  }

  // The shown window whose caret blinks: the one with the keyboard's focus.
  Mirror* Blinking() {
    for (auto& [serial, mirror] : mirrors) {
      if (mirror.shown && mirror.keyboardFocus && mirror.withCaret) return &mirror;
    }
    return nullptr;
  }

  // The picture the window shows now: with the caret while it is on there.
  const std::shared_ptr<const gdi::Image>& ShownPicture(const Mirror& mirror) const {
    return mirror.keyboardFocus && caretOn && mirror.withCaret ? mirror.withCaret
                                                               : mirror.state.picture;
  }

  // Once the blink time passed: the caret off where it was on, or on again.
  void Blink() {
    Mirror* mirror = Blinking();
    if (!mirror || !sys::DeadlinePassed(nextBlink)) return;
    caretOn = !caretOn;
    nextBlink = sys::DeadlineAfter(GetCaretBlinkTime());
    Draw(*mirror, &mirror->state.caret);
  }

  // The window's picture to its desktop window: all of it, or the part in `part`.
  void Draw(const Mirror& mirror, const RECT* part = nullptr) {
    const auto& picture = ShownPicture(mirror);
    if (!picture || picture->channels != 3 || picture->pixels.empty()) return;
    SDL_Surface* target = sdl->SDL_GetWindowSurface(mirror.sdl);
    if (!target) return;
    SDL_Surface* source = sdl->SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(picture->pixels.data()), static_cast<int>(picture->width),
        static_cast<int>(picture->height), 24, static_cast<int>(picture->RowBytes()),
        SDL_PIXELFORMAT_BGR24);
    if (!source) return;
    if (part) {
      SDL_Rect from = SdlRectOf(*part), to = from;
      sdl->SDL_UpperBlit(source, &from, target, &to);
      sdl->SDL_UpdateWindowSurfaceRects(mirror.sdl, &from, 1);
    } else {
      sdl->SDL_UpperBlit(source, nullptr, target, nullptr);
      sdl->SDL_UpdateWindowSurface(mirror.sdl);
    }
    sdl->SDL_FreeSurface(source);
  }

  Mirror* MirrorOf(uint32_t sdl_id) {
    for (auto& [serial, mirror] : mirrors) {
      if (mirror.sdlId == sdl_id) return &mirror;
    }
    return nullptr;
  }
  static HWND HandleOf(const Mirror& mirror) { return PresentedWindowHandle(mirror.state.serial); }

  static bool InCloseBox(const Mirror& mirror, int32_t x, int32_t y) {
    const uint32_t style = mirror.state.style;
    const RECT box = CloseBoxOf(mirror.state.rect.width());
    return HasCaption(style) && (style & WS_SYSMENU) && PtInRect(&box, {x, y});
  }
  static bool InClient(const Mirror& mirror, int32_t x, int32_t y) {
    const FrameInsets insets = FrameInsetsFor(mirror.state.style);
    const RECT client = {insets.left, insets.top, mirror.state.rect.width() - insets.right,
                         mirror.state.rect.height() - insets.bottom};
    return PtInRect(&client, {x, y});
  }

  // A desktop with a window manager moves the window by its caption.
  static SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* at, void* data) {
    auto* impl = static_cast<Impl*>(data);
    for (const auto& [serial, mirror] : impl->mirrors) {
      if (mirror.sdl != window || !HasCaption(mirror.state.style)) continue;
      const bool in_caption = at->y >= kCaptionBorder && at->y < kCaptionBorder + kCaptionHeight;
      if (in_caption && !InCloseBox(mirror, at->x, at->y)) return SDL_HITTEST_DRAGGABLE;
    }
    return SDL_HITTEST_NORMAL;
  }

  // The desktop knows which window lies under the pointer (its stacking is
  // the window manager's): the pointer is over that one.
  static void MovePointer(const Mirror& mirror, int32_t x, int32_t y) {
    SetCursorPosOver(HandleOf(mirror), mirror.state.rect.left + x, mirror.state.rect.top + y);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        if (Mirror* mirror = MirrorOf(event.window.windowID)) HandleWindowEvent(*mirror, event);
        return;
      case SDL_MOUSEMOTION:
        if (Mirror* mirror = MirrorOf(event.motion.windowID))
          MovePointer(*mirror, event.motion.x, event.motion.y);
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (Mirror* mirror = MirrorOf(event.button.windowID);
            mirror && event.button.button == SDL_BUTTON_LEFT)
          HandleButton(*mirror, event.button, event.type == SDL_MOUSEBUTTONDOWN);
        return;
      case SDL_MOUSEWHEEL: {
        const int32_t notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches) MouseWheel(static_cast<int16_t>(notches * WHEEL_DELTA));
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (Mirror* mirror = MirrorOf(event.key.windowID))
          HandleKey(*mirror, event.key.keysym, event.type == SDL_KEYDOWN);
        return;
      case SDL_TEXTINPUT:
        if (leftAltHeld) return;
        if (Mirror* mirror = MirrorOf(event.text.windowID)) {
          for (char16_t typed : text::ToUtf16(event.text.text))
            PostKeyMessage(HandleOf(*mirror), WM_CHAR, typed);
        }
        return;
      default:
        return;
    }
  }

  void HandleWindowEvent(Mirror& mirror, const SDL_Event& event) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        PostMessageW(HandleOf(mirror), WM_CLOSE, 0, 0);
        return;
      case SDL_WINDOWEVENT_EXPOSED:
        Draw(mirror);
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        mirror.keyboardFocus = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        if (mirror.keyboardFocus) RestartBlink();
        if (mirror.shown) Draw(mirror, &mirror.state.caret);
        return;
      case SDL_WINDOWEVENT_MOVED: {  // by the desktop: the layer's window follows
        RECT& rect = mirror.state.rect;
        const int32_t x = event.window.data1, y = event.window.data2;
        if (x == rect.left && y == rect.top) return;
        rect = {x, y, x + rect.width(), y + rect.height()};
        SetWindowPos(HandleOf(mirror), HWND_TOP, x, y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
      }
      default:
        return;
    }
  }

  void HandleButton(Mirror& mirror, const SDL_MouseButtonEvent& button, bool down) {
    const int32_t x = button.x, y = button.y;
    if (down && (mirror.state.style & WS_DISABLED)) {
      // A click on a disabled owner brings its popup up, and does nothing else.
      if (Mirror* popup = EnabledPopupOf(mirror)) {
        sdl->SDL_RaiseWindow(popup->sdl);
        sdl->SDL_SetWindowInputFocus(popup->sdl);
        return;
      }
    }
    // A press gives the window the keyboard, as a window manager does (on a
    // desktop without one, nothing else would).
    if (down && !mirror.keyboardFocus) sdl->SDL_SetWindowInputFocus(mirror.sdl);
    if (down) {
      if (InCloseBox(mirror, x, y)) {
        mirror.closePressed = true;
      } else if (InClient(mirror, x, y)) {
        mirror.pressedInClient = true;
        MovePointer(mirror, x, y);
        // The desktop counts the presses that follow each other closely;
        // as on Windows, every second one is a double click.
        if (button.clicks % 2 == 0) {
          MouseDoubleClick();
        } else {
          MouseButton(true);
        }
      }
      return;
    }
    if (mirror.closePressed) {  // released on the box: the click closes
      mirror.closePressed = false;
      if (InCloseBox(mirror, x, y)) PostMessageW(HandleOf(mirror), WM_CLOSE, 0, 0);
    } else if (mirror.pressedInClient) {
      mirror.pressedInClient = false;
      MovePointer(mirror, x, y);
      MouseButton(false);
    }
  }

  void HandleKey(const Mirror& mirror, const SDL_Keysym& key, bool down) {
    leftAltHeld = (key.mod & KMOD_LALT) != 0;
    const WPARAM virtual_key = display::VirtualKeyOf(key.sym);
    if (!virtual_key) return;
    // With Alt held, as on Windows, the system's key messages.
    const bool system = (key.mod & KMOD_ALT) || virtual_key == VK_MENU;
    const UINT message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    HWND window = HandleOf(mirror);
    PostKeyMessage(window, message, virtual_key);
    // Backspace types as a character too (the desktop's text input leaves it out).
    if (down && virtual_key == VK_BACK) PostKeyMessage(window, WM_CHAR, VK_BACK);
  }
};

DesktopDisplay::DesktopDisplay() {
  if (!DesktopWanted()) return;
  impl_ = std::make_unique<Impl>();
  Impl* impl = impl_.get();
  impl->thread = std::thread([impl] { impl->Run(); });
  bool ready = false;
  {
    std::unique_lock lock(impl->mutex);
    impl->changed.wait(lock, [&] { return impl->started; });
    ready = impl->ready;
  }
  if (!ready) {
    impl->thread.join();
    impl_.reset();
    return;
  }
  if (impl->workArea) SetPresentedWorkArea(&*impl->workArea);
  SetWindowPresenter(impl);
}

DesktopDisplay::~DesktopDisplay() {
  if (!impl_) return;
  SetWindowPresenter(nullptr);
  SetPresentedWorkArea(nullptr);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
    impl_->WakeLocked();
  }
  impl_->thread.join();
}

bool DesktopDisplay::Active() const { return impl_ != nullptr; }

}  // namespace qvk::ui
