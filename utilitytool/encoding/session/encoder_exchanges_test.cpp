/*
 * Checks each exchange against a scripted port, comparing the bytes sent and the results returned.
 * A test queues replies in the order the code will read them, runs one exchange on the shared
 * session, then inspects the recorded writes. Because a tunnel packet is a write followed by a
 * read, an encoder command normally uses four replies: frame taken, acknowledgement, reply frame,
 * and our own acknowledgement taken. The write count therefore shows whether that last
 * acknowledgement was sent.
 */
#include "utilitytool/encoding/session/encoder_exchanges.h"

#include <gtest/gtest.h>

#include "platform/system/system_testing.h"
#include "utilitytool/encoding/session/encoder_link_fixture.h"

namespace qvk::encoding {
namespace {

using test::AckReply;
using test::Bytes;
using test::EncoderBytes;
using test::LinkScript;
using test::ReplyFrame;
using test::StateReply;
using test::WriteTaken;

class ExchangeTest : public testing::Test {
 protected:
  // Appends, so a loop can queue the same exchange several times. A nullopt entry makes that one
  // read fail.
  void Script(std::initializer_list<std::optional<Bytes>> replies) {
    script_.replies.insert(script_.replies.end(), replies.begin(), replies.end());
  }
  EncoderSession& session() { return *session_; }

  sys::TestClock clock_;
  // Must stay declared before session_: the session's link keeps a reference to it, so it has to
  // be built first and destroyed last. Assigning {} to it restarts the script and the counts under
  // the same session.
  LinkScript script_;
  std::unique_ptr<EncoderSession> session_ = test::ScriptedSession(script_);
};

Bytes Digits(size_t n) {
  Bytes data;
  for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>('0' + i % 10));
  return data;
}

TEST_F(ExchangeTest, APositiveTrackReplyGivesItsDataBytes) {
  const Bytes data = Digits(10);
  Script({WriteTaken(), AckReply(), ReplyFrame('P', "00", data), WriteTaken()});
  std::array<uint8_t, kReplyBufferSize> buffer{};
  int32_t length = 0, error = 0;
  EXPECT_EQ(ReadTrack(session(), 2, buffer, &length, &error), 1);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), data);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(script_.writes.size(), 4u);
  // Eight header bytes, with the payload length (8) in byte 4, then the encoder frame: 0xF2, a
  // two-byte count of 3, "C62" for track 2, and two closing bytes.
  EXPECT_EQ(script_.writes[0], (Bytes{0x1C, 0xAA, 0xA4, 0, 8, 0, 0, 0, 0xF2, 0, 3, 0x43, 0x36,
                                      0x32, 0x7C, 0xFF}));
  EXPECT_EQ(script_.writes[1], (Bytes{0x1C, 0xAA, 0xA3, 0, 4, 0, 0, 0, 1, 0, 0, 0}));
  // The requested count is little-endian: 0x80, 1 is 0x180, or 384, the size of the reply buffer.
  EXPECT_EQ(script_.writes[2], (Bytes{0x1C, 0xAA, 0xA3, 0, 4, 0, 0, 0, 0x80, 1, 0, 0}));
  EXPECT_EQ(script_.writes[3], (Bytes{0x1C, 0xAA, 0xA4, 0, 1, 0, 0, 0, 0x06}));
}

TEST_F(ExchangeTest, ThreeNegativeTrackRepliesGiveTheirErrorAndStillCloseWithTheAck) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Script({WriteTaken(), AckReply(), ReplyFrame('N', "24")});
  }
  Script({WriteTaken()});
  std::array<uint8_t, kReplyBufferSize> buffer{};
  int32_t length = 0, error = 0;
  EXPECT_EQ(ReadTrack(session(), 1, buffer, &length, &error), 1);
  EXPECT_EQ(error, 24);
  EXPECT_EQ(length, -1);
  // Each of the three attempts writes the frame, the acknowledgement read and the reply read; the
  // one closing acknowledgement makes ten.
  EXPECT_EQ(script_.writes.size(), 3u * 3 + 1);
  EXPECT_EQ(script_.writes.back(), (Bytes{0x1C, 0xAA, 0xA4, 0, 1, 0, 0, 0, 0x06}));
}

TEST_F(ExchangeTest, ATrackReadWhoseClosingAckFailsAnswersZero) {
  Script({WriteTaken(), AckReply(), ReplyFrame('P', "00", Digits(3))});
  // Write numbers start at 0, so 3 is the closing acknowledgement, after the frame and the two
  // reads. The result reports that write, while the length keeps what was read.
  script_.failingWrites = {3};
  std::array<uint8_t, kReplyBufferSize> buffer{};
  int32_t length = 0, error = 0;
  EXPECT_EQ(ReadTrack(session(), 3, buffer, &length, &error), 0);
  EXPECT_EQ(length, 3);  // the track itself was read
}

TEST_F(ExchangeTest, ATrackReplyOfMoreThan128BytesCountsAsNoData) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // One byte over the limit. The reply is positive, yet it is retried like a failed read, and
    // nothing of it may reach the caller's buffer.
    Script({WriteTaken(), AckReply(), ReplyFrame('P', "00", Digits(129))});
  }
  Script({WriteTaken()});
  std::array<uint8_t, kReplyBufferSize> buffer{};
  int32_t length = 0, error = 0;
  EXPECT_EQ(ReadTrack(session(), 1, buffer, &length, &error), 1);
  EXPECT_EQ(length, -1);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ExchangeTest, ACardStateReplyIsSearchedPastOtherPackets) {
  // A bare eight-byte header placed ahead of the state packet, so the state is not at its usual
  // offset and has to be searched for.
  Bytes reply = {0x1C, 0xAA, 0x80, 0, 0, 0, 0, 0};
  const Bytes state = StateReply(5);
  reply.insert(reply.end(), state.begin(), state.end());
  Script({reply});
  int32_t card_state = -1;
  EXPECT_EQ(QueryCardState(session(), &card_state), 1);
  EXPECT_EQ(card_state, 5);
  EXPECT_EQ(script_.writes.size(), 1u);
}

TEST_F(ExchangeTest, ACardStateReplyEndingBeforeTheStateIsNoAnswerYet) {
  const Bytes whole = StateReply(3);
  Script({Bytes(whole.begin(), whole.begin() + 28), whole});
  int32_t card_state = -1;
  EXPECT_EQ(QueryCardState(session(), &card_state), 1);
  EXPECT_EQ(card_state, 3);
  EXPECT_EQ(script_.writes.size(), 1u);  // read again, not sent again
  EXPECT_EQ(script_.reads, 2u);
}

TEST_F(ExchangeTest, ACardStateQueryReadsAgainABoundedNumberOfTimes) {
  // Twenty replies are more than the eleven reads allowed, so the limit ends the query and not an
  // empty script.
  for (int read = 0; read < 20; ++read) Script({Bytes{'E'}});
  int32_t card_state = -1;
  EXPECT_EQ(QueryCardState(session(), &card_state), 0);
  EXPECT_EQ(script_.reads, 1u + kCardStateRereads);
  EXPECT_EQ(card_state, -1);
}

TEST_F(ExchangeTest, TheLoadCardPacketCarriesOneInByteTwoAndNeedsTheEightExpectedBytes) {
  const Bytes load = {0x1B, 0x50, 0x01, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes expected_reply = {0x1B, 0x50, 0, 0, 0, 0, 0, 0};
  Script({expected_reply, Bytes{0x1B, 0x50, 0x01, 0, 0, 0, 0, 0}});
  EXPECT_EQ(SendLoadCardCommand(session()), 1);
  EXPECT_EQ(SendLoadCardCommand(session()), 0);  // byte 2 of the reply is not the expected zero
  ASSERT_EQ(script_.writes.size(), 2u);
  EXPECT_EQ(script_.writes[0], load);
  EXPECT_EQ(script_.writes[1], load);
}

TEST_F(ExchangeTest, ACardMoveWhoseFirstReplyIsAcceptedAndSecondWriteFailsAnswersOne) {
  Script({Bytes{0x1C, 0xAA, 0x80, 0, 0, 0, 0, 0}});
  script_.failingWrites = {1};
  EXPECT_EQ(SendCardMoveCommand(session(), true), 1);
  ASSERT_EQ(script_.writes.size(), 2u);
  // The length 0x10 covers the 14 characters of the text, the target byte and a last byte that is
  // 0 in the first packet and 1 in the second. One accepted reply is enough for success.
  Bytes expected = {0x1C, 0xAA, 0x80, 0, 0x10, 0, 0, 0};
  for (const char c : std::string_view("RFID Find Card")) expected.push_back(uint8_t(c));
  expected.push_back(4);
  expected.push_back(0);
  EXPECT_EQ(script_.writes[0], expected);
  expected.back() = 1;
  EXPECT_EQ(script_.writes[1], expected);
}

TEST_F(ExchangeTest, ACardMoveNeitherOfWhoseRepliesIsAcceptedAnswersZero) {
  Script({Bytes{'E'}, Bytes{'E'}});
  EXPECT_EQ(SendCardMoveCommand(session(), false), 0);
  // Byte 22 is the target, after 8 header bytes and 14 characters of text: 3 for the read/write
  // position, where the encoding pass sends 4.
  EXPECT_EQ(script_.writes[0][22], 3);
}

TEST_F(ExchangeTest, NoPositiveReplyInThirtyPollsAnswersZeroButIsAcknowledged) {
  for (int poll = 0; poll < kPositiveReplyPolls; ++poll) Script({ReplyFrame('N', "10")});
  Script({WriteTaken()});
  EXPECT_EQ(WaitPositiveReply(session()), 0);
  // One read packet per poll, plus the acknowledgement: 31 writes. The negative replies were
  // delivered, which is why the last is acknowledged although the answer is 0.
  EXPECT_EQ(script_.writes.size(), size_t(kPositiveReplyPolls) + 1);
  EXPECT_EQ(script_.writes.back(), (Bytes{0x1C, 0xAA, 0xA4, 0, 1, 0, 0, 0, 0x06}));
}

TEST_F(ExchangeTest, APositiveReplyEndsTheWaitWithItsAck) {
  // The first poll delivers no encoder bytes and does not end the wait; the second is positive, so
  // two polls and one acknowledgement make three writes.
  Script({EncoderBytes({}), ReplyFrame('P', "00"), WriteTaken()});
  EXPECT_EQ(WaitPositiveReply(session()), 1);
  EXPECT_EQ(script_.writes.size(), 3u);
}

TEST_F(ExchangeTest, AWaitWhoseLastExchangeFailedAnswersZeroWithoutAck) {
  // Every read fails, so there is no delivered reply to acknowledge and the 30 polls are the only
  // writes.
  for (int poll = 0; poll < kPositiveReplyPolls; ++poll) Script({std::nullopt});
  EXPECT_EQ(WaitPositiveReply(session()), 0);
  EXPECT_EQ(script_.writes.size(), size_t(kPositiveReplyPolls));
}

TEST_F(ExchangeTest, SetWriteModeTakesOnlyAPositiveReply) {
  struct Case {
    Bytes reply;
    int32_t result;
    size_t writes;  // frame, ack read, reply read, then our ack when the reply is long enough
  } cases[] = {
      {ReplyFrame('P', "00"), 1, 4},
      {ReplyFrame('N', "10"), 0, 4},
      {EncoderBytes({}), 0, 3},
  };
  for (const Case& c : cases) {
    // Clears the replies left unread by the previous case as well as its writes; the third case
    // never uses its last reply.
    script_ = {};
    Script({WriteTaken(), AckReply(), c.reply, WriteTaken()});
    EXPECT_EQ(SetWriteMode(session(), true), c.result);
    EXPECT_EQ(script_.writes.size(), c.writes);
    // The payload is "C70" followed by '1' for high coercivity, hence a frame count of 4 and a
    // packet length of 9 (3 + 4 + 2).
    EXPECT_EQ(script_.writes[0],
              (Bytes{0x1C, 0xAA, 0xA4, 0, 9, 0, 0, 0, 0xF2, 0, 4, 0x43, 0x37, 0x30, 0x31, 0x50,
                     0xEF}));
  }
}

TEST_F(ExchangeTest, WriteTrackCacheSendsTheTrackFrameAndNeedsAPositiveReply) {
  const Bytes text = {'1', '2', '3', '4', '5'};
  Script({WriteTaken(), AckReply(), ReplyFrame('P', "00"), WriteTaken()});
  EXPECT_EQ(WriteTrackCache(session(), 2, text), 1);
  // The frame count 8 is "C77" plus five text bytes; with three bytes before and two after, the
  // packet length is 13 (0x0D).
  EXPECT_EQ(script_.writes[0], (Bytes{0x1C, 0xAA, 0xA4, 0x00, 0x0D, 0, 0, 0, 0xF2, 0x00, 0x08, 0x43,
                                      0x37, 0x37, 0x31, 0x32, 0x33, 0x34, 0x35, 0x76, 0xB9}));
  script_ = {};
  Script({WriteTaken(), AckReply(), ReplyFrame('N', "11")});
  EXPECT_EQ(WriteTrackCache(session(), 2, text), 0);
  EXPECT_EQ(script_.writes.size(), 3u);  // no acknowledgement
  EXPECT_EQ(WriteTrackCache(session(), 1, Digits(129)), 0);
}

TEST_F(ExchangeTest, CleanDataBufferAcknowledgesAnIntactReplyOnly) {
  // The leading empty reply answers a read made before the command frame goes out, which is why
  // this command takes five writes and not four.
  Script({EncoderBytes({}), WriteTaken(), AckReply(), ReplyFrame('P', "00"), WriteTaken()});
  EXPECT_EQ(CleanDataBuffer(session()), 1);
  EXPECT_EQ(script_.writes.size(), 5u);
  Bytes spoiled = ReplyFrame('P', "00");
  // Flipping the last byte breaks the frame. The command still succeeds, since the encoder's
  // acknowledgement came, but ours is withheld: four writes.
  spoiled.back() ^= 0xFF;
  script_ = {};
  Script({EncoderBytes({}), WriteTaken(), AckReply(), spoiled});
  EXPECT_EQ(CleanDataBuffer(session()), 1);
  EXPECT_EQ(script_.writes.size(), 4u);
  script_ = {};
  Script({EncoderBytes({}), WriteTaken(), EncoderBytes({})});
  EXPECT_EQ(CleanDataBuffer(session()), 0);  // no acknowledgement came
}

TEST_F(ExchangeTest, ATunnelPacketWaitsItsPauseBeforeTheReply) {
  Script({AckReply()});
  EXPECT_EQ(WaitEncoderAck(session()), 1);
  // Exactly one pause is recorded, so a single exchange adds no step pause of its own.
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{kFramePauseMs}));
}

}  // namespace
}  // namespace qvk::encoding
