/*
 * Keeps a stepped position for a two-arrow control and mirrors it in a buddy window. Mouse presses
 * and UDM_ messages enter through the window procedure and work on one mutex-guarded state per
 * control. A press becomes a proposal to the parent, and only if that is not refused are the
 * position, the buddy's text and the parent's scroll message updated, in that order. The mutex is
 * not recursive, so it is released before the buddy is rewritten or the parent is messaged, as
 * either may send a message back here.
 */
#include "platform/ui/controls/up_down.h"

#include <algorithm>
#include <mutex>

#include "platform/text/format.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int kDefaultLower = 100;  // the range Windows starts with: 100 to 0
constexpr int kDefaultUpper = 0;
constexpr int kDefaultStep = 1;
// LRESULT of UDM_GETPOS when the buddy shows no number of the range.
constexpr LRESULT kPositionError = 0x10000;

struct UpDownState {
  // Mutable so that functions taking a const state, such as ShowInBuddy, can still lock it.
  mutable std::mutex mutex;
  // Lower may be greater than upper, as it is by default, so code that needs an ordered pair takes
  // the min and max of the two.
  int lower = kDefaultLower;
  int upper = kDefaultUpper;
  int position = 0;
  HWND buddy = nullptr;
  // Step uses only the first entry's nInc; while the list is empty the step is kDefaultStep.
  std::vector<UDACCEL> accels;
};

// The class is checked before the state is fetched, so another control's state is not taken for an
// UpDownState. Null means there is no window or it is of another class.
UpDownState* UpDownOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kUpDownClass)) return nullptr;
  return ControlState<UpDownState>(window.get());
}


std::u16string PositionText(int position, bool thousands) {
  std::u16string digits = text::FormatW(u"%d", position < 0 ? -position : position);
  if (thousands) {
    // Commas go in from the right, while the minus sign is still off and cannot count as a digit.
    // For -1234567 they land at 4 and then 1, giving 1,234,567, and the sign is added last.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), 1, u',');
  }
  return position < 0 ? u"-" + digits : digits;
}

// Takes the lock itself, so the caller must not hold it. Buddy and position are copied out
// together and the text is set after the lock is gone.
void ShowInBuddy(HWND up_down, const UpDownState& state) {
  HWND buddy = nullptr;
  int position = 0;
  {
    std::lock_guard lock(state.mutex);
    buddy = state.buddy;
    position = state.position;
  }
  const uint32_t style = StyleOf(up_down);
  if (buddy && (style & UDS_SETBUDDYINT))
    SetWindowTextW(buddy, PositionText(position, !(style & UDS_NOTHOUSANDS)));
}

// The caller holds the mutex. std::clamp needs its low bound first, which an inverted range such
// as 100 to 0 would not give.
int Clamp(const UpDownState& state, int position) {
  return std::clamp(position, std::min(state.lower, state.upper),
                    std::max(state.lower, state.upper));
}

// The buddy's number (separators allowed), when it is one within the range.
std::optional<int> BuddyNumber(const UpDownState& state) {
  // Reads the state without locking, so the caller must already hold the mutex.
  const std::u16string shown = GetWindowTextW(state.buddy);
  std::u16string digits;
  for (char16_t c : shown) {
    if (c != u',') digits += c;
  }
  int64_t value = 0;
  size_t at = digits.empty() || digits[0] != u'-' ? 0 : 1;
  // Catches an empty text as well as a lone minus sign, neither of which has a digit to read.
  if (at == digits.size()) return std::nullopt;
  for (; at < digits.size(); ++at) {
    // The size is tested before each multiplication, so value cannot overflow int64_t however long
    // the text is.
    if (digits[at] < u'0' || digits[at] > u'9' || value > 0x7FFFFFFF) return std::nullopt;
    value = value * 10 + (digits[at] - u'0');
  }
  if (!digits.empty() && digits[0] == u'-') value = -value;
  const auto position = static_cast<int>(value);
  if (position != Clamp(state, position)) return std::nullopt;
  return position;
}

// The buddy's edge where the arrows sit, and the buddy narrowed for them.
void AttachToBuddy(HWND up_down, HWND buddy) {
  const uint32_t style = StyleOf(up_down);
  if (!buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  // Both rectangles are read before anything moves, because the second move relies on the buddy's
  // old edge. With a buddy from 10 to 90 and arrows 16 wide, right alignment leaves the buddy 64
  // wide and puts the arrows at 74. Right wins if both styles are set.
  const RECT own = GetWindowRect(up_down);
  const RECT other = GetWindowRect(buddy);
  const int32_t width = own.width();
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(buddy, other.left, other.top, other.width() - width, other.height());
    MoveWindow(up_down, other.right - width, other.top, width, other.height());
  } else {
    MoveWindow(buddy, other.left + width, other.top, other.width() - width, other.height());
    MoveWindow(up_down, other.left, other.top, width, other.height());
  }
}

bool Step(HWND up_down, UpDownState& state, bool up) {
  NMUPDOWN change;
  bool wrap = StyleOf(up_down) & UDS_WRAP;
  {
    std::lock_guard lock(state.mutex);
    const int step =
        state.accels.empty() ? kDefaultStep : static_cast<int>(state.accels.front().nInc);
    // As on Windows, a control that shows its position in its buddy steps
    // from the number the buddy shows (a person may have typed it).
    if (StyleOf(up_down) & UDS_SETBUDDYINT) {
      // The number read here stays as the position even if the parent then refuses the step.
      if (const auto shown = BuddyNumber(state)) state.position = *shown;
    }
    change.iPos = state.position;
    // Up moves towards the upper end, whichever way the range runs. For 100 to 0 the comparison is
    // false, so up gives -step and down gives +step.
    change.iDelta = (state.upper >= state.lower) == up ? step : -step;
  }
  change.hdr = {up_down, static_cast<uintptr_t>(GetDlgCtrlID(up_down)), UDN_DELTAPOS};
  HWND parent = GetParent(up_down);
  // SendMessageW returns only after the parent has answered, so a pointer to the local struct is
  // enough. Without a parent the step goes ahead unasked.
  if (parent &&
      SendMessageW(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change)) != 0) {
    return false;  // the parent refused the step
  }
  int position = 0;
  {
    std::lock_guard lock(state.mutex);
    const int low = std::min(state.lower, state.upper), high = std::max(state.lower, state.upper);
    // The position is read again because the lock was open during the notification, and iDelta is
    // taken from the struct so that a parent's change to it counts.
    int next = state.position + change.iDelta;
    // Wrapping jumps to the opposite end and drops the excess: in 0 to 100, 98 plus 5 becomes 0,
    // not 2. Without wrapping the clamp below stops it at 100.
    if (wrap && next > high) next = low;
    if (wrap && next < low) next = high;
    state.position = position = std::clamp(next, low, high);
  }
  // The buddy is updated before the parent hears of the move, so a parent that reads the buddy in
  // its scroll handler finds the new number.
  ShowInBuddy(up_down, state);
  InvalidateRect(up_down, true);
  if (parent) {
    SendMessageW(parent, (StyleOf(up_down) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<uint16_t>(position)),
                 reinterpret_cast<LPARAM>(up_down));
  }
  return true;
}

LRESULT UpDownMessage(HWND up_down, UpDownState& state, UINT message, WPARAM wparam,
                      LPARAM lparam) {
  switch (message) {
    case UDM_SETRANGE:
    case UDM_SETRANGE32: {
      std::lock_guard lock(state.mutex);
      if (message == UDM_SETRANGE) {  // high word the lower end, low word the upper
        // The casts to int16_t restore the sign: a word of 0xFFF6 becomes -10.
        state.lower = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)));
        state.upper = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)));
      } else {
        state.lower = static_cast<int>(static_cast<intptr_t>(wparam));
        state.upper = static_cast<int>(lparam);
      }
      // Keeps the position inside the new range: 80 becomes 50 when the range changes to 0 to 50.
      state.position = Clamp(state, state.position);
      return 0;
    }
    case UDM_GETRANGE: {
      std::lock_guard lock(state.mutex);
      // The same packing as UDM_SETRANGE, so each end is cut to 16 bits; UDM_GETRANGE32 returns
      // them whole.
      return static_cast<LRESULT>(
          MAKEWPARAM(static_cast<uint16_t>(state.upper), static_cast<uint16_t>(state.lower)));
    }
    case UDM_GETRANGE32: {
      std::lock_guard lock(state.mutex);
      if (wparam) *reinterpret_cast<int*>(wparam) = state.lower;
      if (lparam) *reinterpret_cast<int*>(lparam) = state.upper;
      return 0;
    }
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int previous = 0;
      {
        std::lock_guard lock(state.mutex);
        previous = state.position;
        // UDM_SETPOS uses just the low word, sign-extended, so 0xFFFF means -1, while UDM_SETPOS32
        // takes the full int.
        state.position = Clamp(
            state, message == UDM_SETPOS ? static_cast<int16_t>(lparam) : static_cast<int>(lparam));
      }
      ShowInBuddy(up_down, state);
      InvalidateRect(up_down, true);
      return previous;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      std::lock_guard lock(state.mutex);
      if (state.buddy && (StyleOf(up_down) & UDS_SETBUDDYINT)) {
        const auto number = BuddyNumber(state);
        if (message == UDM_GETPOS32 && lparam) *reinterpret_cast<int*>(lparam) = number ? 0 : 1;
        // The last good position is still returned beside the error: with 7 stored and letters in
        // the buddy, UDM_GETPOS gives 0x10007.
        if (!number)
          return message == UDM_GETPOS ? kPositionError | static_cast<uint16_t>(state.position)
                                       : state.position;
        // Reading also stores the typed number, so later steps and views start from it.
        state.position = *number;
      }
      return message == UDM_GETPOS ? static_cast<uint16_t>(state.position) : state.position;
    }
    case UDM_SETBUDDY: {
      HWND previous = nullptr;
      {
        std::lock_guard lock(state.mutex);
        previous = state.buddy;
        state.buddy = reinterpret_cast<HWND>(wparam);
      }
      // Moves both windows after the lock is released. A null buddy is stored too, and then
      // nothing is moved.
      AttachToBuddy(up_down, reinterpret_cast<HWND>(wparam));
      return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY: {
      std::lock_guard lock(state.mutex);
      return reinterpret_cast<LRESULT>(state.buddy);
    }
    case UDM_SETACCEL: {
      const auto* accels = reinterpret_cast<const UDACCEL*>(lparam);
      // A null list is accepted only with a count of zero, which empties the stored list and
      // brings back the default step.
      if (!accels && wparam) return 0;
      std::lock_guard lock(state.mutex);
      state.accels.assign(accels, accels + wparam);
      return 1;
    }
    case UDM_GETACCEL: {
      std::lock_guard lock(state.mutex);
      auto* out = reinterpret_cast<UDACCEL*>(lparam);
      // Copies no more than the caller has room for but returns the full count, so a call with a
      // null pointer can ask for the size first.
      const size_t count = std::min<size_t>(wparam, state.accels.size());
      if (out) std::copy_n(state.accels.begin(), count, out);
      return static_cast<LRESULT>(state.accels.size());
    }
    case WM_LBUTTONDOWN: {
      // The upper half is the up arrow (the right half when horizontal).
      const RECT client = GetClientRect(up_down);
      const auto x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)));
      const auto y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)));
      // With a height of 20, rows 0 to 9 are up and row 10 onwards is down; with a width of 20,
      // column 10 onwards is up.
      const bool up =
          (StyleOf(up_down) & UDS_HORZ) ? x >= client.width() / 2 : y < client.height() / 2;
      Step(up_down, state, up);
      return 0;
    }
    default:
      return DefWindowProcW(up_down, message, wparam, lparam);
  }
}

LRESULT UpDownProc(HWND up_down, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result =
      ProcWithState<UpDownState>(up_down, message, wparam, lparam, UpDownMessage);
  // Runs after WM_CREATE has gone through ProcWithState, and sends UDM_SETBUDDY so that an
  // automatic buddy is stored and aligned just like one set by a caller.
  if (message == WM_CREATE && (StyleOf(up_down) & UDS_AUTOBUDDY)) {
    // The buddy: the sibling made just before.
    const std::vector<HWND> siblings = GetChildren(GetParent(up_down));
    const auto at = std::find(siblings.begin(), siblings.end(), up_down);
    // A first child has no sibling before it and gets no buddy; the test also keeps at - 1 inside
    // the vector.
    if (at != siblings.end() && at != siblings.begin())
      SendMessageW(up_down, UDM_SETBUDDY, reinterpret_cast<WPARAM>(*(at - 1)), 0);
  }
  return result;
}

}  // namespace

UpDownView UpDown_View(HWND up_down) {
  auto window = LockWindow(up_down);
  UpDownState* state = UpDownOf(window);
  if (!state) return {};
  // One lock covers all four fields, so the view never mixes values from before and after a
  // change.
  std::lock_guard lock(state->mutex);
  return {state->position, state->lower, state->upper, state->buddy};
}

bool UpDown_Click(HWND up_down, bool up) {
  const RECT client = GetClientRect(up_down);
  const bool horizontal = StyleOf(up_down) & UDS_HORZ;
  // Aims at the middle of the chosen half, to match the split in WM_LBUTTONDOWN. On a 16 by 20
  // vertical control, up is (8, 5) and down is (8, 15).
  const int32_t x =
      horizontal ? (up ? client.width() * 3 / 4 : client.width() / 4) : client.width() / 2;
  const int32_t y =
      horizontal ? client.height() / 2 : (up ? client.height() / 4 : client.height() * 3 / 4);
  // The messages are posted, so the step happens when they are dispatched, not before this
  // returns. True means both were queued, not that the position moved.
  return PostMessageW(
             up_down, WM_LBUTTONDOWN, 0,
             static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y)))) &&
         PostMessageW(up_down, WM_LBUTTONUP, 0, 0);
}

namespace {

bool PaintUpDown(Canvas& canvas, HWND up_down, const RECT& place, const RECT&) {
  const bool horizontal = StyleOf(up_down) & UDS_HORZ;
  const COLORREF ink =
      IsWindowEnabled(up_down) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  canvas.Fill(place, GetSysColor(COLOR_BTNFACE));
  canvas.Frame(place, GetSysColor(COLOR_BTNSHADOW));
  const int32_t cx = place.left + place.width() / 2;
  const int32_t cy = place.top + place.height() / 2;
  if (horizontal) {
    canvas.Line(cx, place.top, cx, place.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
    for (int32_t i = 0; i < 4; ++i) {  // left and right arrows
      // Each arrow is four lines growing from a point at i = 0 to a reach of 3 on either side of
      // the centre. The left one starts at its left tip and the right one mirrors it.
      canvas.Line(place.left + place.width() / 4 - 2 + i, cy - i,
                  place.left + place.width() / 4 - 2 + i, cy + i, ink);
      canvas.Line(place.right - place.width() / 4 + 1 - i, cy - i,
                  place.right - place.width() / 4 + 1 - i, cy + i, ink);
    }
    return true;
  }
  canvas.Line(place.left, cy, place.right - 1, cy, GetSysColor(COLOR_BTNSHADOW));
  // The arrows sit near the quarter points. With a height of 20 from top 0, the up arrow runs from
  // its tip on row 3 to its base on row 6, and the down arrow from its tip on row 16 up to row 13.
  const int32_t up_y = place.top + place.height() / 4 - 1;
  const int32_t down_y = place.bottom - place.height() / 4 + 1;
  for (int32_t i = 0; i < 4; ++i) {  // the up and down arrows
    canvas.Line(cx - i, up_y + i - 1, cx + i, up_y + i - 1, ink);
    canvas.Line(cx - i, down_y - i, cx + i, down_y - i, ink);
  }
  return true;
}

const BuiltInClass kUpDown({kUpDownClass, UpDownProc, PaintUpDown});

}  // namespace

}  // namespace qvk::ui
