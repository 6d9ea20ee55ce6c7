/*
 * Keeps one caret per thread in that thread's queue, under the queue's mutex. CreateCaret fills it
 * in, and the calls that move, show, hide or end it go through ChangeCaret, which fails when no
 * caret exists. ShownCaretOf reads the caret of a window's thread, and CaretInPicture turns that
 * into a place in the top-level window's picture.
 */
#include "platform/ui/core/caret.h"

#include <algorithm>

#include "platform/ui/core/input.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int32_t kBorderPixels = 1;  // a window border's width and height

// Runs `change` on the calling thread's caret, when it has one.
template <typename Change>
bool ChangeCaret(Change change) {
  auto me = CurrentQueue();
  // The lock is needed even for the thread's own caret, since other threads can read it through
  // ShownCaretOf.
  std::lock_guard lock(me->mutex);
  if (!me->caret.window) return false;
  return change(me->caret);
}

// Whether the window and each of its ancestors up to its top-level window are shown.
bool ShownWithAncestors(HWND window) {
  // A chain of children that ends before a window without WS_CHILD counts as hidden.
  for (HWND at = window; at; at = GetParent(at)) {
    if (!IsWindowVisible(at)) return false;
    if (!(StyleOf(at) & WS_CHILD)) return true;
  }
  return false;
}

}  // namespace

bool CreateCaret(HWND handle, int32_t width, int32_t height) {
  auto window = LockWindow(handle);
  auto me = CurrentQueue();
  if (!window || window->owner.lock() != me) return false;
  std::lock_guard lock(me->mutex);
  // The final 1 is the hide count, so one ShowCaret makes a new caret visible.
  me->caret = {handle, width > 0 ? width : kBorderPixels, height > 0 ? height : kBorderPixels,
               POINT{}, 1};
  return true;
}

bool DestroyCaret() {
  return ChangeCaret([](Caret& caret) {
    caret = {};
    return true;
  });
}

bool ShowCaret(HWND window) {
  return ChangeCaret([&](Caret& caret) {
    if (window && window != caret.window) return false;
    // The count stops at zero, so extra shows are not saved up: after two shows, one hide still
    // hides the caret.
    caret.hidden = std::max(0, caret.hidden - 1);
    return true;
  });
}

bool HideCaret(HWND window) {
  return ChangeCaret([&](Caret& caret) {
    if (window && window != caret.window) return false;
    ++caret.hidden;
    return true;
  });
}

bool SetCaretPos(int32_t x, int32_t y) {
  return ChangeCaret([&](Caret& caret) {
    caret.at = {x, y};
    return true;
  });
}

bool GetCaretPos(POINT* point) {
  return point && ChangeCaret([&](Caret& caret) {
           *point = caret.at;
           return true;
         });
}

uint32_t GetCaretBlinkTime() { return kCaretBlinkMs; }

std::optional<ShownCaret> ShownCaretOf(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return std::nullopt;
  auto queue = window->owner.lock();
  if (!queue) return std::nullopt;
  Caret caret;
  {
    // Copied under the lock and released before the visibility walk, so the mutex is not held
    // during those window calls.
    std::lock_guard lock(queue->mutex);
    caret = queue->caret;
  }
  if (!caret.window || caret.hidden > 0 || !ShownWithAncestors(caret.window)) return std::nullopt;
  return ShownCaret{caret.window,
                    {caret.at.x, caret.at.y, caret.at.x + caret.width, caret.at.y + caret.height}};
}

RECT CaretInPicture(HWND top_level) {
  const std::optional<ShownCaret> caret = ShownCaretOf(top_level);
  // The thread's caret may be in another of its top-level windows.
  if (!caret || GetAncestor(caret->window, GA_ROOT) != top_level) return {};
  const POINT client = ClientOrigin(caret->window);
  const RECT window = GetWindowRect(top_level);
  // Offset of the client area from the picture's corner: a window at (100, 50) with its client
  // origin at (125, 90) gives 25 and 40.
  const int32_t dx = client.x - window.left, dy = client.y - window.top;
  RECT client_area = GetClientRect(caret->window);
  RECT at = caret->rect;
  OffsetRect(&client_area, dx, dy);
  OffsetRect(&at, dx, dy);
  RECT shown;
  IntersectRect(&shown, &at, &client_area);
  return shown;
}

void InvertPixels(gdi::Image& picture, const RECT& rect) {
  const RECT whole = {0, 0, static_cast<int32_t>(picture.width),
                      static_cast<int32_t>(picture.height)};
  RECT inside;
  // Clipping comes first because a negative left or top would turn into a huge index in the size_t
  // casts below.
  IntersectRect(&inside, &rect, &whole);
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.RowBytes();
    for (size_t i = static_cast<size_t>(inside.left) * picture.channels;
         i < static_cast<size_t>(inside.right) * picture.channels; ++i)
      row[i] = static_cast<uint8_t>(~row[i]);
  }
}

}  // namespace qvk::ui
