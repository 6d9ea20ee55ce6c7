#include "platform/ui/window_directory.h"

#include <gtest/gtest.h>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls.h"

namespace qvk::ui {
namespace {

TEST(WindowDump, EscapesControlTexts) {
  EXPECT_EQ(EscapeControlText(u"a\r\nb\tc\\d"), u"a\\r\\nb\\tc\\\\d");
}

TEST(WindowDirectory, AnswersEveryRequestEvenMalformedOnes) {
  const std::u16string requests[] = {u"",
                                     u"dump",
                                     u"dump\x1f",
                                     u"snap\x1fnone",
                                     u"click\x1fnone\x1fx",
                                     u"\x1f\x1f",
                                     u"unknown\x1fthing"};
  for (const std::u16string& request : requests) {
    EXPECT_EQ(HandleDirectoryRequest(request).rfind(u"ERR\x1f", 0), 0u);
  }
  EXPECT_EQ(HandleDirectoryRequest(u"list").rfind(u"OK\x1f", 0), 0u);
}

class WindowDirectoryTest : public test::HostRootTest {};

TEST_F(WindowDirectoryTest, AServedWindowIsListedDumpedAndRefusedByNameWhenUnknown) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  HWND top =
      CreateWindowExW(0, kStaticClass, u"Listed\tWindow", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
  HWND child = CreateWindowExW(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, top, 7);
  ASSERT_NE(child, nullptr);
  const auto found = FindHostWindow(u"Listed\tWindow");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->class_name, u"STATIC");
  std::string error;
  const auto dump = DumpHostWindow(u"Listed\tWindow", &error);
  ASSERT_TRUE(dump) << error;
  EXPECT_NE(dump->find(u"\n7\tBUTTON\tenabled\tvisible\tOK\n"), std::u16string::npos);
  EXPECT_FALSE(DumpHostWindow(u"Unknown", &error));
  EXPECT_EQ(error, "no window titled \"Unknown\"");
  DestroyWindow(top);
  EXPECT_FALSE(FindHostWindow(u"Listed\tWindow"));
}

}  // namespace
}  // namespace qvk::ui
