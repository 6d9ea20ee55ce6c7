/*
 * Drives PrinterPort over USB against simulated printer interfaces. SetUp starts a printer with
 * port number 1, ties the queue Card to it and gives it a fixed answer; a test then opens the
 * queue and checks transfers, drops, failures and the information block. The open goes from the
 * queue's port name to the interfaces present and takes the one whose number fits, which some
 * tests try with further interfaces in place. A handle belongs to the PrinterPort object that
 * opened it, so a test with its own object has to keep using that one.
 */
#include <gtest/gtest.h>

#include "platform/devices/devices.h"
#include "platform/spool/ports.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::printerport {
namespace {

using test::AnsweringPrinterSettings;
using test::SilentPrinterSettings;

const std::vector<uint8_t> kRequest = {0x1D, 0x52, 0x82};
const std::vector<uint8_t> kShortReply = {1, 2, 3, 4, 5};

class UsbPortTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    // This number and the queue's below have to agree, as the open matches them. A failed ASSERT
    // in SetUp keeps the test body from running.
    sim_ = StartSim({.usbPortNumber = 1});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(u"Card", 1));
    sim_->printer().state().SetExactReply(kRequest, kShortReply);
  }
  void Open() { Open(port_); }
  // Returns void because the ASSERT macros require it. A failure ends this helper, but not the
  // calling test.
  void Open(PrinterPort& port) {
    ASSERT_EQ(port.OpenPrinterPort(u"Card", handle_, kind_), 1);
    ASSERT_EQ(kind_, PortKind::Usb);
    ASSERT_NE(handle_, kInvalidPortHandle);
  }
  // Declared before port_, so port_ is destroyed first, while the printer still exists.
  std::unique_ptr<printersim::SimServer> sim_;
  PrinterPort port_{AnsweringPrinterSettings()};
  PortHandle handle_ = kInvalidPortHandle;
  PortKind kind_ = PortKind::Unknown;
};

TEST_F(UsbPortTest, TheInterfaceOfTheQueuesPortNumberIsOpened) {
  Open();
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kRequest, reply, 0), 5);
  EXPECT_TRUE(reply.allocated());
  EXPECT_EQ(reply.length(), 5);
  EXPECT_EQ(std::vector<uint8_t>(reply.bytes().begin(), reply.bytes().end()), kShortReply);
  EXPECT_EQ(sim_->Requests().back(), kRequest);
  EXPECT_EQ(port_.PortClose(handle_, kind_), 1);
  EXPECT_EQ(handle_, kInvalidPortHandle);
  EXPECT_EQ(port_.PortClose(handle_, kind_), 0);  // a second close does nothing
}

TEST_F(UsbPortTest, ACallerBufferReceivesAtMostItsSizeAndTheResultIsTheCount) {
  const std::vector<uint8_t> ten = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  sim_->printer().state().SetExactReply(kRequest, ten);
  Open();
  // Ten bytes arrive for a buffer of four: the result is 10, the buffer gets 10 to 13, and
  // length() stays 4. A result above length() thus shows that the reply was cut.
  std::array<uint8_t, 4> buffer{0xAA, 0xAA, 0xAA, 0xAA};
  auto reply = PortReply::Into(buffer);
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kRequest, reply, 0), 10);
  EXPECT_EQ(buffer, (std::array<uint8_t, 4>{10, 11, 12, 13}));
  EXPECT_EQ(reply.length(), 4);
}

TEST_F(UsbPortTest, APortNumberGivesThreeDigitsSoUsb1NeverMatches) {
  ASSERT_TRUE(spool::AddPort({u"USB1", u"USB Monitor", u""}));
  spool::PrinterInfo2 info;
  info.printerName = u"Short";
  // Port number 1 becomes USB001 before the names are compared. An interface with that number is
  // present, but its name differs from USB1, so the open fails.
  info.portName = u"USB1";
  ASSERT_TRUE(spool::AddPrinter(info));
  PortHandle handle = 99;
  PortKind kind = PortKind::Unknown;
  EXPECT_EQ(port_.OpenPrinterPort(u"Short", handle, kind), 0);
}

TEST_F(UsbPortTest, TheMatchingInterfaceIsFoundAmongOthers) {
  auto other = StartSim({.usbPortNumber = 7});
  ASSERT_TRUE(printersim::InstallUsbQueue(u"Seventh", 7));
  // The printer from SetUp would answer with five bytes, so a result of 1 shows which interface
  // was opened.
  other->printer().state().SetExactReply(kRequest, {7});
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  ASSERT_EQ(port_.OpenPrinterPort(u"Seventh", handle, kind), 1);
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle, kind, kRequest, reply, 0), 1);
  EXPECT_EQ(reply.bytes()[0], 7);
  EXPECT_EQ(port_.PortExchangeAndClose(handle, kind, kRequest, reply, 0), 1);
  EXPECT_EQ(handle, kInvalidPortHandle);
}

// Ten present interfaces, none of them the queue's: nothing is opened.
TEST_F(UsbPortTest, TenInterfacesWithoutAMatchFailTheOpen) {
  class Idle : public devices::DeviceHandler {
    void OnWrite(devices::DeviceLink&, std::span<const uint8_t>) override {}
    void OnControl(devices::DeviceLink&, const devices::ControlRequest&) override {}
  } idle;
  // Keeps the ten servers until the test ends. Declared after idle, they are destroyed before the
  // handler they were given.
  std::vector<std::unique_ptr<devices::DeviceServer>> servers;
  // Numbers 10 to 19 go with the path parts aa0 to aa9: n = 13 gives '0' + 13 - 10, the digit 3.
  // None of them is the 42 or the 1 looked for below.
  for (uint32_t n = 10; n < 20; ++n) {
    const std::u16string path = u"\\\\?\\usb#vid_0471&pid_0055#aa" +
                                std::u16string(1, u'0' + n - 10) +
                                u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const devices::DeviceParameter params[] = {{u"Port Number", n}};
    ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, params), 0u);
    servers.push_back(devices::DeviceServer::Start(path, idle));
  }
  ASSERT_TRUE(printersim::InstallUsbQueue(u"Missing", 42));
  PortHandle handle = 99;
  PortKind kind = PortKind::Unknown;
  EXPECT_EQ(port_.OpenPrinterPort(u"Missing", handle, kind), 0);
  // The failed search replaces the 99 with -1. It covers ten interfaces at most, which the next
  // check shows with an eleventh.
  EXPECT_EQ(handle, kInvalidPortHandle);
  // The sim's own interface (USB001) sorts after the ten and is never looked at.
  EXPECT_EQ(port_.OpenPrinterPort(u"Card", handle, kind), 0);
}

TEST_F(UsbPortTest, AnInterfaceWithoutPortNumberIsPassedOver) {
  class Idle : public devices::DeviceHandler {
    void OnWrite(devices::DeviceLink&, std::span<const uint8_t>) override {}
    void OnControl(devices::DeviceLink&, const devices::ControlRequest&) override {}
  } idle;
  const std::u16string path =
      u"\\\\?\\usb#vid_0471&pid_0055#000#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  // Registered without a Port Number parameter. The search has to go on past it to the simulated
  // printer instead of failing there.
  ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path), 0u);
  auto server = devices::DeviceServer::Start(path, idle);
  Open();
}

TEST_F(UsbPortTest, ASilentPrinterTimesOutAndAClosingOneFails) {
  PrinterPort port(SilentPrinterSettings());
  Open(port);
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port.PortRead(handle_, kind_, reply), -2);
  EXPECT_EQ(port.PortExchange(handle_, kind_, kRequest, reply, 0), -2);
  EXPECT_FALSE(reply.allocated());
  int32_t written = 0;
  // A silent printer still takes data; just its answers are missing, so the write succeeds.
  EXPECT_EQ(port.PortWrite(handle_, kind_, kRequest, &written), 3);
  EXPECT_EQ(written, 3);
  sim_->printer().state().SetMode(printersim::ReplyMode::Close);
  EXPECT_EQ(port.PortExchange(handle_, kind_, kRequest, reply, 0), -1);
  EXPECT_EQ(port.PortWrite(handle_, kind_, kRequest, &written), -1);
  // written still held 3 from the earlier write, so the 0 shows that a failed write resets the
  // count.
  EXPECT_EQ(written, 0);
}

TEST_F(UsbPortTest, PendingTransfersAreDroppedWithoutWaiting) {
  Open();
  EXPECT_EQ(port_.PortDiscardPending(handle_, kind_), 0);  // nothing came: no wait
  int32_t written = 0;
  ASSERT_EQ(port_.PortWrite(handle_, kind_, kRequest, &written), 3);
  ASSERT_TRUE(sim_->AwaitRepliesSent(1, 20'000));
  EXPECT_EQ(port_.PortDiscardPending(handle_, kind_), static_cast<int32_t>(kShortReply.size()));
  const std::vector<uint8_t> next = {0x1D, 0x52, 0x74};
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, next, reply, 0), 33);  // its own reply
  // An unknown handle has nothing pending and gives 0, not an error.
  EXPECT_EQ(port_.PortDiscardPending(12345, kind_), 0);
  port_.PortClose(handle_, kind_);
}

TEST_F(UsbPortTest, AnInvalidHandleFailsEveryOperation) {
  PortHandle handle = kInvalidPortHandle;
  auto reply = PortReply::Allocate();
  int32_t written = 0;
  EXPECT_EQ(port_.PortWrite(handle, PortKind::Usb, kRequest, &written), -1);
  EXPECT_EQ(port_.PortRead(handle, PortKind::Usb, reply), -1);
  EXPECT_EQ(port_.PortExchange(handle, PortKind::Usb, kRequest, reply, 0), -1);
  EXPECT_EQ(port_.PortExchangeAndClose(handle, PortKind::Usb, kRequest, reply, 0), -1);
}

TEST_F(UsbPortTest, ReadDeviceIdGivesTheInformationBlock) {
  const auto block = sim_->printer().InformationBlock();
  std::vector<uint8_t> buffer(256, 0xEE);
  uint32_t length = 0;
  EXPECT_EQ(port_.ReadDeviceId(u"Card", buffer, &length), 1);
  ASSERT_EQ(length, block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), buffer.begin()));
  std::vector<uint8_t> small(40);
  // A buffer shorter than the block still gives 1, and length is the 40 bytes stored. An exchange
  // would report the full count received instead.
  EXPECT_EQ(port_.ReadDeviceId(u"Card", small, &length), 1);
  EXPECT_EQ(length, 40u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), block.begin()));
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  PrinterPort silent(SilentPrinterSettings());
  // A printer that does not answer gives 0 on USB, where a failed query over TCP/IP gives -1. The
  // length is cleared, so the earlier 40 cannot pass for new data.
  EXPECT_EQ(silent.ReadDeviceId(u"Card", buffer, &length), 0);
  EXPECT_EQ(length, 0u);
}

TEST_F(UsbPortTest, TheUiPluginsSettingsMapEveryFailureToMinusOne) {
  PrinterPort ui(SilentPrinterSettings(PortSettings::UiPlugin()));
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  ASSERT_EQ(ui.OpenPrinterPort(u"Card", handle, kind), 1);
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  auto reply = PortReply::Allocate();
  // Other settings give -2 for this silence. Here -1 stands for time-outs and failures alike.
  EXPECT_EQ(ui.PortExchange(handle, kind, kRequest, reply, 0), -1);
}

}  // namespace
}  // namespace qvk::printerport
