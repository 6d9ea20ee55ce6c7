// Fuzzes the status pipe's message handler: several messages, each as one
// pipe message's bytes, on one server, from this user or another. The
// spooler has the queues the seeds name ("P1", "P2", "Q"), whose records the
// map keeps; any other name is handled without a record. Status windows
// exist for printers whose name starts with an odd unit, so that records
// meet printers with and without one; window waits and message boxes end at
// once (a test clock, a message-box stand-in).
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/fuzz_check.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/statusmonitor/status_pipe_server.h"

namespace {

using namespace qvk::statusmonitor;

constexpr int kMaxMessages = 16;
constexpr const char16_t* kQueues[] = {u"P1", u"P2", u"Q"};

bool AddQueues() {
  for (const char16_t* name : kQueues) {
    qvk::spool::PrinterInfo2 info;
    info.printerName = name;
    info.portName = u"USB001";
    qvk::spool::AddPrinter(info);  // already there after the first input
  }
  return true;
}

using qvk::test::Check;

class OddWindows final : public StatusWindows {
 public:
  void StartStatusWindowThread(PrintStatusRecord record) override {
    Check(record.szPrinterName[std::size(record.szPrinterName) - 1] == 0);
  }
  bool StatusWindowExists(std::u16string_view title) override {
    return !title.empty() && title.front() % 2 == 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool queues_added = AddQueues();
  FuzzedDataProvider in(data, size);
  qvk::sys::TestClock clock;
  qvk::ui::MessageBoxStandIn boxes;
  OddWindows windows;
  StatusPipeServer server(windows);
  for (int i = 0; i < kMaxMessages && in.remaining_bytes() > 0; ++i) {
    const uid_t sender = in.ConsumeBool() ? ::geteuid() : ::geteuid() + 1;
    const auto message =
        in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, kStatusMessageMaxBytes));
    int replies = 0;
    server.HandleMessage(message, sender, [&](std::u16string_view) { ++replies; });
    Check(replies <= 1);
    Check(server.RecordCount() <= kMaxStatusRecords);
  }
  return 0;
}
