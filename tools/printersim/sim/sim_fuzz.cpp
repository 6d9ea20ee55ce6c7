// Fuzzes the simulated printer's readers: the first byte picks its state
// file (the rest as the file's bytes, loaded and, when it loads, saved and
// loaded again to the same values, its fault knobs among them) or the bytes a
// channel delivers (cut into requests as the channels cut them, each sorted
// into its fault kinds and answered, and the last piece also taken as a UDP
// query).
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/host_root.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_host_root.h"
#include "platform/testing/fuzz_readers_fixture.h"
#include "tools/printersim/sim/sim_printer.h"
#include "tools/printersim/sim/sim_state.h"

namespace {

using namespace qvk::printersim;

using qvk::test::Check;

void StateFile(std::span<const uint8_t> bytes) {
  const auto path = qvk::test::UseFuzzHostRoot() / "state.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::string error;
  const auto state = SimState::Load(path, &error);
  if (!state) {
    Check(!error.empty());
    return;
  }
  Check(state->Save());
  auto again = SimState::Load(path, &error);
  Check(again && again->credential() == state->credential() && again->mode() == state->mode() &&
        again->info() == state->info() && again->DescribeNamed() == state->DescribeNamed());
  // Every knob the file held parsed, so a request meets them without harm.
  const uint8_t status[] = {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x01, 0x02, 0x00};
  again->TakeFault(SimPrinter::KindsOf(status));
}

void Requests(std::span<const uint8_t> bytes) {
  SimPrinter printer(SimState::Defaults());
  std::vector<uint8_t> pending;
  size_t at = 0;
  while (at < bytes.size()) {
    // Pieces of the sizes the input's own bytes give, as a channel delivers them.
    const size_t piece = std::min<size_t>(bytes.size() - at, 1 + bytes[at] % 32);
    pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + at + piece);
    at += piece;
    while (!pending.empty()) {
      const size_t n = SimPrinter::RequestLength(pending);
      if (n == 0) break;
      Check(n <= pending.size());
      const std::span<const uint8_t> request(pending.data(), n);
      const auto kinds = SimPrinter::KindsOf(request);
      Check(!kinds.empty() && kinds.back() == "any");
      std::vector<std::string> events;
      printer.Answer(request, &events);
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(n));
    }
  }
  const auto reply =
      printer.AnswerQuery(bytes.subspan(bytes.size() - std::min<size_t>(bytes.size(), 22)));
  Check(!reply || reply->size() <= kQueryReplyMax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvk::test::FeedPickedReader(data, size, {Requests, StateFile});
  return 0;
}
