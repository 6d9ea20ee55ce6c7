/*
 * Runs the devices layer end to end in one process. A test registers an interface or starts a
 * DeviceServer with a scripted handler, opens a DeviceChannel on the same path, and checks
 * transfers, control replies, waits and last errors from the host's side. The handler is declared
 * before its server in each test, so it is destroyed after it and no callback meets a dead object.
 * The last test goes below the channel and drives frame::WriteAll over a bare socket pair.
 */
#include "platform/devices/devices.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "platform/devices/frame.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::devices {
namespace {

// The path carries the interface class in its last part: the braces hold the GUID of
// kUsbPrinterInterface in lower case, where GuidText gives it in upper case.
constexpr char16_t kPath[] =
    u"\\\\?\\usb#vid_0471&pid_0055#sim01#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// A device whose answers the test sets; it records what the host wrote.
class ScriptedDevice : public DeviceHandler {
 public:
  // Both callbacks are read without the mutex, so a test sets them before it starts the server.
  // One left empty means that the device stays silent.
  std::function<void(DeviceLink&, std::span<const uint8_t>)> onWrite;
  std::function<void(DeviceLink&, const ControlRequest&)> onControl;

  void OnWrite(DeviceLink& link, std::span<const uint8_t> data) override {
    {
      // The lock covers the recording alone. Holding it through onWrite would deadlock a callback
      // that called AwaitWrites.
      std::lock_guard lock(mutex_);
      writes_.emplace_back(data.begin(), data.end());
    }
    changed_.notify_all();
    // The write is recorded before the callback answers it, so a test that has read the reply
    // knows that its write is already in writes_.
    if (onWrite) onWrite(link, data);
  }
  void OnControl(DeviceLink& link, const ControlRequest& request) override {
    if (onControl) onControl(link, request);
  }
  // Waits (bounded) until the host has written `count` transfers.
  std::vector<std::vector<uint8_t>> AwaitWrites(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate also sees writes made before the call, so none is missed. When the five
    // seconds run out, the copy returned simply holds fewer than `count` entries.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return writes_.size() >= count; });
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> writes_;
};

class DevicesTest : public test::HostRootTest {};

TEST_F(DevicesTest, AnInterfaceIsPresentWhileItsDeviceServes) {
  const DeviceParameter params[] = {{u"Port Number", 1}};
  ASSERT_EQ(AddDeviceInterface(kUsbPrinterInterface, kPath, params), ERROR_SUCCESS);
  // Registration alone is not presence: the interface is in the registry by now, but no server
  // runs for its path and the set leaves it out.
  EXPECT_EQ(DeviceInterfaceSet(kUsbPrinterInterface).size(), 0u);
  ScriptedDevice device;
  auto server = DeviceServer::Start(kPath, device);
  ASSERT_TRUE(server);
  DeviceInterfaceSet set(kUsbPrinterInterface);
  std::u16string path;
  ASSERT_TRUE(set.InterfacePath(0, &path));
  EXPECT_EQ(path, kPath);
  // Index 1 is one past the only entry. A caller that counts up until this fails tells the end of
  // the list from an error by ERROR_NO_MORE_ITEMS.
  EXPECT_FALSE(set.InterfacePath(1, &path));
  EXPECT_EQ(sys::GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(DeviceInterfaceSet(kHidInterface).size(), 0u);
  server.reset();
  EXPECT_EQ(DeviceInterfaceSet(kUsbPrinterInterface).size(), 0u);
}

TEST_F(DevicesTest, PropertiesLiveBelowTheClassKeyAsWindowsKeepsThem) {
  const DeviceParameter params[] = {{u"Port Number", 3}};
  ASSERT_EQ(AddDeviceInterface(kUsbPrinterInterface, kPath, params), ERROR_SUCCESS);
  EXPECT_EQ(GuidText(kUsbPrinterInterface), u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");
  // Each backslash becomes '#', one for one, so the leading four characters turn into "##?#" and
  // the length stays the same. A backslash left in would split the name into several registry
  // keys.
  EXPECT_EQ(InterfaceKeyName(kPath),
            u"##?#usb#vid_0471&pid_0055#sim01#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
  reg::Key cls, params_key;
  ASSERT_EQ(OpenClassInterfaceKey(kUsbPrinterInterface, &cls), ERROR_SUCCESS);
  // The parameters sit two levels below the interface's key, under a subkey named "#". The path is
  // opened with a trailing backslash, which must be accepted.
  ASSERT_EQ(reg::OpenKey(cls, InterfaceKeyName(kPath) + u"\\#\\Device Parameters\\", &params_key),
            ERROR_SUCCESS);
  EXPECT_EQ(reg::GetDword(params_key, u"Port Number"), 3u);
  reg::Key none;
  // Only the printer class was registered here, so the HID class has no key to open.
  EXPECT_EQ(OpenClassInterfaceKey(kHidInterface, &none), ERROR_FILE_NOT_FOUND);
}

TEST_F(DevicesTest, EachInterfaceNamesItsDeviceInstanceWithItsHardwareIds) {
  // The instance id is the path without its prefix and its GUID, in upper case, with each
  // remaining '#' turned into a backslash.
  EXPECT_EQ(DeviceInstanceIdOfPath(kPath), u"USB\\VID_0471&PID_0055\\SIM01");
  ASSERT_EQ(AddDeviceInterface(kUsbPrinterInterface, kPath, {},
                               {u"USBPRINT\\ORBANEQVK7100ABCD", u"USBPRINT\\GENERIC"}),
            ERROR_SUCCESS);
  ScriptedDevice device;
  auto server = DeviceServer::Start(kPath, device);
  ASSERT_TRUE(server);
  const DeviceInterfaceSet set(kUsbPrinterInterface);
  EXPECT_TRUE(set.valid());
  std::u16string instance;
  ASSERT_TRUE(set.InstanceId(0, &instance));
  EXPECT_EQ(instance, u"USB\\VID_0471&PID_0055\\SIM01");
  EXPECT_FALSE(set.InstanceId(1, &instance));
  EXPECT_EQ(DeviceHardwareIds(instance),
            (std::vector<std::u16string>{u"USBPRINT\\ORBANEQVK7100ABCD", u"USBPRINT\\GENERIC"}));
  // An instance nobody registered gives an empty list, which looks the same as one registered
  // without hardware ids.
  EXPECT_TRUE(DeviceHardwareIds(u"USB\\NONE").empty());
  reg::Key cls, key;
  ASSERT_EQ(OpenClassInterfaceKey(kUsbPrinterInterface, &cls), ERROR_SUCCESS);
  ASSERT_EQ(reg::OpenKey(cls, InterfaceKeyName(kPath), &key), ERROR_SUCCESS);
  EXPECT_EQ(reg::GetString(key, u"DeviceInstance"), u"USB\\VID_0471&PID_0055\\SIM01");
  // A class never registered gives an empty set that is still valid.
  EXPECT_TRUE(DeviceInterfaceSet(kHidInterface).valid());
}

TEST_F(DevicesTest, OpeningADeviceThatDoesNotServeFails) {
  // No server was started for this path, so there is nothing to connect to.
  EXPECT_FALSE(DeviceChannel::Open(kPath));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DevicesTest, WritesReachTheDeviceAndItsTransfersAreReadInPieces) {
  ScriptedDevice device;
  device.onWrite = [](DeviceLink& link, std::span<const uint8_t> data) {
    std::vector<uint8_t> reply(10);
    // The reply counts up from the request's first byte: 0x40 gives the ten bytes 0x40 to 0x49.
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(data[0] + i);
    link.Send(reply);
  };
  auto server = DeviceServer::Start(kPath, device);
  auto channel = DeviceChannel::Open(kPath);
  ASSERT_TRUE(channel);
  const uint8_t request[] = {0x40, 1, 2};
  uint32_t n = 0;
  ASSERT_EQ(channel->Write(request, 1000, &n), Io::Done);
  EXPECT_EQ(n, 3u);
  std::array<uint8_t, 4> first{};
  // Four of the ten bytes fit. The other six have to stay in the channel for the next read, which
  // therefore starts at 0x44.
  ASSERT_EQ(channel->Read(first, 1000, &n), Io::Done);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(first, (std::array<uint8_t, 4>{0x40, 0x41, 0x42, 0x43}));
  std::array<uint8_t, 16> rest{};
  // A read ends with what is there: 16 bytes are asked for, six are left, and it returns those
  // instead of waiting for more.
  ASSERT_EQ(channel->Read(rest, 1000, &n), Io::Done);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(rest[0], 0x44);
  EXPECT_EQ(device.AwaitWrites(1)[0], std::vector<uint8_t>(request, request + 3));
  // All ten bytes are consumed now, so this read finds nothing, and its count must be reset to 0
  // from the 6 before.
  EXPECT_EQ(channel->Read(rest, 20, &n), Io::TimedOut);
  EXPECT_EQ(n, 0u);
}

// However the time left falls between whole milliseconds, a read or a
// control request that times out has waited its whole time-out.
TEST_F(DevicesTest, AWaitThatTimesOutHasLastedItsWholeTimeOut) {
  ScriptedDevice device;  // answers nothing
  auto server = DeviceServer::Start(kPath, device);
  auto channel = DeviceChannel::Open(kPath);
  ASSERT_TRUE(channel);
  std::array<uint8_t, 16> buffer{};
  uint32_t n = 0;
  // The waits are short on purpose: rounding the time left down to whole milliseconds could cost
  // up to one, which is all of a 1 ms wait.
  for (const uint32_t ms : {1u, 2u, 3u, 5u, 8u}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel->Read(buffer, ms, &n), Io::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel->Control(1, {}, buffer, ms, &n), Io::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
  }
}

TEST_F(DevicesTest, ControlRequestsGetTheirOwnReplyOnly) {
  ScriptedDevice device;
  std::optional<ControlRequest> unanswered;
  std::mutex m;
  // Code 1 is kept without an answer. The next request sends that late answer first and its own
  // second, so the host meets a reply with a stale request id before the one it waits for.
  device.onControl = [&](DeviceLink& link, const ControlRequest& r) {
    if (r.code == 1) {
      std::lock_guard lock(m);
      unanswered = r;  // answered late, after the host gave up
      return;
    }
    std::optional<ControlRequest> late;
    {
      std::lock_guard lock(m);
      late.swap(unanswered);
    }
    if (late) link.AnswerControl(*late, 0, std::vector<uint8_t>{0xEE});
    if (r.code == 3) {
      link.AnswerControl(r, ERROR_INVALID_FUNCTION, {});
      return;
    }
    // The input goes back reversed, so {1, 2, 3} returns as {3, 2, 1} and cannot be mistaken for
    // an echo or for the late 0xEE.
    std::vector<uint8_t> out(r.input.rbegin(), r.input.rend());
    link.AnswerControl(r, 0, out);
  };
  auto server = DeviceServer::Start(kPath, device);
  auto channel = DeviceChannel::Open(kPath);
  ASSERT_TRUE(channel);
  std::array<uint8_t, 8> out{};
  uint32_t n = 0;
  EXPECT_EQ(channel->Control(1, {}, out, 30, &n), Io::TimedOut);
  const uint8_t in[] = {1, 2, 3};
  // A count of 3 shows that the one-byte late reply was passed over and not taken as this
  // request's answer.
  ASSERT_EQ(channel->Control(0x22003C, in, out, 1000, &n), Io::Done);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 1);
  // A status other than 0 in the reply fails the call and becomes the host's last error.
  EXPECT_EQ(channel->Control(3, {}, out, 1000, &n), Io::Failed);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_FUNCTION);
}

TEST_F(DevicesTest, AnUnpluggedDeviceFailsTheNextTransfer) {
  ScriptedDevice device;
  device.onWrite = [](DeviceLink& link, std::span<const uint8_t>) { link.Disconnect(); };
  auto server = DeviceServer::Start(kPath, device);
  auto channel = DeviceChannel::Open(kPath);
  ASSERT_TRUE(channel);
  const uint8_t one[] = {1};
  uint32_t n = 0;
  // The device disconnects only once it has received this write, so the write itself succeeds and
  // the loss shows at the next transfer.
  ASSERT_EQ(channel->Write(one, 1000, &n), Io::Done);
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(channel->Read(buf, 2000, &n), Io::Failed);
  EXPECT_EQ(sys::GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(channel->Write(one, 1000, &n), Io::Failed);
}

TEST_F(DevicesTest, CancelEndsAWaitOfAnotherThread) {
  ScriptedDevice device;
  auto server = DeviceServer::Start(kPath, device);
  auto channel = DeviceChannel::Open(kPath);
  ASSERT_TRUE(channel);
  auto reader = std::async(std::launch::async, [&] {
    std::array<uint8_t, 4> buf{};
    uint32_t n = 0;
    const Io io = channel->Read(buf, 10000, &n);
    // The last error is taken inside the reader's thread, because Windows semantics keep it per
    // thread.
    return std::make_pair(io, sys::GetLastError());
  });
  // The reader may not be waiting yet; cancel until it ends (bounded).
  for (int i = 0;
       i < 500 && reader.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
       ++i) {
    // A cancel that finds no wait has no effect, so a single call could come too early. 500 rounds
    // of 10 ms give about 5 s, less than the read's own 10 s.
    channel->CancelIo();
  }
  const auto [io, error] = reader.get();
  EXPECT_EQ(io, Io::Failed);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
  channel->CancelIo();  // no wait in progress: the next read is not affected
  const uint8_t one[] = {1};
  uint32_t n = 0;
  ASSERT_EQ(channel->Write(one, 1000, &n), Io::Done);
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(channel->Read(buf, 20, &n), Io::TimedOut);
}

// A write to a reader that keeps taking bytes, a little at a time, lasts
// as long as it reads when its wait is for the reader's idleness; the same
// wait over the whole write times out.
TEST(FrameWrite, AnIdleWaitLastsWhileTheReaderTakesBytesAWholeWaitDoesNot) {
  constexpr size_t kBytes = 1u << 20;
  // 1 MiB in pieces of at most 16 KiB takes 64 reads or more, and with 20 ms after each that is at
  // least 1.28 s: well beyond kWaitMs, while each single pause is well within it.
  constexpr size_t kReadBytes = 16u << 10;
  constexpr auto kReadPause = std::chrono::milliseconds(20);
  constexpr uint32_t kWaitMs = 400;  // a tenth of the whole write's time
  for (const frame::WriteWait how : {frame::WriteWait::Idle, frame::WriteWait::Whole}) {
    SCOPED_TRACE(how == frame::WriteWait::Idle ? "idle" : "whole");
    int fds[2];
    // The sockets do not block, so a full buffer makes send return at once and WriteAll's own
    // deadline decides how long to wait.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    // Small buffers keep the kernel from swallowing much of the data at once, so the writer really
    // depends on the reader's pace.
    const int small = 16 << 10;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::atomic<bool> done{false};
    // A plain counter is enough: only the reader changes it, and the test looks at it after join.
    size_t taken = 0;
    std::thread reader([&] {
      std::vector<uint8_t> chunk(kReadBytes);
      while (!done) {
        // This must not block, or the thread could hang here after the writer stops and never see
        // `done`.
        const ssize_t n = ::recv(fds[1], chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n > 0) taken += static_cast<size_t>(n);
        std::this_thread::sleep_for(kReadPause);
      }
    });
    const std::vector<uint8_t> bytes(kBytes, 0x5A);
    const bool written = frame::WriteAll(fds[0], bytes, kWaitMs, how);
    // Saved at once, since the join and the closes below may change errno.
    const int error = errno;
    done = true;
    reader.join();
    ::close(fds[0]);
    ::close(fds[1]);
    if (how == frame::WriteWait::Idle) {
      EXPECT_TRUE(written) << error;
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, ETIMEDOUT);
      EXPECT_LT(taken, kBytes);
    }
  }
}

}  // namespace
}  // namespace qvk::devices
