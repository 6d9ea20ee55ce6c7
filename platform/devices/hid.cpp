/*
 * Turns a HidDescriptor into bytes and back, and answers the host's capability questions from the
 * parsed copy. A simulated device replies to one private control request with the serialised
 * descriptor; GetPreparsedData sends that request and parses the reply into shared, constant data.
 * The capability calls then work on that data alone and do not touch the device again. Serialize
 * and Parse must keep the same field order and widths, as the bytes carry no tags or version.
 */
#include "platform/devices/hid.h"

#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::devices {
namespace {

// The layer's own control code by which the host asks a HID device for its
// descriptor (what the HID class driver reads from a real device).
constexpr uint32_t kHidDescriptorRequest = 0x000B0193;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { sys::AppendLE16(out_, v); }
  void U32(uint32_t v) { sys::AppendLE32(out_, v); }
  // Moves the buffer out, so this is the writer's last call.
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Reads little-endian fields with a failure flag that stays set. Parse can therefore read a whole
// record without a check after each field and ask once at the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  uint8_t U8() {
    // Past the end a read gives 0 and does not advance.
    if (at_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return in_[at_++];
  }
  // A braced list reads its bytes in order; the operands of `|` would not be.
  uint16_t U16() {
    const uint8_t b[2] = {U8(), U8()};
    return sys::LoadLE16(b);
  }
  uint32_t U32() {
    const uint8_t b[4] = {U8(), U8(), U8(), U8()};
    return sys::LoadLE32(b);
  }
  // good() says only that no read has run over the end; ok() also demands that every byte was
  // used, so it is meaningful only after the last field.
  bool good() const { return ok_; }
  bool ok() const { return ok_ && at_ == in_.size(); }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A range counts both ends, so 1 to 8 gives 8, and a reversed range gives 0. A single usage counts
// as 1 whatever its max holds.
uint16_t UsageCount(bool is_range, uint16_t min, uint16_t max) {
  if (!is_range) return 1;
  return max < min ? 0 : static_cast<uint16_t>(max - min + 1);
}

// Every usage of a button or value range has a data index of its own, so this sums usages and not
// entries: a button range 1 to 8 and one single value give 9.
uint16_t DataIndices(const HidDescriptor& d, size_t type) {
  uint32_t n = 0;
  for (const auto& b : d.buttons[type]) n += UsageCount(b.isRange, b.usageMin, b.usageMax);
  for (const auto& v : d.values[type]) n += UsageCount(v.isRange, v.usageMin, v.usageMax);
  return static_cast<uint16_t>(n);
}

}  // namespace

std::vector<uint8_t> HidDescriptor::Serialize() const {
  Writer w;
  w.U32(attributes.size);
  w.U16(attributes.vendorId);
  w.U16(attributes.productId);
  w.U16(attributes.versionNumber);
  w.U16(usagePage);
  w.U16(usage);
  for (const uint16_t length : reportLength) w.U16(length);
  // Each report type writes its button count and buttons, then its value count and values. The
  // fixed fields take 20 bytes and the six counts 12, so a descriptor without entries is 32 bytes;
  // a button adds 8 and a value 20.
  for (size_t t = 0; t < 3; ++t) {
    w.U16(static_cast<uint16_t>(buttons[t].size()));
    for (const auto& b : buttons[t]) {
      w.U16(b.usagePage);
      w.U8(b.reportId);
      w.U8(b.isRange);
      w.U16(b.usageMin);
      w.U16(b.usageMax);
    }
    w.U16(static_cast<uint16_t>(values[t].size()));
    for (const auto& v : values[t]) {
      w.U16(v.usagePage);
      w.U8(v.reportId);
      w.U8(v.isRange);
      w.U16(v.usageMin);
      w.U16(v.usageMax);
      w.U16(v.reportCount);
      w.U16(v.bitSize);
      w.U32(static_cast<uint32_t>(v.logicalMin));
      w.U32(static_cast<uint32_t>(v.logicalMax));
    }
  }
  return w.Take();
}

std::optional<HidDescriptor> HidDescriptor::Parse(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  HidDescriptor d;
  d.attributes.size = r.U32();
  d.attributes.vendorId = r.U16();
  d.attributes.productId = r.U16();
  d.attributes.versionNumber = r.U16();
  d.usagePage = r.U16();
  d.usage = r.U16();
  for (auto& length : d.reportLength) length = r.U16();
  for (size_t t = 0; t < 3; ++t) {
    // The count comes from the input, so the loop also stops at the first overrun: a count of
    // 65535 in a short input does not add 65535 entries. An entry cut short may still be added,
    // but the final check then drops the whole descriptor.
    for (uint16_t n = r.U16(); n > 0 && r.good(); --n) {
      HidButtonCaps b;
      b.usagePage = r.U16();
      b.reportId = r.U8();
      // Any non-zero byte reads as true and is written back as 1, so serialising again can differ
      // from the input bytes while describing the same device.
      b.isRange = r.U8() != 0;
      b.usageMin = r.U16();
      b.usageMax = r.U16();
      d.buttons[t].push_back(b);
    }
    for (uint16_t n = r.U16(); n > 0 && r.good(); --n) {
      HidValueCaps v;
      v.usagePage = r.U16();
      v.reportId = r.U8();
      v.isRange = r.U8() != 0;
      v.usageMin = r.U16();
      v.usageMax = r.U16();
      v.reportCount = r.U16();
      v.bitSize = r.U16();
      v.logicalMin = static_cast<int32_t>(r.U32());
      v.logicalMax = static_cast<int32_t>(r.U32());
      d.values[t].push_back(v);
    }
  }
  // Both cut input and bytes left over are refused.
  if (!r.ok()) return std::nullopt;
  return d;
}

HidPreparsedData GetPreparsedData(DeviceChannel& device, uint32_t wait_ms) {
  std::vector<uint8_t> reply(4096);
  uint32_t count = 0;
  if (device.Control(kHidDescriptorRequest, {}, reply, wait_ms, &count) != Io::Done) {
    return nullptr;
  }
  // Only the `count` bytes received are parsed; the zeros behind them in the buffer would count as
  // left over.
  auto parsed = HidDescriptor::Parse({reply.data(), count});
  if (!parsed) {
    sys::SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return std::make_shared<const HidDescriptor>(std::move(*parsed));
}

// Asks the device for its whole descriptor on each call, so a caller that needs capabilities too
// can take the attributes from GetPreparsedData's result.
std::optional<HidAttributes> GetAttributes(DeviceChannel& device, uint32_t wait_ms) {
  const auto data = GetPreparsedData(device, wait_ms);
  if (!data) return std::nullopt;
  return data->attributes;
}

uint32_t GetCaps(const HidPreparsedData& data, HidCaps* caps) {
  if (!data || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  // numberLinkCollectionNodes is not set below and keeps its default of 1, as the descriptor holds
  // no collections.
  HidCaps c;
  c.usage = data->usage;
  c.usagePage = data->usagePage;
  c.inputReportByteLength = data->reportLength[0];
  c.outputReportByteLength = data->reportLength[1];
  c.featureReportByteLength = data->reportLength[2];
  c.numberInputButtonCaps = static_cast<uint16_t>(data->buttons[0].size());
  c.numberInputValueCaps = static_cast<uint16_t>(data->values[0].size());
  c.numberInputDataIndices = DataIndices(*data, 0);
  c.numberOutputButtonCaps = static_cast<uint16_t>(data->buttons[1].size());
  c.numberOutputValueCaps = static_cast<uint16_t>(data->values[1].size());
  c.numberOutputDataIndices = DataIndices(*data, 1);
  c.numberFeatureButtonCaps = static_cast<uint16_t>(data->buttons[2].size());
  c.numberFeatureValueCaps = static_cast<uint16_t>(data->values[2].size());
  c.numberFeatureDataIndices = DataIndices(*data, 2);
  *caps = c;
  return HIDP_STATUS_SUCCESS;
}

uint32_t GetButtonCaps(HidReportType type, std::vector<HidButtonCaps>* caps,
                       const HidPreparsedData& data) {
  if (!data || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = data->buttons[static_cast<size_t>(type)];
  return HIDP_STATUS_SUCCESS;
}

uint32_t GetValueCaps(HidReportType type, std::vector<HidValueCaps>* caps,
                      const HidPreparsedData& data) {
  if (!data || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = data->values[static_cast<size_t>(type)];
  return HIDP_STATUS_SUCCESS;
}

uint32_t MaxUsageListLength(HidReportType type, uint16_t usage_page, const HidPreparsedData& data) {
  // Missing data gives 0, the same as a page without buttons, because this call has no status to
  // return.
  if (!data) return 0;
  uint32_t n = 0;
  for (const auto& b : data->buttons[static_cast<size_t>(type)]) {
    if (usage_page == 0 || b.usagePage == usage_page)
      n += UsageCount(b.isRange, b.usageMin, b.usageMax);
  }
  return n;
}

bool AnswerHidDescriptorRequest(const HidDescriptor& descriptor, DeviceLink& link,
                                const ControlRequest& request) {
  // Nothing has been sent when this returns false, so the caller still owes the host an answer.
  if (request.code != kHidDescriptorRequest) return false;
  link.AnswerControl(request, ERROR_SUCCESS, descriptor.Serialize());
  return true;
}

}  // namespace qvk::devices
