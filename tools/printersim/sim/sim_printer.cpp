#include "tools/printersim/sim/sim_printer.h"

#include <algorithm>
#include <iostream>

#include "common/printerport/packets/settings_groups.h"
#include "common/printerport/port/net_query_channel.h"
#include "platform/system/byte_order.h"

namespace qvk::printersim {
namespace {

// The few facts of the printer's command packet that its side needs: the
// magic, the code at bytes 4-7, the payload length at 12-15 (little-endian)
// after a 20-byte head. Kept here until the shared packet code is merged.
constexpr uint8_t kPacketMagic[] = {0xFE, 0xDC, 0xBA, 0x98};
constexpr size_t kPacketHead = 20;

bool IsPacket(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 &&
         std::equal(std::begin(kPacketMagic), std::end(kPacketMagic), bytes.begin());
}

uint32_t PayloadLength(std::span<const uint8_t> head) { return sys::LoadLE32(&head[12]); }

uint16_t Sum16(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (const uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
  return sum;
}

// Short commands: GS (1D) or FS (1C) and a code byte, each of a length fixed
// by its code and sub-code or stated in its own bytes.
constexpr uint8_t kGs = 0x1D, kFs = 0x1C, kEsc = 0x1B;
constexpr uint8_t kRead = 'R', kWrite = 'W';
constexpr uint8_t kPasswordSub = 0x82, kPasswordWriteSub = 0x0D;
constexpr uint8_t kCleaningSub = 0x88;
constexpr size_t kPasswordWriteLength = 11;
constexpr size_t kPasswordSumFirst = 9;  // the sum covers bytes 0 to 8
constexpr uint8_t kModeCommand[] = {kGs, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E'};
constexpr size_t kEscCommandLength = 16;

// The length of the short command `pending` begins with: nullopt when it
// begins with none, 0 while it is incomplete.
std::optional<size_t> ShortCommandLength(std::span<const uint8_t> p) {
  if (p.empty()) return 0;
  const auto need = [&](size_t n) -> std::optional<size_t> { return p.size() >= n ? n : 0; };
  const auto has = [&](size_t i) { return p.size() > i; };
  if (p[0] == kGs) {
    if (!has(1)) return 0;
    switch (p[1]) {
      case 0x01:
        if (!has(2)) return 0;
        return p[2] == 0x30 ? need(3) : std::nullopt;
      case 0x02:
        if (!has(2)) return 0;
        return (p[2] == 0x40 || p[2] == 0x45 || p[2] == 0x51 || p[2] == 0x52) ? need(3)
                                                                              : std::nullopt;
      case 0x03:  // 1D 03 07 01, or 1D 03 and one sub-code byte
        if (!has(3)) return p.size() == 3 && p[2] != 0x07 ? need(3) : std::optional<size_t>(0);
        return p[2] == 0x07 && p[3] == 0x01 ? 4 : 3;
      case kRead:  // 1D 52 09 02 and 1D 52 09 05, else 1D 52 and one sub-code byte
        if (!has(2)) return 0;
        if (p[2] != 0x09) return 3;
        if (!has(3)) return 0;
        return p[3] == 0x02 || p[3] == 0x05 ? 4 : 3;
      case kWrite: {
        if (!has(2)) return 0;
        if (p[2] == 0x01) return need(7);
        if (p[2] == kPasswordWriteSub) return need(kPasswordWriteLength);
        if (p[2] != 0x06 && p[2] != 0x74) return std::nullopt;
        if (!has(4)) return 0;
        return need(5 + size_t{sys::LoadLE16(&p[3])});
      }
      case 0x1A:
        for (size_t i = 2; i < std::size(kModeCommand); ++i) {
          if (!has(i)) return 0;
          if (p[i] != kModeCommand[i]) return std::nullopt;
        }
        return need(std::size(kModeCommand) + 1);
      default:
        return std::nullopt;
    }
  }
  // A card packet: its 8-byte head and the payload length at byte 4.
  if (const auto card = SimCard::PacketLength(p)) return *card;
  if (p[0] == kFs) {
    if (!has(1)) return 0;
    if (p[1] == 'A' || p[1] == 'r') return need(8);
    if (p[1] != 'w') return std::nullopt;
    if (!has(4)) return 0;
    return need(8 + size_t{p[4]});
  }
  if (p[0] == kEsc) {
    if (!has(1)) return 0;
    return p[1] == 'I' ? need(kEscCommandLength) : std::nullopt;
  }
  return std::nullopt;
}

// The card setup: 1C 02 02 00 reads its 36-byte block; 1C 03 02 01 writes
// the block's first 34 bytes, its 36-byte payload those bytes and two unused
// ones, checked against the payload sum of the head (bytes 18-19). The
// block's last two bytes are the printer's own.
constexpr char kCardSetupRead[] = "1C020200";
constexpr uint8_t kCardSetupWrite[] = {0x1C, 0x03, 0x02, 0x01};
constexpr size_t kCardSetupBlock = 36;
constexpr size_t kCardSetupWritten = 34;

bool IsPasswordRead(std::span<const uint8_t> r) {
  return r.size() == 3 && r[0] == kGs && r[1] == kRead && r[2] == kPasswordSub;
}
bool IsPasswordWrite(std::span<const uint8_t> r) {
  return r.size() == kPasswordWriteLength && r[0] == kGs && r[1] == kWrite &&
         r[2] == kPasswordWriteSub;
}

bool IsCleaningRead(std::span<const uint8_t> r) {
  return r.size() == 3 && r[0] == kGs && r[1] == kRead && r[2] == kCleaningSub;
}

// The restores and the clearing of the cleaning information: 1D 02 and a
// sub-code, answered with the same three bytes.
constexpr uint8_t kRestoreCommand = 0x02;
constexpr uint8_t kRestoreClientSub = 0x40, kRestoreServerSub = 0x45, kClearCleaningSub = 0x52;
bool IsRestoreOrClear(std::span<const uint8_t> r, uint8_t sub) {
  return r.size() == 3 && r[0] == kGs && r[1] == kRestoreCommand && r[2] == sub;
}

// The customer characters: 1D 52 74 reads them, 1D 57 74 and the 16-bit
// length 28 writes them.
constexpr uint8_t kCustomerSub = 0x74;
constexpr size_t kShortHead = 5;  // 1D, 'R' or 'W', the sub-code, a 16-bit length
bool IsCustomerRead(std::span<const uint8_t> r) {
  return r.size() == 3 && r[0] == kGs && r[1] == kRead && r[2] == kCustomerSub;
}
bool IsCustomerWrite(std::span<const uint8_t> r) {
  return r.size() >= kShortHead && r[0] == kGs && r[1] == kWrite && r[2] == kCustomerSub;
}
// The maintenance brackets (1D 1A 1B 1C 1D "MODE" 01 / 02) and the commit
// (1D 01 30): written, never answered; the counter each one adds to, or
// nullptr for another request.
const char* WrittenOnlyCounter(std::span<const uint8_t> r) {
  constexpr uint8_t kCommit[] = {kGs, 0x01, 0x30};
  if (r.size() == std::size(kModeCommand) + 1 &&
      std::equal(std::begin(kModeCommand), std::end(kModeCommand), r.begin())) {
    return r.back() == 0x01 ? "begins" : r.back() == 0x02 ? "ends" : nullptr;
  }
  return std::ranges::equal(r, kCommit) ? "commits" : nullptr;
}

// The fault kind of a short command, or nullptr.
const char* ShortKind(std::span<const uint8_t> r) {
  if (IsCleaningRead(r)) return "cleaning";
  if (IsRestoreOrClear(r, kClearCleaningSub)) return "clear";
  if (IsRestoreOrClear(r, kRestoreClientSub) || IsRestoreOrClear(r, kRestoreServerSub)) {
    return "restore";
  }
  if (const char* counter = WrittenOnlyCounter(r)) {
    return counter[0] == 'b' ? "begin" : counter[0] == 'e' ? "end" : "commit";
  }
  if (IsPasswordRead(r) || IsPasswordWrite(r)) return "password";
  if (IsCustomerRead(r)) return "customer";
  if (IsCustomerWrite(r)) return "customer-write";
  return nullptr;
}

// Whether code is the read code of a read-only settings group.
bool IsReadOnlyGroupCode(std::string_view code_hex) {
  return std::ranges::any_of(printerport::kBlockGroups, [&](const printerport::BlockGroup& g) {
    return !g.writable && GroupReadCode(g.bit) == code_hex;
  });
}

// 1D 52 88, the length (16 bits, low byte first), the cleaning information.
std::vector<uint8_t> CleaningReply(std::span<const uint8_t> request, std::vector<uint8_t> data) {
  std::vector<uint8_t> reply(request.begin(), request.end());
  reply.resize(5);
  sys::StoreLE16(&reply[3], static_cast<uint16_t>(data.size()));
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

std::string CodeHex(std::span<const uint8_t> code) {
  std::string hex = FormatHex(code);
  std::erase(hex, ' ');
  return hex;
}

}  // namespace

size_t SimPrinter::RequestLength(std::span<const uint8_t> pending) {
  if (!IsPacket(pending)) {
    if (pending.size() < 4 && pending.size() > 0 && pending[0] == kPacketMagic[0] &&
        std::equal(pending.begin(), pending.end(), std::begin(kPacketMagic))) {
      return 0;  // the start of a packet's magic
    }
    return ShortCommandLength(pending).value_or(pending.size());
  }
  if (pending.size() < kPacketHead) return 0;
  const uint64_t total = kPacketHead + uint64_t{PayloadLength(pending)};
  return total <= pending.size() ? static_cast<size_t>(total) : 0;
}

std::optional<bool> SimPrinter::StartsPrintJob(std::span<const uint8_t> head) {
  constexpr uint8_t kCardStart[] = {0xFE, 0xDC, 0xBA, 0x98, 0x1B, 0x02, 0x00, 0x00};
  const size_t n = std::min(head.size(), std::size(kCardStart));
  if (!std::equal(head.begin(), head.begin() + static_cast<ptrdiff_t>(n), kCardStart)) return false;
  if (n < std::size(kCardStart)) return std::nullopt;
  return true;
}

namespace {

struct TestCardCommand {
  std::string_view name;
  std::span<const uint8_t> bytes;
};
constexpr uint8_t kTestCard[] = {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00,
                                 'T',  'E',  'S',  'T',  'P',  0x00, 0x00, 0x00};
constexpr uint8_t kTechnologicalTestCard[] = {0x1D, 0x54, 0x04, 0x00};
constexpr TestCardCommand kTestCards[] = {{"Test Card", kTestCard},
                                          {"Technological Test Card", kTechnologicalTestCard}};

}  // namespace

std::optional<bool> SimPrinter::StartsTestCardJob(std::span<const uint8_t> head) {
  bool could_begin_one = false;
  for (const TestCardCommand& card : kTestCards) {
    const size_t n = std::min(head.size(), card.bytes.size());
    if (!std::equal(head.begin(), head.begin() + static_cast<ptrdiff_t>(n), card.bytes.begin()))
      continue;
    if (n == card.bytes.size()) return true;
    could_begin_one = true;
  }
  if (could_begin_one) return std::nullopt;
  return false;
}

std::string_view SimPrinter::TestCardOf(std::span<const uint8_t> job) {
  for (const TestCardCommand& card : kTestCards) {
    if (std::equal(job.begin(), job.end(), card.bytes.begin(), card.bytes.end())) return card.name;
  }
  return {};
}

std::vector<std::string> SimPrinter::KindsOf(std::span<const uint8_t> request) {
  std::vector<std::string> kinds;
  if (IsPacket(request) && request.size() >= kPacketHead) {
    const auto code = request.subspan(4, 4);
    kinds.push_back(CodeHex(code));
    if (kinds.back() == kStatusCode) {
      kinds.push_back("status");
    } else if (code[0] == kFs && code[1] == 0x03) {
      kinds.push_back("write");
    } else if (code[0] == kFs && (code[1] == 0x01 || code[1] == 0x02)) {
      kinds.push_back("read");
    }
  } else if (SimCard::IsCardPacket(request)) {
    kinds.push_back("card");
  } else if (const char* kind = ShortKind(request)) {
    kinds.push_back(kind);
  }
  kinds.push_back("any");
  return kinds;
}

std::optional<std::vector<uint8_t>> SimPrinter::Answer(std::span<const uint8_t> request,
                                                       std::vector<std::string>* events) {
  if (state_.mode() != ReplyMode::Answer) return std::nullopt;
  std::vector<std::string> ignored;
  std::vector<std::string>& done = events ? *events : ignored;
  // An answer given for exactly these bytes wins over every other.
  if (auto reply = state_.ExactReply(request)) return reply;
  if (SimCard::IsCardPacket(request)) return card_->Answer(request, state_, done);
  if (IsPacket(request) && request.size() >= kPacketHead) {
    std::vector<uint8_t> code(request.begin() + 4, request.begin() + 8);
    const auto payload = request.subspan(kPacketHead);
    if (std::equal(code.begin(), code.end(), std::begin(kCardSetupWrite))) {
      return WriteCardSetup(request, payload);
    }
    if (!payload.empty() && IsReadOnlyGroupCode(CodeHex(code))) {
      done.push_back("read-only write ignored " + FormatHex(code));
      return PacketReply(request, {});
    }
    if (code[0] == 0x1C && code[1] == 0x03 && !payload.empty()) {
      code[1] = 0x02;  // the block a read of the same group gives
      if (!state_.SetBlock(CodeHex(code), {payload.begin(), payload.end()})) {
        return std::vector<uint8_t>{kRefusal};  // no room for another block
      }
      return PacketReply(request, {});
    }
    if (const auto block = state_.Block(CodeHex(code))) return PacketReply(request, *block);
  }
  if (IsPasswordRead(request) || IsPasswordWrite(request)) return AnswerPassword(request);
  if (IsCleaningRead(request)) return CleaningReply(request, state_.cleaning());
  return AnswerUtilityCommand(request, done);
}

std::optional<std::vector<uint8_t>> SimPrinter::AnswerUtilityCommand(
    std::span<const uint8_t> request, std::vector<std::string>& events) {
  const std::vector<uint8_t> echo(request.begin(), request.end());
  const bool client = IsRestoreOrClear(request, kRestoreClientSub);
  if (client || IsRestoreOrClear(request, kRestoreServerSub)) {
    const uint64_t groups = client ? printerport::kClientGroups : printerport::kServerGroups;
    for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
      if (!(group.bit & groups)) continue;
      const std::string code = GroupReadCode(group.bit);
      state_.SetBlock(code, state_.FactoryBlock(code));
    }
    events.push_back(client ? "restored the client groups" : "restored the server groups");
    return echo;
  }
  if (IsRestoreOrClear(request, kClearCleaningSub)) {
    state_.SetCleaning(std::vector<uint8_t>(printerport::kCleaningSize, 0));
    events.push_back("cleared the cleaning information");
    return echo;
  }
  if (IsCustomerRead(request)) {
    std::vector<uint8_t> reply = {kGs, kRead, kCustomerSub, 0, 0};
    sys::StoreLE16(&reply[3], static_cast<uint16_t>(kCustomerSize));
    std::vector<uint8_t> block = state_.customer();
    block.resize(kCustomerSize, 0);
    reply.insert(reply.end(), block.begin(), block.end());
    return reply;
  }
  if (IsCustomerWrite(request)) {  // never answered
    if (sys::LoadLE16(&request[3]) != kCustomerSize ||
        request.size() != kShortHead + kCustomerSize) {
      Note("customer characters write of another length than 28 ignored");
      return std::nullopt;
    }
    state_.SetCustomer({request.begin() + kShortHead, request.end()});
    events.push_back("stored the customer characters");
    return std::nullopt;
  }
  if (const char* counter = WrittenOnlyCounter(request)) {  // never answered
    events.push_back(std::string(counter) + " " + std::to_string(state_.Count(counter)));
    return std::nullopt;
  }
  return std::vector<uint8_t>{kRefusal};
}

std::optional<std::vector<uint8_t>> SimPrinter::AnswerPassword(std::span<const uint8_t> request) {
  if (IsPasswordRead(request)) {
    const std::string password = state_.password();
    std::vector<uint8_t> reply(request.begin(), request.end());
    reply.resize(5);
    sys::StoreLE16(&reply[3], static_cast<uint16_t>(password.size()));
    reply.insert(reply.end(), password.begin(), password.end());
    return reply;
  }
  const uint16_t sum = Sum16(request.first(kPasswordSumFirst));
  if (sum != sys::LoadLE16(&request[kPasswordSumFirst])) {
    Note("password write with a wrong sum ignored");
    return std::nullopt;
  }
  const auto bytes = request.subspan(3, kMaxPasswordBytes);
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  if (!state_.SetPassword(std::string(bytes.begin(), end))) {
    Note("password write with bytes a password cannot hold ignored");
  }
  return std::nullopt;  // a password write is not answered
}

std::vector<uint8_t> SimPrinter::WriteCardSetup(std::span<const uint8_t> request,
                                                std::span<const uint8_t> payload) {
  if (payload.size() != kCardSetupBlock || Sum16(payload) != sys::LoadLE16(&request[18])) {
    Note("card setup write with a wrong length or sum refused");
    return {kRefusal};
  }
  std::vector<uint8_t> block = state_.Block(kCardSetupRead).value_or(std::vector<uint8_t>{});
  block.resize(std::max(block.size(), kCardSetupBlock), 0);
  std::copy_n(payload.begin(), kCardSetupWritten, block.begin());
  if (!state_.SetBlock(kCardSetupRead, std::move(block))) return {kRefusal};
  return PacketReply(request, {});
}

void SimPrinter::Note(const std::string& note) const {
  if (note_sink_) {
    note_sink_(note);
  } else {
    std::cerr << "printersim: " << note << "\n";
  }
}

// The reply frame: the request's first 12 bytes, the length of what follows
// the head, the head's and the payload's 16-bit sums, two unused bytes, data.
std::vector<uint8_t> SimPrinter::PacketReply(std::span<const uint8_t> request,
                                             std::span<const uint8_t> data) const {
  std::vector<uint8_t> reply(kPacketHead + 2 + data.size(), 0);
  std::copy_n(request.begin(), 12, reply.begin());
  const uint32_t length = static_cast<uint32_t>(2 + data.size());
  sys::StoreLE32(&reply[12], length);
  std::copy(data.begin(), data.end(), reply.begin() + kPacketHead + 2);
  const uint16_t head = Sum16({reply.data(), 16});
  const uint16_t body = Sum16({reply.data() + kPacketHead, length});
  sys::StoreLE16(&reply[16], head);
  sys::StoreLE16(&reply[18], body);
  return reply;
}

std::optional<std::vector<uint8_t>> SimPrinter::AnswerQuery(std::span<const uint8_t> d) const {
  if (state_.mode() == ReplyMode::Silent) return std::nullopt;
  if (d.size() != 22 || d[0] != 0xFF || d[1] != 0x13 || d[2] != 0x06 ||
      printerport::PacketSum8(d) != d[21]) {
    return std::nullopt;
  }
  std::vector<uint8_t> credential(6, 0);
  const std::string expected = state_.credential();
  std::copy_n(expected.begin(), std::min<size_t>(expected.size(), 6), credential.begin());
  if (!std::equal(credential.begin(), credential.end(), d.begin() + 9) ||
      !std::equal(credential.begin(), credential.end(), d.begin() + 15)) {
    return std::nullopt;  // a wrong credential gets no answer
  }
  std::vector<uint8_t> reply = {0xFF, 0x13, 0x06};
  const auto info = state_.info();
  reply.insert(reply.end(), info.begin(),
               info.begin() + std::min<size_t>(info.size(), kQueryReplyMax - 4));
  reply.push_back(0);
  reply.back() = printerport::PacketSum8(reply);
  return reply;
}

}  // namespace qvk::printersim
