// Mnemonics in a dialog: Alt and a letter (or the letter alone while a button
// has the focus) moves the focus or clicks, as the dialog manager does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kNameLabel = 101, kName = 102, kUnit = 103, kCheckBox = 104, kApply = 105,
                   kAgain = 106, kCard = 107, kRaw = 108, kDisabled = 109, kEditWithAmpersand = 110;
constexpr uint16_t kFirstControl = kNameLabel, kLastControl = kEditWithAmpersand;
constexpr UINT kFocusQuery = WM_USER + 1;  // answered with the dialog thread's focus

DialogTemplate MnemonicTemplate() {
  DialogTemplate dialog = TestDialogTemplate(u"Mnemonics", 220, 150);
  const auto item = [](uint32_t style, int16_t y, uint16_t id, std::u16string_view class_name,
                       std::u16string_view text) {
    return DialogItemTemplate{WS_VISIBLE | style,  0, 6, y, 120, 12, id, std::u16string(class_name),
                              std::u16string(text)};
  };
  dialog.items = {
      item(0, 4, kNameLabel, kStaticClass, u"&Name:"),
      item(WS_TABSTOP | WS_BORDER, 18, kName, kEditClass, u""),
      item(WS_TABSTOP, 32, kUnit, kButtonClass, u"Unit Setting(&U)"),
      item(WS_TABSTOP | BS_AUTOCHECKBOX, 46, kCheckBox, kButtonClass, u"&Check"),
      item(WS_TABSTOP, 60, kApply, kButtonClass, u"&Apply"),
      item(WS_TABSTOP, 74, kAgain, kButtonClass, u"&Again"),
      item(WS_TABSTOP, 88, kCard, kButtonClass, u"Card && Ribbon"),
      item(SS_NOPREFIX, 102, kRaw, kStaticClass, u"&Raw"),
      item(WS_TABSTOP | WS_DISABLED, 116, kDisabled, kButtonClass, u"&Disabled"),
      item(WS_TABSTOP | WS_BORDER, 130, kEditWithAmpersand, kEditClass, u"&Edit"),
  };
  return dialog;
}

// The dialog run modally on its own thread, counting each button's clicks.
struct MnemonicDialog {
  std::atomic<HWND> window{nullptr};
  std::atomic<int> clicks[kLastControl + 1] = {};
  std::thread thread;

  MnemonicDialog() {
    const uint64_t token = WatchDialogOpens([this](HWND opened) {
      if (GetWindowTextW(opened) == u"Mnemonics") window = opened;
    });
    thread = std::thread([this] {
      DialogBoxIndirectParamW(
          MnemonicTemplate(), nullptr,
          [this](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
            if (message == kFocusQuery) {
              SetWindowLongPtrW(dialog, DWLP_MSGRESULT, GetDlgCtrlID(GetFocus()));
              return 1;
            }
            if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL_COMMAND) {
              EndDialog(dialog, IDCANCEL_COMMAND);
              return 1;
            }
            if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED &&
                LOWORD(wparam) >= kFirstControl && LOWORD(wparam) <= kLastControl) {
              ++clicks[LOWORD(wparam)];
              return 1;
            }
            return 0;
          },
          0);
    });
    WaitUntil([this] { return window.load() != nullptr; });
    UnwatchDialogOpens(token);
  }
  ~MnemonicDialog() {
    PostMessageW(window, WM_CLOSE, 0, 0);
    thread.join();
  }
  int focus() { return static_cast<int>(SendMessageW(window, kFocusQuery, 0, 0)); }
  bool Press(char16_t letter, bool alt) {
    return PressKey(window, CharacterKey(letter), false, false, alt) && SyncWithWindow(window);
  }
  int Clicks() const {
    int all = 0;
    for (const auto& c : clicks) all += c;
    return all;
  }
};

TEST(Mnemonics, AltAndALetterMovesTheFocusOrClicksAsTheDialogManagerDoes) {
  MnemonicDialog dialog;
  ASSERT_NE(dialog.window.load(), nullptr);
  // A label's mnemonic gives the focus to the control after it.
  ASSERT_TRUE(dialog.Press(u'n', true));
  EXPECT_EQ(dialog.focus(), kName);
  // A push button named once is clicked (a click gives it the focus).
  ASSERT_TRUE(dialog.Press(u'u', true));
  EXPECT_EQ(dialog.clicks[kUnit], 1);
  EXPECT_EQ(dialog.focus(), kUnit);
  // The letter alone in an edit is typed, not a mnemonic.
  ASSERT_TRUE(dialog.Press(u'n', true));
  EXPECT_EQ(dialog.focus(), kName);
  ASSERT_TRUE(dialog.Press(u'u', false));
  EXPECT_EQ(dialog.clicks[kUnit], 1);
  // A check box takes the focus and is clicked.
  ASSERT_TRUE(dialog.Press(u'C', true));
  EXPECT_EQ(dialog.focus(), kCheckBox);
  EXPECT_EQ(dialog.clicks[kCheckBox], 1);
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog.window, kCheckBox), BM_GETCHECK, 0, 0), BST_CHECKED);
  // With the focus on a button, the letter alone is the mnemonic.
  ASSERT_TRUE(dialog.Press(u'u', false));
  EXPECT_EQ(dialog.clicks[kUnit], 2);
  // Two buttons named by one letter: the focus moves between them, neither is clicked.
  ASSERT_TRUE(dialog.Press(u'a', true));
  EXPECT_EQ(dialog.focus(), kApply);
  ASSERT_TRUE(dialog.Press(u'a', true));
  EXPECT_EQ(dialog.focus(), kAgain);
  ASSERT_TRUE(dialog.Press(u'a', true));
  EXPECT_EQ(dialog.focus(), kApply);
  EXPECT_EQ(dialog.clicks[kApply] + dialog.clicks[kAgain], 0);
  // "&&" names nothing, SS_NOPREFIX draws "&" and names nothing, a disabled
  // button and an edit's text answer to nothing.
  const int before = dialog.Clicks();
  for (char16_t letter : {u'r', u'd', u'e'}) {
    ASSERT_TRUE(dialog.Press(letter, true));
    EXPECT_EQ(dialog.focus(), kApply) << char(letter);
  }
  EXPECT_EQ(dialog.Clicks(), before);
}

// As a sheet holds its page: the button lives in a child dialog of the window
// that `uiview key TITLE alt+u` names.
class MnemonicKeyVerbTest : public test::HostRootTest {};

TEST_F(MnemonicKeyVerbTest, AltAndTheLetterReachAButtonOnAPage) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  static std::atomic<int> unit_clicks{0};
  unit_clicks = 0;
  std::thread thread([] {
    DialogTemplate outer;
    outer.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    outer.cx = 200;
    outer.cy = 100;
    outer.title = u"Sheet Like";
    DialogBoxIndirectParamW(
        outer, nullptr,
        [](HWND window, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
          if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL_COMMAND) {
            EndDialog(window, IDCANCEL_COMMAND);
            return 1;
          }
          if (message != WM_INITDIALOG) return 0;
          DialogTemplate page;
          page.style = WS_CHILD | WS_VISIBLE;
          page.cx = 180;
          page.cy = 60;
          page.items = {{WS_VISIBLE | WS_TABSTOP, 0, 4, 4, 100, 14, kUnit,
                         std::u16string(kButtonClass), u"Unit Setting(&U)"}};
          CreateDialogIndirectParamW(
              page, window,
              [](HWND, UINT m, WPARAM w, LPARAM) -> intptr_t {
                if (m == WM_COMMAND && LOWORD(w) == kUnit && HIWORD(w) == BN_CLICKED) ++unit_clicks;
                return 0;
              },
              0);
          return 1;
        },
        0);
  });
  std::string error;
  ASSERT_TRUE(WaitForHostWindow(u"Sheet Like", false, 10000));
  EXPECT_TRUE(ActOnHostWindow(u"Sheet Like", u"key", {u"alt+u"}, &error)) << error;
  EXPECT_EQ(unit_clicks, 1);
  EXPECT_TRUE(ActOnHostWindow(u"Sheet Like", u"key", {u"ALT+U"}, &error)) << error;
  EXPECT_EQ(unit_clicks, 2);
  EXPECT_FALSE(ActOnHostWindow(u"Sheet Like", u"key", {u"alt+uu"}, &error));
  EXPECT_TRUE(ActOnHostWindow(u"Sheet Like", u"key", {u"escape"}, &error)) << error;
  thread.join();
}

}  // namespace
}  // namespace qvk::ui
