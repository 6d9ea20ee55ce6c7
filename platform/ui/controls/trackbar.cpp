#include "platform/ui/controls/trackbar.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int kDefaultMaximum = 100;  // the range Windows starts with: 0 to 100
constexpr int kDefaultPageSize = 20;
constexpr int kDefaultLineSize = 1;
constexpr int32_t kThumbHalf = 5;  // pixels either side of the thumb's centre line
constexpr int32_t kChannelHalf = 2;
constexpr int32_t kTickLength = 3;

struct TrackbarState {
  mutable std::mutex mutex;
  int minimum = 0;
  int maximum = kDefaultMaximum;
  int position = 0;
  int tickFrequency = 1;
  int pageSize = kDefaultPageSize;
  int lineSize = kDefaultLineSize;

  int Clamp(int value) const { return std::clamp(value, minimum, std::max(minimum, maximum)); }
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
    case TBM_GETPAGESIZE:
    case TBM_SETPAGESIZE:
      return &TrackbarState::pageSize;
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

struct Scale {
  int minimum = 0, maximum = 0;
};
int32_t PixelOf(int position, const Scale& scale, const Channel& channel) {
  const int span = scale.maximum - scale.minimum;
  if (span <= 0) return channel.start;
  return channel.start + static_cast<int32_t>(static_cast<int64_t>(position - scale.minimum) *
                                              (channel.end - channel.start) / span);
}

void Notify(HWND trackbar, uint16_t code, int position) {
  HWND parent = GetParent(trackbar);
  if (!parent) return;
  SendMessageW(parent, Vertical(trackbar) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<uint16_t>(position)),
               reinterpret_cast<LPARAM>(trackbar));
}

// Moves the thumb as a person did; the parent hears of it.
void MoveByPerson(HWND trackbar, TrackbarState& state, int target, bool slide) {
  int position = 0, before = 0;
  {
    std::lock_guard lock(state.mutex);
    before = state.position;
    state.position = position = state.Clamp(target);
  }
  InvalidateRect(trackbar, true);
  if (slide) {
    Notify(trackbar, TB_THUMBTRACK, position);
    Notify(trackbar, TB_THUMBPOSITION, position);
  } else {
    Notify(trackbar, target < before ? TB_PAGEUP : TB_PAGEDOWN, 0);
  }
  Notify(trackbar, TB_ENDTRACK, 0);
}

LRESULT TrackbarMessage(HWND trackbar, TrackbarState& state, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  switch (message) {
    case TBM_GETPOS:
    case TBM_GETRANGEMIN:
    case TBM_GETRANGEMAX:
    case TBM_GETPAGESIZE:
    case TBM_GETLINESIZE: {
      std::lock_guard lock(state.mutex);
      return state.*ValueOf(message);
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
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE: {
      std::lock_guard lock(state.mutex);
      return std::exchange(state.*ValueOf(message), static_cast<int>(lparam));
    }
    case kSlideMessage:
      MoveByPerson(trackbar, state, static_cast<int>(lparam), true);
      return 0;
    case WM_LBUTTONDOWN: {
      // A click beside the thumb moves it one page towards the click.
      const bool vertical = Vertical(trackbar);
      const auto x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)));
      const auto y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)));
      int target = 0;
      {
        std::lock_guard lock(state.mutex);
        const int32_t thumb = PixelOf(state.position, {state.minimum, state.maximum},
                                      ChannelOf(GetClientRect(trackbar), vertical));
        const int32_t at = vertical ? y : x;
        if (at >= thumb - kThumbHalf && at <= thumb + kThumbHalf) return 0;
        target = at < thumb ? state.position - state.pageSize : state.position + state.pageSize;
      }
      SetFocus(trackbar);
      MoveByPerson(trackbar, state, target, false);
      return 0;
    }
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
  return {state->position, state->minimum, state->maximum, state->tickFrequency, state->pageSize};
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
    for (int value = scale.minimum; value <= scale.maximum; value += frequency) {
      const int32_t at = PixelOf(value, scale, channel);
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
  return true;
}

const BuiltInClass kTrackbar({kTrackbarClass, TrackbarProc, PaintTrackbar});

}  // namespace

}  // namespace qvk::ui
