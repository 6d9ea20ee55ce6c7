/*
 * Makes two help calls and reads them back through the host root, checking that fields and order
 * survive.
 */
#include "platform/ui/dialogs/html_help.h"

#include <gtest/gtest.h>

#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::ui {
namespace {

class HtmlHelpTest : public test::HostRootTest {};

TEST_F(HtmlHelpTest, EachCallIsRecordedInTheHostRootAndShowsNoWindow) {
  EXPECT_TRUE(HostHelpCalls().empty());
  // The tab and the backslashes in the path would break the record if they were not escaped.
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\Help\\a\tb.chm", HH_DISPLAY_TOPIC, 0), nullptr);
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\x.chm", 0x000F, 42), nullptr);
  const auto calls = HostHelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].file, u"C:\\Help\\a\tb.chm");
  EXPECT_EQ(calls[0].command, HH_DISPLAY_TOPIC);
  EXPECT_EQ(calls[0].data, 0u);
  EXPECT_EQ(calls[0].processId, sys::GetCurrentProcessId());
  // Written in decimal as 15 and read back as the same value.
  EXPECT_EQ(calls[1].command, 0x000Fu);
  EXPECT_EQ(calls[1].data, 42u);
}

}  // namespace
}  // namespace qvk::ui
