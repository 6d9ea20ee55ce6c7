/*
 * Checks message boxes that are recorded in the host root and answered through it. Boxes are
 * opened on other threads because MessageBoxW blocks until its answer line exists, while the test
 * thread reads the calls and gives the answers. The order of boxes matters throughout, since
 * answers are matched by position.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_box_testing.h"

namespace qvk::ui {
namespace {

class HostMessageBoxesTest : public test::HostRootTest {};

constexpr char16_t kText[] = u"Line one.\r\n\tLine \"two\" \\ end";

TEST_F(HostMessageBoxesTest, BoxesWaitForTheAnswersGivenInOrder) {
  EXPECT_EQ(MessageBoxW(nullptr, u"not recorded", u"P", MB_OKCANCEL),
            IDOK);  // not enabled: OK at once
  ASSERT_TRUE(HostMessageBoxes::Enable());
  ASSERT_TRUE(HostMessageBoxes::Answer(IDOK));  // for the first box, before it opens
  auto first = std::async(std::launch::async, [] {
    return MessageBoxW(nullptr, kText, u"Card\tPrinter", MB_OKCANCEL | MB_ICONERROR);
  });
  // Waiting here makes sure the first box has its line before the second opens; otherwise the two
  // could swap numbers.
  EXPECT_EQ(first.get(), IDOK);
  auto second =
      std::async(std::launch::async, [] { return MessageBoxW(nullptr, u"Second", u"P2", MB_OK); });
  // The second thread may not have written its record yet, so the calls are read after this wait.
  ASSERT_TRUE(HostMessageBoxes::WaitForCalls(2, 10'000));
  auto calls = HostMessageBoxes::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, kText);
  EXPECT_EQ(calls[0].caption, u"Card\tPrinter");
  EXPECT_EQ(calls[0].type, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_EQ(calls[0].answer, IDOK);
  EXPECT_EQ(calls[1].answer, 0);  // still open
  ASSERT_TRUE(HostMessageBoxes::Answer(IDCANCEL));
  EXPECT_EQ(second.get(), IDCANCEL);
  EXPECT_EQ(HostMessageBoxes::Calls()[1].answer, IDCANCEL);

  // An answer that is no answer closes the box.
  ASSERT_TRUE(HostMessageBoxes::Answer(0));
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_OKCANCEL), IDCANCEL);
  ASSERT_TRUE(HostMessageBoxes::Answer(0));
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_OK), IDOK);
}

TEST_F(HostMessageBoxesTest, AStandInOfTheProcessComesFirst) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  MessageBoxStandIn boxes;
  boxes.AnswerNext(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"P", MB_YESNO), IDNO);
  // The box left no line, so it did not use up a number in the host root either.
  EXPECT_TRUE(HostMessageBoxes::Calls().empty());
}

}  // namespace
}  // namespace qvk::ui
