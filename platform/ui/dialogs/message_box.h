#pragma once
// Message boxes of the headless window layer. Nothing is shown: each call is
// recorded and answered by what a test set (message_box_testing.h; IDOK when
// nothing was set); the text also goes to the debug output, so a person
// running a program sees it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::ui {

struct Window;  // a window of the window layer
using HWND = Window*;

inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_OKCANCEL = 0x00000001;
inline constexpr uint32_t MB_YESNO = 0x00000004;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr uint32_t MB_ICONQUESTION = 0x00000020;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x00001000;
inline constexpr uint32_t MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// MessageBoxW: blocks the calling thread until answered; the answer.
int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption, uint32_t type);

struct MessageBoxCall {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  uint32_t type = 0;
  int answer = 0;
  uint32_t processId = 0;  // the process that opened it (boxes of the host root)
};

// ---- Message boxes of a program run as its own process ----
// As on Windows, a program's message box is a window that a person (or a
// test driving the desktop) sees and answers.
// Here: every message box of a process of the host root that has no stand-in
// of its own is written to the host root ("ui/message-boxes/calls", one a
// line: caption, type, process id, text). Without HostMessageBoxes::Enable,
// and off a desktop, it is answered IDOK at once. Once a test (or `uiview
// boxes --hold`) has called Enable, or while the process's windows are on a
// desktop (presenter.h), boxes are held: each is a modal dialog of its process,
// titled with its caption (its icon a framed sign, id 20; its text id
// 0xFFFF; its buttons IDOK, IDCANCEL, IDYES, IDNO), that the window directory
// lists, dumps and snaps and a click on a button answers; and the n-th
// answer a test gives through Answer goes to the n-th box of the host root
// (given ahead of the box or while it is open) that is not answered yet. A
// box that gets no answer within kHostBoxWaitMs is closed: IDCANCEL when it
// has a Cancel button, IDNO for Yes/No, else IDOK; on a desktop a box waits
// for its answer (a person's click or key, or the host root's) however long.
inline constexpr uint32_t kHostBoxWaitMs = 60'000;

class HostMessageBoxes {
 public:
  // Starts holding boxes (and forgets earlier boxes and answers).
  static bool Enable();
  static bool Enabled();
  // The answer for the first box (opened or still to come) not yet answered.
  static bool Answer(int answer);
  // The answer of box `number` (0 first); false when it has one already.
  static bool AnswerBox(size_t number, int answer);
  // Box `number`'s answer once it has one (0: closed without one).
  static std::optional<int> AnswerOf(size_t number);
  // The boxes opened so far, in order; `answer` is 0 for a box still open.
  static std::vector<MessageBoxCall> Calls();
  // True once at least `count` boxes were opened (bounded).
  static bool WaitForCalls(size_t count, uint32_t timeout_ms);
};

// Used by MessageBoxW: the answer of a box of this process without a stand-in.
int AnswerHostMessageBox(const MessageBoxCall& call);

}  // namespace qvk::ui
