/*
 * Exercises the UDP device query from the 22 request bytes to the reply data handed to the caller.
 * The fixture starts a simulated printer and points a NetQueryChannel at its address, so most
 * cases just query and compare the result code, the length and the bytes. Cases that need control
 * over the timing, sender or size of a reply shut the simulator down and let Responder, running on
 * its own thread, answer from the same address.
 */
#include <gtest/gtest.h>

#include <future>

#include "common/printerport/port/net_query_channel.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::printerport {
namespace {

using test::AnsweringPrinterSettings;
using test::kAnswerWaitMs;
using test::SilentPrinterSettings;

const std::array<uint8_t, kDeviceBlockSize> kZeroBlock{};

// Bytes 0 to 2 are FF 13 06, 3 to 8 the address, 9 to 14 and 15 to 20 two copies of the credential
// padded with zeros to 6 bytes, and 21 the sum. The letters of "qerlo" add up to 0x223, twice that
// is 0x446, and 0x13 + 0x06 makes it 0x45F, of which 0x5F is kept.
TEST(DeviceQueryRequest, IsTheTwentyTwoBytesOfTheCredential) {
  const std::array<uint8_t, 6> address{};
  const auto request = BuildDeviceQueryRequest(address, "qerlo");
  const std::array<uint8_t, 22> expected = {0xFF, 0x13, 0x06, 0,   0,   0,   0, 0,
                                            0,    'q',  'e',  'r', 'l', 'o', 0, 'q',
                                            'e',  'r',  'l',  'o', 0,   0x5F};
  EXPECT_EQ(request, expected);
  EXPECT_EQ(PacketSum8(request), 0x5F);  // bytes 1 to 20, in 8 bits
  const std::array<uint8_t, 6> device{1, 2, 3, 4, 5, 6};
  const auto other = BuildDeviceQueryRequest(device, "abcdefgh");  // cut to 6 bytes
  // A credential of six or more characters leaves no padding zero, so 'f' ends both copies. The
  // sum is 0x19 + 0x15 + 2 * 0x255 = 0x4D8, cut to 0xD8.
  EXPECT_EQ(other[3], 1);
  EXPECT_EQ(other[14], 'f');
  EXPECT_EQ(other[20], 'f');
  EXPECT_EQ(other[21], 0xD8);  // 0x13 + 0x06 + 1..6 + twice "abcdef", in 8 bits
}

TEST(QueryTarget, AnEmptyTextMeansBroadcastAndATooLongOneIsCut) {
  PortSettings settings;
  NetQueryChannel channel(settings);
  const auto broadcast = channel.ResolveQueryTarget();
  ASSERT_TRUE(broadcast);
  EXPECT_TRUE(broadcast->broadcast);
  EXPECT_EQ(broadcast->endpoint, (net::Endpoint{0xFFFFFFFFu, 9100}));
  ASSERT_TRUE(channel.SetQueryTarget("127.0.0.8"));
  const auto single = channel.ResolveQueryTarget();
  ASSERT_TRUE(single);
  EXPECT_EQ(single->endpoint, (net::Endpoint{0x7F000008u, 9100}));
  EXPECT_FALSE(single->broadcast);
  // Setting a target does not check that it is an address: 300 characters are accepted and cut to
  // 259, and the failure only shows when the target is resolved.
  EXPECT_TRUE(channel.SetQueryTarget(std::string(300, '1')));
  EXPECT_EQ(channel.QueryTarget().size(), 259u);
  EXPECT_FALSE(channel.ResolveQueryTarget());
  // A target that is no address sends nothing.
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  EXPECT_EQ(channel.QueryDevice(kZeroBlock, out, &length), NetQueryChannel::kNotSent);
  channel.ClearQueryTarget();
  EXPECT_TRUE(channel.QueryTarget().empty());
}

// A responder of the test's own in the printer's place: it takes one query
// and answers it with the datagrams it is given, each sent from the printer's
// address or from another one.
class Responder {
 public:
  struct Datagram {
    bool fromOther;
    std::vector<uint8_t> bytes;
  };
  bool Bind(uint32_t printer, uint32_t other) {
    listen_ = net::Socket::Udp();
    other_ = net::Socket::Udp();
    // Port 0 lets the system choose a free port for the second socket; the address is what has to
    // differ from the printer's.
    return listen_.Bind({printer, kPrinterPort}) && other_.Bind({other, 0});
  }
  // Answers once the query came and `go` (when given) is ready.
  std::future<void> AnswerOnce(std::vector<Datagram> replies, std::shared_future<void> go = {}) {
    // The task copies the replies and the go future but uses this object's sockets, so the
    // Responder must outlive the returned future. It serves one call per object, because the
    // heard_ promise can be fulfilled only once.
    return std::async(std::launch::async, [this, replies, go] {
      if (listen_.WaitReadable(kAnswerWaitMs) != net::Wait::Ready) return;
      std::array<uint8_t, 64> in{};
      net::Endpoint client;
      if (listen_.ReceiveFrom(in, &client) <= 0) return;
      heard_.set_value();
      // Waiting on a future without shared state is undefined, hence the check. The wait has a
      // limit, so a test that never releases go delays the answer but cannot hang the thread.
      if (go.valid()) go.wait_for(std::chrono::milliseconds(kAnswerWaitMs));
      for (const Datagram& d : replies) (d.fromOther ? other_ : listen_).SendTo(d.bytes, client);
    });
  }
  bool Heard() {
    return heard_future_.wait_for(std::chrono::milliseconds(kAnswerWaitMs)) ==
           std::future_status::ready;
  }

 private:
  net::Socket listen_;
  net::Socket other_;
  std::promise<void> heard_;
  // Must stay declared after heard_, since members are initialized in declaration order and this
  // one takes its future from the promise.
  std::future<void> heard_future_ = heard_.get_future();
};

class NetQueryTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim();
    ASSERT_TRUE(sim_);
    channel_.SetQueryTarget(sim_->addressText());
  }
  int Query(std::span<uint8_t> out, uint32_t* length) {
    return channel_.QueryDevice(kZeroBlock, out, length);
  }
  // The test answers on the printer's address itself.
  void AnswerOnThePrintersAddress() {
    // The simulator has to give up the address first, or the responder could not bind the same
    // port on it.
    sim_.reset();
    const uint32_t printer = net::ParseIpv4(std::string(channel_.QueryTarget())).value();
    ASSERT_TRUE(responder_.Bind(printer, printer == 0x7F0000FA ? 0x7F0000FB : 0x7F0000FA));
  }
  // Declared before channel_, which is constructed from it. Tests assign new settings after that
  // and expect the next query to follow them, so the channel has to keep reading this object.
  PortSettings settings_ = AnsweringPrinterSettings();
  NetQueryChannel channel_{settings_};
  std::unique_ptr<printersim::SimServer> sim_;
  Responder responder_;
};

TEST_F(NetQueryTest, ThePrinterGetsTheRequestAndItsReplyIsSliced) {
  // A 60-byte block makes the longest reply: FF 13 06, 60 bytes, the sum.
  std::vector<uint8_t> block(60);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  sim_->printer().state().SetInfo(block);
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  ASSERT_EQ(Query(out, &length), NetQueryChannel::kReplied);
  EXPECT_EQ(length, 60u);  // bytes 3 to 62 of the 64-byte reply
  EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin()));
  ASSERT_EQ(sim_->Queries().size(), 1u);
  const auto sent = sim_->Queries()[0];
  const std::array<uint8_t, 6> zero{};
  const auto expected = BuildDeviceQueryRequest(zero, "qerlo");
  EXPECT_EQ(sent, std::vector<uint8_t>(expected.begin(), expected.end()));
  std::array<uint8_t, 10> small{};
  // The length tells the size of the data in the reply, not what was stored: 10 bytes arrive in
  // the buffer while 60 is reported. Callers must cut it to their own size.
  ASSERT_EQ(Query(small, &length), NetQueryChannel::kReplied);
  EXPECT_EQ(length, 60u);
  EXPECT_EQ(small[9], block[9]);
}

TEST_F(NetQueryTest, NoReplyLeavesTheChannelIdle) {
  settings_ = SilentPrinterSettings();
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  std::array<uint8_t, 64> out{};
  // The 7 shows that a query without a reply overwrites the length. The second query then proves
  // that a timeout ends the busy state, since it would otherwise give kBusy.
  uint32_t length = 7;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kNoReply);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kNoReply);  // not busy
}

TEST_F(NetQueryTest, TheCredentialIsTheSetting) {
  settings_ = SilentPrinterSettings();
  settings_.queryCredential = "abcde";
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kNoReply);  // the printer wants its own
  ASSERT_EQ(sim_->Queries().size(), 1u);
  EXPECT_EQ(sim_->Queries()[0][9], 'a');
  EXPECT_EQ(sim_->Queries()[0][15], 'a');
}

TEST_F(NetQueryTest, ASecondQueryWhileOneWaitsIsRefused) {
  AnswerOnThePrintersAddress();
  std::promise<void> go;
  auto answered =
      responder_.AnswerOnce({{false, std::vector<uint8_t>(20, 1)}}, go.get_future().share());
  auto first = std::async(std::launch::async, [&] {
    std::array<uint8_t, 64> out{};
    uint32_t length = 0;
    return Query(out, &length);
  });
  // Without this wait the second query could be sent before the first, and the wrong one of the
  // two would be refused.
  ASSERT_TRUE(responder_.Heard());  // the first query waits for its reply now
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kBusy);
  go.set_value();
  EXPECT_EQ(first.get(), NetQueryChannel::kReplied);
  answered.get();
}

// The reply from another address comes first and is passed over; the
// printer's own is taken.
TEST_F(NetQueryTest, AReplyFromAnotherAddressIsIgnored) {
  AnswerOnThePrintersAddress();
  // The two replies differ in size as well as in content: taking the first would give 7 - 4 = 3
  // bytes of 0xEE, while the right one gives 6 - 4 = 2 bytes.
  auto answered = responder_.AnswerOnce({{true, {0xFF, 0x13, 0x06, 0xEE, 0xEE, 0xEE, 0}},
                                         {false, {0xFF, 0x13, 0x06, 0x11, 0x22, 0}}});
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kReplied);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(out[1], 0x22);
  answered.get();
}

TEST_F(NetQueryTest, AReplyUnderFourBytesGivesNoData) {
  AnswerOnThePrintersAddress();
  auto answered = responder_.AnswerOnce({{false, {0xFF, 0x13, 0x06}}});
  std::array<uint8_t, 64> out{};
  // Three head bytes and the sum frame the data, so three bytes are still a reply but leave
  // nothing to hand out, and the old 9 has to become 0.
  uint32_t length = 9;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kReplied);
  EXPECT_EQ(length, 0u);
  answered.get();
}

TEST_F(NetQueryTest, TheUiPluginsCopyAlsoAsksPort1901) {
  settings_ = AnsweringPrinterSettings(PortSettings::UiPlugin());
  // Bound before the query goes out, because a datagram to a port nobody has bound is lost. The
  // simulator supplies the reply; this socket only shows that the second request arrived.
  net::Socket second = net::Socket::Udp();
  ASSERT_TRUE(second.Bind({sim_->address(), kPrinterFallbackPort}));
  std::array<uint8_t, 64> out{};
  uint32_t length = 0;
  EXPECT_EQ(Query(out, &length), NetQueryChannel::kReplied);
  ASSERT_EQ(second.WaitReadable(kAnswerWaitMs), net::Wait::Ready);
  std::array<uint8_t, 64> in{};
  EXPECT_EQ(second.ReceiveFrom(in, nullptr), 22);
}

}  // namespace
}  // namespace qvk::printerport
