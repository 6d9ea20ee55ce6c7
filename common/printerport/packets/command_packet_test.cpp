/*
 * Checks the printer's long frames byte for byte: a 20-byte header, then the payload. The header
 * holds the mark FE DC BA 98, the command code big-endian in bytes 4-7, a tag or counter in bytes
 * 8-11 and, little-endian, the payload length (12-15), the sum of bytes 0-15 (16-17) and the
 * payload sum (18-19). Command and Flag let the builder allocate and copy the frame out; other
 * tests call the builders directly to try capacities and missing pointers. The sequence counter is
 * shared by the whole process, so tests that check it set it first or read it just before a build.
 */
#include "common/printerport/packets/command_packet.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "platform/system/byte_order.h"

namespace qvk::printerport {
namespace {

using Bytes = std::vector<uint8_t>;

// Codes stand in a frame with the high byte first, unlike the lengths and sums: 0x1C010200 becomes
// 1C 01 02 00.
Bytes CodeBytes(uint32_t code) {
  Bytes bytes(4);
  sys::StoreBE32(bytes.data(), code);
  return bytes;
}

// Does no bounds check: the frame must hold at least from + count bytes.
Bytes Slice(const uint8_t* frame, size_t from, size_t count) {
  return Bytes(frame + from, frame + from + count);
}

// The counter is process-wide; tests move it to the value they need.
void AdvanceSequenceTo(uint8_t value) {
  // The 8-bit counter goes from 255 back to 0, so at most 255 steps reach a value; going from 6 to
  // 5 takes all of them.
  for (int i = 0; i < 256 && PacketSequence::Current() != value; ++i) PacketSequence::Take();
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(PacketSequence::Current(), value);
}

// Builds into a new buffer and returns the frame, or the result when it is
// not a frame.
struct Built {
  // The frame's length when positive; with 0 or -1 the frame stays empty.
  int32_t result;
  Bytes frame;
};

// A null buffer pointer makes the builder allocate the frame itself. An empty payload is passed as
// a null pointer.
Built Command(const Bytes& payload, int32_t index, const char* tag = nullptr) {
  uint8_t* raw = nullptr;
  uint32_t needed = 0;
  const int32_t result =
      BuildCommandPacket(payload.empty() ? nullptr : payload.data(),
                         static_cast<uint32_t>(payload.size()), &raw, 0, &needed, index, tag);
  // Takes over the allocation before the result is looked at, so both returns below leave the
  // release to owned.
  PacketBuffer owned(raw);
  if (result <= 0) return {result, {}};
  return {result, Bytes(raw, raw + result)};
}

// Same route through BuildFlagPacket, which finds the code from a group mask and a mode instead of
// a table index and numbers the frame from the counter.
Built Flag(const Bytes& payload, uint64_t mask, int32_t mode) {
  uint8_t* raw = nullptr;
  uint32_t needed = 0;
  const int32_t result =
      BuildFlagPacket(payload.empty() ? nullptr : payload.data(),
                      static_cast<uint32_t>(payload.size()), &raw, 0, &needed, mask, mode);
  PacketBuffer owned(raw);
  if (result <= 0) return {result, {}};
  return {result, Bytes(raw, raw + result)};
}

// Group bit 37 reads with code 1C010200. The counter lands in byte 8 and byte 10 holds the frame
// flag 1. The header sum is 0x32C for the mark + 0x1F for the code + 5 + 1 = 0x351, stored as 51
// 03.
TEST(CommandPacket, StatusRequestWithCounterFiveMatchesTheWorkedExample) {
  AdvanceSequenceTo(5);
  const Built built = Flag({}, uint64_t{1} << 37, kGroupRead);
  EXPECT_EQ(built.result, 20);
  EXPECT_EQ(built.frame, (Bytes{0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x01, 0x02, 0x00, 0x05, 0x00,
                                0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51, 0x03, 0x00, 0x00}));
  EXPECT_EQ(PacketSequence::Current(), 6);
}

// One BuildCommandPacket input with the whole frame it must give. The name also becomes the suffix
// of the test's name, so it must be unique and free of spaces and dashes; PrintTo shows it in
// failure messages in place of a byte dump.
struct FrameCase {
  std::string name;
  Bytes payload;
  int32_t index;
  // Goes over bytes 8-11, at most four bytes of it. Byte 10 starts as the frame flag 1, so a
  // one-byte tag leaves the flag and a tag of three or more replaces it; null and an empty tag
  // leave 00 00 01 00.
  const char* tag;
  Bytes expected;
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class WholeFrame : public testing::TestWithParam<FrameCase> {};

// Without a tag byte 8 is zero, not the counter, so the expected frames do not depend on how many
// packets were built before.
TEST_P(WholeFrame, IsBuiltByteForByte) {
  const FrameCase& c = GetParam();
  const Built built = Command(c.payload, c.index, c.tag);
  EXPECT_EQ(built.result, static_cast<int32_t>(c.expected.size()));
  EXPECT_EQ(built.frame, c.expected);
}

// The header sum follows the tag. For index 10, mark and code give 0x34B; tag 05 and the flag make
// it 0x351, XYZ makes it 0x34B + 0x10B = 0x456, and the fourth byte W (0x57) makes it 0x4AD. The V
// of XYZWV appears nowhere.
INSTANTIATE_TEST_SUITE_P(
    Frames, WholeFrame,
    testing::Values(
        FrameCase{
            "CardStartWithoutTag",
            {0x01, 0x02, 0, 0, 0, 0, 0, 0},
            1,
            nullptr,
            {0xFE, 0xDC, 0xBA, 0x98, 0x1B, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
             0x00, 0x00, 0x52, 0x03, 0x03, 0x00, 0x01, 0x02, 0,    0,    0,    0,    0,    0}},
        FrameCase{"FourByteTagReplacesTheFrameFlag",
                  {0x10, 0x20},
                  27,
                  "ABCD",
                  {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x02, 0x07, 0x04, 0x41, 0x42, 0x43,
                   0x44, 0x02, 0x00, 0x00, 0x00, 0x61, 0x04, 0x30, 0x00, 0x10, 0x20}},
        FrameCase{
            "ThreeByteTagReplacesTheFrameFlag", {}, 10, "XYZ", {0xFE, 0xDC, 0xBA, 0x98, 0x1C,
                                                                0x01, 0x02, 0x00, 0x58, 0x59,
                                                                0x5A, 0x00, 0x00, 0x00, 0x00,
                                                                0x00, 0x56, 0x04, 0x00, 0x00}},
        FrameCase{
            "LongTagKeepsFourBytes", {}, 10, "XYZWV", {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x01, 0x02,
                                                       0x00, 0x58, 0x59, 0x5A, 0x57, 0x00, 0x00,
                                                       0x00, 0x00, 0xAD, 0x04, 0x00, 0x00}},
        FrameCase{"OneByteTagKeepsTheFrameFlag", {}, 10, "\x05", {0xFE, 0xDC, 0xBA, 0x98, 0x1C,
                                                                  0x01, 0x02, 0x00, 0x05, 0x00,
                                                                  0x01, 0x00, 0x00, 0x00, 0x00,
                                                                  0x00, 0x51, 0x03, 0x00, 0x00}},
        FrameCase{
            "OneBytePayloadSumIsThatByte", {0xAB}, 33, "", {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x03,
                                                            0x02, 0x01, 0x00, 0x00, 0x01, 0x00,
                                                            0x01, 0x00, 0x00, 0x00, 0x50, 0x03,
                                                            0xAB, 0x00, 0xAB}}),
    [](const auto& test) { return test.param.name; });

// The payload sum keeps 0x2AD4, stored as D4 2A. The length bytes count in the header sum: 0x349
// for mark, code and flag + 0x2C + 0x01 = 0x376.
TEST(CommandPacket, PayloadSumWrapsAt16Bits) {
  const Built built = Command(Bytes(300, 0xFF), 0);
  ASSERT_EQ(built.result, 320);
  // 300 * 0xFF = 0x12AD4; length 0x012C in the header.
  EXPECT_EQ(Slice(built.frame.data(), 12, 8),
            (Bytes{0x2C, 0x01, 0x00, 0x00, 0x76, 0x03, 0xD4, 0x2A}));
}

// The printer's vocabulary, index by index.
constexpr std::array<uint32_t, 52> kQuotedCodes = {
    0x1B010000, 0x1B020000, 0x1B050000, 0x1B070000, 0x1B060000, 0x1B080000, 0x1B0A0000, 0x1B0B0000,
    0x1B0D0000, 0x1C010100, 0x1C010200, 0x1C020100, 0x1C020101, 0x1C020102, 0x1C020200, 0x1C020201,
    0x1C020202, 0x1C020203, 0x1C020204, 0x1C020300, 0x1C020400, 0x1C020500, 0x1C020501, 0x1C020600,
    0x1C020701, 0x1C020702, 0x1C020703, 0x1C020704, 0x1C020705, 0x1C020800, 0x1C020801, 0x1C020900,
    0x1C030200, 0x1C030201, 0x1C030202, 0x1C030203, 0x1C030204, 0x1C030300, 0x1C030400, 0x1C030500,
    0x1C030501, 0x1C030600, 0x1C030701, 0x1C030702, 0x1C030703, 0x1C030704, 0x1C030705, 0x1C030800,
    0x1C030E00, 0x1C030E01, 0x1C031000, 0x1C031000,
};

// The loop runs to kCommandCodeCount but reads kQuotedCodes, which has 52 entries, so the two must
// change together.
TEST(CommandCodeTable, EveryIndexFramesItsCode) {
  for (int32_t index = 0; index < kCommandCodeCount; ++index) {
    SCOPED_TRACE(index);
    const Built built = Command({}, index);
    // ASSERT, because a refused build has an empty frame and the slices below would read past it.
    ASSERT_EQ(built.result, 20);
    EXPECT_EQ(Slice(built.frame.data(), 4, 4), CodeBytes(kQuotedCodes[index]));
    // Recomputes the header sum from the frame: bytes 0-15 count, the two sums in bytes 16-19 do
    // not.
    uint16_t sum = 0;
    for (size_t i = 0; i < 16; ++i) sum = static_cast<uint16_t>(sum + built.frame[i]);
    EXPECT_EQ(sys::LoadLE16(&built.frame[16]), sum);
  }
}

// The header built alone must already hold the payload's length and sum. This payload adds up to
// 0x239, so both bytes of the sum are in use.
TEST(CommandPacket, HeaderAloneMatchesTheBuiltFrame) {
  const Bytes payload = {0x59, 0x65, 0x6C, 0xFF, 0x00, 0x10};
  const Built built = Command(payload, 2);
  const auto header = CommandPacketHeader(2, payload);
  EXPECT_EQ(Bytes(header.begin(), header.end()), Slice(built.frame.data(), 0, 20));
}

// Both table entries hold 0x1C031000. Without a tag the frames carry no counter value, so two
// separate builds can be equal.
TEST(CommandCodeTable, IndexesFiftyAndFiftyOneGiveIdenticalFrames) {
  const Bytes payload = {1, 2, 3};
  EXPECT_EQ(Command(payload, 50).frame, Command(payload, 51).frame);
}

// Holds the number of the group's bit; the tests shift it into a mask.
struct GroupCase {
  int bit;
  uint32_t code;
};

// Groups 0, 3, 4, 18 and 37 are in this table only, and group 24 is in the write table only. The
// refusal cases use 0 and 24 in the direction that each lacks.
constexpr GroupCase kReadGroups[] = {
    {0, 0x1C010100},  {3, 0x1C020100},  {4, 0x1C020101},  {18, 0x1C020102}, {1, 0x1C020200},
    {2, 0x1C020201},  {19, 0x1C020202}, {32, 0x1C020203}, {33, 0x1C020204}, {5, 0x1C020300},
    {6, 0x1C020400},  {12, 0x1C020500}, {13, 0x1C020501}, {8, 0x1C020600},  {9, 0x1C020701},
    {10, 0x1C020702}, {11, 0x1C020703}, {29, 0x1C020704}, {35, 0x1C020705}, {7, 0x1C020800},
    {34, 0x1C020801}, {37, 0x1C010200},
};

// Group 29 writes with the write form of its read code.
constexpr GroupCase kWriteGroups[] = {
    {1, 0x1C030200}, {2, 0x1C030201},  {19, 0x1C030202}, {32, 0x1C030203}, {33, 0x1C030204},
    {5, 0x1C030300}, {6, 0x1C030400},  {12, 0x1C030500}, {13, 0x1C030501}, {8, 0x1C030600},
    {9, 0x1C030701}, {10, 0x1C030702}, {11, 0x1C030703}, {29, 0x1C030704}, {35, 0x1C030705},
    {7, 0x1C030E00}, {34, 0x1C030E01}, {24, 0x1B010000},
};

// A read drops the payload: three bytes go in, yet the frame stays at 20 bytes with a zero length
// and a zero payload sum.
TEST(GroupReadMap, EveryGroupReadsWithItsCodeCounterAndNoPayload) {
  const Bytes ignored = {9, 9, 9};
  for (const GroupCase& c : kReadGroups) {
    SCOPED_TRACE(c.bit);
    // Read anew for each group, because each build takes a value.
    const uint8_t counter = PacketSequence::Current();
    const Built built = Flag(ignored, uint64_t{1} << c.bit, kGroupRead);
    ASSERT_EQ(built.result, 20);
    EXPECT_EQ(Slice(built.frame.data(), 4, 4), CodeBytes(c.code));
    EXPECT_EQ(Slice(built.frame.data(), 8, 8), (Bytes{counter, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(built.frame.data(), 18, 2), (Bytes{0, 0}));
  }
}

// A write code cannot be worked out from the read code in general: group 9 goes from 1C020701 to
// 1C030701, but group 7 goes from 1C020800 to 1C030E00.
TEST(GroupWriteMap, EveryGroupWritesWithItsCodeCounterAndPayload) {
  const Bytes payload = {0x5A, 0xA5};
  for (const GroupCase& c : kWriteGroups) {
    SCOPED_TRACE(c.bit);
    const uint8_t counter = PacketSequence::Current();
    const Built built = Flag(payload, uint64_t{1} << c.bit, kGroupWrite);
    ASSERT_EQ(built.result, 22);
    EXPECT_EQ(Slice(built.frame.data(), 4, 4), CodeBytes(c.code));
    EXPECT_EQ(Slice(built.frame.data(), 8, 8), (Bytes{counter, 0, 1, 0, 2, 0, 0, 0}));
    // The payload sum 0x5A + 0xA5 = 0xFF comes first, then the payload.
    EXPECT_EQ(Slice(built.frame.data(), 18, 4), (Bytes{0xFF, 0x00, 0x5A, 0xA5}));
  }
}

// A call that must give no frame: -1 for a write without payload, 0 when mask and mode lead to no
// code.
struct RefusedFlag {
  std::string name;
  Bytes payload;
  uint64_t mask;
  int32_t mode;
  int32_t result;
  friend void PrintTo(const RefusedFlag& c, std::ostream* os) { *os << c.name; }
};

class FlagPacketRefusal : public testing::TestWithParam<RefusedFlag> {};

// These refusals come before a counter value is taken, so they leave no gap in the frame numbers.
TEST_P(FlagPacketRefusal, ReturnsTheResultAndLeavesTheCounter) {
  const RefusedFlag& c = GetParam();
  const uint8_t counter = PacketSequence::Current();
  EXPECT_EQ(Flag(c.payload, c.mask, c.mode).result, c.result);
  EXPECT_EQ(PacketSequence::Current(), counter);
}

// The payload is checked before the group: mask 0x3 without payload gives -1 for a write but 0 for
// a read. Bits 0 and 1 can each be read alone, so TwoBits fails for being two. The mode cases use
// group 1, which both maps hold, so the mode alone is the cause.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FlagPacketRefusal,
    testing::Values(RefusedFlag{"WriteWithoutPayload", {}, uint64_t{1} << 24, kGroupWrite, -1},
                    RefusedFlag{"WriteOfUnknownGroupWithoutPayload", {}, 0x3, kGroupWrite, -1},
                    RefusedFlag{"ReadOfWriteOnlyGroup", {}, uint64_t{1} << 24, kGroupRead, 0},
                    RefusedFlag{"WriteOfReadOnlyGroup", {1}, uint64_t{1} << 0, kGroupWrite, 0},
                    RefusedFlag{"TwoBits", {}, 0x3, kGroupRead, 0},
                    RefusedFlag{"NoBit", {}, 0, kGroupRead, 0},
                    RefusedFlag{"UnlistedHighBit", {}, uint64_t{1} << 63, kGroupRead, 0},
                    RefusedFlag{"OtherMode", {1}, uint64_t{1} << 1, 2, 0},
                    RefusedFlag{"NegativeMode", {1}, uint64_t{1} << 1, -1, 0}),
    [](const auto& test) { return test.param.name; });

// Flag would turn an empty payload into a null pointer, so this case calls the builder directly:
// the zero length decides, not the pointer.
TEST(FlagPacket, WriteWithPayloadPointerButZeroLengthIsRefused) {
  const uint8_t byte = 1;
  uint8_t* raw = nullptr;
  uint32_t needed = 0;
  const uint8_t counter = PacketSequence::Current();
  EXPECT_EQ(BuildFlagPacket(&byte, 0, &raw, 0, &needed, uint64_t{1} << 1, kGroupWrite), -1);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(PacketSequence::Current(), counter);
}

TEST(FlagPacket, MissingBufferIsRefusedWithoutCounting) {
  uint32_t needed = 0;
  const uint8_t counter = PacketSequence::Current();
  EXPECT_EQ(BuildFlagPacket(nullptr, 0, nullptr, 0, &needed, uint64_t{1} << 37, kGroupRead), -1);
  EXPECT_EQ(PacketSequence::Current(), counter);
}

// The result 0 is the same as for an unknown group, but needed now tells the full size and a
// counter value is used up. A second try with more room therefore carries the next number.
TEST(FlagPacket, CounterAdvancesEvenWhenTheBufferIsTooSmall) {
  std::array<uint8_t, 19> small{};
  uint8_t* buffer = small.data();
  uint32_t needed = 0;
  const uint8_t counter = PacketSequence::Current();
  EXPECT_EQ(BuildFlagPacket(nullptr, 0, &buffer, 19, &needed, uint64_t{1} << 37, kGroupRead), 0);
  EXPECT_EQ(needed, 20u);
  // The cast matters at 255, where counter + 1 is the int 256 while the counter is 0.
  EXPECT_EQ(PacketSequence::Current(), static_cast<uint8_t>(counter + 1));
}

// Builds an 8-byte payload into the caller's own memory: 28 bytes of frame in 40 bytes of 0xEE, so
// a stray write shows. Members are initialised in the order of declaration, and buffer_ needs
// storage_ just as expected_ needs payload_. expected_ comes from the allocating route, so the
// tests also hold the two routes against each other.
class CapacityTest : public testing::Test {
 protected:
  static constexpr uint8_t kUntouched = 0xEE;
  Bytes payload_ = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes storage_ = Bytes(40, kUntouched);
  uint8_t* buffer_ = storage_.data();
  uint32_t needed_ = 0;

  int32_t Build(uint32_t capacity, int32_t index = 3) {
    return BuildCommandPacket(payload_.data(), 8, &buffer_, capacity, &needed_, index, nullptr);
  }
  const Bytes expected_ = Command(payload_, 3).frame;
};

// A capacity equal to the frame size is enough. Byte 28 is the first after the frame and must keep
// its fill, and the caller's pointer must not be replaced.
TEST_F(CapacityTest, ExactCapacityBuildsTheFrame) {
  EXPECT_EQ(Build(28), 28);
  EXPECT_EQ(Slice(storage_.data(), 0, 28), expected_);
  EXPECT_EQ(storage_[28], kUntouched);
  EXPECT_EQ(buffer_, storage_.data());
}

// The size is checked before the first byte is written, so no partial frame is left behind.
TEST_F(CapacityTest, OneByteShortReportsTheTotalAndWritesNothing) {
  EXPECT_EQ(Build(27), 0);
  EXPECT_EQ(needed_, 28u);
  EXPECT_EQ(storage_, Bytes(40, kUntouched));
}

// Capacity 0 with a buffer that is not null turns the size check off; the caller must then know
// that the whole frame fits.
TEST_F(CapacityTest, ZeroCapacityWritesWithoutACheck) {
  EXPECT_EQ(Build(0), 28);
  EXPECT_EQ(Slice(storage_.data(), 0, 28), expected_);
}

// Capacity 0 rules out the size check as the cause of the 0. needed_ keeps its old value, which
// tells an unknown index from a short buffer.
TEST_F(CapacityTest, IndexOutsideTheTableWritesNothing) {
  for (int32_t index :
       {52, 53, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(index);
    needed_ = 12345;
    EXPECT_EQ(Build(0, index), 0);
    EXPECT_EQ(needed_, 12345u);
    EXPECT_EQ(storage_, Bytes(40, kUntouched));
  }
}

// Index 10 without tag: 0x34B for mark and code + 1 for the flag = 0x34C.
TEST(CommandPacket, EmptyCallerPointerReceivesAFrameOfExactlyItsSize) {
  const Built built = Command({}, 10);
  EXPECT_EQ(built.result, 20);
  EXPECT_EQ(Slice(built.frame.data(), 12, 8), (Bytes{0, 0, 0, 0, 0x4C, 0x03, 0, 0}));
}

TEST(CommandPacket, MissingBufferIsRefused) {
  uint32_t needed = 0;
  EXPECT_EQ(BuildCommandPacket(nullptr, 0, nullptr, 0, &needed, 0, nullptr), -1);
}

// raw stays null after the refusal, so the caller has nothing to free.
TEST(CommandPacket, PayloadLengthWithoutPayloadIsRefused) {
  uint8_t* raw = nullptr;
  uint32_t needed = 0;
  EXPECT_EQ(BuildCommandPacket(nullptr, 8, &raw, 0, &needed, 1, nullptr), -1);
  EXPECT_EQ(raw, nullptr);
}

// 0xFFFFFFF0 + 20 = 0x100000004, which would be just 4 in 32 bits. The refusal must come before
// the payload is read, since only one byte stands behind the pointer.
TEST(CommandPacket, FrameLargerThanItsSizeFieldCanCountIsRefused) {
  const uint8_t byte = 0;
  uint8_t* raw = nullptr;
  uint32_t needed = 0;
  EXPECT_EQ(BuildCommandPacket(&byte, 0xFFFFFFF0u, &raw, 0, &needed, 1, nullptr), -1);
  EXPECT_EQ(raw, nullptr);
}

// Ten bytes are too few for a 20-byte frame, so the call takes the path that would report the
// size; with a null needed it only returns 0.
TEST(CommandPacket, MissingNeededIsTolerated) {
  std::array<uint8_t, 10> small{};
  uint8_t* buffer = small.data();
  EXPECT_EQ(BuildCommandPacket(nullptr, 0, &buffer, 10, nullptr, 10, nullptr), 0);
}

// Byte 10 is 0 here, where flag packets have 1. The header sum is 0x32C + 0x22 for the code + 7
// for the counter + 1 for the length = 0x356.
TEST(BlockPacket, CarriesCounterAndZeroFlag) {
  AdvanceSequenceTo(7);
  const uint8_t payload = 0xAB;
  EXPECT_EQ(BuildBlockPacket({0x1C, 0x03, 0x02, 0x01}, &payload, 1),
            (Bytes{0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00,
                   0x00, 0x01, 0x00, 0x00, 0x00, 0x56, 0x03, 0xAB, 0x00, 0xAB}));
  EXPECT_EQ(PacketSequence::Current(), 8);
}

TEST(BlockPacket, ReadWithoutPayloadIsTwentyBytes) {
  AdvanceSequenceTo(7);  // the counter in byte 8: the sum is 0xFE + 0xDC + .. + 0x07 = 0x0353
  const Bytes frame = BuildBlockPacket(MakeCommandCode(0x100, kGroupRead), nullptr, 0);
  ASSERT_EQ(frame.size(), 20u);
  EXPECT_EQ(Slice(frame.data(), 4, 4), (Bytes{0x1C, 0x02, 0x02, 0x00}));
  EXPECT_EQ(Slice(frame.data(), 12, 8), (Bytes{0, 0, 0, 0, 0x53, 0x03, 0, 0}));
}

// An empty vector is the sign of refusal here, as there is no result code, and no counter value is
// taken.
TEST(BlockPacket, PayloadLengthWithoutPayloadBuildsNothing) {
  const uint8_t counter = PacketSequence::Current();
  EXPECT_TRUE(BuildBlockPacket({0x1C, 0x03, 0x02, 0x00}, nullptr, 4).empty());
  EXPECT_EQ(PacketSequence::Current(), counter);
}

// Code and tag bytes come from the caller as they are, with neither counter nor frame flag added,
// so the sum 0x34B is mark and code alone.
TEST(FrameCommandPacket, UsesTheGivenTagBytesAndNoCounter) {
  const uint8_t counter = PacketSequence::Current();
  const Bytes frame = FrameCommandPacket(CommandCodeTable[10], {0, 0, 0, 0}, {});
  EXPECT_EQ(frame, (Bytes{0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x01, 0x02, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4B, 0x03, 0x00, 0x00}));
  EXPECT_EQ(PacketSequence::Current(), counter);
}

// Byte 8 of four frames in a row; a number comes back after 256 frames.
TEST(PacketSequence, WrapsFrom255ToZero) {
  AdvanceSequenceTo(254);
  Bytes seen;
  for (int i = 0; i < 4; ++i) seen.push_back(BuildBlockPacket({0x1C, 0, 0, 0}, nullptr, 0)[8]);
  EXPECT_EQ(seen, (Bytes{254, 255, 0, 1}));
}

// 8 * 512 = 4096 frames are 16 full rounds of the counter, so each value must come up 16 times and
// the counter must end where it began. A lost update between threads would hand out a value twice
// and upset the counts. Mixing both builders shows that they draw from one counter.
TEST(PacketSequence, ConcurrentBuildersNeverShareAValue) {
  constexpr int kThreads = 8;
  constexpr int kFramesPerThread = 512;  // a multiple of 256 in all
  const uint8_t start = PacketSequence::Current();
  // Sized up front: each thread appends to its own element and the outer vector does not move, so
  // no lock is needed.
  std::vector<Bytes> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < kFramesPerThread; ++i) {
        if (i % 2 == 0) {
          seen[t].push_back(BuildBlockPacket({0x1C, 0x01, 0x02, 0x00}, nullptr, 0)[8]);
        } else {
          std::array<uint8_t, 20> frame{};
          uint8_t* buffer = frame.data();
          uint32_t needed = 0;
          BuildFlagPacket(nullptr, 0, &buffer, 20, &needed, uint64_t{1} << 37, kGroupRead);
          seen[t].push_back(frame[8]);
        }
      }
    });
  }
  // The values may be read only after the threads have ended.
  for (std::thread& thread : threads) thread.join();
  std::map<uint8_t, int> counts;
  for (const Bytes& values : seen) {
    for (uint8_t value : values) ++counts[value];
  }
  ASSERT_EQ(counts.size(), 256u);
  for (const auto& [value, count] : counts) {
    EXPECT_EQ(count, kThreads * kFramesPerThread / 256) << int{value};
  }
  EXPECT_EQ(PacketSequence::Current(), start);
}

struct CodeCase {
  uint64_t mask;
  uint32_t read;
  uint32_t write;
};

// These masks are numbered differently from the flag packet's groups: 0x8 gives 1C010500 here,
// while bit 3 there reads with 1C020100. From 0x80 to 0x80000 the second byte is 02 for a read and
// 03 for a write. The masks at the end name no group and give 1C000000 instead of an error; bit 40
// with 0x80 would pass for group 0x80 if the mask were cut to 32 bits.
constexpr CodeCase kGroupCodes[] = {
    {0x1, 0x1C010100, 0x1C010100},
    {0x4, 0x1C010400, 0x1C010400},
    {0x8, 0x1C010500, 0x1C010500},
    {0x10, 0x1C010600, 0x1C010600},
    {0x20, 0x1C010700, 0x1C010700},
    {0x40, 0x1C010800, 0x1C010800},
    {0x80, 0x1C020100, 0x1C030100},
    {0x100, 0x1C020200, 0x1C030200},
    {0x200, 0x1C020300, 0x1C030300},
    {0x400, 0x1C020400, 0x1C030400},
    {0x800, 0x1C020500, 0x1C030500},
    {0x1000, 0x1C020600, 0x1C030600},
    {0x2000, 0x1C020700, 0x1C030700},
    {0x4000, 0x1C020900, 0x1C030900},
    {0x8000, 0x1C020A00, 0x1C030A00},
    {0x10000, 0x1C020801, 0x1C030801},
    {0x20000, 0x1C020802, 0x1C030802},
    {0x40000, 0x1C020803, 0x1C030803},
    {0x80000, 0x1C020804, 0x1C030804},
    {0x2, 0x1C000000, 0x1C000000},
    {0x0, 0x1C000000, 0x1C000000},
    {0x3, 0x1C000000, 0x1C000000},
    {0x100000, 0x1C000000, 0x1C000000},
    {uint64_t{1} << 37, 0x1C000000, 0x1C000000},
    {uint64_t{1} << 40 | 0x80, 0x1C000000, 0x1C000000},
};

TEST(MakeCommandCode, GivesTheGroupCodeInBothModes) {
  for (const CodeCase& c : kGroupCodes) {
    SCOPED_TRACE(c.mask);
    const CommandCode read = MakeCommandCode(c.mask, kGroupRead);
    const CommandCode write = MakeCommandCode(c.mask, kGroupWrite);
    EXPECT_EQ(Bytes(read.begin(), read.end()), CodeBytes(c.read));
    EXPECT_EQ(Bytes(write.begin(), write.end()), CodeBytes(c.write));
  }
}

// FF + FF + 01 = 0x1FF; from 0xFFFF it is 0x101FE, kept as 0x01FE. An empty block gives back the
// start value.
TEST(ByteSum16, AddsToTheStartValueAndWraps) {
  const Bytes bytes = {0xFF, 0xFF, 0x01};
  EXPECT_EQ(ByteSum16(bytes, 0), 0x01FF);
  EXPECT_EQ(ByteSum16(bytes, 0xFFFF), 0x01FE);
  EXPECT_EQ(ByteSum16({}, 0x1234), 0x1234);
}

TEST(ByteSum16, LongBlocksWrapAsByteByByte) {
  // Lengths around the 16- and 64-byte steps of the wide loops, and a raw
  // panel's size.
  for (const size_t length :
       {1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 80u, 127u, 129u, 1000u, 1324u * 2112u}) {
    Bytes bytes(length);
    // Starts near the top so that the first byte already wraps: 0xFFF0 + 0xFF = 0x100EF, kept as
    // 0x00EF.
    uint16_t expected = 0xFFF0;
    for (size_t i = 0; i < length; ++i) {
      // Falls by 7 modulo 256; as 7 is odd, all 256 byte values occur before the pattern repeats.
      bytes[i] = static_cast<uint8_t>(0xFF - i * 7);
      expected = static_cast<uint16_t>(expected + bytes[i]);
    }
    EXPECT_EQ(ByteSum16(bytes, 0xFFF0), expected) << length;
  }
}

}  // namespace
}  // namespace qvk::printerport
