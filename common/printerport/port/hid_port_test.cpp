/*
 * Exercises the HID side of PrinterPort: reading ids from device paths, listing and opening
 * devices, framing reports, and exchanging data through an installed print queue. The HidPortTest
 * cases serve a RecordingHid under a made-up path and call the port's device manager directly. The
 * HidQueueTest cases use the port's own open, exchange and close calls against a simulated
 * printer. In both, the device has to be served before the port looks for it, and the handle from
 * a successful open is what later calls must present.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/devices/hid.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::printerport {
namespace {

using test::AnsweringPrinterSettings;
using test::SilentPrinterSettings;

const std::vector<uint8_t> kHidRequest = {0x1D, 0x52, 0x82};

// Ids are read as base-16 digits after vid_ and pid_, whichever of the two stands first. A letter
// past F simply counts on: 01G0 gives (1 * 16 + 16) * 16 = 0x0200, and 1&2Z reads as 1, 1, 2, 35,
// which gives 0x1120 + 35 = 0x1143. A path that lacks one of the two marks is refused.
TEST(HidPaths, VendorAndProductAreReadFromThePathInAnyCase) {
  struct Case {
    const char16_t* path;
    bool found;
    uint16_t vendor;
    uint16_t product;
  } cases[] = {
      {u"\\\\?\\hid#vid_0471&pid_0a1b#7&1a2b#{4d1e55b2-f16f-11cf-88cb-001111000030}", true, 0x0471,
       0x0A1B},
      {u"\\\\?\\HID#VID_2867&PID_0A1B#x", true, 0x2867, 0x0A1B},
      {u"\\\\?\\hid#pid_0101&vid_2867", true, 0x2867, 0x0101},
      {u"\\\\?\\hid#vid_01G0&pid_1&2Z", true, 0x0200,
       0x1143},  // G is 16; '&' repeats the digit before
      {u"\\\\?\\hid#vid_0471", false, 0, 0},
  };
  for (const auto& c : cases) {
    uint16_t vendor = 0xFFFF, product = 0xFFFF;
    // The product pointer comes before the vendor pointer. What the two hold after a refusal is
    // not checked.
    EXPECT_EQ(HidDeviceManager::ParseVidPid(c.path, &product, &vendor), c.found);
    if (c.found) {
      EXPECT_EQ(vendor, c.vendor);
      EXPECT_EQ(product, c.product);
    }
  }
}

// A HID device that keeps the reports the host wrote and sends the input
// reports the test gives it.
class RecordingHid : public devices::DeviceHandler {
 public:
  explicit RecordingHid(devices::HidDescriptor d) : descriptor_(std::move(d)) {}
  // Not guarded by mutex_, so a test sets it before the write that is to trigger it.
  std::optional<std::vector<uint8_t>> answer;  // one input report after each output report

  void OnWrite(devices::DeviceLink& link, std::span<const uint8_t> report) override {
    {
      // The lock covers only the append. It is released before the notify and the answer, so a
      // woken test can take it at once and no lock is held while sending.
      std::lock_guard lock(mutex_);
      reports_.emplace_back(report.begin(), report.end());
    }
    changed_.notify_all();
    if (answer) link.Send(*answer);
  }
  void OnControl(devices::DeviceLink& link, const devices::ControlRequest& r) override {
    devices::AnswerHidDescriptorRequest(descriptor_, link, r);
  }
  // Waits until at least n reports have arrived or five seconds have passed, then returns a copy
  // of all reports kept so far. After a time-out that can be fewer than n, so callers check the
  // size.
  std::vector<std::vector<uint8_t>> AwaitReports(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return reports_.size() >= n; });
    return reports_;
  }

 private:
  devices::HidDescriptor descriptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> reports_;
};

// The length applies to input and output reports alike and includes the 3-byte head, so 65 leaves
// 62 bytes for data. The feature report gets length 0.
devices::HidDescriptor Descriptor(uint16_t vendor, uint16_t product, uint16_t length) {
  devices::HidDescriptor d;
  d.attributes = {12, vendor, product, 1};
  d.reportLength = {length, length, 0};
  return d;
}

// The ids are padded to four hex digits, so 0x0471, 0x0A1B and tag a give hid#vid_0471&pid_0a1b#a#
// before the interface id. The tag keeps the paths of several devices distinct.
std::u16string HidPath(uint16_t vendor, uint16_t product, char16_t tag) {
  char text[64];
  std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x#", vendor, product);
  return test::Utf16(text) + std::u16string(1, tag) + u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

class HidPortTest : public test::PortTest {
 protected:
  // Registers the path before serving it, so that enumeration can find it. The server works on the
  // caller's device by reference: declare the device before the server, so that it is destroyed
  // after it, and keep the server while the device is to answer.
  std::unique_ptr<devices::DeviceServer> Serve(RecordingHid& device, const std::u16string& path) {
    EXPECT_EQ(devices::AddDeviceInterface(devices::kHidInterface, path), 0u);
    return devices::DeviceServer::Start(path, device);
  }
  // Lists the devices and opens the one of the printer's usual ids.
  int64_t OpenPrinterDevice() { return OpenPrinterDevice(port_); }
  // FindHidDevice picks from the list that EnumerateHidDevices fills, so the listing comes first.
  // Taking the port as a parameter lets a test use a second port with other settings.
  static int64_t OpenPrinterDevice(PrinterPort& port) {
    auto& hid = port.hidDevices();
    hid.EnumerateHidDevices();
    return hid.FindHidDevice(0x0471, 0x0A1B);
  }
  PrinterPort port_{AnsweringPrinterSettings()};
};

TEST_F(HidPortTest, OnlyDevicesOfTheFamilysVendorsAreListed) {
  RecordingHid a(Descriptor(0x0471, 0x0A1B, 65)), b(Descriptor(0x1234, 0x0001, 65)),
      c(Descriptor(0x2867, 0x0002, 65));
  auto sa = Serve(a, HidPath(0x0471, 0x0A1B, u'a'));
  auto sb = Serve(b, HidPath(0x1234, 0x0001, u'b'));
  auto sc = Serve(c, HidPath(0x2867, 0x0002, u'c'));
  auto& hid = port_.hidDevices();
  EXPECT_EQ(hid.EnumerateHidDevices(), 2);
  EXPECT_EQ(hid.devices()[0].vendorId, 0x0471);
  EXPECT_EQ(hid.devices()[1].vendorId, 0x2867);
  // This device is being served, but its vendor kept it out of the list, so even its exact ids do
  // not open it.
  EXPECT_EQ(hid.FindHidDevice(0x1234, 0x0001), -1);
  const int64_t handle = hid.FindHidDevice(0x2867, 0x0002);
  EXPECT_NE(handle, -1);
  EXPECT_EQ(hid.openDevice().caps.outputReportByteLength, 65);
  EXPECT_EQ(hid.openDevice().path, HidPath(0x2867, 0x0002, u'c'));
  hid.CloseHidDeviceByHandle(handle + 1000);  // another handle changes nothing
  EXPECT_EQ(hid.openDevice().handle(), handle);
  hid.CloseHidDeviceByHandle(handle);
  EXPECT_EQ(hid.openDevice().handle(), -1);
}

// Each 65-byte report has a 3-byte head, whose last two bytes are the data length in big-endian
// order, and room for 62 data bytes. The 100 bytes therefore split into 62 (0x3E) and 38 (0x26),
// and the second report is filled up with zeros from byte 3 + 38 = 41.
TEST_F(HidPortTest, ARequestGoesOutInReportsWithTheirHead) {
  RecordingHid device(Descriptor(0x0471, 0x0A1B, 65));
  auto server = Serve(device, HidPath(0x0471, 0x0A1B, u'a'));
  auto& hid = port_.hidDevices();
  const int64_t handle = OpenPrinterDevice();
  std::vector<uint8_t> request(100);
  // Each byte holds its position counted from 1, so a single value shows where a report's data
  // starts and ends in the request.
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(hid.WriteHidReport(handle, request), 100);
  const auto reports = device.AwaitReports(2);
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& r : reports) ASSERT_EQ(r.size(), 65u);
  EXPECT_EQ(std::vector<uint8_t>(reports[0].begin(), reports[0].begin() + 3),
            (std::vector<uint8_t>{0x80, 0x00, 0x3E}));
  EXPECT_EQ(reports[0][3], 1);
  EXPECT_EQ(reports[0][64], 62);
  EXPECT_EQ(std::vector<uint8_t>(reports[1].begin(), reports[1].begin() + 3),
            (std::vector<uint8_t>{0x80, 0x00, 0x26}));
  EXPECT_EQ(reports[1][3], 63);
  EXPECT_EQ(reports[1][40], 100);
  EXPECT_TRUE(
      std::all_of(reports[1].begin() + 41, reports[1].end(), [](uint8_t b) { return b == 0; }));
  // An empty span that still points at data is a request of no bytes and returns 0. The default
  // span in the next call has a null pointer and is an error.
  EXPECT_EQ(hid.WriteHidReport(handle, std::span<const uint8_t>(request.data(), 0)), 0);
  EXPECT_EQ(hid.WriteHidReport(handle, {}), -1);  // no data given
  ASSERT_EQ(hid.WriteHidReport(handle, std::span<const uint8_t>(request.data(), 1)), 1);
  EXPECT_EQ(device.AwaitReports(3).size(), 3u);  // the empty request wrote no report
  EXPECT_EQ(hid.WriteHidReport(handle + 1000, request), -1);
}

// Input reports use the same layout: length in bytes 1 and 2, data from byte 3. Length 4 thus
// delivers input bytes 3 to 6, and the read returns 4 rather than the report's 65.
TEST_F(HidPortTest, AnInputReportGivesItsDataAndALengthBeyondItClosesTheDevice) {
  RecordingHid device(Descriptor(0x0471, 0x0A1B, 65));
  auto server = Serve(device, HidPath(0x0471, 0x0A1B, u'a'));
  auto& hid = port_.hidDevices();
  int64_t handle = OpenPrinterDevice();
  std::vector<uint8_t> input(65, 0);
  input[2] = 4;
  input[3] = 'D';
  input[6] = 'A';
  device.answer = input;
  std::array<uint8_t, 1024> buffer{};
  ASSERT_EQ(hid.WriteHidReport(handle, kHidRequest), 3);
  EXPECT_EQ(hid.ReadHidReport(handle, buffer), 4);
  EXPECT_EQ(buffer[0], 'D');
  EXPECT_EQ(buffer[3], 'A');
  std::array<uint8_t, 2> small{};
  ASSERT_EQ(hid.WriteHidReport(handle, kHidRequest), 3);
  EXPECT_EQ(hid.ReadHidReport(handle, small), -1);  // more than the caller's buffer
  EXPECT_EQ(hid.openDevice().handle(), -1);
  // The failed read closed the device but left the device list alone, so it can be opened again
  // without a new enumeration.
  handle = hid.FindHidDevice(0x0471, 0x0A1B);
  input[1] = 0;
  input[2] = 63;  // beyond L - 3
  device.answer = input;
  ASSERT_EQ(hid.WriteHidReport(handle, kHidRequest), 3);
  EXPECT_EQ(hid.ReadHidReport(handle, buffer), -1);
  EXPECT_EQ(hid.openDevice().handle(), -1);
  EXPECT_EQ(hid.ReadHidReport(handle, buffer), -1);  // closed until opened again
}

TEST_F(HidPortTest, NoInputReportTimesOut) {
  RecordingHid device(Descriptor(0x0471, 0x0A1B, 65));
  auto server = Serve(device, HidPath(0x0471, 0x0A1B, u'a'));
  PrinterPort silent(SilentPrinterSettings());
  auto& hid = silent.hidDevices();
  const int64_t handle = OpenPrinterDevice(silent);
  std::array<uint8_t, 1024> buffer{};
  // A time-out returns -2, distinct from the -1 of other failed reads, and closes the device as
  // they do. Nothing was written, so RecordingHid has sent nothing.
  EXPECT_EQ(hid.ReadHidReport(handle, buffer), -2);
  EXPECT_EQ(hid.openDevice().handle(), -1);
}

TEST_F(HidPortTest, TheUiPluginsCopyRefusesAVendorTheDeviceDoesNotReport) {
  // The path names the family's vendor, the device itself reports another.
  RecordingHid device(Descriptor(0x1234, 0x0A1B, 65));
  auto server = Serve(device, HidPath(0x0471, 0x0A1B, u'a'));
  PrinterPort ui(AnsweringPrinterSettings(PortSettings::UiPlugin()));
  auto& hid = ui.hidDevices();
  // Listing goes by the ids in the path, so the device counts here although its descriptor reports
  // 0x1234. The mismatch only makes FindHidDevice fail.
  ASSERT_EQ(hid.EnumerateHidDevices(), 1);
  EXPECT_EQ(hid.FindHidDevice(0x0471, 0x0A1B), -1);
  auto& plain = port_.hidDevices();
  plain.EnumerateHidDevices();
  EXPECT_NE(plain.FindHidDevice(0x0471, 0x0A1B), -1);
}

class HidQueueTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    // The simulator and the queue get the same ids, because the port opens the device that matches
    // its queue's ids.
    sim_ = StartSim({.hidIds = std::pair<uint16_t, uint16_t>{0x2867, 0x0101}});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallHidQueue(u"Hid", u"HID1", 0x2867, 0x0101));
    sim_->printer().state().SetExactReply(kHidRequest, {'H', 'I', 'D'});
  }
  std::unique_ptr<printersim::SimServer> sim_;
  PrinterPort port_{AnsweringPrinterSettings()};
  PortHandle handle_ = kInvalidPortHandle;
  PortKind kind_ = PortKind::Unknown;
};

TEST_F(HidQueueTest, TheDeviceOfThePortsIdsIsOpenedAndExchanges) {
  ASSERT_EQ(port_.OpenPrinterPort(u"Hid", handle_, kind_), 1);
  EXPECT_EQ(kind_, PortKind::Hid);
  EXPECT_EQ(port_.hidVendorId(), 0x2867u);
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kHidRequest, reply, 0), 3);
  EXPECT_EQ(reply.bytes()[2], 'D');
  EXPECT_EQ(sim_->Requests().back(), kHidRequest);
  // This call resets handle_ through its reference, and closing the invalid handle afterwards is
  // accepted with 0.
  EXPECT_EQ(port_.PortExchangeAndClose(handle_, kind_, kHidRequest, reply, 0), 3);
  EXPECT_EQ(handle_, kInvalidPortHandle);
  EXPECT_EQ(port_.PortClose(handle_, kind_), 0);
}

TEST_F(HidQueueTest, AnUnpluggedDeviceFailsTheExchangesWrite) {
  ASSERT_EQ(port_.OpenPrinterPort(u"Hid", handle_, kind_), 1);
  // Takes the device away while the port still holds its handle. The same failure then gives 0
  // from PortExchange but -1 from PortExchangeAndClose.
  sim_.reset();
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kHidRequest, reply, 0), 0);
  PortHandle again = handle_;
  EXPECT_EQ(port_.PortExchangeAndClose(again, kind_, kHidRequest, reply, 0), -1);
  PortHandle zero = 0;
  EXPECT_EQ(port_.PortRead(zero, PortKind::Hid, reply), -1);
}

TEST_F(HidQueueTest, APortWithoutIdsOrWithoutItsDeviceIsNotOpened) {
  ASSERT_TRUE(printersim::InstallHidQueue(u"NoIds", u"HID2", 0, 0x0101));
  ASSERT_TRUE(printersim::InstallHidQueue(u"Absent", u"HID3", 0x0471, 0x0999));
  for (const char16_t* printer : {u"NoIds", u"Absent"}) {
    // A leftover value, so the check after the loop passes only if the failed open stored
    // kInvalidPortHandle itself.
    handle_ = 5;
    EXPECT_EQ(port_.OpenPrinterPort(printer, handle_, kind_), 0);
  }
  EXPECT_EQ(handle_, kInvalidPortHandle);
}

TEST_F(HidQueueTest, ReadDeviceIdAnswersWithoutDataOrAsksTheDevice) {
  std::vector<uint8_t> buffer(256);
  // Starts nonzero to show that the call stores 0 when it succeeds without data.
  uint32_t length = 99;
  EXPECT_EQ(port_.ReadDeviceId(u"Hid", buffer, &length), 1);
  EXPECT_EQ(length, 0u);
  PrinterPort ui(AnsweringPrinterSettings(PortSettings::UiPlugin()));
  EXPECT_EQ(ui.ReadDeviceId(u"Hid", buffer, &length), 1);
  EXPECT_EQ(length, sim_->printer().InformationBlock().size());
  EXPECT_EQ(buffer[10], sim_->printer().InformationBlock()[10]);
}

TEST_F(HidQueueTest, ReadDeviceIdLetsTheCallerExchangeOnTheOpenHandle) {
  std::vector<uint8_t> buffer(256);
  uint32_t length = 0;
  std::vector<uint8_t> seen;
  EXPECT_EQ(port_.ReadDeviceId(u"Hid", buffer, &length,
                               [&](PrinterPort& p, PortHandle& h, PortKind k) {
                                 auto reply = PortReply::Allocate();
                                 if (p.PortExchange(h, k, kHidRequest, reply, 0) > 0) {
                                   // The reply lives only inside the callback, so its bytes are
                                   // copied out for the check.
                                   seen.assign(reply.bytes().begin(), reply.bytes().end());
                                 }
                               }),
            1);
  EXPECT_EQ(seen, (std::vector<uint8_t>{'H', 'I', 'D'}));
}

}  // namespace
}  // namespace qvk::printerport
