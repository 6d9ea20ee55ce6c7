/*
 * Exercises the pipe server and client against each other under the fixture's host root, checking
 * both results and last-error codes. Connect blocks, so tests that need a connection run it on a
 * second thread through a small helper, open the client on the test thread, then collect the
 * outcome before using the server. That order matters, because a server has no client to read from
 * until its Connect has returned. One test uses a separate probe process as the client, and the
 * last also checks how names become socket paths.
 */
#include "platform/ipc/named_pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe_testing.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"

namespace qvk::ipc {
namespace {

// The mixed case matters: other tests reach the same pipe with different capitals and expect an
// upper-case socket file name. The probe test repeats this name as a narrow string, so change both
// together.
constexpr char16_t kName[] = u"\\\\.\\pipe\\QVK7100namedpipe";

// Only a view: the text must outlive the call that uses the result.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Does a single Read, so it returns at most one message, or its first part if capacity is smaller.
// After "<fail>" the caller can still query the last error, since the read ran on its own thread.
std::string ReadAll(PipeClient& client, size_t capacity) {
  std::string buffer(capacity, '\0');
  uint32_t n = 0;
  if (!client.Read({reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()}, &n)) return "<fail>";
  buffer.resize(n);
  return buffer;
}

// Runs a server's Connect on another thread; the destructor cancels a Connect
// that no client came for, so that a failing test cannot hang.
class PendingConnect {
 public:
  explicit PendingConnect(PipeServer& server)
      : server_(server), result_(std::async(std::launch::async, [&server] {
          const bool ok = server.Connect();
          // The last error is kept per thread, so it has to be fetched here, on the thread that
          // ran Connect, and carried back with the result.
          return std::make_pair(ok, sys::GetLastError());
        })) {}
  ~PendingConnect() {
    // The future is no longer valid once Get has taken the result, so a finished Connect is not
    // cancelled. This matters because a cancel is permanent: every later Connect or Read on that
    // server would fail too.
    if (result_.valid()) {
      server_.CancelWaits();
      result_.wait();
    }
  }
  // Call once only, as it uses up the future.
  std::pair<bool, uint32_t> Get() {
    EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return result_.get();
  }

 private:
  // Not owned. The server must outlive this object, so tests declare the server first.
  PipeServer& server_;
  std::future<std::pair<bool, uint32_t>> result_;
};

class NamedPipeTest : public test::HostRootTest {
 protected:
  // The default access has an empty user list, which admits everyone. A failed Create is reported
  // here but still returns null.
  std::unique_ptr<PipeServer> Serve(uint32_t instances = 1, PipeAccess access = {}) {
    PipeOptions options;
    options.maxInstances = instances;
    options.access = std::move(access);
    auto server = PipeServer::Create(kName, options);
    EXPECT_TRUE(server) << sys::GetLastError();
    return server;
  }
};

// A client that connects and says nothing: a read with a time-out gives up
// when the time is up, not before, and leaves the client connected.
TEST_F(NamedPipeTest, AReadWithATimeOutGivesUpOnASilentClientAndKeepsIt) {
  auto server = Serve();
  PendingConnect connect(*server);
  auto client = PipeClient::Open(kName);
  ASSERT_TRUE(client);
  ASSERT_TRUE(connect.Get().first);
  constexpr uint32_t kTimeOutMs = 30;
  uint8_t buffer[64];
  // A non-zero start value shows that the failing Read itself sets the count to 0.
  uint32_t n = 7;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(server->Read(buffer, &n, kTimeOutMs));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kTimeOutMs));
  EXPECT_EQ(sys::GetLastError(), ERROR_SEM_TIMEOUT);
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(client->Write(Bytes("late"), &n));
  ASSERT_TRUE(server->Read(buffer, &n, kTimeOutMs));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "late");
  // A cancel still ends a read that has a time-out.
  auto reading = std::async(std::launch::async, [&] {
    uint32_t got = 0;
    const bool ok = server->Read(buffer, &got, 60'000);
    return std::make_pair(ok, sys::GetLastError());
  });
  // The cancel may arrive before the other thread has entered Read. Both orders give the same
  // error, because a cancel also applies to later waits.
  server->CancelWaits();
  EXPECT_EQ(reading.get(), std::make_pair(false, ERROR_OPERATION_ABORTED));
}

TEST_F(NamedPipeTest, OneMessageEachWayPerConnection) {
  auto server = Serve();
  PendingConnect connect(*server);
  // Has to exist before the open, since the test ends by expecting exactly that one attempt in it.
  OpenRecorder recorder;
  auto client = PipeClient::Open(kName);
  ASSERT_TRUE(client);
  EXPECT_TRUE(connect.Get().first);
  ASSERT_TRUE(client->SetReadMode(ReadMode::Message));

  uint32_t n = 0;
  ASSERT_TRUE(client->Write(Bytes("ShowSM"), &n));
  EXPECT_EQ(n, 6u);
  uint8_t buffer[4096];
  ASSERT_TRUE(server->Read(buffer, &n));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "ShowSM");
  EXPECT_EQ(server->Client()->uid, ::geteuid());
  EXPECT_EQ(server->Client()->pid, ::getpid());
  ASSERT_TRUE(server->Write(Bytes("IDOK"), &n));
  EXPECT_TRUE(server->Flush());
  EXPECT_TRUE(server->Disconnect());

  // The reply outlives the disconnect; after it the pipe is broken.
  EXPECT_EQ(ReadAll(*client, 256), "IDOK");
  EXPECT_EQ(ReadAll(*client, 256), "<fail>");
  EXPECT_EQ(sys::GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_FALSE(client->Write(Bytes("more"), &n));
  EXPECT_EQ(sys::GetLastError(), ERROR_NO_DATA);

  ASSERT_EQ(recorder.Attempts().size(), 1u);
  EXPECT_EQ(recorder.Attempts()[0].name, kName);
  EXPECT_EQ(recorder.Attempts()[0].error, ERROR_SUCCESS);
}

TEST_F(NamedPipeTest, WithoutAServerTheNameIsNotFound) {
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(WaitNamedPipe(kName, 20'000));  // at once, not after the time-out
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);

  // Once the server is gone, its name is gone with it.
  Serve().reset();
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedPipeTest, BusyUntilTheInstanceListensAgain) {
  auto server = Serve();
  std::unique_ptr<PipeClient> first;
  {
    // The inner block ends this helper after Get has taken its result, so the server is not
    // cancelled and can Connect again below.
    PendingConnect connect(*server);
    first = PipeClient::Open(kName);
    ASSERT_TRUE(first);
    ASSERT_TRUE(connect.Get().first);
  }
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_PIPE_BUSY);
  EXPECT_FALSE(WaitNamedPipe(kName, 30));
  EXPECT_EQ(sys::GetLastError(), ERROR_SEM_TIMEOUT);

  // A disconnected instance does not listen until the next Connect.
  server->Disconnect();
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_PIPE_BUSY);

  PendingConnect again(*server);
  // Connect starts on another thread, so an immediate open could still find the pipe busy. Waiting
  // first ensures that the instance is listening.
  EXPECT_TRUE(WaitNamedPipe(kName, 10'000));
  EXPECT_TRUE(PipeClient::Open(kName));
  EXPECT_TRUE(again.Get().first);
}

TEST_F(NamedPipeTest, ALongMessageComesInParts) {
  auto server = Serve();
  PendingConnect connect(*server);
  auto client = PipeClient::Open(kName);
  ASSERT_TRUE(client);
  ASSERT_TRUE(connect.Get().first);
  // Larger than the 4096-byte buffer below: the first read gets 4096 bytes, the second the
  // remaining 904. The "next" message queued behind it must not be joined to those 904.
  const std::string message(5000, 'x');
  uint32_t n = 0;
  ASSERT_TRUE(client->Write(Bytes(message), &n));
  ASSERT_TRUE(client->Write(Bytes("next"), &n));

  uint8_t buffer[4096];
  EXPECT_FALSE(server->Read(buffer, &n));
  EXPECT_EQ(sys::GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(n, 4096u);
  ASSERT_TRUE(server->Read(buffer, &n));
  EXPECT_EQ(n, 5000u - 4096u);
  ASSERT_TRUE(server->Read(buffer, &n));  // message boundaries hold
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "next");

  // In byte mode a short read is no error.
  ASSERT_TRUE(server->Write(Bytes("IDOK-and-more"), &n));
  // The client never changed its read mode, so it is in byte mode: 4 of the 13 bytes arrive as a
  // success and the other 9 stay for the next read.
  EXPECT_EQ(ReadAll(*client, 4), "IDOK");
  EXPECT_EQ(ReadAll(*client, 100), "-and-more");
}

TEST_F(NamedPipeTest, TheClientClosingWithoutWritingBreaksTheRead) {
  auto server = Serve();
  PendingConnect connect(*server);
  // The client may be closed before the server thread picks it up; Connect must still succeed, and
  // only the Read reports the break.
  PipeClient::Open(kName).reset();
  ASSERT_TRUE(connect.Get().first);
  uint8_t buffer[16];
  uint32_t n = 7;
  EXPECT_FALSE(server->Read(buffer, &n));
  EXPECT_EQ(sys::GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(n, 0u);
}

TEST_F(NamedPipeTest, RefusedPeersAreTurnedAwayAndTheServerWaitsOn) {
  // Admits only a uid other than the test's own, so its own client is refused.
  auto server = Serve(1, PipeAccess{{::geteuid() + 1}});
  PendingConnect connect(*server);
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  // A refused client does not complete Connect, so without this cancel Get would have nothing to
  // collect.
  server->CancelWaits();
  const auto [ok, error] = connect.Get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
}

TEST_F(NamedPipeTest, InstancesAreCountedAndShareTheName) {
  auto first = Serve(2);
  // Same pipe in different capitals, so this takes the second and last instance.
  auto second = PipeServer::Create(u"\\\\.\\PIPE\\qvk7100NAMEDPIPE", {.maxInstances = 2});
  ASSERT_TRUE(second);
  EXPECT_FALSE(PipeServer::Create(kName, {.maxInstances = 2}));
  EXPECT_EQ(sys::GetLastError(), ERROR_PIPE_BUSY);

  // Either instance may get either client, so the test checks only that both connect.
  PendingConnect a(*first);
  PendingConnect b(*second);
  auto client1 = PipeClient::Open(kName);
  auto client2 = PipeClient::Open(kName);
  EXPECT_TRUE(client1);
  EXPECT_TRUE(client2);
  EXPECT_TRUE(a.Get().first);
  EXPECT_TRUE(b.Get().first);
  EXPECT_FALSE(PipeClient::Open(kName));
  EXPECT_EQ(sys::GetLastError(), ERROR_PIPE_BUSY);
}

TEST_F(NamedPipeTest, OtherProcessesSeeTheSameStates) {
  const auto probe = (test::ProbeDir() / "qvk_ipc_probe").string();
  auto run = [&](std::vector<std::string> args) {
    auto child = process::SpawnedProcess::Start(probe, args);
    EXPECT_TRUE(child);
    return child ? child->Wait(20'000) : std::nullopt;
  };
  const std::string name = "\\\\.\\pipe\\QVK7100namedpipe";
  // The probe's exit code is the Win32 error of its open, or 0 on success.
  EXPECT_EQ(run({"pipe-open", name}), static_cast<int>(ERROR_FILE_NOT_FOUND));
  auto server = Serve();
  {
    PendingConnect connect(*server);
    EXPECT_EQ(run({"pipe-open", name}), 0);
    EXPECT_TRUE(connect.Get().first);
  }
  // The probe has exited, but its instance stays taken until the server disconnects.
  EXPECT_EQ(run({"pipe-open", name}), static_cast<int>(ERROR_PIPE_BUSY));
}

TEST_F(NamedPipeTest, NamesMapToShortSocketPaths) {
  // The part after the prefix is 211 characters, too long to be used unchanged in a Unix socket
  // address.
  const std::u16string long_name = u"\\\\.\\pipe\\" + std::u16string(200, u'P') + u"UTnamedpipe";
  const auto endpoint = PipeEndpoint(long_name);
  ASSERT_TRUE(endpoint);
  EXPECT_LE(endpoint->native().size() + 2, kMaxSocketPath);
  EXPECT_EQ(PipeEndpoint(u"\\\\.\\pipe\\QVK7100namedpipe"), root() / "pipe/QVK7100NAMEDPIPE");
  // Characters that are replaced in the file name must not make two different pipes share a
  // socket.
  EXPECT_NE(PipeEndpoint(u"\\\\.\\pipe\\a b"), PipeEndpoint(u"\\\\.\\pipe\\a_b"));
  EXPECT_EQ(PipeEndpoint(u"\\\\.\\pipe\\Card Printer"), PipeEndpoint(u"\\\\.\\pipe\\CARD PRINTER"));
  // In turn: no pipe prefix, nothing after the prefix, and a pipe on another machine.
  for (const char16_t* bad : {u"C:\\pipe", u"\\\\.\\pipe\\", u"\\\\server\\pipe\\x"}) {
    EXPECT_FALSE(PipeEndpoint(bad));
    EXPECT_FALSE(PipeServer::Create(bad, {}));
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_NAME);
  }

  auto server = PipeServer::Create(long_name, {});
  ASSERT_TRUE(server);
  PendingConnect connect(*server);
  EXPECT_TRUE(PipeClient::Open(long_name));
  EXPECT_TRUE(connect.Get().first);
}

}  // namespace
}  // namespace qvk::ipc
