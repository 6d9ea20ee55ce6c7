// Fuzzes what the devices layer reads from a device or a caller: the first
// byte picks a HID descriptor (parsed, then asked for its capabilities), a
// run of frames off a channel's wire, or a device path (its registry key
// name and endpoint, registered and listed).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/devices/frame.h"
#include "platform/devices/hid.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_readers_fixture.h"
#include "platform/text/text.h"

namespace {

using namespace qvk::devices;

using qvk::test::Check;

void Descriptor(std::span<const uint8_t> bytes) {
  const auto parsed = HidDescriptor::Parse(bytes);
  if (!parsed) return;
  // A descriptor that parses reads back from its own serialisation.
  const auto again = parsed->Serialize();
  const auto reparsed = HidDescriptor::Parse(again);
  Check(reparsed && reparsed->Serialize() == again);
  const auto data = std::make_shared<const HidDescriptor>(*parsed);
  HidCaps caps;
  Check(GetCaps(data, &caps) == HIDP_STATUS_SUCCESS);
  for (const auto type : {HidReportType::Input, HidReportType::Output, HidReportType::Feature}) {
    std::vector<HidButtonCaps> buttons;
    std::vector<HidValueCaps> values;
    Check(GetButtonCaps(type, &buttons, data) == HIDP_STATUS_SUCCESS);
    Check(GetValueCaps(type, &values, data) == HIDP_STATUS_SUCCESS);
    MaxUsageListLength(type, 0, data);
    if (!buttons.empty()) MaxUsageListLength(type, buttons.front().usagePage, data);
  }
}

void Frames(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> pending;
  // The wire delivers the bytes in pieces of the sizes the input's own bytes give.
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t piece = std::min<size_t>(bytes.size() - at, 1 + bytes[at] % 64);
    pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + at + piece);
    at += piece;
    bool malformed = false;
    while (const auto f = frame::Take(pending, &malformed)) {
      Check(f->data.size() <= frame::kMaxLength);
      Check(frame::Encode(f->type, f->code, f->status, f->data).size() ==
            frame::kHeadSize + f->data.size());
    }
    if (malformed) return;  // the channel drops the connection
  }
}

void Path(std::span<const uint8_t> bytes) {
  const std::u16string path = qvk::text::TextFromUtf16Le(bytes, qvk::text::Utf16End::AllUnits);
  const auto name = InterfaceKeyName(path);
  Check(name.size() == path.size() && name.find(u'\\') == std::u16string::npos);
  EndpointPath(path);
  if (AddDeviceInterface(kHidInterface, path, {}) == 0) {
    DeviceInterfaceSet set(kHidInterface);  // no device serves it: not present
    Check(set.size() == 0);
    Check(RemoveDeviceInterface(kHidInterface, path) == 0);
  } else {
    // What a failed registration left goes too: each input starts from the
    // same registry, and listing does not slow down with the run.
    RemoveDeviceInterface(kHidInterface, path);
  }
  if (!DeviceChannel::Open(path)) return;
  std::abort();  // nothing serves any path here
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvk::test::FeedPickedReader(data, size, {Descriptor, Frames, Path});
  return 0;
}
