/*
 * Checks how a printer's password reply is read, then drives both password dialogs against a
 * simulated printer behind a TCP queue. A dialog runs modally on ui_thread_ while the test types,
 * clicks and posts from its own thread. Its result comes back through result_, which stays kOpen
 * until the dialog ends. Shown messages are taken from boxes_ and the bytes sent to the printer
 * from the simulator, so a test can compare both. Before another dialog is opened, Ended() must
 * have joined the thread and result_ must be kOpen again.
 */
#include "utilitytool/maintenance/password/password_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/maintenance/password/password_reply.h"

namespace qvk::utility {
namespace {

using namespace qvk::ui;

// The count is the fourth and fifth byte, low byte first, so 6, 0 means six. A count of zero in a
// full five-byte reply is still a password, an empty one, while a reply of four bytes lacks half
// its count and is no answer.
TEST(PasswordReply, IsReadWithinItsBytesOnly) {
  struct Case {
    std::vector<uint8_t> reply;
    PasswordReplyKind kind;
    std::u16string_view password;
  };
  const Case cases[] = {
      {{0x1D, 0x52, 0x82, 6, 0, '1', '2', '3', '4', '5', '6'},
       PasswordReplyKind::Password,
       u"123456"},
      {{0x1D, 0x52, 0x82, 4, 0, '1', '2', '3', '4'}, PasswordReplyKind::Password, u"1234"},
      {{0x1D, 0x52, 0x82, 8, 0, '1', '2', '3', '4', '5', '6', '7', '8'},
       PasswordReplyKind::Password,
       u"123456"},                                                                  // cut to six
      {{0x1D, 0x52, 0x82, 7, 0, '1', '2', '3'}, PasswordReplyKind::NoAnswer, u""},  // past the end
      {{0x1D, 0x52, 0x82, 0, 0}, PasswordReplyKind::Password, u""},
      {{0x1D, 0x52, 0x82, 0}, PasswordReplyKind::NoAnswer, u""},  // shorter than five bytes
      {{'E'}, PasswordReplyKind::Refused, u""},
      {{'X'}, PasswordReplyKind::NoAnswer, u""},
      {{}, PasswordReplyKind::NoAnswer, u""},
  };
  for (const Case& c : cases) {
    // A failure prints the reply's size to tell the cases apart; 'E' and 'X' both print 1.
    const PasswordReply reply = ReadPasswordReply(c.reply);
    EXPECT_EQ(reply.kind, c.kind) << c.reply.size();
    EXPECT_EQ(reply.password, c.password) << c.reply.size();
  }
}

constexpr char16_t kQueue[] = u"Card Printer A";
// An upper limit for waits that may have to outlast a dialog's own wait for a printer that does
// not answer.
constexpr uint32_t kSilentWaitMs = 20'000;

// The dialogs against the simulated printer over the printer's TCP/IP port.
class PasswordDialogTest : public test::PortTest {
 protected:
  // The queue is installed with the simulator's address, so the simulator has to be started first.
  // Each test begins with "123456" stored in the printer.
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim();
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallTcpQueue(kQueue, u"QVK_NET", test::Utf16(sim_->addressText())));
    ASSERT_TRUE(sim_->printer().state().SetPassword("123456"));
  }
  // A failed ASSERT leaves a test with its dialog still open. Destroying a joinable std::thread
  // ends the process, so the dialog is asked to close and its thread joined here, before the base
  // fixture goes. The window is found by title_, which must therefore name the dialog that
  // ui_thread_ runs.
  void TearDown() override {
    if (ui_thread_.joinable()) {
      if (HWND window = FindWindowW({}, title_)) PostMessageW(window, WM_CLOSE, 0, 0);
      ui_thread_.join();
    }
    PortTest::TearDown();
  }

  // Opens the verify dialog on a thread of its own; its window.
  HWND OpenVerify(int language = 1033) {
    // The window is found by its title, which follows the language. OpenChange and TearDown use
    // title_ again later.
    title_ = language == 2052 ? u"密码验证" : u"Password Verify";
    // Assigning to a thread that is still joinable ends the process, so an earlier dialog must
    // have been joined by Ended(). The language is captured by value because this method returns
    // while the thread still runs.
    ui_thread_ = std::thread([this, language] {
      CDlgPasswordVerify dialog;
      dialog.set_language(language);
      dialog.set_printer_name(kQueue);
      result_ = dialog.DoModal();
    });
    return WaitForWindow(title_);
  }
  // The click is posted, not sent, so the test thread does not wait while the verify dialog
  // handles it and opens the second dialog. The title to wait for follows the language of the
  // verify dialog, read back from title_.
  HWND OpenChange(HWND verify) {
    PostMessageW(GetDlgItem(verify, kChangePasswordLink), BM_CLICK, 0, 0);
    return WaitForWindow(title_ == u"密码验证" ? u"修改密码" : u"Change Password");
  }
  // True at once when no thread is left to join, so it may be called again. On a timeout the
  // thread stays joinable and TearDown deals with it. A result_ left over from an earlier dialog
  // would satisfy the wait immediately and turn the join into a wait without limit.
  bool Ended() {
    if (!ui_thread_.joinable()) return true;
    const bool ended = WaitUntil([&] { return result_.load() != kOpen; }, kSilentWaitMs);
    if (ended) ui_thread_.join();
    return ended;
  }
  // Also checks the caption and style of every recorded box, so a test that compares the texts
  // covers those too.
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> texts;
    for (const auto& call : boxes_.Calls()) {
      EXPECT_EQ(call.caption, u"Error");
      EXPECT_EQ(call.type, MB_OK | MB_ICONERROR);
      texts.push_back(call.text);
    }
    return texts;
  }
  std::vector<std::vector<uint8_t>> Requests() const { return sim_->Requests(); }

  // Differs from IDOK_COMMAND and IDCANCEL_COMMAND, the results the tests expect from a dialog
  // that has ended.
  static constexpr intptr_t kOpen = -100;
  std::unique_ptr<printersim::SimServer> sim_;
  // Records the messages; the tests go on after one without having to dismiss a box.
  MessageBoxStandIn boxes_;
  std::thread ui_thread_;
  // Written by the dialog's thread and read by the test's, hence atomic.
  std::atomic<intptr_t> result_{kOpen};
  std::u16string title_;
};

// The request that reads the password. One check of an entry that reaches the printer adds exactly
// one of these to Requests().
const std::vector<uint8_t> kPasswordRead = {0x1D, 0x52, 0x82};

// Whether `window` has the focus of its own thread, asked on that thread.
bool HasFocus(HWND window) {
  // GetFocus answers for the calling thread only, so the question travels as a private message and
  // is answered inside the window's own procedure.
  constexpr UINT kAskFocus = WM_USER + 77;
  // The new procedure needs the old one, which is known only once SetWindowProc has returned. Both
  // share this slot, and the lambda keeps it alive because the replacement stays installed after
  // HasFocus returns.
  auto base = std::make_shared<WindowProc>();
  *base = SetWindowProc(window, [base](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == kAskFocus) return GetFocus() == w;
    return CallWindowProcW(*base, w, m, wp, lp);
  });
  return SendMessageW(window, kAskFocus, 0, 0) == 1;
}

TEST_F(PasswordDialogTest, TheRightPasswordClosesTheDialogWithOk) {
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  EXPECT_EQ(verify.text(kPasswordLabel), u"Password:");
  EXPECT_EQ(verify.text(kChangePasswordLink), u"<a>Change Password</a>");
  EXPECT_EQ(EditCueBanner(verify.item(kPasswordEdit)), u"Input a 6 byte length password please");
  EXPECT_EQ(SendMessageW(verify.item(kPasswordEdit), EM_GETLIMITTEXT, 0, 0), 6);
  ASSERT_TRUE(verify.type(kPasswordEdit, u"123456"));
  // Six typed characters show as six password characters, never as the digits.
  EXPECT_EQ(ShownText(verify.item(kPasswordEdit)), std::u16string(6, kDefaultPasswordChar));
  verify.click(IDOK_COMMAND);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, IDOK_COMMAND);
  EXPECT_TRUE(Messages().empty());
  // The single request is the read: the entry itself is not sent, as the comparison is made on the
  // dialog's side.
  EXPECT_EQ(Requests(), std::vector<std::vector<uint8_t>>{kPasswordRead});
}

TEST_F(PasswordDialogTest, AWrongOrEmptyEntryIsToldAndTheDialogStays) {
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  verify.click(IDOK_COMMAND);  // empty: nothing reaches the printer
  EXPECT_TRUE(Requests().empty());
  // "12345" is the start of the stored "123456", so this also shows that a matching prefix is not
  // enough.
  verify.type(kPasswordEdit, u"12345");
  verify.click(IDOK_COMMAND);
  EXPECT_EQ(Messages(),
            (std::vector<std::u16string>{u"Input a empty password. Input again please",
                                         u"Input a wrong password. Input again please"}));
  EXPECT_TRUE(IsWindowVisible(verify.window()));
  EXPECT_EQ(result_, kOpen);
}

TEST_F(PasswordDialogTest, ARefusalIsTheBusyInterfaceAndTheDialogStays) {
  // The simulator now answers the password read with the refusal byte. The entry typed below is
  // the right one, so only the refusal can keep the dialog open.
  sim_->printer().state().SetExactReply(kPasswordRead, {'E'});
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  verify.type(kPasswordEdit, u"123456");
  verify.click(IDOK_COMMAND);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"The printer's interface is busy."});
  EXPECT_TRUE(IsWindowVisible(verify.window()));
  EXPECT_EQ(result_, kOpen);
}

// Six characters is the most the verify dialog takes, not a length it demands. Only a new password
// has to have exactly six.
TEST_F(PasswordDialogTest, AStoredShortPasswordMatchesAnEntryOfItsLength) {
  ASSERT_TRUE(sim_->printer().state().SetPassword("1234"));
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  verify.type(kPasswordEdit, u"1234");
  verify.click(IDOK_COMMAND);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, IDOK_COMMAND);
  EXPECT_TRUE(Messages().empty());
}

// The font each control was given, described.
gdi::LOGFONTW FontOf(HWND control) {
  gdi::LOGFONTW log;
  // A height that no case expects, so a control without a readable font cannot pass for one at 14
  // or 18.
  log.lfHeight = -1;
  gdi::GetObjectW(WindowFont(control), sizeof log, &log);
  return log;
}

TEST_F(PasswordDialogTest, BothDialogsTakeTheirFontByLanguage) {
  struct Case {
    int language;
    std::u16string_view face;
    int32_t height;
  };
  // 1041 and 2052 take the YaHei face; 3082 shows that a language other than English also falls
  // back to Arial.
  const Case cases[] = {{1033, u"Arial", 14},
                        {2052, u"Microsoft YaHei UI", 18},
                        {1041, u"Microsoft YaHei UI", 18},
                        {3082, u"Arial", 14}};
  const int verify_controls[] = {kPasswordLabel, kPasswordEdit, kChangePasswordLink, IDOK_COMMAND,
                                 IDCANCEL_COMMAND};
  const int change_controls[] = {kOldPasswordLabel, kNewPasswordLabel, kConfirmPasswordLabel,
                                 kOldPasswordEdit,  kNewPasswordEdit,  kConfirmPasswordEdit,
                                 IDOK_COMMAND,      IDCANCEL_COMMAND};
  const auto expect_font = [](HWND control, const Case& c) {
    const gdi::LOGFONTW log = FontOf(control);
    gdi::LOGFONTW want;
    want.lfHeight = c.height;
    want.lfWeight = 400;
    want.lfCharSet = 1;
    c.face.copy(want.lfFaceName, std::size(want.lfFaceName));
    // The whole structure is compared, so the fields not set above must keep their defaults, and
    // so must the characters after the face name, since copy() adds no terminator.
    EXPECT_EQ(std::memcmp(&log, &want, sizeof log), 0)
        << c.language << " " << text::ToUtf8(log.lfFaceName) << " " << log.lfHeight;
  };
  for (const Case& c : cases) {
    UiDriver verify(OpenVerify(c.language));
    ASSERT_NE(verify.window(), nullptr) << c.language;
    for (int id : verify_controls) expect_font(verify.item(id), c);
    UiDriver change(OpenChange(verify.window()));
    ASSERT_NE(change.window(), nullptr) << c.language;
    for (int id : change_controls) expect_font(change.item(id), c);
    // The change dialog was opened from the verify dialog, so it is closed first.
    change.close();
    verify.close();
    ASSERT_TRUE(Ended());
    // Without this reset the next round's Ended() would take the old result for its own.
    result_ = kOpen;
  }
}

TEST_F(PasswordDialogTest, ASilentPrinterFailsTheCheckWithoutAMessage) {
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  verify.type(kPasswordEdit, u"123456");
  // Posted, because handling the click includes waiting for a reply that never comes. The sync
  // below, with its longer limit, lets that handling finish before the messages are looked at.
  ASSERT_TRUE(PostMessageW(verify.item(IDOK_COMMAND), BM_CLICK, 0, 0));
  ASSERT_TRUE(SyncWithWindow(verify.window(), kSilentWaitMs));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(result_, kOpen);
}

TEST_F(PasswordDialogTest, ReturnOnCancelStillChecksAndEscapeCancels) {
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  verify.type(kPasswordEdit, u"123456");
  // Return is aimed at the Cancel button and still runs the check. The keys are posted because a
  // sent message goes straight to the window procedure and bypasses the message loop, where
  // PreTranslateMessage can act on it.
  PostMessageW(verify.item(IDCANCEL_COMMAND), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, IDOK_COMMAND);
  result_ = kOpen;
  UiDriver again(OpenVerify());
  ASSERT_NE(again.window(), nullptr);
  PostMessageW(again.item(kPasswordEdit), WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, IDCANCEL_COMMAND);
}

// The utility's dialogs with a Cancel button leave it to the dialog
// framework: a click on it ends the dialog with IDCANCEL, and nothing
// reaches the printer.
TEST_F(PasswordDialogTest, EachCancelButtonClosesItsDialogWithCancel) {
  struct Case {
    std::u16string title;
    std::function<intptr_t()> run;
  };
  const Case cases[] = {
      {u"Password Verify",
       [] {
         CDlgPasswordVerify dialog;
         dialog.set_language(1033);
         dialog.set_printer_name(kQueue);
         return dialog.DoModal();
       }},
      {u"Change Password", [] { return CChangePasswordDlg(1033, kQueue).DoModal(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.title));
    // Both are set before the thread starts: TearDown looks for the dialog by title_, and Ended()
    // must not see the previous case's result.
    title_ = c.title;
    result_ = kOpen;
    ui_thread_ = std::thread([&] { result_ = c.run(); });
    UiDriver dialog(WaitForWindow(c.title));
    ASSERT_NE(dialog.window(), nullptr);
    ASSERT_TRUE(PostMessageW(dialog.item(IDCANCEL_COMMAND), BM_CLICK, 0, 0));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(result_, IDCANCEL_COMMAND);
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PasswordDialogTest, AChangeWritesTheNewPasswordReadsItBackAndLeavesTheVerifyDialogOpen) {
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  UiDriver change(OpenChange(verify.window()));
  ASSERT_NE(change.window(), nullptr);
  EXPECT_EQ(change.text(kNewPasswordLabel), u"New Password:");
  EXPECT_EQ(EditCueBanner(change.item(kOldPasswordEdit)), u"Input the old password");
  change.type(kOldPasswordEdit, u"123456");
  change.type(kNewPasswordEdit, u"654321");
  change.type(kConfirmPasswordEdit, u"654321");
  change.click(IDOK_COMMAND);
  // Waits for the change dialog's window to be gone, which is how a successful change ends, before
  // the requests are compared.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(change.window()); }));
  // In order: the read that checks the old password, the write and the read-back. In the write,
  // 0x36 down to 0x31 are the digits of "654321".
  const std::vector<std::vector<uint8_t>> wire = {
      kPasswordRead,
      {0x1D, 0x57, 0x0D, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0xB6, 0x01},
      kPasswordRead};
  EXPECT_EQ(Requests(), wire);
  EXPECT_EQ(sim_->printer().state().password(), "654321");
  EXPECT_TRUE(Messages().empty());
  // Lets the verify dialog's thread catch up after the change dialog has closed, so that the focus
  // has settled when it is asked for.
  ASSERT_TRUE(SyncWithWindow(verify.window()));
  EXPECT_TRUE(IsWindowVisible(verify.window()));
  EXPECT_TRUE(HasFocus(verify.item(kPasswordEdit)));
  EXPECT_EQ(result_, kOpen);
}

TEST_F(PasswordDialogTest,
       ChangeRulesAreToldAndAPrinterKeepingItsOldPasswordIsTheConnectionMessage) {
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  UiDriver change(OpenChange(verify.window()));
  ASSERT_NE(change.window(), nullptr);
  change.type(kOldPasswordEdit, u"123456");
  change.type(kNewPasswordEdit, u"12345");
  change.type(kConfirmPasswordEdit, u"12345");
  // Five characters in both new fields break the length rule. The next click has two entries of
  // six that differ in the last digit, which breaks the equality rule.
  change.click(IDOK_COMMAND);
  change.type(kNewPasswordEdit, u"654321");
  change.type(kConfirmPasswordEdit, u"654320");
  change.click(IDOK_COMMAND);
  // Both rules are applied before the old password is checked, so neither click has reached the
  // printer.
  EXPECT_TRUE(Requests().empty());
  // From here each read answers "123456", whatever is written. The old password therefore passes,
  // but the read-back differs from "654321" and the change counts as failed.
  sim_->printer().state().SetExactReply(kPasswordRead,
                                        {0x1D, 0x52, 0x82, 6, 0, '1', '2', '3', '4', '5', '6'});
  change.type(kConfirmPasswordEdit, u"654321");
  change.click(IDOK_COMMAND);
  EXPECT_EQ(
      Messages(),
      (std::vector<std::u16string>{
          u"Input a 6 byte length password please", u"New Password:",
          u"The connection is interrupted. Check the cable and printer, then try again later."}));
  EXPECT_TRUE(IsWindow(change.window()));
  change.close();
}

// The printer takes the write but leaves the read-back unanswered: nothing
// says it holds the new password, so the change is not reported as made.
TEST_F(PasswordDialogTest, AChangeWhoseReadBackGetsNoAnswerIsNotTakenAsMade) {
  std::string error;
  // The password requests: the old password's read, the write, the read-back.
  ASSERT_TRUE(sim_->printer().state().SetNamed("fault.password", "silent@3", &error)) << error;
  UiDriver verify(OpenVerify());
  ASSERT_NE(verify.window(), nullptr);
  UiDriver change(OpenChange(verify.window()));
  ASSERT_NE(change.window(), nullptr);
  change.type(kOldPasswordEdit, u"123456");
  change.type(kNewPasswordEdit, u"654321");
  change.type(kConfirmPasswordEdit, u"654321");
  ASSERT_TRUE(PostMessageW(change.item(IDOK_COMMAND), BM_CLICK, 0, 0));
  // Three requests show that the read-back was sent, not that the dialog has given up on it. The
  // sync that follows waits for the handler to finish, so the message is recorded before it is
  // compared.
  ASSERT_TRUE(WaitUntil([&] { return Requests().size() == 3; }, kSilentWaitMs));
  ASSERT_TRUE(SyncWithWindow(change.window(), kSilentWaitMs));
  EXPECT_EQ(Messages(),
            std::vector<std::u16string>{
                u"The connection is interrupted. Check the cable and printer, then try again "
                u"later."});
  EXPECT_TRUE(IsWindowVisible(change.window()));
  change.close();
}

// Checks only that the pictures can be written; their look is left to a person. The names join
// dialog and language, as in password_verify_2052.png.
TEST_F(PasswordDialogTest, SnapshotsInBothLanguagesForAPersonToLookAt) {
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  for (const int language : {1033, 2052}) {
    UiDriver verify(OpenVerify(language));
    ASSERT_NE(verify.window(), nullptr);
    // With some characters typed, the picture shows a masked entry instead of the cue text.
    verify.type(kPasswordEdit, u"123");
    std::string error;
    const auto name = [&](const char* which) {
      return folder / (std::string(which) + "_" + std::to_string(language) + ".png");
    };
    ASSERT_TRUE(SnapshotWindow(verify.window(), name("password_verify"), &error)) << error;
    UiDriver change(OpenChange(verify.window()));
    ASSERT_NE(change.window(), nullptr);
    ASSERT_TRUE(SnapshotWindow(change.window(), name("change_password"), &error)) << error;
    change.close();
    verify.close();
    ASSERT_TRUE(Ended());
    result_ = kOpen;
  }
}

}  // namespace
}  // namespace qvk::utility
