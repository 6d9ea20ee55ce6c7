#pragma once
// A test on a desktop of its own: a fresh host root, an Xvfb server on a
// display number no other test has, named in the environment for the
// programs the test starts (DISPLAY, with WAYLAND_DISPLAY and QVK_DISPLAY
// unset), and a connection to its screen as `screen_`. Skipped where Xvfb is
// not installed. A derived SetUp calls this one first and returns when it
// skipped or failed (`IsSkipped() || HasFatalFailure()`); a derived
// constructor may choose a smaller screen (`screen_geometry_`). OnScreen
// waits until the screen shows a window of the layer as the layer paints it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"
#include "platform/ui/display/testing/x_screen.h"

namespace qvk::test {

class DesktopTest : public HostRootTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it): no desktop to test on";
    HostRootTest::SetUp();
    root_made_ = true;
    server_.emplace(screen_geometry_);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QVK_DISPLAY");
    screen_.emplace(server_->display());
    ASSERT_TRUE(screen_->connected());
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    if (root_made_) HostRootTest::TearDown();
  }

  // Once the screen shows the layer's window (of this process) where the
  // layer has it, as the layer paints it. The window may still move or
  // repaint after it is first seen: a place and a picture the screen has not
  // matched in a round are taken again.
  bool OnScreen(ui::HWND window) {
    constexpr int kRounds = 4;
    constexpr std::chrono::milliseconds kRoundWait{10'000};
    const std::string title = text::ToUtf8(ui::GetWindowTextW(window));
    for (int round = 0; round < kRounds; ++round) {
      const gdi::RECT place = ui::GetWindowRect(window);
      if (screen_->WaitForWindow(title, kRoundWait, &place) &&
          screen_->WaitForPicture(place, ui::PaintWindowImage(window), kRoundWait))
        return true;
    }
    return false;
  }

  const char* screen_geometry_ = kFullHdScreen;
  std::optional<XvfbServer> server_;
  std::optional<XScreen> screen_;

 private:
  bool root_made_ = false;
};

}  // namespace qvk::test
