#pragma once
// A job of the engine's internals on the test's own thread, ended after, with
// a recording print path behind the frame.
#include "driver/cardfm/frame/job_interface.h"
#include "driver/cardfm/frame/job_registry.h"
#include "driver/cardfm/frame/print_path.h"
#include "driver/cardfm/testing/printer_job_fixture.h"
#include "driver/cardfm/testing/recording_print_path.h"

namespace qvk::test {

class EngineJobTest : public PrinterJobTest {
 protected:
  void TearDown() override {
    cardfm::EndJob();
    PrinterJobTest::TearDown();
  }
  static cardfm::JobContext& Job() { return *cardfm::JobRegistry::Instance().FindCurrent(); }
  // A job with its document started on the test's printer.
  void StartDocument(const settings::DocumentRecord& document) {
    ASSERT_EQ(cardfm::StartJob(), 1);
    ASSERT_EQ(cardfm::StartDoc(&document, printer_, 0), 0);
  }
  void StartSide(const settings::DocumentRecord& document,
                 const settings::PageRecord& page = MakePage()) {
    StartDocument(document);
    ASSERT_EQ(cardfm::StartPage(&page), 1);
  }

  RecordingPrintPath path_;

 private:
  cardfm::ScopedPrintPath installed_{path_};
};

}  // namespace qvk::test
