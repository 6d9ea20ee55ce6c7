#pragma once
// A job of the engine's internals on the test's own thread, ended after.
#include "driver/cardfm/testing/engine_test_support.h"
#include "driver/cardfm/frame/job_interface.h"
#include "driver/cardfm/frame/job_registry.h"

namespace qvk::cardfm::testing {

class EngineJobTest : public PrinterJobTest {
 protected:
  void TearDown() override {
    EndJob();
    PrinterJobTest::TearDown();
  }
  static JobContext& Job() { return *JobRegistry::Instance().FindCurrent(); }
  // A job with its document started on the test's printer.
  void StartDocument(const settings::DocumentRecord& document) {
    ASSERT_EQ(StartJob(), 1);
    ASSERT_EQ(StartDoc(&document, printer_, 0), 0);
  }
  void StartSide(const settings::DocumentRecord& document,
                 const settings::PageRecord& page = MakePage()) {
    StartDocument(document);
    ASSERT_EQ(StartPage(&page), 1);
  }
};

}  // namespace qvk::cardfm::testing
