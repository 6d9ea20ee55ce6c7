#pragma once
// The start of a road through the printing preferences: a fresh machine,
// printersim serving the printer on TCP/IP and the queue "P1" installed on
// it; every later step is a program of its own (docprops, uiview).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::test {

inline ChildResult RoadProgram(const std::vector<std::string>& argv) {
  return RunChild(argv, kRoadChildTimeout);
}
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
inline std::string UiDump(const std::string& title) {
  return RoadProgram({"uiview", "dump", title}).output;
}

// The id of the side bar's button that shows page `page`: what a person
// clicks to change the page (the sheet's own tabs hide with its tab row).
inline std::string SideBarButton(size_t page) {
  return std::to_string(driver::kNavButtons[page].control);
}
// Whether the sheet titled `title` shows that button: the sheet is whole.
inline bool ShowsSideBarButton(const std::string& title, size_t page) {
  return Has(UiDump(title), "/" + SideBarButton(page) + "\tBUTTON\tenabled\tvisible\t");
}

class SheetRoadTest : public HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    printer_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"printersim", "serve", "--addr", "auto"});
    const std::string ready = printer_->ReadLine(kReadyWait);
    ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
    ASSERT_EQ(RoadProgram({"printersim", "queue", "P1", "--tcp", ready.substr(6)}).exitCode, 0);
  }
  void TearDown() override {
    sheet_.reset();
    if (printer_) printer_->Terminate();
    HostRootTest::TearDown();
  }
  // docprops on "P1" as its own process, until its window `title` is there.
  void OpenSheet(const std::string& title) {
    sheet_ = std::make_unique<ChildProcess>(std::vector<std::string>{"docprops", "P1"});
    ASSERT_EQ(
        RoadProgram({"uiview", "wait", title, "--timeout", std::to_string(kProgramWindowWaitMs)})
            .exitCode,
        0);
  }

  static constexpr auto kReadyWait = std::chrono::seconds(20);
  std::unique_ptr<ChildProcess> printer_, sheet_;
};

}  // namespace qvk::test
