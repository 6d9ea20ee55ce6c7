/*
 * Pins the encoder's commands, tunnel packets and template block to exact bytes, and checks the
 * reply readers on whole and damaged replies. Expected frames are written out by hand, CRC
 * included, so a change in the builders shows up as a byte difference. Replies come from the
 * fixture, which frames them with EncoderFrame itself; the damaged ones are made by changing or
 * cutting a good reply.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "common/printerport/encoder/card_packet.h"
#include "common/printerport/encoder/encoder_commands.h"
#include "common/printerport/encoder/encoder_frame.h"
#include "common/printerport/encoder/encoder_reply_fixture.h"
#include "platform/system/byte_order.h"

namespace qvk::encoding {
namespace {

using test::Bytes;
using test::EncoderBytes;
using test::ReplyFrame;
using test::StateReply;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Turns a fixed-size template field into a vector, so that EXPECT_EQ compares its contents and its
// length.
template <size_t N>
Bytes Field(const uint8_t (&field)[N]) {
  return Bytes(field, field + N);
}

TEST(EncoderCrc16, IsTheXmodemCrc) {
  // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
  EXPECT_EQ(EncoderCrc16(Text("123456789")), 0x31C3);
  EXPECT_EQ(EncoderCrc16(Bytes{}), 0);
}

// The name becomes part of the test's name, so it may hold only letters and digits and must be
// unique in the suite.
struct FrameCase {
  const char* name;
  Bytes frame;
  Bytes expected;
};

class SentFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(SentFrames, AreTheEncodersBytes) { EXPECT_EQ(GetParam().frame, GetParam().expected); }

const CommandTemplateBlock kTemplates = MakeCommandTemplateBlock();

// Frames read as start byte, length, ASCII command and CRC: 43 36 30 is "C60" with length 3. In
// the C77 packet the inner length 8 is "C77" plus five digits, and the outer length 0x0D = 13 is
// the whole frame, 3 + 8 + 2. The read packets carry their count little-endian, so 384 = 0x0180
// becomes 80 01 00 00.
INSTANTIATE_TEST_SUITE_P(
    Commands, SentFrames,
    testing::Values(
        FrameCase{"C60", Field(kTemplates.readFrame), {0xF2, 0, 3, 0x43, 0x36, 0x30, 0x5C, 0xBD}},
        FrameCase{"C61", TrackReadFrame(kTemplates, 1), {0xF2, 0, 3, 0x43, 0x36, 0x31, 0x4C, 0x9C}},
        FrameCase{"C62", TrackReadFrame(kTemplates, 2), {0xF2, 0, 3, 0x43, 0x36, 0x32, 0x7C, 0xFF}},
        FrameCase{"C63", TrackReadFrame(kTemplates, 3), {0xF2, 0, 3, 0x43, 0x36, 0x33, 0x6C, 0xDE}},
        FrameCase{"C66", Field(kTemplates.clearFrame), {0xF2, 0, 3, 0x43, 0x36, 0x36, 0x3C, 0x7B}},
        FrameCase{"C70LoCo", WriteModeFrame(kTemplates, false),
                  {0xF2, 0, 4, 0x43, 0x37, 0x30, 0x30, 0x40, 0xCE}},
        FrameCase{"C70HiCo", WriteModeFrame(kTemplates, true),
                  {0xF2, 0, 4, 0x43, 0x37, 0x30, 0x31, 0x50, 0xEF}},
        FrameCase{"C79", CacheToCardFrame(), {0xF2, 0, 3, 0x43, 0x37, 0x39, 0xFE, 0xA5}},
        FrameCase{"C77InItsTunnelPacket", EncoderWritePacket(TrackCacheFrame(2, Text("12345"))),
                  {0x1C, 0xAA, 0xA4, 0x00, 0x0D, 0, 0, 0, 0xF2, 0x00, 0x08, 0x43, 0x37, 0x37,
                   0x31, 0x32, 0x33, 0x34, 0x35, 0x76, 0xB9}},
        FrameCase{"C76", TrackCacheFrame(1, {}), {0xF2, 0, 3, 0x43, 0x37, 0x36, 0x0F, 0x4A}},
        FrameCase{"C78ForAnyOtherTrack", TrackCacheFrame(7, {}),
                  {0xF2, 0, 3, 0x43, 0x37, 0x38, 0xEE, 0x84}},
        FrameCase{"AckReadPacket", EncoderReadPacket(1),
                  {0x1C, 0xAA, 0xA3, 0x00, 4, 0, 0, 0, 1, 0, 0, 0}},
        FrameCase{"ReplyReadPacket", EncoderReadPacket(384),
                  {0x1C, 0xAA, 0xA3, 0x00, 4, 0, 0, 0, 0x80, 0x01, 0, 0}}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(CommandTemplateBlock, HoldsTheReadyMadePackets) {
  const Bytes zeros(8, 0);
  EXPECT_EQ(Field(kTemplates.tunnelHead), (Bytes{0x1C, 0xAA, 0, 0}));
  // The digit and CRC places are still zero here; TrackReadFrame fills them in a copy.
  EXPECT_EQ(Field(kTemplates.trackReadFrame), (Bytes{0xF2, 0, 3, 0x43, 0x36, 0, 0, 0}));
  EXPECT_EQ(Field(kTemplates.writeModeFrame), (Bytes{0xF2, 0, 4, 0x43, 0x37, 0x30, 0}));
  // 0x0180 = 384, the same count as in the ReplyReadPacket case.
  EXPECT_EQ(Field(kTemplates.readCount), (Bytes{0x80, 0x01, 0, 0}));
  EXPECT_EQ(Field(kTemplates.cardStateQuery), Concat({{0x1C, 0xAA, 0x8C, 0, 8, 0, 0, 0}, zeros}));
  EXPECT_EQ(Field(kTemplates.loadCard), Concat({{0x1B, 0x50, 0, 0, 8, 0, 0, 0}, zeros}));
  EXPECT_EQ(Field(kTemplates.loadCardReply), (Bytes{0x1B, 0x50, 0, 0, 0, 0, 0, 0}));
  // The text has 14 characters and two bytes follow it, which makes the 0x10 bytes the header
  // states.
  EXPECT_EQ(Field(kTemplates.cardMove),
            Concat({{0x1C, 0xAA, 0x80, 0, 0x10, 0, 0, 0}, Text("RFID Find Card"), {3, 0}}));
  EXPECT_EQ(Field(kTemplates.cardMoveReply), (Bytes{0x1C, 0xAA, 0x80, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Field(kTemplates.cardStop),
            Concat({{0x1C, 0xAA, 0x82, 0, 0x10, 0, 0, 0}, Text("RFID Find Stop"), {0, 0}}));
  EXPECT_EQ(Field(kTemplates.eject), Concat({{0x1B, 0x45, 0, 0, 8, 0, 0, 0}, zeros}));
  EXPECT_EQ(kTemplates.unused, 0);
}

TEST(FindCardState, SearchesPastOtherPackets) {
  // The trailing 1C AA is a false start: the real reply begins right behind it, so the search has
  // to go on after a partial match.
  const Bytes other = {0x1C, 0xAA, 0x80, 0, 0, 0, 0, 0, 0x1C, 0xAA};
  EXPECT_EQ(FindCardState(Concat({other, StateReply(5)})), 5);
  // State 0 is a real answer and must stay distinct from nullopt.
  EXPECT_EQ(FindCardState(StateReply(0)), 0);
}

TEST(FindCardState, IsNoAnswerWhenTheBytesEndBeforeTheState) {
  Bytes cut = StateReply(5);
  // The state is byte 28, so 28 bytes end just before it.
  cut.resize(28);
  EXPECT_EQ(FindCardState(cut), std::nullopt);
  EXPECT_EQ(FindCardState(Bytes{0x1C, 0xAA}), std::nullopt);
  EXPECT_EQ(FindCardState(Bytes{'E'}), std::nullopt);
}

TEST(EncoderAckReply, IsNineBytesWithCountOneAnd06) {
  EXPECT_TRUE(IsEncoderAckReply(EncoderBytes({0x06})));
  EXPECT_FALSE(IsEncoderAckReply(EncoderBytes({0x15})));
  // Two bytes fail twice over: the reply is 10 bytes long and its count is 2.
  EXPECT_FALSE(IsEncoderAckReply(EncoderBytes({0x06, 0x06})));
  EXPECT_FALSE(IsEncoderAckReply(EncoderBytes({})));
}

TEST(TrackReply, PositiveGivesItsDataBytes) {
  const Bytes data = Text("1234567890");
  const Bytes reply = ReplyFrame('P', "00", data);
  // 5 status bytes plus 10 data bytes; the length follows the start byte at 8.
  EXPECT_EQ(sys::LoadBE16(&reply[9]), 15);  // L
  const TrackReply track = ReadTrackReply(reply);
  ASSERT_EQ(track.kind, TrackReply::Kind::Data);
  EXPECT_EQ(Bytes(track.data.begin(), track.data.end()), data);
  EXPECT_TRUE(IsPlainPositiveReply(ReplyFrame('p', "00")));
  // With data the reply is 8 + 3 + 15 + 2 = 28 bytes, not the 18 of a plain one.
  EXPECT_FALSE(IsPlainPositiveReply(reply));
}

TEST(TrackReply, NegativeGivesItsErrorCode) {
  const TrackReply track = ReadTrackReply(ReplyFrame('N', "24"));
  EXPECT_EQ(track.kind, TrackReply::Kind::Negative);
  EXPECT_EQ(track.error, 24);
}

struct BadReply {
  const char* name;
  Bytes reply;
};

class SpoiledTrackReplies : public testing::TestWithParam<BadReply> {};

TEST_P(SpoiledTrackReplies, GiveNoData) {
  EXPECT_EQ(ReadTrackReply(GetParam().reply).kind, TrackReply::Kind::Other);
}

// Takes the bytes by value, so kGood stays intact for the other cases.
Bytes WithByte(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// 23 bytes: header 0..7 with count 15 at byte 4, start byte at 8, length 10 at bytes 9 and 10,
// status 11..15, data 16..20, CRC 21..22. The offsets in the cases below rely on this layout.
const Bytes kGood = ReplyFrame('P', "00", Text("12345"));

// Length 0x40 would need 8 + 3 + 64 + 2 = 77 bytes. Length 4 is less than the 5 status bytes. A
// header count of 6 leaves 14 usable bytes, too few to reach the status digits. The cut frame
// keeps 20 of its 23 bytes, and the refusal is shorter than the tunnel header.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpoiledTrackReplies,
    testing::Values(BadReply{"BadCrc", WithByte(kGood, kGood.size() - 1, 0)},
                    BadReply{"LengthBeyondTheBytes", WithByte(kGood, 10, 0x40)},
                    BadReply{"LengthUnderTheStatus", WithByte(kGood, 10, 4)},
                    BadReply{"NoStartByte", WithByte(kGood, 8, 0)},
                    BadReply{"HeaderCountShort", WithByte(kGood, 4, 6)},
                    BadReply{"CutFrame", Bytes(kGood.begin(), kGood.end() - 3)},
                    BadReply{"StatusNotZero", ReplyFrame('P', "01")},
                    BadReply{"Refusal", Bytes{'E'}}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(IntactFrame, NeedsTheWholeFrameAndItsCrc) {
  EXPECT_TRUE(HasIntactFrame(kGood));
  EXPECT_FALSE(HasIntactFrame(WithByte(kGood, kGood.size() - 2, 0)));
  // One CRC byte is missing here, so the length check fails before the CRC is compared.
  EXPECT_FALSE(HasIntactFrame(Bytes(kGood.begin(), kGood.end() - 1)));
  // A count of 0 leaves only the 8 header bytes, so there is no frame head to read.
  EXPECT_FALSE(HasIntactFrame(EncoderBytes({})));
}

}  // namespace
}  // namespace qvk::encoding
