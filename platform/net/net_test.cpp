#include "platform/net/net.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>

#include "platform/net/socket_library.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::net {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// How long a case waits for a connection, a reply or a connect's end.
constexpr uint32_t kWaitMs = 2000;

Socket Listener(uint16_t port = 0) {
  Socket s = Socket::Tcp();
  EXPECT_TRUE(s.Bind({kLoopback, port}));
  EXPECT_TRUE(s.Listen(4));
  return s;
}

// The connection waiting at the listener, or an invalid socket when none
// came within the wait: a connect that failed ends the case, never hangs it.
Socket AcceptWithin(Socket& listener) {
  if (listener.WaitReadable(kWaitMs) != Wait::Ready) return Socket();
  return listener.Accept();
}

// A port nobody listens on: bound and closed again at once.
uint16_t RefusingPort() {
  Socket s = Socket::Tcp();
  EXPECT_TRUE(s.Bind({kLoopback, 0}));
  return s.LocalEndpoint()->port;
}

// Runs a non-blocking connect to its end with the caller's protocol:
// connect, wait, connect again until connected or failed (at most four calls).
uint32_t ConnectToEnd(Socket& s, const Endpoint& target) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    code = s.Connect(target);
    if (code == 0 || code == WSAEISCONN) return code;
    if (code != WSAEWOULDBLOCK && code != WSAEALREADY) return code;
    if (s.WaitConnect(kWaitMs) != Wait::Ready) return WSAETIMEDOUT;
  }
  return code;
}

TEST(NetAddress, ParsesDottedTextAsInetAddrDoes) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"127.0.0.1", 0x7F000001},  {"10.1.2.3", 0x0A010203}, {"127.1", 0x7F000001},
      {"0x7f.0.0.2", 0x7F000002}, {"", std::nullopt},       {"300.1.1.1", std::nullopt},
      {"printer", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.value) << c.text;
  EXPECT_EQ(FormatIpv4(0x7F000005), "127.0.0.5");
}

// However the time left falls between whole milliseconds, a wait that
// times out has lasted its whole time-out.
TEST(NetWait, AWaitThatTimesOutHasLastedItsWholeTimeOut) {
  Socket listener = Listener();  // nobody connects: it never becomes readable
  for (const uint32_t ms : {1u, 2u, 3u, 5u, 8u}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(listener.WaitReadable(ms), Wait::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
  }
}

TEST(NetChecksum, VerifiesToZeroOverTheStoredSum) {
  std::array<uint8_t, 9> bytes{8, 0, 0, 0, 0x12, 0x34, 0, 1, 0xAB};
  const uint16_t sum = InternetChecksum(bytes);
  sys::StoreBE16(&bytes[2], sum);
  EXPECT_EQ(InternetChecksum(bytes), 0);
}

TEST(NetTcp, NonBlockingConnectReportsIsConnOnTheSecondCall) {
  Socket listener = Listener();
  const Endpoint target = *listener.LocalEndpoint();
  Socket s = Socket::Tcp();
  ASSERT_TRUE(s.SetNonBlocking(true));
  const uint32_t first = s.Connect(target);
  EXPECT_TRUE(first == 0 || first == WSAEWOULDBLOCK) << first;
  EXPECT_EQ(s.WaitConnect(kWaitMs), Wait::Ready);
  EXPECT_EQ(s.ConnectOutcome(), 0u);
  EXPECT_EQ(s.Connect(target), WSAEISCONN);
  Socket peer = AcceptWithin(listener);
  ASSERT_TRUE(peer.valid());
  const uint8_t hello[] = {1, 2, 3};
  EXPECT_EQ(s.Send(hello), 3);
  std::array<uint8_t, 8> in{};
  ASSERT_EQ(peer.WaitReadable(kWaitMs), Wait::Ready);
  EXPECT_EQ(peer.Receive(in), 3);
  std::array<uint8_t, 8> none{};
  EXPECT_EQ(s.Receive(none), -1);
  EXPECT_EQ(sys::GetLastError(), WSAEWOULDBLOCK);
}

TEST(NetTcp, RefusedAttemptIsReportedByTheWaitAndTheSocketMayConnectElsewhere) {
  Socket listener = Listener();
  Socket s = Socket::Tcp();
  ASSERT_TRUE(s.SetNonBlocking(true));
  const int fd = s.fd();
  EXPECT_EQ(s.Connect({kLoopback, RefusingPort()}), WSAEWOULDBLOCK);
  EXPECT_EQ(s.WaitConnect(kWaitMs), Wait::Ready);
  EXPECT_EQ(s.ConnectOutcome(), WSAECONNREFUSED);
  EXPECT_EQ(ConnectToEnd(s, *listener.LocalEndpoint()), WSAEISCONN);
  EXPECT_EQ(s.ConnectOutcome(), 0u);
  EXPECT_EQ(s.fd(), fd);  // the caller's handle is still the socket
  EXPECT_TRUE(AcceptWithin(listener).valid());
}

TEST(NetTcp, BlockingConnectToARefusingPortFails) {
  Socket s = Socket::Tcp();
  EXPECT_EQ(s.Connect({kLoopback, RefusingPort()}), WSAECONNREFUSED);
  EXPECT_EQ(sys::GetLastError(), WSAECONNREFUSED);
}

TEST(NetTcp, ReceiveGivesZeroWhenThePeerCloses) {
  Socket listener = Listener();
  Socket s = Socket::Tcp();
  ASSERT_EQ(s.Connect(*listener.LocalEndpoint()), 0u);
  AcceptWithin(listener).Close();
  ASSERT_EQ(s.WaitReadable(kWaitMs), Wait::Ready);
  std::array<uint8_t, 4> in{};
  EXPECT_EQ(s.Receive(in), 0);
}

TEST(NetUdp, DatagramsCarryTheirSender) {
  Socket a = Socket::Udp();
  Socket b = Socket::Udp();
  ASSERT_TRUE(a.Bind({kLoopback, 0}));
  ASSERT_TRUE(b.Bind({kLoopback, 0}));
  const uint8_t ping[] = {0xFF, 0x13};
  ASSERT_EQ(a.SendTo(ping, *b.LocalEndpoint()), 2);
  ASSERT_EQ(b.WaitReadable(kWaitMs), Wait::Ready);
  std::array<uint8_t, 8> in{};
  Endpoint from;
  EXPECT_EQ(b.ReceiveFrom(in, &from), 2);
  EXPECT_EQ(from, *a.LocalEndpoint());
  EXPECT_EQ(a.WaitReadable(0), Wait::TimedOut);
}

TEST(NetSocket, OperationsOnAClosedSocketReportNotASocket) {
  Socket s = Socket::Tcp();
  s.Close();
  const uint8_t one[] = {1};
  EXPECT_EQ(s.Send(one), -1);
  EXPECT_EQ(sys::GetLastError(), WSAENOTSOCK);
  EXPECT_EQ(s.WaitReadable(0), Wait::Failed);
}

TEST(SocketLibrary, StartsUnlessTheTestSaysItFails) {
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1)), 0);
  ::setenv(kSocketsFailVariable, "1", 1);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1)), static_cast<int>(WSASYSNOTREADY));
  ::unsetenv(kSocketsFailVariable);
  EXPECT_EQ(WSACleanup(), 0);
}

}  // namespace
}  // namespace qvk::net
