#include "platform/ui/controls/trackbar.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int kDefaultMaximum = 100;  // the range Windows starts with: 0 to 100
constexpr int kPageFraction = 5;      // the default page: a fifth of the range
constexpr int kDefaultLineSize = 1;
constexpr int32_t kThumbHalf = 5;  // pixels either side of the thumb's centre line
constexpr int32_t kChannelHalf = 2;
constexpr int32_t kTickLength = 3;
// A press held on the channel pages again after the first delay, then at
// each repeat, while the pointer lies beyond the thumb.
constexpr uintptr_t kPageTimerId = 1;
constexpr uint32_t kPageFirstDelayMs = 500;
constexpr uint32_t kPageRepeatMs = 100;

// What a press of the left button is doing until it is let go.
enum class Press { kNone, kThumb, kChannel };

struct TrackbarState {
  mutable std::mutex mutex;
  int minimum = 0;
  int maximum = kDefaultMaximum;
  int position = 0;
  int tickFrequency = 1;
  std::optional<int> pageSize;  // none set: a fifth of the range, following it
  int lineSize = kDefaultLineSize;
  Press press = Press::kNone;
  int32_t grab = 0;        // kThumb: where along the thumb the pointer took it
  int direction = 0;       // kChannel: +1 paging towards the maximum, -1 the minimum
  int32_t pointer = 0;     // kChannel: the pointer along the channel
  bool repeating = false;  // kChannel: the first delay is over

  // Wide: a position and a program's line or page size may pass an int's end.
  int Clamp(int64_t value) const {
    return static_cast<int>(std::clamp<int64_t>(value, minimum, std::max(minimum, maximum)));
  }
  int PageSize() const {
    return pageSize.value_or(
        static_cast<int>(std::max<int64_t>(1, (int64_t{maximum} - minimum) / kPageFraction)));
  }
};

// The value a TBM_GET* message reads, or a one-value TBM_SET* writes.
int TrackbarState::*ValueOf(UINT message) {
  switch (message) {
    case TBM_GETPOS:
    case TBM_SETPOS:
      return &TrackbarState::position;
    case TBM_GETRANGEMIN:
    case TBM_SETRANGEMIN:
      return &TrackbarState::minimum;
    case TBM_GETRANGEMAX:
    case TBM_SETRANGEMAX:
      return &TrackbarState::maximum;
    default:  // TBM_GETLINESIZE, TBM_SETLINESIZE
      return &TrackbarState::lineSize;
  }
}

TrackbarState* TrackbarOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kTrackbarClass)) return nullptr;
  return ControlState<TrackbarState>(window.get());
}

bool Vertical(HWND trackbar) { return (StyleOf(trackbar) & TBS_VERT) != 0; }

// The channel's usable length in pixels, from the thumb's centre at the
// minimum to its centre at the maximum.
struct Channel {
  int32_t start = 0, end = 0;
};
Channel ChannelOf(const RECT& client, bool vertical) {
  const int32_t length = vertical ? client.height() : client.width();
  return {kThumbHalf, std::max<int32_t>(kThumbHalf, length - 1 - kThumbHalf)};
}
Channel ChannelOf(HWND trackbar) { return ChannelOf(GetClientRect(trackbar), Vertical(trackbar)); }

struct Scale {
  int minimum = 0, maximum = 0;
};
Scale ScaleOf(const TrackbarState& state) { return {state.minimum, state.maximum}; }

// Wide: the ends of a range set as 32-bit numbers may lie an int's range apart.
int64_t SpanOf(const Scale& scale) { return int64_t{scale.maximum} - scale.minimum; }

int32_t PixelOf(int position, const Scale& scale, const Channel& channel) {
  const int64_t span = SpanOf(scale);
  if (span <= 0) return channel.start;
  return channel.start + static_cast<int32_t>((int64_t{position} - scale.minimum) *
                                              (channel.end - channel.start) / span);
}

// The position whose thumb's centre lies nearest to `pixel` along the channel.
int PositionAt(int32_t pixel, const Scale& scale, const Channel& channel) {
  const int64_t span = SpanOf(scale);
  const int32_t length = channel.end - channel.start;
  if (span <= 0 || length <= 0) return scale.minimum;
  const int64_t offset = std::clamp(pixel, channel.start, channel.end) - channel.start;
  // PixelOf(below) <= pixel <= PixelOf(below + 1): the nearer of the two.
  const int below = static_cast<int>(scale.minimum + offset * span / length);
  const int above = std::min(below + 1, scale.maximum);
  return pixel - PixelOf(below, scale, channel) <= PixelOf(above, scale, channel) - pixel ? below
                                                                                          : above;
}

// A mouse message's point along the channel.
int32_t AlongChannel(HWND trackbar, LPARAM lparam) {
  const POINT point = PointOf(lparam);
  return Vertical(trackbar) ? point.y : point.x;
}

// The parent hears of a person's move: WM_HSCROLL (WM_VSCROLL) with the
// code, the position in the high word for the thumb's codes.
void Notify(HWND trackbar, uint16_t code, int position = 0) {
  HWND parent = GetParent(trackbar);
  if (!parent) return;
  SendMessageW(parent, Vertical(trackbar) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<uint16_t>(position)),
               reinterpret_cast<LPARAM>(trackbar));
}

// Puts the thumb at `target` (clamped); false when that is where it was.
bool MoveThumb(HWND trackbar, TrackbarState& state, int64_t target) {
  {
    std::lock_guard lock(state.mutex);
    const int to = state.Clamp(target);
    if (to == state.position) return false;
    state.position = to;
  }
  InvalidateRect(trackbar, true);
  return true;
}

int PositionOf(const TrackbarState& state) {
  std::lock_guard lock(state.mutex);
  return state.position;
}

// A key's move: the code the parent hears and where the thumb goes.
struct KeyMove {
  uint16_t code = 0;
  int64_t target = 0;
};
std::optional<KeyMove> MoveOfKey(WPARAM key, const TrackbarState& state) {
  std::lock_guard lock(state.mutex);
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      return KeyMove{TB_LINEUP, int64_t{state.position} - state.lineSize};
    case VK_RIGHT:
    case VK_DOWN:
      return KeyMove{TB_LINEDOWN, int64_t{state.position} + state.lineSize};
    case VK_PRIOR:
      return KeyMove{TB_PAGEUP, int64_t{state.position} - state.PageSize()};
    case VK_NEXT:
      return KeyMove{TB_PAGEDOWN, int64_t{state.position} + state.PageSize()};
    case VK_HOME:
      return KeyMove{TB_TOP, state.minimum};
    case VK_END:
      return KeyMove{TB_BOTTOM, state.maximum};
    default:
      return std::nullopt;
  }
}

// A key held moves the thumb at each of its presses; nothing is heard of a
// press that finds the thumb already where it would go. Letting the key go
// ends the move.
LRESULT TrackbarKey(HWND trackbar, TrackbarState& state, UINT message, WPARAM key, LPARAM lparam) {
  const std::optional<KeyMove> move = MoveOfKey(key, state);
  if (!move) return DefWindowProcW(trackbar, message, key, lparam);
  if (message == WM_KEYUP) {
    Notify(trackbar, TB_ENDTRACK);
  } else if (MoveThumb(trackbar, state, move->target)) {
    Notify(trackbar, move->code);
  }
  return 0;
}

// One page towards the pointer held on the channel, while it lies beyond
// the thumb in the direction the press began.
void PageTowardsPointer(HWND trackbar, TrackbarState& state) {
  const Channel channel = ChannelOf(trackbar);
  int64_t target = 0;
  int direction = 0;
  {
    std::lock_guard lock(state.mutex);
    const int32_t thumb = PixelOf(state.position, ScaleOf(state), channel);
    const bool beyond = state.direction > 0 ? state.pointer > thumb + kThumbHalf
                                            : state.pointer < thumb - kThumbHalf;
    if (!beyond) return;
    direction = state.direction;
    target = state.position + int64_t{direction} * state.PageSize();
  }
  if (MoveThumb(trackbar, state, target)) Notify(trackbar, direction > 0 ? TB_PAGEDOWN : TB_PAGEUP);
}

// A press takes the focus and the pointer: on the thumb it drags it, on the
// channel beside it it pages towards the press, again while held.
void PressAt(HWND trackbar, TrackbarState& state, int32_t at) {
  SetFocus(trackbar);
  const Channel channel = ChannelOf(trackbar);
  bool on_thumb = false;
  {
    std::lock_guard lock(state.mutex);
    const int32_t thumb = PixelOf(state.position, ScaleOf(state), channel);
    on_thumb = at >= thumb - kThumbHalf && at <= thumb + kThumbHalf;
    state.press = on_thumb ? Press::kThumb : Press::kChannel;
    state.grab = at - thumb;
    state.direction = at < thumb ? -1 : 1;
    state.pointer = at;
    state.repeating = false;
  }
  SetCapture(trackbar);
  if (on_thumb) return;
  PageTowardsPointer(trackbar, state);
  SetTimer(trackbar, kPageTimerId, kPageFirstDelayMs);
}

// The pointer moved while pressed: a dragged thumb follows it.
void PointerAt(HWND trackbar, TrackbarState& state, int32_t at) {
  const Channel channel = ChannelOf(trackbar);
  int target = 0;
  {
    std::lock_guard lock(state.mutex);
    state.pointer = at;
    if (state.press != Press::kThumb) return;
    target = PositionAt(at - state.grab, ScaleOf(state), channel);
  }
  if (MoveThumb(trackbar, state, target)) Notify(trackbar, TB_THUMBTRACK, target);
}

// The press is let go (or its capture lost): a drag ends where the thumb is.
void EndPress(HWND trackbar, TrackbarState& state) {
  Press ended = Press::kNone;
  {
    std::lock_guard lock(state.mutex);
    ended = std::exchange(state.press, Press::kNone);
  }
  if (ended == Press::kNone) return;
  KillTimer(trackbar, kPageTimerId);
  if (GetCapture() == trackbar) ReleaseCapture();
  if (ended == Press::kThumb) Notify(trackbar, TB_THUMBPOSITION, PositionOf(state));
  Notify(trackbar, TB_ENDTRACK);
}

void PageTimer(HWND trackbar, TrackbarState& state) {
  bool paging = false, first = false;
  {
    std::lock_guard lock(state.mutex);
    paging = state.press == Press::kChannel;
    first = paging && !std::exchange(state.repeating, true);
  }
  if (!paging) {
    KillTimer(trackbar, kPageTimerId);
    return;
  }
  if (GetCapture() != trackbar) return EndPress(trackbar, state);  // taken by another window
  if (first) SetTimer(trackbar, kPageTimerId, kPageRepeatMs);
  PageTowardsPointer(trackbar, state);
}

LRESULT TrackbarMessage(HWND trackbar, TrackbarState& state, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  switch (message) {
    case TBM_GETPOS:
    case TBM_GETRANGEMIN:
    case TBM_GETRANGEMAX:
    case TBM_GETLINESIZE: {
      std::lock_guard lock(state.mutex);
      return state.*ValueOf(message);
    }
    case TBM_GETPAGESIZE: {
      std::lock_guard lock(state.mutex);
      return state.PageSize();
    }
    case TBM_SETPOS:
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      {
        std::lock_guard lock(state.mutex);
        if (message == TBM_SETRANGE) {
          state.minimum = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)));
          state.maximum = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)));
        } else {
          state.*ValueOf(message) = static_cast<int>(lparam);
        }
        state.position = state.Clamp(state.position);
      }
      if (wparam) InvalidateRect(trackbar, true);
      return 0;
    }
    case TBM_SETTICFREQ: {
      std::lock_guard lock(state.mutex);
      state.tickFrequency = std::max(1, static_cast<int>(wparam));
      return 0;
    }
    case TBM_SETPAGESIZE: {
      std::lock_guard lock(state.mutex);
      const int before = state.PageSize();
      state.pageSize = static_cast<int>(lparam);
      return before;
    }
    case TBM_SETLINESIZE: {
      std::lock_guard lock(state.mutex);
      return std::exchange(state.lineSize, static_cast<int>(lparam));
    }
    case kSlideMessage: {
      MoveThumb(trackbar, state, lparam);
      Notify(trackbar, TB_THUMBTRACK, PositionOf(state));
      Notify(trackbar, TB_THUMBPOSITION, PositionOf(state));
      Notify(trackbar, TB_ENDTRACK);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
    case WM_KEYUP:
      return TrackbarKey(trackbar, state, message, wparam, lparam);
    case WM_LBUTTONDOWN:
      EndPress(trackbar, state);  // a press whose release never came
      PressAt(trackbar, state, AlongChannel(trackbar, lparam));
      return 0;
    case WM_MOUSEMOVE:
      PointerAt(trackbar, state, AlongChannel(trackbar, lparam));
      return 0;
    case WM_LBUTTONUP:
      EndPress(trackbar, state);
      return 0;
    case WM_TIMER:
      if (wparam != kPageTimerId) return DefWindowProcW(trackbar, message, wparam, lparam);
      PageTimer(trackbar, state);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:  // the focus mark comes or goes
      InvalidateRect(trackbar, true);
      return 0;
    default:
      return DefWindowProcW(trackbar, message, wparam, lparam);
  }
}

LRESULT TrackbarProc(HWND trackbar, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<TrackbarState>(trackbar, message, wparam, lparam, TrackbarMessage);
}

}  // namespace

TrackbarView Trackbar_View(HWND trackbar) {
  auto window = LockWindow(trackbar);
  TrackbarState* state = TrackbarOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  return {state->position, state->minimum, state->maximum, state->tickFrequency, state->PageSize()};
}

bool Trackbar_Slide(HWND trackbar, int position) {
  if (!HasClass(trackbar, kTrackbarClass)) return false;
  return PostMessageW(trackbar, kSlideMessage, 0, position);
}

namespace {

bool PaintTrackbar(Canvas& canvas, HWND trackbar, const RECT& place, const RECT&) {
  auto window = LockWindow(trackbar);
  TrackbarState* state = TrackbarOf(window);
  if (!state) return false;
  Scale scale;
  int position = 0, frequency = 1;
  {
    std::lock_guard lock(state->mutex);
    scale = {state->minimum, state->maximum};
    position = state->position;
    frequency = state->tickFrequency;
  }
  const uint32_t style = StyleOf(trackbar);
  const bool vertical = (style & TBS_VERT) != 0;
  const RECT client = {0, 0, place.width(), place.height()};
  const Channel channel = ChannelOf(client, vertical);
  const bool enabled = IsWindowEnabled(trackbar);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF thumb_color = enabled ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_GRAYTEXT);
  // Along the channel: a, across it: b (both relative to `place`).
  auto rect = [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
    return vertical ? RECT{place.left + b0, place.top + a0, place.left + b1, place.top + a1}
                    : RECT{place.left + a0, place.top + b0, place.left + a1, place.top + b1};
  };
  const int32_t across = vertical ? place.width() : place.height();
  const int32_t middle = across / 2;
  canvas.Fill(rect(channel.start, middle - kChannelHalf, channel.end + 1, middle + kChannelHalf),
              GetSysColor(COLOR_BTNHIGHLIGHT));
  canvas.Frame(rect(channel.start, middle - kChannelHalf, channel.end + 1, middle + kChannelHalf),
               shadow);
  if (!(style & TBS_NOTICKS) && scale.maximum > scale.minimum) {
    for (int64_t value = scale.minimum; value <= scale.maximum; value += frequency) {
      const int32_t at = PixelOf(static_cast<int>(value), scale, channel);
      canvas.Fill(rect(at, across - 1 - kTickLength, at + 1, across - 1), shadow);
      if (style & TBS_BOTH) canvas.Fill(rect(at, 1, at + 1, 1 + kTickLength), shadow);
    }
  }
  const int32_t at = PixelOf(position, scale, channel);
  const int32_t thumb_depth = std::max<int32_t>(middle - kTickLength - 1, kChannelHalf + 1);
  const RECT thumb =
      rect(at - kThumbHalf + 1, middle - thumb_depth, at + kThumbHalf, middle + thumb_depth);
  canvas.Fill(thumb, thumb_color);
  canvas.Frame(thumb, shadow);
  if (ShowsFocusMark(trackbar)) canvas.FocusRect(place);
  return true;
}

const BuiltInClass kTrackbar({kTrackbarClass, TrackbarProc, PaintTrackbar});

}  // namespace

}  // namespace qvk::ui
