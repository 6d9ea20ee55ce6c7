#pragma once
// A test fixture with a fresh simulated machine holding one print queue,
// "Card Printer" on "USB001", opened as `printer_`.
#include <gtest/gtest.h>

#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::test {

class PrintQueueTest : public HostRootTest {
 protected:
  static constexpr char16_t kQueueName[] = u"Card Printer";

  void SetUp() override {
    HostRootTest::SetUp();
    spool::PrinterInfo2 info;
    info.printerName = kQueueName;
    info.portName = u"USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
    ASSERT_TRUE(spool::OpenPrinter(kQueueName, &printer_));
  }
  void TearDown() override {
    spool::ClearInjectedFailures();
    spool::ClosePrinter(printer_);
    HostRootTest::TearDown();
  }

  spool::PrinterHandle printer_ = nullptr;
};

}  // namespace qvk::test
