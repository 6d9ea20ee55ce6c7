/*
 * Composes the printer's short commands, which begin with 1B, 1C or 1D, from a code and a
 * sub-code. BuildShortCommand checks its pointers, Compose picks a composer by code, and the
 * Composed that comes back carries the result, the bytes and the rule for placing them. The bytes
 * then go into a new buffer when *out is null, otherwise into the caller's.
 */
#include "common/printerport/packets/short_command.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "platform/system/byte_order.h"

namespace qvk::printerport {
namespace {

constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kEsc = 0x1B;

// How a command goes into a buffer that the caller supplies.
enum class Placement {
  Unchecked,    // whole command, length reported
  SizeChecked,  // whole command after a size check, length reported
  HeadOnly,     // bytes 0..3 after a size check, length left as given
  KeepLength,   // whole command, length left as given
};

// The defaults describe an unknown command, which is what Unknown returns. A positive result
// equals bytes.size().
struct Composed {
  int32_t result = 0;  // the length; 0 an unknown command, -1 refused
  std::vector<uint8_t> bytes;
  Placement placement = Placement::Unchecked;
  // Set for an unknown write sub-code: the caller's length becomes 0 although nothing is placed.
  bool clearsLength = false;
};

using Data = std::optional<std::span<const uint8_t>>;

Composed Unknown() { return {}; }
Composed Refused() { return {.result = -1}; }

Composed Command(std::vector<uint8_t> bytes, Placement placement = Placement::Unchecked) {
  // Taken before bytes is moved from.
  const auto length = static_cast<int32_t>(bytes.size());
  return {.result = length, .bytes = std::move(bytes), .placement = placement};
}

// Bits above the low 16 are dropped: 0x0905 gives 09 and 05.
uint8_t High(int32_t sub) { return static_cast<uint8_t>(sub >> 8); }
uint8_t Low(int32_t sub) { return static_cast<uint8_t>(sub); }

Data DataOf(const uint8_t* data, int32_t length) {
  // Missing data and data of length 0 differ: the write composers refuse the first, while the
  // second is an empty span that ComposeWriteBlock accepts.
  if (data == nullptr || length < 0) return std::nullopt;
  return std::span(data, static_cast<size_t>(length));
}

// Room for the data after a lead of lead bytes within a signed 32-bit length.
bool FitsAfter(size_t lead, std::span<const uint8_t> data) {
  // Subtracts from the limit instead of adding to the size, so the check itself cannot overflow; a
  // lead of 5 leaves 2147483642 bytes.
  return data.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) - lead;
}

// The lead bytes padded with zeros to length, with the sum of the first
// sum_over bytes stored right after them.
std::vector<uint8_t> WithSum(std::vector<uint8_t> lead, size_t length, size_t sum_over) {
  // length must be at least sum_over + 2, or the sum would be stored past the end. The callers'
  // smallest data sizes keep to this: 2 + 5 = 7 for a sum over 5 bytes, 6 + 5 = 11 for a sum over
  // 9.
  lead.resize(length, 0);
  sys::StoreLE16(lead.data() + sum_over, ByteSum16(std::span(lead).first(sum_over), 0));
  return lead;
}

Composed ComposeGs03(int32_t sub) {
  if (sub == 0x0701) return Command({kGs, 0x03, 0x07, 0x01});
  return Command({kGs, 0x03, Low(sub)});
}

// The result and the size check count all eight bytes, but a caller's buffer gets only the first
// four; a new buffer gets all eight.
Composed ComposeFsHead(int32_t code, int32_t sub) {
  return Command({kFs, Low(code), High(sub), Low(sub), 0, 0, 0, 0}, Placement::HeadOnly);
}

Composed ComposeRead(int32_t sub) {
  // These two sub-codes go out with both bytes, the others with the low byte alone.
  if (sub == 0x0902 || sub == 0x0905) {
    return Command({kGs, 0x52, High(sub), Low(sub)}, Placement::SizeChecked);
  }
  return Command({kGs, 0x52, Low(sub)}, Placement::SizeChecked);
}

// 1D 57 sub, two data bytes, the sum of bytes 0..4.
Composed ComposeWriteWord(std::span<const uint8_t> data) {
  if (data.size() < 2 || !FitsAfter(5, data)) return Refused();
  // Data 01 02 gives 1D 57 01 01 02 78 00, since 1D + 57 + 01 + 01 + 02 = 0x78.
  return Command(WithSum({kGs, 0x57, 0x01, data[0], data[1]}, data.size() + 5, 5));
}

// 1D 57 sub, the data length as 16 bits, the data.
Composed ComposeWriteBlock(int32_t sub, std::span<const uint8_t> data) {
  // The length field has 16 bits; 300 bytes of data are stored as 2C 01.
  if (data.size() > 0xFFFF) return Refused();
  std::vector<uint8_t> bytes = {kGs, 0x57, Low(sub), 0, 0};
  sys::StoreLE16(bytes.data() + 3, static_cast<uint16_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return Command(std::move(bytes));
}

// 1D 57 0D, the six password bytes, the sum of bytes 0..8.
Composed ComposeWritePassword(std::span<const uint8_t> data) {
  if (data.size() < 6 || data.size() > 32) return Refused();
  std::vector<uint8_t> lead = {kGs, 0x57, 0x0D};
  lead.insert(lead.end(), data.begin(), data.begin() + 6);
  return Command(WithSum(std::move(lead), data.size() + 5, 9));
}

Composed ComposeWrite(int32_t sub, Data data) {
  // Checked before the data, so an unknown sub-code gives 0 even when the data is missing.
  if (sub != 1 && sub != 6 && sub != kCustomerCharacters && sub != kChangePassword) {
    Composed unknown = Unknown();
    unknown.clearsLength = true;
    return unknown;
  }
  if (!data) return Refused();
  if (sub == 1) return ComposeWriteWord(*data);
  if (sub == kChangePassword) return ComposeWritePassword(*data);
  return ComposeWriteBlock(sub, *data);
}

// 1C 77 hi lo, the low byte of the data length, 00 00 00, the data.
Composed ComposeFsWrite(int32_t sub, Data data) {
  if (!data || !FitsAfter(8, *data)) return Refused();
  std::vector<uint8_t> bytes = {kFs, 0x77, High(sub), Low(sub), static_cast<uint8_t>(data->size()),
                                0,   0,    0};
  bytes.insert(bytes.end(), data->begin(), data->end());
  // With KeepLength a caller's buffer gets all data->size() + 8 bytes without a size check, so it
  // must have the room.
  return Command(std::move(bytes), Placement::KeepLength);
}

// 1C AA hi lo 10 00 00 00, then the request's name padded with zeros to 16.
Composed ComposeRfid(int32_t sub) {
  std::string_view name;
  if (sub == 0x8000) name = "RFID Find Card";
  if (sub == 0x8100) name = "RFID Get Status";
  if (sub == 0x8200) name = "RFID Find Stop";
  if (name.empty()) return Unknown();
  std::vector<uint8_t> bytes = {kFs, 0xAA, High(sub), Low(sub), 0x10, 0, 0, 0};
  bytes.insert(bytes.end(), name.begin(), name.end());
  // 8 lead bytes + 16 for the name; the names have 14 or 15 characters, so at least one zero
  // follows.
  bytes.resize(24, 0);
  return Command(std::move(bytes));
}

// Codes whose sub-code is ignored.
Composed ComposeFixed(int32_t code) {
  switch (code) {
    case 0x130:
    case 0x240:
    case 0x245:
    case 0x251:
    case 0x252:
    case 0x5288:
      // The code itself holds the two bytes after 1D: 0x5288 gives 1D 52 88.
      return Command({kGs, High(code), Low(code)});
    case 0x1A00:
    case 0x1A01:
    case 0x1A02:
      return Command({kGs, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', Low(code)});
    case 0x1B49: {
      std::vector<uint8_t> bytes = {kEsc, 0x49, 0x00, 0x00, 0x08};
      bytes.resize(16, 0);
      return Command(std::move(bytes));
    }
    default:
      return Unknown();
  }
}

Composed Compose(int32_t code, int32_t sub, const uint8_t* data, int32_t data_length) {
  switch (code) {
    case 3:
      return ComposeGs03(sub);
    case 0x41:
    case 0x72:
      return ComposeFsHead(code, sub);
    case kShortRead:
      return ComposeRead(sub);
    case kShortWrite:
      return ComposeWrite(sub, DataOf(data, data_length));
    case 0x77:
      return ComposeFsWrite(sub, DataOf(data, data_length));
    case 0xAA:
      return ComposeRfid(sub);
    default:
      return ComposeFixed(code);
  }
}

// The buffer comes from new[] and passes to the caller, who must release it with delete[]. The
// placement rule plays no part here: the whole command is copied and the length set. If the
// allocation fails, both outputs stay as they were.
int32_t PlaceInNewBuffer(const Composed& command, uint8_t** out, int32_t* out_length) {
  auto* buffer = new (std::nothrow) uint8_t[command.bytes.size()]();
  if (buffer == nullptr) return -1;
  std::copy(command.bytes.begin(), command.bytes.end(), buffer);
  *out = buffer;
  *out_length = command.result;
  return command.result;
}

int32_t PlaceInCallerBuffer(const Composed& command, uint8_t* buffer, int32_t* out_length) {
  const bool checked =
      command.placement == Placement::SizeChecked || command.placement == Placement::HeadOnly;
  // For these two placements *out_length is the buffer's capacity on the way in; the other two
  // copy without looking at it.
  if (checked && *out_length < command.result) return -1;
  const size_t count = command.placement == Placement::HeadOnly ? 4 : command.bytes.size();
  std::copy_n(command.bytes.begin(), count, buffer);
  const bool reports_length =
      command.placement == Placement::Unchecked || command.placement == Placement::SizeChecked;
  if (reports_length) *out_length = command.result;
  return command.result;
}

}  // namespace

int32_t BuildShortCommand(int32_t code, int32_t sub, const uint8_t* data, int32_t data_length,
                          uint8_t** out, int32_t* out_length) {
  if (out == nullptr || out_length == nullptr) return -1;
  const Composed command = Compose(code, sub, data, data_length);
  // Must come before the early return, which an unknown command takes with its result 0.
  if (command.clearsLength) *out_length = 0;
  if (command.result <= 0) return command.result;
  if (*out == nullptr) return PlaceInNewBuffer(command, out, out_length);
  return PlaceInCallerBuffer(command, *out, out_length);
}

std::vector<uint8_t> BuildShortCommandBytes(int32_t code, int32_t sub, const uint8_t* data,
                                            int32_t data_length) {
  // Null asks BuildShortCommand for a new buffer, which this function must free. Unknown and
  // refused commands both come back as an empty vector.
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  if (BuildShortCommand(code, sub, data, data_length, &bytes, &size) <= 0 || !bytes) return {};
  std::vector<uint8_t> command(bytes, bytes + size);
  // The command can hold a password. Writing through volatile keeps the compiler from dropping the
  // clearing of memory that is about to be freed.
  volatile uint8_t* wipe = bytes;
  for (int32_t i = 0; i < size; ++i) wipe[i] = 0;
  delete[] bytes;
  return command;
}

}  // namespace qvk::printerport
