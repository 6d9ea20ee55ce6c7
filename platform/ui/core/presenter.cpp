// The layer's side of presenters: what each thread last presented, and the
// comparison that keeps an unchanged window from being presented again.
#include "platform/ui/core/presenter.h"

#include <map>
#include <mutex>

#include "platform/system/system.h"
#include "platform/ui/core/caret.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// The installed presenter; the mutex is held while it is called, so that a
// presenter being replaced is not called any more once the call returns.
struct Installed {
  std::mutex mutex;
  WindowPresenter* presenter = nullptr;
  uint64_t generation = 0;  // a new presenter has heard of nothing yet
  std::optional<RECT> workArea;
};
Installed& installed() {
  static Installed* i = new Installed;  // threads may outlive static destruction
  return *i;
}

bool SameWindow(const PresentedWindow& a, const PresentedWindow& b) {
  if (a.title != b.title || a.rect != b.rect || a.style != b.style || a.visible != b.visible ||
      a.raised != b.raised || a.ownerSerial != b.ownerSerial || a.caret != b.caret ||
      !a.picture != !b.picture)
    return false;
  return !a.picture ||
         (a.picture->width == b.picture->width && a.picture->height == b.picture->height &&
          a.picture->pixels == b.picture->pixels);
}

// What the calling thread presented, by serial; withdrawn when the thread ends.
struct ThreadPresented {
  uint64_t generation = 0;
  std::map<uint64_t, PresentedWindow> windows;
  ~ThreadPresented() {
    Installed& i = installed();
    std::lock_guard lock(i.mutex);
    if (!i.presenter || i.generation != generation) return;
    for (const auto& [serial, window] : windows) i.presenter->Withdraw(serial);
  }
};
thread_local ThreadPresented t_presented;

// The calling thread's top-level windows as they are now (painted when shown).
std::map<uint64_t, PresentedWindow> CurrentWindows() {
  std::map<uint64_t, PresentedWindow> now;
  const uint32_t me = sys::GetCurrentThreadId();
  for (HWND handle : TopLevelWindows()) {
    auto window = LockWindow(handle);
    if (!window || window->ownerThread != me) continue;
    PresentedWindow state;
    {
      std::lock_guard lock(window->mutex);
      if (window->destroying) continue;
      state.serial = window->serial;
      state.title = window->text;
      state.rect = window->rect;
      state.style = window->style;
      state.visible = (window->style & WS_VISIBLE) != 0;
      state.raised = window->raised;
      state.raisedBy = window->raisedBy;
      state.ownerSerial = window->ownerSerial;
    }
    if (state.visible) {
      state.picture = std::make_shared<const gdi::Image>(PaintWindowImage(handle));
      state.caret = CaretInPicture(handle);
    }
    now.emplace(state.serial, std::move(state));
  }
  return now;
}

}  // namespace

void SetWindowPresenter(WindowPresenter* presenter) {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  i.presenter = presenter;
  ++i.generation;
}

HWND PresentedWindowHandle(uint64_t serial) { return WindowBySerial(serial); }

bool WindowsPresented() {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  return i.presenter != nullptr;
}

void SetPresentedWorkArea(const RECT* area) {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  i.workArea = area ? std::optional<RECT>(*area) : std::nullopt;
}

std::optional<RECT> PresentedWorkArea() {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  return i.workArea;
}

void PresentIdleWindows() {
  Installed& i = installed();
  uint64_t generation = 0;
  {
    std::lock_guard lock(i.mutex);
    if (!i.presenter) return;
    generation = i.generation;
  }
  ThreadPresented& mine = t_presented;
  if (mine.generation != generation) {
    mine.windows.clear();
    mine.generation = generation;
  }
  std::map<uint64_t, PresentedWindow> now = CurrentWindows();
  std::lock_guard lock(i.mutex);
  if (!i.presenter || i.generation != generation) return;
  for (const auto& [serial, window] : mine.windows) {
    if (!now.count(serial)) i.presenter->Withdraw(serial);
  }
  for (const auto& [serial, window] : now) {
    auto last = mine.windows.find(serial);
    if (last == mine.windows.end() || !SameWindow(last->second, window))
      i.presenter->Present(window);
  }
  mine.windows = std::move(now);
}

}  // namespace qvk::ui
