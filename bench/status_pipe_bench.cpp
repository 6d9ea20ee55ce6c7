// The status monitor's message handler (StatusPipeServer::HandleMessage) in
// messages per second, without the pipe: the records and the spooler's queues
// as the program meets them, window threads and message boxes stood in for.
//   update_installed   "UpdateStatus" for one of 200 installed queues in turn
//   update_unknown     "UpdateStatus" for a name that is no installed queue
//   show_sm            "ShowSM" for an installed queue, with its reply
//   no_word            a message that matches no word
//   show_status        "ShowStatus": the port read from the spooler, then the
//                      wait for a window that never comes (on a test clock)
//   set_printer_info, accessory   "SetPtrInfo", "UpdataBKBoxStatus"
//   encoding_failed, show_error   the words with a message box (stood in for)
// The items_per_second column is the rate; load_1min the load average when
// the row ended. The process keeps to one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_support.h"
#include "platform/spool/printers.h"
#include "platform/system/system_testing.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/statusmonitor/status_pipe_server.h"

namespace {

using namespace qvk;
using statusmonitor::PrintStatusRecord;

constexpr int kQueues = 200;

std::u16string QueueName(int n) { return u"Bench Printer " + text::ToUtf16(std::to_string(n)); }

void AddQueues() {
  static const bool added = [] {
    for (int n = 0; n < kQueues; ++n) {
      spool::PrinterInfo2 info;
      info.printerName = QueueName(n);
      info.portName = u"USB001";
      if (!spool::AddPrinter(info)) {
        std::fprintf(stderr, "status_pipe_bench: the queues cannot be installed\n");
        std::exit(1);
      }
    }
    return true;
  }();
  (void)added;
}

// The windows' seam taking every change and finding no window.
class NoWindows final : public statusmonitor::StatusWindows {
 public:
  void StartStatusWindowThread(PrintStatusRecord) override {}
  bool StatusWindowExists(std::u16string_view) override { return false; }
};

std::vector<uint8_t> Message(const std::u16string& text) {
  return text::Utf16LeBytes(text + u'\0');
}

void Handle(benchmark::State& state, const std::vector<std::vector<uint8_t>>& messages) {
  AddQueues();
  sys::TestClock clock;
  ui::MessageBoxStandIn boxes;
  NoWindows windows;
  statusmonitor::StatusPipeServer server(windows);
  size_t next = 0;
  int64_t replies = 0;
  for (auto _ : state) {
    server.HandleMessage(messages[next], ::geteuid(), [&](std::u16string_view) { ++replies; });
    next = (next + 1) % messages.size();
  }
  benchmark::DoNotOptimize(replies);
  state.SetItemsProcessed(state.iterations());
  state.counters["load_1min"] = bench::LoadAverage();
}

std::vector<std::vector<uint8_t>> ForEachQueue(const std::u16string& word,
                                               const std::u16string& fields) {
  std::vector<std::vector<uint8_t>> messages;
  for (int n = 0; n < kQueues; ++n) messages.push_back(Message(word + u"/" + QueueName(n) + u"/" + fields));
  return messages;
}

void UpdateInstalled(benchmark::State& state) {
  Handle(state, ForEachQueue(u"UpdateStatus", u"7/0x45000000/0x4D000201/0/0/"));
}
void UpdateUnknown(benchmark::State& state) {
  Handle(state, {Message(u"UpdateStatus/Nobody/7/0x45000000/0x4D000201/0/0/")});
}
void ShowSm(benchmark::State& state) { Handle(state, ForEachQueue(u"ShowSM", u"")); }
void NoWord(benchmark::State& state) { Handle(state, {Message(u"Hello/Bench Printer 1/")}); }
void ShowStatus(benchmark::State& state) {
  Handle(state, ForEachQueue(u"ShowStatus", u"7/SN1/3/"));
}
void SetPrinterInfo(benchmark::State& state) {
  Handle(state, ForEachQueue(u"SetPtrInfo", u"7/SN1/3/0x45000000/0x4D000201/0/0/"));
}
void Accessory(benchmark::State& state) {
  Handle(state, ForEachQueue(u"UpdataBKBoxStatus", u"3/Ready/"));
}
void EncodingFailed(benchmark::State& state) {
  Handle(state, ForEachQueue(u"EncodingFailed", u"0/"));
}
void ShowError(benchmark::State& state) { Handle(state, ForEachQueue(u"ShowError", u"")); }

BENCHMARK(UpdateInstalled)->Name("update_installed");
BENCHMARK(UpdateUnknown)->Name("update_unknown");
BENCHMARK(ShowSm)->Name("show_sm");
BENCHMARK(NoWord)->Name("no_word");
BENCHMARK(ShowStatus)->Name("show_status");
BENCHMARK(SetPrinterInfo)->Name("set_printer_info");
BENCHMARK(Accessory)->Name("accessory");
BENCHMARK(EncodingFailed)->Name("encoding_failed");
BENCHMARK(ShowError)->Name("show_error");

}  // namespace

int main(int argc, char** argv) {
  qvk::bench::UseFreshHostRoot();
  return qvk::bench::RunOnOneCore(argc, argv);
}
