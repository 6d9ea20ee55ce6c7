#pragma once
// A test fixture with a fresh simulated machine holding one print queue,
// "Card Printer" on "USB001", opened as `printer_`. A test's constructor may
// change the queue's description (`queue_`, its name too) before the set-up
// adds it.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::test {

class PrintQueueTest : public HostRootTest {
 protected:
  static constexpr char16_t kQueueName[] = u"Card Printer";

  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(spool::AddPrinter(queue_));
    ASSERT_TRUE(spool::OpenPrinter(queue_.printerName, &printer_));
  }
  void TearDown() override {
    spool::ClearInjectedFailures();
    spool::ClosePrinter(printer_);
    HostRootTest::TearDown();
  }

  spool::PrinterInfo2 queue_ = CardPrinterQueue();
  spool::PrinterHandle printer_ = nullptr;

 private:
  static spool::PrinterInfo2 CardPrinterQueue() {
    spool::PrinterInfo2 info;
    info.printerName = kQueueName;
    info.portName = u"USB001";
    return info;
  }
};

// Marks the queue `queue` of the simulated machine as a network queue.
inline void MakeNetworkQueue(std::u16string_view queue) {
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(queue, &printer));
  auto info = spool::GetPrinter2(printer);
  const bool stored = info && [&] {
    info->attributes |= spool::PRINTER_ATTRIBUTE_NETWORK;
    return spool::SetPrinter2(printer, *info);
  }();
  spool::ClosePrinter(printer);
  ASSERT_TRUE(stored) << "the queue is not marked as a network queue";
}

}  // namespace qvk::test
