#pragma once
// Message boxes of the headless window layer. Nothing is shown: each call is
// recorded and answered by what a test set (message_box_testing.h; IDOK when
// nothing was set); the text also goes to the debug output, so a person
// running a program sees it.
#include <cstdint>
#include <functional>
#include <memory>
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
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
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
};

// ---- Message boxes of a program run as its own process ----
// As on Windows, a program's message box is a window that a person (or a
// test driving the desktop) sees and answers.
// Here: once a test has called HostMessageBoxes::Enable, every message box
// of a process of the host root that has no stand-in of its own is written
// to the host root ("ui/message-boxes/calls", one a line: caption, type,
// text) and waits for its answer: the n-th box of the host root takes the
// n-th answer the test gives. A box that gets none within kHostBoxWaitMs is
// closed: IDCANCEL when it has a Cancel button, IDNO for Yes/No, else IDOK.
// Without Enable a box is answered IDOK at once, as before.
inline constexpr uint32_t kHostBoxWaitMs = 60'000;

class HostMessageBoxes {
 public:
  // Starts recording (and forgets earlier boxes and answers).
  static bool Enable();
  static bool Enabled();
  // The answer for the next box not yet answered.
  static bool Answer(int answer);
  // The boxes opened so far, in order; `answer` is 0 for a box still open.
  static std::vector<MessageBoxCall> Calls();
  // True once at least `count` boxes were opened (bounded).
  static bool WaitForCalls(size_t count, uint32_t timeout_ms);
};

// Used by MessageBoxW: the answer of a box of this process without a stand-in.
int AnswerHostMessageBox(const MessageBoxCall& call);

}  // namespace qvk::ui
