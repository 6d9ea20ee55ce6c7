/*
 * Runs the card operations against a simulated printer and checks them from both sides: the result
 * that comes back, and the card values and raw requests the simulator holds. A test sets named
 * values such as the card's position or a forced encoder reply, opens a session on a queue and
 * calls one operation. TestClock stands in for the real pauses and records them, which lets the
 * long polls be counted; the TCP test does without it.
 */
#include "utilitytool/encoding/session/card_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "common/printerport/encoder/card_packet.h"
#include "platform/spool/printers.h"
#include "platform/system/system_testing.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::encoding {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kUsbPort = 1;

// The printer's side of a request: which card packet it is.
uint8_t CommandOf(const Bytes& request) {
  // A packet that starts with kCardLead has its command in the third byte, others have a letter in
  // the second: 1C AA A4 gives A4, 1B 50 01 gives 50. A request must hold at least two bytes.
  return request.size() > 2 && request[0] == kCardLead ? request[2] : request[1];
}

// One simulator on a USB port serves the whole test, so its card values and request list carry
// over from one session to the next.
class CardOperationsTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim({.usbPortNumber = kUsbPort});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(u"P1", kUsbPort));
  }
  std::unique_ptr<EncoderSession> Session(std::u16string_view printer = u"P1") {
    return std::make_unique<EncoderSession>(
        printer, test::AnsweringPrinterSettings(printerport::PortSettings::EncodingTool()));
  }
  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(sim_->printer().state().SetNamed(key, value, &error)) << error;
  }
  // An unset key reads as an empty string, the same as a key set to nothing.
  std::string Get(const std::string& key) { return sim_->printer().state().Value(key, ""); }
  std::vector<Bytes> Requests() const { return sim_->Requests(); }
  // Counts packets, not operations: a card move or stop goes out in two phases and counts twice.
  size_t CountOf(uint8_t command) const {
    const auto requests = Requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [&](const Bytes& r) { return CommandOf(r) == command; }));
  }
  // The card commands sent, in order, without the tunnel's packets.
  std::vector<uint8_t> CardCommands() const {
    std::vector<uint8_t> commands;
    for (const Bytes& r : Requests()) {
      const uint8_t command = CommandOf(r);
      // Encoder traffic is left out so that the expected lists show just the state queries and the
      // commands that act on the card.
      if (command != kEncoderWriteCommand && command != kEncoderReadCommand) commands.push_back(command);
    }
    return commands;
  }

  std::unique_ptr<printersim::SimServer> sim_;
};

// Builds a write record. An empty text gets length 0, which WriteCard skips, unlike the -1 of a
// read record. Texts are copied unchecked and must fit the 128 bytes.
CardTrackData Tracks(std::string_view track1, std::string_view track2, std::string_view track3) {
  CardTrackData tracks{};
  const std::string_view texts[] = {track1, track2, track3};
  for (int track = 1; track <= kTrackCount; ++track) {
    const std::string_view text = texts[track - 1];
    std::copy(text.begin(), text.end(), TrackBytes(tracks, track).begin());
    TrackLength(tracks, track) = static_cast<int32_t>(text.size());
  }
  return tracks;
}

TEST_F(CardOperationsTest, NoUsablePortAnswersCommunicationFailedAndSendsNothing) {
  auto silent = StartSim({.tcp = printersim::SimOptions::Tcp::Silent});
  ASSERT_TRUE(silent);
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Unconnected", u"QVK_SILENT",
                                          test::Utf16(silent->addressText())));
  // Nothing is simulated on port 9, so this queue exists without a device behind it.
  ASSERT_TRUE(printersim::InstallUsbQueue(u"NoDevice", 9));
  for (const auto& [printer, port] : {std::pair{u"Parallel", u"LPT1:"}, {u"Serial", u"COM1:"}}) {
    spool::PrinterInfo2 info;
    info.printerName = printer;
    info.portName = port;
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  // The last name has no queue at all; the others have one whose port cannot be used.
  for (const char* printer : {"Unconnected", "NoDevice", "Parallel", "Serial", "None"}) {
    SCOPED_TRACE(printer);
    auto session = std::make_unique<EncoderSession>(
        test::Utf16(printer), test::SilentPrinterSettings(printerport::PortSettings::EncodingTool()));
    EXPECT_FALSE(session->HasPort());
    // One byte on track 2 is needed: with three empty tracks WriteCard would answer Success before
    // it looks at the port.
    CardTrackData tracks = Tracks("", "1", "");
    EXPECT_EQ(PrepareCard(*session), EncoderResult::CommunicationFailed);
    EXPECT_EQ(WriteCard(*session, tracks, true), EncoderResult::CommunicationFailed);
    EXPECT_EQ(EjectCard(*session), EncoderResult::CommunicationFailed);
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(silent->Requests().empty());
}

// No TestClock is needed, as WriteCard returns before its first pause.
TEST_F(CardOperationsTest, WritingNothingAnswersSuccessAndSendsNothing) {
  auto session = Session();
  CardTrackData tracks = Tracks("", "", "");
  EXPECT_EQ(WriteCard(*session, tracks, false), EncoderResult::Success);
  EXPECT_TRUE(Requests().empty());
}

// Starts with no card in the printer: state 0 leads to the load, the next state to one move in two
// phases, and the third query finds 5.
TEST_F(CardOperationsTest, ACardIsLoadedFromTheBoxAndBroughtToTheReadWritePosition) {
  Set("card.box", "2");
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(PrepareCard(*session), EncoderResult::Success);
  EXPECT_EQ(Get("card.position"), "5");
  EXPECT_EQ(Get("card.box"), "1");
  EXPECT_EQ(CardCommands(), (std::vector<uint8_t>{kCardStateCommand, kLoadCardLetter,
                                                  kCardStateCommand, kCardMoveCommand,
                                                  kCardMoveCommand, kCardStateCommand}));
  // Request 0 is the state query, so the load is request 1. Its third byte is the 1 that
  // SendLoadCardCommand puts into the copied template.
  const Bytes load = Requests()[1];
  EXPECT_EQ(load, (Bytes{0x1B, 0x50, 0x01, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CardOperationsTest, AnEmptyCardBoxFailsTheLoad) {
  Set("card.box", "0");
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(PrepareCard(*session), EncoderResult::LoadCardFailed);
  // The load's reply does not begin with the expected bytes, so PrepareCard gives up in its first
  // poll and sends no second query.
  EXPECT_EQ(CardCommands(), (std::vector<uint8_t>{kCardStateCommand, kLoadCardLetter}));
}

TEST_F(CardOperationsTest, ACardThatNeverArrivesFailsAfterThirtyPolls) {
  Set("card.position", "1");
  // The card leaves position 1 but stays at 4. A state of 4 would allow a move as well, so the
  // count of two move packets shows that the first one is not repeated.
  Set("card.stuck", "arrive");
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(PrepareCard(*session), EncoderResult::LoadCardFailed);
  EXPECT_EQ(CountOf(kCardStateCommand), size_t(kPreparePolls));
  EXPECT_EQ(CountOf(kCardMoveCommand), 2u);  // one move, in its two phases
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), kPreparePollPauseMs), kPreparePolls);
  EXPECT_EQ(Get("card.position"), "4");
}

TEST_F(CardOperationsTest, EjectWithoutACardAsksOnceAndSendsNoCardCommand) {
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(EjectCard(*session), EncoderResult::Success);
  // The first answer is 0 and ends the eject at once; the queries that follow an eject are not
  // reached.
  EXPECT_EQ(CardCommands(), std::vector<uint8_t>{kCardStateCommand});
}

TEST_F(CardOperationsTest, EjectAtTheReadWritePositionStopsTheCardThenEjectsIt) {
  Set("card.position", "5");
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(EjectCard(*session), EncoderResult::Success);
  // The first query answers 5, so the card is stopped in two packets. The second finds it inside
  // the printer, which brings the eject, and the third finds it gone.
  EXPECT_EQ(CardCommands(), (std::vector<uint8_t>{kCardStateCommand, kCardStopCommand,
                                                  kCardStopCommand, kCardStateCommand, kEjectLetter,
                                                  kCardStateCommand}));
  const auto requests = Requests();
  // Both stop packets carry the same command and differ in the phase byte, 0 and then 1.
  EXPECT_EQ(requests[1][kMovePhaseAt], 0);
  EXPECT_EQ(requests[2][kMovePhaseAt], 1);
  EXPECT_EQ(requests[4], (Bytes{0x1B, 0x45, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Get("card.position"), "0");
}

TEST_F(CardOperationsTest, ACardThatStaysAfterTheEjectIsAnUnknownError) {
  // Position 2 lies within 1 to 3, so the card is ejected without a stop.
  Set("card.position", "2");
  Set("card.stuck", "leave");
  auto session = Session();
  sys::TestClock clock;
  EXPECT_EQ(EjectCard(*session), EncoderResult::CardStayed);
  EXPECT_EQ(CountOf(kEjectLetter), 1u);
  // One query before the eject, one right after it and one for each of the 30 checks, 32 in all.
  EXPECT_EQ(CountOf(kCardStateCommand), 1u + 1 + kLeaveChecks);
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), kLeaveCheckPauseMs), kLeaveChecks);
}

TEST_F(CardOperationsTest, ACardHoldingOnlyTrack2GivesItsBytesAndTheOtherTracksCodes) {
  Set("card.position", "5");
  Set("card.track1", "error:09");
  Set("card.track2", "1234=5678?");
  auto session = Session();
  sys::TestClock clock;
  // The lengths start at -1 and the errors at 0, so values that differ below were put there by the
  // read.
  CardTrackData tracks = EmptyReadRecord();
  TrackErrors errors{};
  ASSERT_EQ(ReadAllTracks(*session, tracks, errors), 1);
  EXPECT_EQ(tracks.track2Length, 10);
  EXPECT_EQ(std::string(tracks.track2, tracks.track2 + 10), "1234=5678?");
  EXPECT_EQ(tracks.track1Length, -1);
  EXPECT_EQ(tracks.track3Length, -1);
  // The text error:09 comes back as the number 9, the track that was read keeps 0, and the track
  // that was never set reports 24.
  EXPECT_EQ(errors, (TrackErrors{9, 0, 24}));
  EXPECT_EQ(Get("card.position"), "6");
  // The reading pass: C60 out, then the card moved through the encoder.
  const auto requests = Requests();
  const Bytes c60 = {0x1C, 0xAA, 0xA4, 0, 8, 0, 0, 0, 0xF2, 0, 3, 0x43, 0x36, 0x30, 0x5C, 0xBD};
  const auto sent = std::find(requests.begin(), requests.end(), c60);
  ASSERT_NE(sent, requests.end());
  // The search starts at the C60 packet, so a card move sent before it would not pass for the
  // reading pass.
  const auto pass = std::find_if(sent, requests.end(),
                                 [](const Bytes& r) { return CommandOf(r) == kCardMoveCommand; });
  ASSERT_NE(pass, requests.end());
  EXPECT_EQ((*pass)[kMoveTargetAt], kMoveEncodingPass);
}

// No position is set, so the write also covers loading a card and moving it into place. Track 1
// has length 0 and is not cached, which is why its old text survives.
TEST_F(CardOperationsTest, WrittenTracksAreOnTheCardWithTheirCoercivity) {
  Set("card.track1", "OLD");
  auto session = Session();
  sys::TestClock clock;
  CardTrackData tracks = Tracks("", "1234=5678?", "");
  EXPECT_EQ(WriteCard(*session, tracks, false), EncoderResult::Success);
  EXPECT_EQ(Get("card.track2"), "1234=5678?");
  EXPECT_EQ(Get("card.track1"), "OLD");
  EXPECT_EQ(Get("card.coercivity"), "lo");
  const auto sleeps = clock.Sleeps();
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), kWritePassPauseMs), sleeps.end());
}

TEST_F(CardOperationsTest, ARefusedStepOfTheWriteNamesItAndWritesNothing) {
  struct Case {
    const char* key;
    const char* value;
    EncoderResult result;
  } cases[] = {
      {"encoder.reply.C70", "negative:10", EncoderResult::WriteModeFailed},
      {"encoder.reply.C66", "silent", EncoderResult::Success},  // the clear still answers 1
      {"encoder.reply.C77", "negative:11", EncoderResult::Track2CacheFailed},
      {"encoder.reply.C79", "negative:12", EncoderResult::WriteCardFailed},
      {"encoder.reply.C79", "silent", EncoderResult::WriteCardFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The simulator outlives the rounds, so the track and all four replies are reset before the
    // one under test is set; otherwise an earlier refusal would decide a later case.
    Set("card.track2", "");
    Set("encoder.reply.C70", "");
    Set("encoder.reply.C66", "");
    Set("encoder.reply.C77", "");
    Set("encoder.reply.C79", "");
    Set(c.key, c.value);
    auto session = Session();
    sys::TestClock clock;
    CardTrackData tracks = Tracks("", "123", "");
    EXPECT_EQ(WriteCard(*session, tracks, true), c.result);
    // Looks at the card itself: the result alone would not show whether a failed write had still
    // changed track 2.
    EXPECT_EQ(Get("card.track2"), c.result == EncoderResult::Success ? "123" : "");
  }
}

// Over TCP/IP the printer splits the packets by their heads: the 21-byte
// track packet arrives whole and is logged with its bytes. Real pauses: the
// port's receive polls on the clock.
TEST_F(CardOperationsTest, OverTcpEveryCardPacketArrivesWholeAndIsLogged) {
  const auto log = root() / "card.log";
  auto tcp = StartSim({.logPath = log});
  ASSERT_TRUE(tcp);
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Net", u"QVK_NET", test::Utf16(tcp->addressText())));
  std::string error;
  // At position 5 PrepareCard succeeds with its first query, so no load or positioning move comes
  // before the write.
  ASSERT_TRUE(tcp->printer().state().SetNamed("card.position", "5", &error));
  {
    // The inner block ends the session before the log is read, while the simulator is still there
    // to be asked for the track.
    auto session = std::make_unique<EncoderSession>(
        u"Net", test::AnsweringPrinterSettings(printerport::PortSettings::EncodingTool()));
    ASSERT_TRUE(session->HasPort());
    CardTrackData tracks = Tracks("", "12345", "");
    EXPECT_EQ(WriteCard(*session, tracks, false), EncoderResult::Success);
  }
  EXPECT_EQ(tcp->printer().state().Value("card.track2", ""), "12345");
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The frame for 12345 is 13 bytes long, 0D in the packet, and follows 8 leading bytes, which
  // gives the 21.
  EXPECT_NE(text.find(" request 1C AA A4 00 0D 00 00 00 F2 00 08 43 37 37 31 32 33 34 35 76 B9\n"),
            std::string::npos);
  EXPECT_NE(text.find(" request 1C AA 80 00 10 00 00 00 52 46 49 44 20 46 69 6E 64 20 43 61 72 64 "
                      "04 01\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qvk::encoding
