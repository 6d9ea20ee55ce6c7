/*
 * Checks how card packets are split and classified, which state fields are accepted, and how the
 * encoder answers a whole exchange. The tests reach the card through SimPrinter and SimState, so
 * the routing to it is covered too. The fixture's tests write a frame, read one byte for the
 * acknowledgement and then read the reply, because each sits in its own queue entry.
 */
#include "tools/printersim/sim/sim_card.h"

#include <gtest/gtest.h>

#include "common/printerport/encoder/card_packet.h"
#include "common/printerport/encoder/encoder_commands.h"
#include "common/printerport/encoder/encoder_frame.h"
#include "tools/printersim/sim/sim_printer.h"

namespace qvk::printersim {
namespace {

using Bytes = std::vector<uint8_t>;
namespace enc = encoding;

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const enc::CommandTemplateBlock kTemplates = enc::MakeCommandTemplateBlock();
// Taking the array by reference keeps its length, so a template field is copied whole without a
// size being passed.
template <size_t N>
Bytes Field(const uint8_t (&field)[N]) {
  return Bytes(field, field + N);
}

TEST(SimCard, CardPacketsAreSplitByTheLengthInTheirHead) {
  const Bytes c77 = enc::EncoderWritePacket(enc::TrackCacheFrame(2, Bytes{'1', '2', '3', '4', '5'}));
  // 8 bytes of packet head, 3 of frame head, 8 of body (the command's three and five digits) and 2
  // of CRC.
  ASSERT_EQ(c77.size(), 21u);
  // The last four bytes are a little-endian length of 0x01000000, far above the 1024 the card
  // accepts.
  Bytes huge = {0x1C, 0xAA, 0xA4, 0, 0, 0, 0, 1};
  // Some inputs have a second packet or a stray byte behind the first; the expected length is that
  // of the first alone. Zero means that more bytes are needed.
  const struct Case {
    Bytes pending;
    size_t length;
  } cases[] = {
      {Concat(c77, Field(kTemplates.cardStateQuery)), 21},
      {Concat(Field(kTemplates.cardStateQuery), c77), 16},
      {Concat(Field(kTemplates.cardMove), {0x1C}), 24},  // the RFID requests keep their 24
      {Field(kTemplates.loadCard), 16},
      {Field(kTemplates.eject), 16},
      {enc::EncoderReadPacket(1), 12},
      {Bytes(c77.begin(), c77.end() - 1), 0},
      {Bytes{0x1C, 0xAA, 0xA4, 0}, 0},
      {Bytes{0x1B}, 0},
      {huge, huge.size()},  // states more than any card packet: taken as it came
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimPrinter::RequestLength(c.pending), c.length) << FormatHex(c.pending);
  }
}

TEST(SimCard, CardPacketsAreOfTheFaultKindCard) {
  EXPECT_EQ(SimPrinter::KindsOf(Field(kTemplates.eject)), (std::vector<std::string>{"card", "any"}));
  EXPECT_EQ(SimPrinter::KindsOf(Field(kTemplates.cardStateQuery)),
            (std::vector<std::string>{"card", "any"}));
  std::string error;
  EXPECT_TRUE(ParseFault("card", "refuse@2", &error)) << error;
}

TEST(SimCard, StateFieldsAreChecked) {
  const struct Case {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"card.position", "7", true},       {"card.position", "8", false},
      {"card.position", "x", false},      {"card.box", "3", true},
      {"card.box", "-1", false},          {"card.track1", "%B123^A?", true},
      {"card.track3", "error:24", true},  {"card.track3", "error:245", false},
      {"card.track4", "1", false},        {"card.stuck", "arrive", true},
      {"card.stuck", "leave", true},      {"card.stuck", "never", false},
      {"card.stuck", "none", true},       {"encoder.reply", "negative:10", true},
      {"encoder.reply", "badcrc", true},  {"encoder.reply.C70", "silent", true},
      {"encoder.reply.C7", "silent", false}, {"encoder.reply", "negative:", false},
      {"card.colour", "1", false},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so an accepted value cannot influence the next one.
    SimState state = SimState::Defaults();
    std::string error;
    EXPECT_EQ(state.SetNamed(c.key, c.value, &error), c.accepted) << c.key << "=" << c.value;
    // A message must be there exactly when the value is refused.
    EXPECT_EQ(error.empty(), c.accepted) << error;
  }
  SimState state = SimState::Defaults();
  std::string error;
  ASSERT_TRUE(state.SetNamed("card.track2", "1234=5678?", &error));
  EXPECT_NE(state.DescribeNamed().find("card.track2 = 1234=5678?\n"), std::string::npos);
  // The position was never set here, yet it is listed with its default.
  EXPECT_NE(state.DescribeNamed().find("card.position = 0\n"), std::string::npos);
}

class SimEncoder : public testing::Test {
 protected:
  Bytes Answer(const Bytes& request) {
    std::vector<std::string> events;
    // A request without an answer gives an empty vector, so the comparison in the test fails
    // instead of an exception being thrown.
    return printer_.Answer(request, &events).value_or(Bytes{});
  }
  Bytes ReadEncoder(uint32_t count) { return Answer(enc::EncoderReadPacket(count)); }
  // The test framework builds a new fixture for each test, so the encoder starts with an empty
  // queue and the default state.
  SimPrinter printer_{SimState::Defaults()};
};

TEST_F(SimEncoder, ACommandIsAcknowledgedThenAnswered) {
  const Bytes taken = {0x1C, 0xAA, 0xA4, 0, 0, 0, 0, 0};
  EXPECT_EQ(Answer(enc::EncoderWritePacket(Field(kTemplates.clearFrame))), taken);
  EXPECT_EQ(ReadEncoder(1), (Bytes{0x1C, 0xAA, 0xA3, 0, 1, 0, 0, 0, 0x06}));
  // 384 is more than the reply holds; the read returns just what is queued.
  const Bytes reply = ReadEncoder(384);
  EXPECT_TRUE(enc::IsPlainPositiveReply(reply)) << FormatHex(reply);
  EXPECT_TRUE(enc::HasIntactFrame(reply));
  EXPECT_EQ(ReadEncoder(384), (Bytes{0x1C, 0xAA, 0xA3, 0, 0, 0, 0, 0}));  // nothing left
  EXPECT_EQ(Answer(enc::EncoderWritePacket(Bytes{0x06})), taken);
}

TEST_F(SimEncoder, AFrameWithABadCrcIsIgnored) {
  Bytes frame = Field(kTemplates.clearFrame);
  // One flipped bit in the CRC leaves the start byte and length valid, so the CRC check alone must
  // reject the frame.
  frame.back() ^= 1;
  Answer(enc::EncoderWritePacket(frame));
  // The length is zero: an ignored frame does not even get an acknowledgement.
  EXPECT_EQ(ReadEncoder(1), (Bytes{0x1C, 0xAA, 0xA3, 0, 0, 0, 0, 0}));
}

TEST_F(SimEncoder, RepliesFollowTheStatesReplyKeys) {
  std::string error;
  ASSERT_TRUE(printer_.state().SetNamed("encoder.reply", "badcrc", &error));
  // The key for one command must win over the general "badcrc" set above, while the clear command
  // further down still follows the general one.
  ASSERT_TRUE(printer_.state().SetNamed("encoder.reply.C70", "negative:10", &error));
  Answer(enc::EncoderWritePacket(enc::WriteModeFrame(kTemplates, true)));
  // Takes the acknowledgement out of the queue; without this the next read would return it instead
  // of the reply.
  ReadEncoder(1);
  const auto negative = enc::ReadTrackReply(ReadEncoder(384));
  EXPECT_EQ(negative.kind, enc::TrackReply::Kind::Negative);
  EXPECT_EQ(negative.error, 10);
  Answer(enc::EncoderWritePacket(Field(kTemplates.clearFrame)));
  ReadEncoder(1);
  const Bytes spoiled = ReadEncoder(384);
  // Only the CRC is spoiled, so the status still reads as positive.
  EXPECT_TRUE(enc::HasPositiveStatus(spoiled));
  EXPECT_FALSE(enc::HasIntactFrame(spoiled));
}

TEST_F(SimEncoder, TheCardStateIsTheByte28AfterTheHead) {
  std::string error;
  // Set directly, without a move, to check just where the state reply carries the position.
  ASSERT_TRUE(printer_.state().SetNamed("card.position", "6", &error));
  EXPECT_EQ(enc::FindCardState(Answer(Field(kTemplates.cardStateQuery))), 6);
}

}  // namespace
}  // namespace qvk::printersim
