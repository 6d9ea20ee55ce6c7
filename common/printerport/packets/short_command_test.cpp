/*
 * Checks the bytes, return value and reported length of the short command builder, its vector
 * wrapper and the refusal check. Tables of named cases run through a free helper that lets the
 * builder allocate, while a fixture hands it a prefilled buffer, because the rules for sizes and
 * for *out_length differ between the two ways. Marker values (-77 for a length, 0xEE for a byte)
 * tell "left alone" from "written as zero". The remaining tests call the builder directly for
 * arguments the helpers cannot express.
 */
#include "common/printerport/packets/short_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvk::printerport {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Pads with zeros up to padTo, as the fixed 16-byte RFID texts need: "RFID Find Card" has 14
// characters and so gets two zeros. Longer text would be cut.
Bytes Text(const std::string& text, size_t padTo) {
  Bytes bytes(text.begin(), text.end());
  bytes.resize(padTo, 0);
  return bytes;
}

// Gives 1, 2, 3 and so on, so that a lost or shifted byte shows up. Values wrap after 255: the
// 256th byte is 0 and the 257th is 1.
Bytes Counting(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

struct BuiltShort {
  int32_t result;
  int32_t outLength;
  Bytes bytes;
};

// Builds into a new buffer.
BuiltShort Build(int32_t code, int32_t sub, const Bytes* data = nullptr) {
  // The null pointer is what asks the builder to allocate; -77 is no length it could report, so
  // finding it afterwards proves that the length was not written.
  uint8_t* raw = nullptr;
  int32_t outLength = -77;
  const int32_t result =
      BuildShortCommand(code, sub, data ? data->data() : nullptr,
                        data ? static_cast<int32_t>(data->size()) : 0, &raw, &outLength);
  // Takes ownership before any check, since the buffer must be released with delete[]. The bytes
  // are copied out below, so the result outlives it.
  std::unique_ptr<uint8_t[]> owned(raw);
  if (result <= 0) {
    EXPECT_EQ(raw, nullptr);
    return {result, outLength, {}};
  }
  return {result, outLength, Bytes(raw, raw + result)};
}

struct ShortCase {
  std::string name;
  int32_t code;
  int32_t sub;
  // Without a value the builder gets a null pointer and length 0, which is how a command without
  // data is requested.
  std::optional<Bytes> data;
  Bytes expected;
  friend void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
};

class ShortCommandBytes : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortCommandBytes, AreBuiltIntoANewBuffer) {
  const ShortCase& c = GetParam();
  const BuiltShort built = Build(c.code, c.sub, c.data ? &*c.data : nullptr);
  EXPECT_EQ(built.result, static_cast<int32_t>(c.expected.size()));
  EXPECT_EQ(built.outLength, built.result);
  EXPECT_EQ(built.bytes, c.expected);
}

// Inside this unnamed namespace the name hides the header's sub-code of the same name, so the
// cases below write 0x74 as a number.
const Bytes kCustomerCharacters = Counting(28);

// The two sums cover all bytes before them, head included, and go low byte first. For "W" 1,
// 1D+57+01+34+12 is 0xBB, sent as BB 00. For six 0xFF password bytes, 0x81 from the head plus
// 6*255 is 0x67B, sent as 7B 06; signed bytes would give another sum. Eight password bytes still
// send six, yet the command is sized for all eight, 3+8+2 = 13, which leaves two zeros after the
// sum.
INSTANTIATE_TEST_SUITE_P(
    Vocabulary, ShortCommandBytes,
    testing::Values(
        ShortCase{"Gs03Sub0701", 3, 0x0701, {}, {0x1D, 0x03, 0x07, 0x01}},
        ShortCase{"Gs03OtherSub", 3, 0x1242, {}, {0x1D, 0x03, 0x42}},
        ShortCase{"FsA", 0x41, 0x1234, {}, {0x1C, 0x41, 0x12, 0x34, 0, 0, 0, 0}},
        ShortCase{"FsR", 0x72, 0x0102, {}, {0x1C, 0x72, 0x01, 0x02, 0, 0, 0, 0}},
        ShortCase{"Read0902", 0x52, 0x0902, {}, {0x1D, 0x52, 0x09, 0x02}},
        ShortCase{"Read0905", 0x52, 0x0905, {}, {0x1D, 0x52, 0x09, 0x05}},
        ShortCase{"ReadPassword", 0x52, 0x82, {}, {0x1D, 0x52, 0x82}},
        ShortCase{"ReadCustomerCharacters", 0x52, 0x74, {}, {0x1D, 0x52, 0x74}},
        ShortCase{"WriteWordWithSum",
                  0x57,
                  1,
                  Bytes{0x34, 0x12},
                  {0x1D, 0x57, 0x01, 0x34, 0x12, 0xBB, 0x00}},
        ShortCase{"WriteBlock06", 0x57, 6, Bytes{1, 2, 3}, {0x1D, 0x57, 0x06, 0x03, 0x00, 1, 2, 3}},
        ShortCase{"WriteCustomerCharacters", 0x57, 0x74, kCustomerCharacters,
                  Concat({0x1D, 0x57, 0x74, 0x1C, 0x00}, kCustomerCharacters)},
        ShortCase{"ChangePassword",
                  0x57,
                  13,
                  Bytes{'a', 'b', 'c', '1', '2', '3'},
                  {0x1D, 0x57, 0x0D, 'a', 'b', 'c', '1', '2', '3', 0x3D, 0x02}},
        ShortCase{"ChangePasswordSumUsesUnsignedBytes",
                  0x57,
                  13,
                  Bytes(6, 0xFF),
                  {0x1D, 0x57, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7B, 0x06}},
        ShortCase{"ChangePasswordLongerDataSendsSixBytes",
                  0x57,
                  13,
                  Counting(8),
                  {0x1D, 0x57, 0x0D, 1, 2, 3, 4, 5, 6, 0x96, 0x00, 0, 0}},
        ShortCase{
            "FsWrite", 0x77, 0x0102, Bytes{9, 8}, {0x1C, 0x77, 0x01, 0x02, 0x02, 0, 0, 0, 9, 8}},
        ShortCase{"RfidFindCard",
                  0xAA,
                  0x8000,
                  {},
                  Concat({0x1C, 0xAA, 0x80, 0x00, 0x10, 0, 0, 0}, Text("RFID Find Card", 16))},
        ShortCase{"RfidGetStatus",
                  0xAA,
                  0x8100,
                  {},
                  Concat({0x1C, 0xAA, 0x81, 0x00, 0x10, 0, 0, 0}, Text("RFID Get Status", 16))},
        ShortCase{"RfidFindStop",
                  0xAA,
                  0x8200,
                  {},
                  Concat({0x1C, 0xAA, 0x82, 0x00, 0x10, 0, 0, 0}, Text("RFID Find Stop", 16))},
        ShortCase{"Commit", 0x130, 7, {}, {0x1D, 0x01, 0x30}},
        ShortCase{"RestoreClient", 0x240, 0, {}, {0x1D, 0x02, 0x40}},
        ShortCase{"RestoreServer", 0x245, 0, {}, {0x1D, 0x02, 0x45}},
        ShortCase{"Gs0251", 0x251, 0, {}, {0x1D, 0x02, 0x51}},
        ShortCase{"ClearCleaning", 0x252, 0, {}, {0x1D, 0x02, 0x52}},
        ShortCase{"ReadCleaning", 0x5288, 0x1234, {}, {0x1D, 0x52, 0x88}},
        ShortCase{
            "Mode0", 0x1A00, 0, {}, {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x00}},
        ShortCase{"InfoBlock1",
                  0x1A01,
                  0,
                  {},
                  {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x01}},
        ShortCase{"InfoBlock2",
                  0x1A02,
                  5,
                  {},
                  {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x02}},
        ShortCase{"Esc49", 0x1B49, 0, {}, Concat({0x1B, 0x49, 0x00, 0x00, 0x08}, Bytes(11, 0))}),
    [](const auto& test) { return test.param.name; });

// 300 is 0x12C, so byte 4 holds 0x2C while all 300 bytes still follow the 8-byte head, 308 in
// total. The return value, not that byte, gives the true size.
TEST(ShortCommand, FsWriteCarriesOnlyTheLowByteOfItsLength) {
  const Bytes data = Counting(300);
  const BuiltShort built = Build(0x77, 0x0304, &data);
  ASSERT_EQ(built.result, 308);
  EXPECT_EQ(built.bytes[4], 0x2C);
  EXPECT_EQ(Bytes(built.bytes.begin() + 8, built.bytes.end()), data);
}

// Under "W" an unknown sub-code sets the length to 0, whereas the unknown codes tested below leave
// it as it was.
TEST(ShortCommand, UnknownWriteSubCodeClearsTheLength) {
  const BuiltShort built = Build(0x57, 2);
  EXPECT_EQ(built.result, 0);
  EXPECT_EQ(built.outLength, 0);
}

struct Unknown {
  std::string name;
  int32_t code;
  int32_t sub;
  friend void PrintTo(const Unknown& c, std::ostream* os) { *os << c.name; }
};

class UnknownShortCommand : public testing::TestWithParam<Unknown> {};

TEST_P(UnknownShortCommand, BuildsNothingAndLeavesTheLength) {
  const BuiltShort built = Build(GetParam().code, GetParam().sub);
  EXPECT_EQ(built.result, 0);
  EXPECT_EQ(built.outLength, -77);
}

// 0x18000 has the low 16 bits of the known sub-code 0x8000, so it proves that the RFID sub-code is
// compared in full and not cut to 16 bits first. 0x1A03 lies just past the last known mode.
INSTANTIATE_TEST_SUITE_P(Unknowns, UnknownShortCommand,
                         testing::Values(Unknown{"Rfid8300", 0xAA, 0x8300},
                                         Unknown{"RfidHighWord", 0xAA, 0x18000},
                                         Unknown{"Zero", 0, 0}, Unknown{"Gs0131", 0x131, 0},
                                         Unknown{"Mode3", 0x1A03, 0}, Unknown{"Negative", -1, 0}),
                         [](const auto& test) { return test.param.name; });

struct Refusal {
  std::string name;
  int32_t code;
  int32_t sub;
  std::optional<Bytes> data;
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
};

class RefusedShortCommand : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedShortCommand, ReturnsMinusOne) {
  const Refusal& c = GetParam();
  EXPECT_EQ(Build(c.code, c.sub, c.data ? &*c.data : nullptr).result, -1);
}

// The password cases sit just outside the accepted 6 to 32 bytes. 0x10000 is the first length that
// no longer fits the two-byte length field of "W" 6. Build also checks that a refusal leaves the
// output pointer null.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedShortCommand,
                         testing::Values(Refusal{"PasswordOf33Bytes", 0x57, 13, Bytes(33, 'a')},
                                         Refusal{"PasswordOf5Bytes", 0x57, 13, Bytes(5, 'a')},
                                         Refusal{"PasswordWithoutData", 0x57, 13, {}},
                                         Refusal{"WriteWordWithoutData", 0x57, 1, {}},
                                         Refusal{"WriteWordOfOneByte", 0x57, 1, Bytes{1}},
                                         Refusal{"WriteBlockWithoutData", 0x57, 6, {}},
                                         Refusal{"CustomerCharactersWithoutData", 0x57, 0x74, {}},
                                         Refusal{"WriteBlockTooLongForItsLengthField", 0x57, 6,
                                                 Bytes(0x10000, 1)},
                                         Refusal{"FsWriteWithoutData", 0x77, 0x0102, {}}),
                         [](const auto& test) { return test.param.name; });

// Build takes its length from a vector and can never pass a negative one, hence the direct calls.
// The data pointer is valid, so only the sign can cause the refusal.
TEST(ShortCommand, NegativeDataLengthIsRefused) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  uint8_t* raw = nullptr;
  int32_t outLength = 0;
  EXPECT_EQ(BuildShortCommand(0x57, 13, data, -6, &raw, &outLength), -1);
  EXPECT_EQ(BuildShortCommand(0x77, 0, data, -1, &raw, &outLength), -1);
  EXPECT_EQ(raw, nullptr);
}

TEST(ShortCommand, MissingOutputsAreRefused) {
  uint8_t* raw = nullptr;
  int32_t outLength = 0;
  EXPECT_EQ(BuildShortCommand(0x130, 0, nullptr, 0, nullptr, &outLength), -1);
  EXPECT_EQ(BuildShortCommand(0x130, 0, nullptr, 0, &raw, nullptr), -1);
  EXPECT_EQ(raw, nullptr);
}

// Commands written into a buffer that the caller supplies.
class CallerBuffer : public testing::Test {
 protected:
  static constexpr uint8_t kUntouched = 0xEE;
  // Must stay declared before buffer_, which is initialized from it, and must not be resized, or
  // buffer_ would dangle. 400 bytes exceed every command built here.
  Bytes storage_ = Bytes(400, kUntouched);
  uint8_t* buffer_ = storage_.data();

  // Passing the address of a non-null pointer selects writing in place. outLength is both the room
  // claimed and the length reported; the claim need not match the real 400 bytes.
  int32_t Build(int32_t code, int32_t sub, int32_t& outLength, const Bytes& data = {}) {
    return BuildShortCommand(code, sub, data.empty() ? nullptr : data.data(),
                             static_cast<int32_t>(data.size()), &buffer_, &outLength);
  }
  Bytes Head(size_t count) const { return Bytes(storage_.begin(), storage_.begin() + count); }
};

TEST_F(CallerBuffer, ReadIntoTooSmallBufferWritesNothing) {
  int32_t outLength = 3;
  EXPECT_EQ(Build(0x52, 0x0905, outLength), -1);
  EXPECT_EQ(outLength, 3);
  EXPECT_EQ(storage_, Bytes(400, kUntouched));
}

// The fourth byte shows that nothing is written past the three of the command, and the pointer
// comparison that the builder did not swap in a buffer of its own.
TEST_F(CallerBuffer, ReadReportsItsLength) {
  int32_t outLength = 16;
  EXPECT_EQ(Build(0x52, 0x82, outLength), 3);
  EXPECT_EQ(outLength, 3);
  EXPECT_EQ(Head(4), (Bytes{0x1D, 0x52, 0x82, kUntouched}));
  EXPECT_EQ(buffer_, storage_.data());
}

TEST_F(CallerBuffer, ReadFitsExactly) {
  int32_t outLength = 4;
  EXPECT_EQ(Build(0x52, 0x0902, outLength), 4);
  EXPECT_EQ(Head(4), (Bytes{0x1D, 0x52, 0x09, 0x02}));
}

// The return value is 8 although only four bytes are written. A new buffer has zeros in bytes 4 to
// 7, but here they keep their old content, so a caller must clear them before sending eight bytes.
TEST_F(CallerBuffer, FsHeadWritesFourBytesAndKeepsTheLength) {
  for (int32_t code : {0x41, 0x72}) {
    SCOPED_TRACE(code);
    int32_t outLength = 8;
    EXPECT_EQ(Build(code, 0x0A0B, outLength), 8);
    EXPECT_EQ(outLength, 8);
    EXPECT_EQ(Head(8), (Bytes{0x1C, static_cast<uint8_t>(code), 0x0A, 0x0B, kUntouched, kUntouched,
                              kUntouched, kUntouched}));
  }
}

TEST_F(CallerBuffer, FsHeadIntoTooSmallBufferWritesNothing) {
  int32_t outLength = 7;
  EXPECT_EQ(Build(0x41, 0x0A0B, outLength), -1);
  EXPECT_EQ(outLength, 7);
  EXPECT_EQ(storage_, Bytes(400, kUntouched));
}

// Bytes 5 to 7 turn from 0xEE to 0, unlike with the two codes above. As 999 stays in place, the
// length has to be taken from the return value.
TEST_F(CallerBuffer, FsWriteZeroFillsItsLengthAndKeepsTheLength) {
  int32_t outLength = 999;
  EXPECT_EQ(Build(0x77, 0x0102, outLength, {9, 8}), 10);
  EXPECT_EQ(outLength, 999);
  EXPECT_EQ(Head(11), (Bytes{0x1C, 0x77, 0x01, 0x02, 0x02, 0, 0, 0, 9, 8, kUntouched}));
}

// A claimed room of 0 does not stop the ten bytes from being written, so providing enough room is
// up to the caller.
TEST_F(CallerBuffer, OtherCodesWriteWithoutACheckAndReportTheLength) {
  int32_t outLength = 0;
  EXPECT_EQ(Build(0x1A01, 0, outLength), 10);
  EXPECT_EQ(outLength, 10);
  EXPECT_EQ(Head(11),
            (Bytes{0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x01, kUntouched}));
}

TEST_F(CallerBuffer, PasswordWriteReportsElevenBytes) {
  int32_t outLength = 0;
  EXPECT_EQ(Build(0x57, 13, outLength, {'a', 'b', 'c', '1', '2', '3'}), 11);
  EXPECT_EQ(outLength, 11);
  EXPECT_EQ(Head(12),
            (Bytes{0x1D, 0x57, 0x0D, 'a', 'b', 'c', '1', '2', '3', 0x3D, 0x02, kUntouched}));
}

TEST(ShortCommandVector, GivesTheBuiltCommandOrNothing) {
  EXPECT_EQ(BuildShortCommandBytes(kShortCommit, 0), (std::vector<uint8_t>{0x1D, 0x01, 0x30}));
  EXPECT_EQ(BuildShortCommandBytes(kShortInfoBlock2, 0),
            (std::vector<uint8_t>{0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x02}));
  // The vector form merges the builder's -1 (data needed) and 0 (unknown code, next line) into one
  // empty result.
  EXPECT_TRUE(BuildShortCommandBytes(kShortWrite, kChangePassword).empty());  // needs data
  EXPECT_TRUE(BuildShortCommandBytes(0x7777, 0).empty());
}

// A longer reply that merely starts with 'E' counts as data, and an empty one is no refusal, so
// callers have to handle silence separately.
TEST(ShortCommandReply, OnlyTheSingleByteEIsARefusal) {
  struct Case {
    Bytes reply;
    bool refused;
  };
  const Case cases[] = {
      {{'E'}, true},     {{}, false},       {{'e'}, false},
      {{'E', 0}, false}, {{0, 'E'}, false}, {{0x1D, 0x52, 0x74}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRefusal(c.reply), c.refused) << ::testing::PrintToString(c.reply);
}

}  // namespace
}  // namespace qvk::printerport
