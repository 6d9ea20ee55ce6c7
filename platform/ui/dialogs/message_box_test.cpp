#include "platform/ui/dialogs/message_box.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialogs/message_box_testing.h"

namespace qvk::ui {
namespace {

// A host root of its own: boxes held for a host-root answer elsewhere on the
// machine must not reach this one.
using MessageBoxTest = test::HostRootTest;

TEST_F(MessageBoxTest, QueuedAnswersThenTheHandlerThenOk) {
  {
    MessageBoxStandIn boxes;
    boxes.AnswerNext(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Ribbon?", u"P1", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Again", u"P1", MB_OK), IDOK);
    boxes.SetHandler(
        [](const MessageBoxCall& call) { return call.caption == u"P2" ? IDNO : IDYES; });
    EXPECT_EQ(
        std::async(std::launch::async, [] { return MessageBoxW(nullptr, u"t", u"P2", MB_YESNO); })
            .get(),
        IDNO);

    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, u"Ribbon?");
    EXPECT_EQ(calls[0].caption, u"P1");
    EXPECT_EQ(calls[0].type, MB_OKCANCEL | MB_ICONERROR);
    EXPECT_EQ(calls[0].answer, IDCANCEL);
    EXPECT_EQ(calls[1].answer, IDOK);
    EXPECT_EQ(calls[2].answer, IDNO);
  }
  // Without a stand-in every box is answered with OK.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
}

}  // namespace
}  // namespace qvk::ui
