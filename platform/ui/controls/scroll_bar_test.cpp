/*
 * Drives one window through a chain of arrow changes and checks two things along the way: the
 * state read back for a bar, and whether the call answered that something changed. The steps build
 * on each other, so their order matters.
 */
#include "platform/ui/controls/scroll_bar.h"

#include <gtest/gtest.h>

namespace qvk::ui {
namespace {

TEST(ScrollBarTest, ArrowsAreEnabledAndDisabledPerBarAndAnUnchangedStateAnswersFalse) {
  RegisterClassW(u"ScrollBarTestWindow", DefWindowProcW);
  HWND window =
      CreateWindowExW(0, u"ScrollBarTestWindow", u"", WS_VSCROLL, 0, 0, 50, 50, nullptr, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ScrollBarArrows(window, SB_VERT), ESB_ENABLE_BOTH);
  EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH));  // already so
  EXPECT_TRUE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH));
  EXPECT_EQ(ScrollBarArrows(window, SB_VERT), ESB_DISABLE_BOTH);
  // The window has only WS_VSCROLL, yet the horizontal bar's state can be read too, and the
  // vertical change has left it alone.
  EXPECT_EQ(ScrollBarArrows(window, SB_HORZ), ESB_ENABLE_BOTH);
  EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH));
  EXPECT_TRUE(EnableScrollBar(window, SB_BOTH, ESB_DISABLE_BOTH));  // the horizontal one changed
  EXPECT_EQ(ScrollBarArrows(window, SB_HORZ), ESB_DISABLE_BOTH);
  EXPECT_TRUE(EnableScrollBar(window, SB_BOTH, ESB_ENABLE_BOTH));
  EXPECT_EQ(ScrollBarArrows(window, SB_VERT), ESB_ENABLE_BOTH);
  DestroyWindow(window);
  EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH));
}

}  // namespace
}  // namespace qvk::ui
