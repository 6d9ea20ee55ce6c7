// A held message box: a modal dialog of its own process, titled with the
// box's caption, showing its icon, its text and its buttons.
#include "platform/ui/dialogs/held_boxes.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/dialogs/dialog.h"

namespace qvk::ui {
namespace {

// The box's layout in dialog units.
constexpr int16_t kMargin = 7;
constexpr int16_t kIconSize = 20;
// The icon ends at 7 + 20 = 27 units, so text starting at 36 leaves a gap of 9.
constexpr int16_t kTextAfterIcon = 36;
constexpr int16_t kCharWidth = 4;  // the system font's average character
constexpr int16_t kLineHeight = 8;
constexpr int16_t kMinTextWidth = 40;
constexpr int16_t kMaxTextWidth = 240;
constexpr int16_t kButtonWidth = 50;
constexpr int16_t kButtonHeight = 14;
constexpr int16_t kButtonGap = 4;
constexpr int16_t kButtonsBelowText = 10;

struct BoxButton {
  int id;
  const char16_t* text;
};

// Order matters: the front button becomes the default one in BoxTemplate and is what Return
// answers in AnswerOfCommand. A button set without a case here gets OK alone.
std::vector<BoxButton> ButtonsOf(uint32_t type) {
  switch (type & kMessageBoxButtonsMask) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

// The icon drawn as a sign in a frame: stop, question, exclamation, information.
const char16_t* IconSign(uint32_t type) {
  switch (type & kMessageBoxIconMask) {
    case MB_ICONERROR:
      return u"X";
    case MB_ICONQUESTION:
      return u"?";
    case MB_ICONWARNING:
      return u"!";
    case MB_ICONINFORMATION:
      return u"i";
    default:
      // Null means no icon: BoxTemplate then adds no icon item and starts the text at the margin.
      return nullptr;
  }
}

// The text's lines as the box wraps them at `width` dialog units.
int16_t WrappedLines(std::u16string_view text, int16_t width) {
  // An estimate from the average character width, not a measurement. A trailing line break counts
  // as one more, empty line.
  int lines = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u'\n', start);
    const std::u16string_view line = text.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    const int units = static_cast<int>(line.size()) * kCharWidth;
    // Rounds up, and an empty line still takes one. At width 240, 100 characters are 400 units:
    // (400 + 239) / 240 gives 2 lines.
    lines += std::max(1, (units + width - 1) / width);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return static_cast<int16_t>(lines);
}

// Counts characters, not units; BoxTemplate multiplies the result by kCharWidth.
int16_t LongestLine(std::u16string_view text) {
  size_t longest = 0, start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    const size_t length = (end == std::u16string_view::npos ? text.size() : end) - start;
    longest = std::max(longest, length);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  // Capped at 240 / 4 = 60 characters before narrowing, so neither the cast nor the caller's
  // multiplication can overflow int16_t, however long the text.
  return static_cast<int16_t>(std::min<size_t>(longest, kMaxTextWidth / kCharWidth));
}

DialogTemplate BoxTemplate(const MessageBoxCall& call) {
  DialogTemplate box;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  box.title = call.caption;
  const char16_t* sign = IconSign(call.type);
  const int16_t text_x = sign ? kTextAfterIcon : kMargin;
  const int16_t text_width = std::clamp<int16_t>(
      static_cast<int16_t>(LongestLine(call.text) * kCharWidth), kMinTextWidth, kMaxTextWidth);
  int16_t text_height = static_cast<int16_t>(WrappedLines(call.text, text_width) * kLineHeight);
  if (sign) {
    box.items.push_back({SS_CENTER | WS_BORDER | WS_VISIBLE, 0, kMargin, kMargin, kIconSize,
                         kIconSize, kBoxIconId, std::u16string(kStaticClass), sign});
    // One or two lines (8 or 16 units) are shorter than the icon, so the icon's 20 units set where
    // the buttons go.
    text_height = std::max(text_height, kIconSize);
  }
  box.items.push_back({SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 0, text_x, kMargin, text_width,
                       text_height, kBoxTextId, std::u16string(kStaticClass), call.text});
  const std::vector<BoxButton> buttons = ButtonsOf(call.type);
  const auto count = static_cast<int16_t>(buttons.size());
  const auto row = static_cast<int16_t>(count * kButtonWidth + (count - 1) * kButtonGap);
  // The wider of text and button row decides. Two buttons make a row of 2 * 50 + 4 = 104, so a
  // short text without an icon gets a box 118 wide, with buttons at x = 7 and 61.
  box.cx = std::max<int16_t>(static_cast<int16_t>(text_x + text_width + kMargin),
                             static_cast<int16_t>(row + 2 * kMargin));
  const auto buttons_y = static_cast<int16_t>(kMargin + text_height + kButtonsBelowText);
  box.cy = static_cast<int16_t>(buttons_y + kButtonHeight + kMargin);
  int16_t x = static_cast<int16_t>((box.cx - row) / 2);
  for (const BoxButton& button : buttons) {
    // Comparing addresses finds the first button, which works because the loop variable is a
    // reference into the vector.
    const uint32_t style =
        WS_VISIBLE | WS_TABSTOP |
        (&button == &buttons.front() ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON);
    box.items.push_back({style, 0, x, buttons_y, kButtonWidth, kButtonHeight,
                         static_cast<uint16_t>(button.id), std::u16string(kButtonClass),
                         button.text});
    x = static_cast<int16_t>(x + kButtonWidth + kButtonGap);
  }
  return box;
}

// What a command of the box answers: its buttons; Return the default (first)
// button; Escape and the close box Cancel, or OK on a box with OK alone.
std::optional<int> AnswerOfCommand(uint32_t type, int id) {
  const std::vector<BoxButton> buttons = ButtonsOf(type);
  for (const BoxButton& button : buttons) {
    if (button.id == id) return id;
  }
  // Reached only when the box has no OK button of its own: on a Yes/No box Return therefore
  // answers Yes.
  if (id == IDOK) return buttons.front().id;
  if (id == IDCANCEL && buttons.size() == 1) return buttons.front().id;
  // Escape on a Yes/No box ends here: no answer, and the box stays open.
  return std::nullopt;
}

// Shared by the dialog procedure and the watcher thread through a shared_ptr, so it lives as long
// as either holds it.
struct HeldBox {
  MessageBoxCall call;
  size_t number = 0;
  std::atomic<bool> stop{false};
  std::thread watcher;
};

}  // namespace

int RunHeldMessageBox(const MessageBoxCall& call, size_t number, HostWait wait) {
  auto held = std::make_shared<HeldBox>();
  held->call = call;
  held->number = number;
  const DialogProc proc = [held, wait](HWND box, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
    switch (message) {
      case WM_INITDIALOG:
        // Started here because the watcher needs the box's window to post to. It only posts,
        // leaving EndDialog to the dialog procedure.
        held->watcher = std::thread([held, box, wait] {
          const bool answered = WaitForHostAnswer(
              held->number, held->stop,
              [box](int answer) {
                PostMessageW(box, kHostAnswerMessage, static_cast<WPARAM>(answer), 0);
              },
              wait);
          // Unanswered in time: the box closes, as a person's close would.
          if (!answered && !held->stop && HostMessageBoxes::AnswerBox(held->number, 0))
            PostMessageW(box, kHostAnswerMessage, 0, 0);
        });
        return 1;
      case kHostAnswerMessage: {
        // Zero stands for a box closed without a button; ClosedAnswer turns it into the result for
        // this box type.
        const int answer = static_cast<int>(wparam);
        EndDialog(box, answer ? answer : ClosedAnswer(held->call.type));
        return 1;
      }
      case WM_COMMAND: {
        const auto answer = AnswerOfCommand(held->call.type, LOWORD(wparam));
        if (!answer) return 1;
        // The person and the host may answer at about the same time. The answer is recorded before
        // the box ends, and if another was recorded first, that one is returned, so record and
        // result agree.
        if (HostMessageBoxes::AnswerBox(held->number, *answer)) {
          EndDialog(box, *answer);
        } else if (const auto given = HostMessageBoxes::AnswerOf(held->number)) {
          EndDialog(box, *given ? *given : ClosedAnswer(held->call.type));  // answered meanwhile
        }
        return 1;
      }
      default:
        return 0;
    }
  };
  const intptr_t answer = DialogBoxIndirectParamW(BoxTemplate(call), call.owner, proc, 0);
  // Set before the join, so that a watcher still waiting is told to stop once the box has ended.
  held->stop = true;
  // Not joinable when WM_INITDIALOG never ran and no watcher was started.
  if (held->watcher.joinable()) held->watcher.join();
  // A result of zero or less names no button, so it counts as a closed box.
  return answer > 0 ? static_cast<int>(answer) : ClosedAnswer(call.type);
}

}  // namespace qvk::ui
