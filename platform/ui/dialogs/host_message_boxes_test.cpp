/*
 * Drives message boxes through the host root's record files. MessageBoxW blocks until its box is
 * answered, so a test that answers an open box runs it on a second thread and answers from its
 * own, through HostMessageBoxes or by acting on a control. Holding boxes open takes a call of
 * Enable first, which also empties the calls and answers, so numbering starts at 0 there. The
 * tests count on finding no records from an earlier test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>

#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/host_records.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

class HostMessageBoxesTest : public test::HostRootTest {};

// Has the four characters that records escape (\r, \n, tab and backslash), so finding it unchanged
// in Calls proves the round trip; the quotes are stored as they are.
constexpr char16_t kText[] = u"Line one.\r\n\tLine \"two\" \\ end";

TEST_F(HostMessageBoxesTest, ACallsFirstAnswerCountsAndTheNextOpenCallTakesAnAnswerGivenAhead) {
  const NumberedCalls calls(HostRecordFolder() / "numbered");
  EXPECT_EQ(calls.Record("zero"), 0u);
  EXPECT_TRUE(calls.Answer(1, "ahead"));  // before call 1 is made
  EXPECT_FALSE(calls.Answer(1, "again"));  // the first answer stays
  EXPECT_EQ(calls.Record("one"), 1u);
  EXPECT_TRUE(calls.AnswerFirstOpen("to zero"));
  // Numbers 0 and 1 have answers by now, so this one goes to 2, although just two calls are
  // recorded.
  EXPECT_TRUE(calls.AnswerFirstOpen("to two"));  // past the answered one
  // None of these lines counts: "x" is no number, the second line has nothing before its tab, and
  // in "7 " the number ends at the space, short of the tab.
  std::ofstream(calls.AnswersFile(), std::ios::app) << "x\tjunk\n\tnone\n7 \tspace\n";
  const std::map<size_t, std::string> expected = {{0, "to zero"}, {1, "ahead"}, {2, "to two"}};
  EXPECT_EQ(calls.Answers(), expected);
  EXPECT_EQ(calls.AnswerOf(1), "ahead");
  EXPECT_EQ(calls.AnswerOf(3), std::nullopt);
  EXPECT_EQ(calls.Calls(), (std::vector<std::string>{"zero", "one"}));
}

TEST_F(HostMessageBoxesTest, TheRecordsWaitEndsOnItsConditionItsStopOrItsTime) {
  std::atomic<bool> stop{false};
  int asked = 0;
  // True on the third test, after two pauses of kRecordPollMs; the ten seconds are just a limit.
  EXPECT_TRUE(WaitForRecords([&] { return ++asked == 3; }, 10'000));
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(WaitForRecords([] { return false; }, 1));
  stop = true;
  // The stop flag is looked at before the condition, so even a condition that holds gives false
  // here, and the missing time limit does not matter.
  EXPECT_FALSE(WaitForRecords([] { return true; }, std::nullopt, &stop));  // stopped first
}

TEST_F(HostMessageBoxesTest, BoxesWaitForTheAnswersGivenInOrder) {
  EXPECT_EQ(MessageBoxW(nullptr, u"not recorded", u"P", MB_OKCANCEL),
            IDOK);  // not enabled: OK at once
  // Enable empties both files, so the record of the box above is gone and the next box is number 0
  // again.
  ASSERT_TRUE(HostMessageBoxes::Enable());
  ASSERT_TRUE(HostMessageBoxes::Answer(IDOK));  // for the first box, before it opens
  // Box 0 finds its answer already in the file and returns it without opening a window.
  auto first = std::async(std::launch::async, [] {
    return MessageBoxW(nullptr, kText, u"Card\tPrinter", MB_OKCANCEL | MB_ICONERROR);
  });
  EXPECT_EQ(first.get(), IDOK);
  auto second =
      std::async(std::launch::async, [] { return MessageBoxW(nullptr, u"Second", u"P2", MB_OK); });
  // The second box must be in the calls file before it is looked at; its thread may not have got
  // that far yet.
  ASSERT_TRUE(HostMessageBoxes::WaitForCalls(2, 10'000));
  auto calls = HostMessageBoxes::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, kText);
  EXPECT_EQ(calls[0].caption, u"Card\tPrinter");
  EXPECT_EQ(calls[0].type, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_EQ(calls[0].answer, IDOK);
  EXPECT_EQ(calls[1].answer, 0);  // still open
  // Box 0 has its answer, so the first open number is 1, the second box. Answers are not matched
  // against the buttons: this MB_OK box returns IDCANCEL.
  ASSERT_TRUE(HostMessageBoxes::Answer(IDCANCEL));
  EXPECT_EQ(second.get(), IDCANCEL);
  EXPECT_EQ(HostMessageBoxes::Calls()[1].answer, IDCANCEL);

  // An answer that is no answer closes the box.
  ASSERT_TRUE(HostMessageBoxes::Answer(0));
  // The 0 given ahead parses to no answer, so the box takes ClosedAnswer of its type: IDCANCEL
  // here, and IDOK for the MB_OK box below.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_OKCANCEL), IDCANCEL);
  ASSERT_TRUE(HostMessageBoxes::Answer(0));
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_OK), IDOK);
}

TEST_F(HostMessageBoxesTest, ABoxNotHeldIsRecordedAndAnsweredOkAtOnce) {
  // The immediate answer is IDOK even for a Yes/No box, which has no such button, and it is also
  // written to the answers file, where Calls finds it.
  EXPECT_EQ(MessageBoxW(nullptr, u"Saved.", u"Card", MB_YESNO | MB_ICONINFORMATION), IDOK);
  const auto calls = HostMessageBoxes::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].caption, u"Card");
  EXPECT_EQ(calls[0].text, u"Saved.");
  EXPECT_EQ(calls[0].answer, IDOK);
  EXPECT_EQ(calls[0].processId, sys::GetCurrentProcessId());
}

// A held box is a window of its process: its icon, text and buttons dump as
// controls, and a click on a button (or a key) answers it.
TEST_F(HostMessageBoxesTest, AHeldBoxIsAWindowThatAClickOrAKeyAnswers) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  // A click names a button by its control id, which is also the answer it gives: 1 is IDOK, 2
  // IDCANCEL, 7 IDNO. Return presses Yes in a Yes/No box; Escape gives IDOK when OK is the sole
  // button and IDCANCEL when there is a Cancel.
  struct Case {
    uint32_t type;
    std::u16string_view verb, argument;
    int answer;
  } cases[] = {{MB_OKCANCEL | MB_ICONERROR, u"click", u"2", IDCANCEL},
               {MB_OKCANCEL, u"click", u"1", IDOK},
               {MB_YESNO | MB_ICONQUESTION, u"click", u"7", IDNO},
               {MB_YESNO, u"key", u"return", IDYES},
               {MB_OK | MB_ICONWARNING, u"key", u"escape", IDOK},
               {MB_OKCANCEL, u"key", u"escape", IDCANCEL}};
  // The number of the current case's box: one box is opened per case, counting from the files that
  // Enable emptied.
  size_t number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.verb) + " " + text::ToUtf8(c.argument));
    auto box = std::async(std::launch::async, [&] {
      return MessageBoxW(nullptr, u"Replace the ribbon?", u"Held", c.type);
    });
    HWND window = WaitForWindow(u"Held");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HostMessageBoxes::Calls().at(number).answer, 0);  // open
    std::u16string error;
    ASSERT_TRUE(ActOnControl(window, c.verb, {std::u16string(c.argument)}, &error))
        << text::ToUtf8(error);
    EXPECT_EQ(box.get(), c.answer);
    // An answer given in the window reaches the answers file too, not just the caller.
    EXPECT_EQ(HostMessageBoxes::Calls().at(number++).answer, c.answer);
    // The next case looks for its window by the same caption, so this one must be gone first or it
    // could be found again.
    ASSERT_TRUE(WaitUntil([] { return !FindWindowW({}, u"Held"); }));
  }
}

TEST_F(HostMessageBoxesTest, AHeldBoxDumpsItsIconTextAndButtonsAndTheHostRootMayAnswerIt) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  WindowDirectoryServer directory;
  auto box = std::async(std::launch::async, [] {
    return MessageBoxW(nullptr, u"No ribbon.\nInsert one.", u"Printer", MB_YESNO | MB_ICONWARNING);
  });
  ASSERT_TRUE(WaitUntil([] { return FindHostWindow(u"Printer").has_value(); }));
  std::string error;
  const auto dump = DumpHostWindow(u"Printer", &error);
  ASSERT_TRUE(dump) << error;
  // Searching backwards from position 0 makes this a prefix test; the process id that follows
  // varies.
  EXPECT_EQ(dump->rfind(u"window \"Printer\" class #32770 pid ", 0), 0u) << text::ToUtf8(*dump);
  // The newlines at both ends make each match a whole line of the dump. 65535 is kBoxTextId and 20
  // is kBoxIconId; the line break in the text shows up escaped.
  for (std::u16string_view line :
       {u"\n20\tSTATIC\tenabled\tvisible\t!\n",
        u"\n65535\tSTATIC\tenabled\tvisible\tNo ribbon.\\nInsert one.\n",
        u"\n6\tBUTTON\tenabled\tvisible\t&Yes\n", u"\n7\tBUTTON\tenabled\tvisible\t&No\n"}) {
    EXPECT_NE(dump->find(line), std::u16string::npos) << text::ToUtf8(line);
  }
  ASSERT_TRUE(HostMessageBoxes::Answer(IDNO));
  EXPECT_EQ(box.get(), IDNO);
  EXPECT_TRUE(WaitUntil([] { return !FindHostWindow(u"Printer").has_value(); }));
}

TEST_F(HostMessageBoxesTest, AStandInOfTheProcessComesFirst) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  MessageBoxStandIn boxes;
  boxes.AnswerNext(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_YESNO), IDNO);
  EXPECT_TRUE(HostMessageBoxes::Calls().empty());
}

}  // namespace
}  // namespace qvk::ui
