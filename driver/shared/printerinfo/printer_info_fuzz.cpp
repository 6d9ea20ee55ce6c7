// Fuzzes what the printer sends back to the information query: the
// information block through the store rules (the record's AutoRbCheck and
// Ribbon from the input's first bytes) and the value replies through their
// parsers. A block under 40 bytes changes nothing; a stored block changes
// only the fields of the store rules.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "driver/settings/settings.h"
#include "driver/shared/printerinfo/printer_info.h"
#include "platform/testing/fuzz_check.h"

namespace {

using qvk::test::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk;
  const std::span<const uint8_t> input(data, size);
  qvk::driver::ReplyWordAt42(input);
  Check(qvk::driver::ReplyByteAt23(input) <= 0xFF);
  if (size < 2) return 0;
  auto record = std::make_unique<settings::PrivateDevmode>();
  settings::SetPrivateDefaults(nullptr, record.get());
  record->AutoRbCheck = data[0] & 1;
  record->Ribbon = data[1];
  spool::DevMode dm{};
  settings::SetPublicDefaults(nullptr, &dm);
  auto before = std::make_unique<settings::PrivateDevmode>(*record);
  const auto block = input.subspan(2);
  const int32_t stored = qvk::driver::StoreInformationBlock(block, record.get(), &dm);
  Check(stored == (block.size() >= qvk::driver::kInfoBlockMinimum ? 1 : 0));
  // Apart from the store rules' fields the record stays as it was.
  before->PrinterRibbonMask = record->PrinterRibbonMask;
  before->DuplexUnitPresent = record->DuplexUnitPresent;
  before->LaminatorPresent = record->LaminatorPresent;
  before->Ribbon = record->Ribbon;
  Check(std::memcmp(before.get(), record.get(), sizeof *record) == 0);
  return 0;
}
