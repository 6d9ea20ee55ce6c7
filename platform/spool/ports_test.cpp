#include "platform/spool/ports.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

class PortsTest : public test::HostRootTest {
 protected:
  static std::vector<uint8_t> NameInput(std::u16string_view name) {
    std::vector<uint8_t> in(520, 0);
    std::memcpy(in.data(), name.data(), name.size() * 2);
    return in;
  }
  static uint32_t Xcv(PrinterHandle h, std::u16string_view command, std::span<const uint8_t> in,
                      std::span<uint8_t> out, uint32_t* needed = nullptr) {
    uint32_t status = 0xFFFFFFFF, n = 0;
    EXPECT_TRUE(XcvData(h, command, in, out, needed ? needed : &n, &status));
    return status;
  }
};

TEST_F(PortsTest, PortsAreListedWithTheirMonitorAndDescription) {
  ASSERT_TRUE(AddPort({u"USB001", u"USB Monitor", u"Virtual printer port for USB"}));
  ASSERT_TRUE(AddPort({u"LPT1:", u"Local Port", u"Local Port"}));
  EXPECT_FALSE(AddPort({u"USB001", u"", u""}));
  EXPECT_EQ(sys::GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(AddPort({u"\\\\server\\share", u"", u""}));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_NAME);
  const auto ports = EnumPorts();
  ASSERT_TRUE(ports);
  ASSERT_EQ(ports->size(), 2u);
  EXPECT_EQ((*ports)[0].portName, u"LPT1:");
  EXPECT_EQ((*ports)[1].monitorName, u"USB Monitor");
  EXPECT_EQ((*ports)[1].description, u"Virtual printer port for USB");
  ASSERT_TRUE(DeletePort(u"LPT1:"));
  EXPECT_FALSE(FindPort(u"LPT1:"));
  FailNextCall("EnumPorts", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnumPorts());
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(PortsTest, TheTcpMonitorCreatesAndConfiguresAPortOverXcvData) {
  ASSERT_TRUE(AddMonitor({kTcpPortMonitorName, u"Windows x64", u"QVK7100TCPPortMon.dll"}));
  EXPECT_FALSE(AddMonitor({kTcpPortMonitorName, u"Windows x64", u"QVK7100TCPPortMon.dll"}));
  EXPECT_EQ(sys::GetLastError(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  PrinterHandle monitor = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvMonitor QVK7100 TCP/IP Port Monitor", &monitor));
  const auto name = NameInput(u"QVK7100DCP");
  uint8_t exists[4] = {7, 7, 7, 7};
  EXPECT_EQ(Xcv(monitor, u"PortExists", name, exists), ERROR_SUCCESS);
  EXPECT_EQ(exists[0], 0);
  EXPECT_EQ(Xcv(monitor, u"AddPort", name, {}), ERROR_SUCCESS);
  EXPECT_EQ(Xcv(monitor, u"PortExists", name, exists), ERROR_SUCCESS);
  EXPECT_EQ(exists[0], 1);
  const auto port = FindPort(u"QVK7100DCP");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->monitorName, kTcpPortMonitorName);
  EXPECT_EQ(port->description, kTcpPortDescription);

  PrinterHandle xcv = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvPort QVK7100DCP", &xcv));
  TcpPortConfig config{};
  text::CopyBounded(config.portName, u"QVK7100DCP");
  text::CopyBounded(config.printerAddress, u"127.0.0.9");
  std::vector<uint8_t> record(sizeof config);
  std::memcpy(record.data(), &config, sizeof config);
  EXPECT_EQ(Xcv(xcv, u"SetConfig", record, {}), ERROR_SUCCESS);
  EXPECT_EQ(Xcv(xcv, u"SetConfig", std::span(record).first(100), {}), ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> small(1559);
  uint32_t needed = 0;
  EXPECT_EQ(Xcv(xcv, u"GetConfig", {}, small, &needed), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 1560u);
  std::vector<uint8_t> back(1560);
  EXPECT_EQ(Xcv(xcv, u"GetConfig", {}, back, &needed), ERROR_SUCCESS);
  EXPECT_EQ(back, record);
  EXPECT_EQ(back[520], u'1');
  EXPECT_EQ(Xcv(xcv, u"NoSuchCommand", {}, {}), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(ClosePrinter(xcv));
  EXPECT_TRUE(ClosePrinter(monitor));
}

// The removal's two steps on the port's own handle: the port goes, then the
// monitor is told it went, on the handle that was opened before.
TEST_F(PortsTest, APortsHandleDeletesItsPortAndThenTellsTheMonitor) {
  TcpPortConfig config{};
  text::CopyBounded(config.portName, u"QVK7100DCP");
  std::vector<uint8_t> record(sizeof config);
  std::memcpy(record.data(), &config, sizeof config);
  ASSERT_TRUE(AddConfiguredPort(kTcpPortMonitorName, u"QVK7100DCP", record));
  PrinterHandle xcv = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvPort QVK7100DCP", &xcv));
  const std::u16string with_zero(u"QVK7100DCP\0", 11);
  const auto input = std::as_bytes(std::span(with_zero));
  const std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_EQ(Xcv(xcv, u"DeletePort", name, {}), ERROR_SUCCESS);
  EXPECT_FALSE(FindPort(u"QVK7100DCP"));
  EXPECT_EQ(Xcv(xcv, u"PortDeleted", {}, {}), ERROR_SUCCESS);
  EXPECT_EQ(Xcv(xcv, u"DeletePort", name, {}), ERROR_UNKNOWN_PORT);
  EXPECT_TRUE(ClosePrinter(xcv));
  uint32_t status = 0, needed = 0;
  EXPECT_FALSE(XcvData(xcv, u"PortDeleted", {}, {}, &needed, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(PortsTest, TheHidMonitorAnswersItsRecordWithTheIds) {
  HidPortConfig config{};
  config.vendorId = 0x2867;
  config.productId = 0x0101;
  std::vector<uint8_t> record(sizeof config);
  std::memcpy(record.data(), &config, sizeof config);
  ASSERT_TRUE(AddConfiguredPort(kHidPortMonitorName, u"HID1", record));
  EXPECT_EQ(FindPort(u"HID1")->description, kHidPortDescription);
  PrinterHandle xcv = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvPort HID1", &xcv));
  std::vector<uint8_t> back(528);
  EXPECT_EQ(Xcv(xcv, u"GetConfig", {}, back), ERROR_SUCCESS);
  EXPECT_EQ(back[520], 0x67);
  EXPECT_EQ(back[521], 0x28);
  EXPECT_EQ(back[524], 0x01);
  EXPECT_EQ(back[525], 0x01);
  ClosePrinter(xcv);
}

TEST_F(PortsTest, XcvHandlesNeedAListedPortOrAnInstalledMonitor) {
  PrinterHandle h = nullptr;
  EXPECT_FALSE(OpenPrinter(u",XcvPort Missing", &h));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(OpenPrinter(u",XcvMonitor Missing Monitor", &h));
  ASSERT_TRUE(AddPrinter(PrinterInfo2{.printerName = u"Card", .portName = u"USB001"}));
  ASSERT_TRUE(OpenPrinter(u"Card", &h));
  uint32_t status = 0, needed = 0;
  EXPECT_FALSE(XcvData(h, u"GetConfig", {}, {}, &needed, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  ClosePrinter(h);
}

TEST_F(PortsTest, ARegisteredHandlerAnswersItsMonitorsCommand) {
  ASSERT_TRUE(AddPort({u"SIM1", u"Sim Monitor", u"Sim"}));
  RegisterXcvHandler(u"Sim Monitor", u"Ping", [](const XcvRequest& r) -> uint32_t {
    if (r.port != u"SIM1" || r.output.empty()) return ERROR_INVALID_PARAMETER;
    r.output[0] = 0x5A;
    *r.needed = 1;
    return ERROR_SUCCESS;
  });
  PrinterHandle xcv = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvPort SIM1", &xcv));
  uint8_t out[1] = {};
  uint32_t needed = 0;
  EXPECT_EQ(Xcv(xcv, u"Ping", {}, out, &needed), ERROR_SUCCESS);
  EXPECT_EQ(out[0], 0x5A);
  EXPECT_EQ(needed, 1u);
  ClosePrinter(xcv);
}

// A test's stand-in hands back what it replaced: put back, the monitor
// answers as before; an empty handler takes a command of its own away.
TEST_F(PortsTest, ARegistrationHandsBackWhatItReplacedAndPutsItBack) {
  ASSERT_TRUE(AddPort({u"SIM2", u"Sim Monitor", u"Sim"}));
  const auto answering = [](uint32_t status) {
    return [status](const XcvRequest&) -> uint32_t { return status; };
  };
  EXPECT_FALSE(RegisterXcvHandler(u"Sim Monitor", u"Probe", answering(ERROR_SUCCESS)));
  XcvHandler first = RegisterXcvHandler(u"Sim Monitor", u"Probe", answering(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(first);
  PrinterHandle xcv = nullptr;
  ASSERT_TRUE(OpenPrinter(u",XcvPort SIM2", &xcv));
  uint32_t needed = 0;
  EXPECT_EQ(Xcv(xcv, u"Probe", {}, {}, &needed), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(RegisterXcvHandler(u"Sim Monitor", u"Probe", std::move(first)));
  EXPECT_EQ(Xcv(xcv, u"Probe", {}, {}, &needed), ERROR_SUCCESS);
  EXPECT_TRUE(RegisterXcvHandler(u"Sim Monitor", u"Probe", {}));
  EXPECT_EQ(Xcv(xcv, u"Probe", {}, {}, &needed), ERROR_INVALID_FUNCTION);
  ClosePrinter(xcv);
  // The package's own monitor: a stand-in put back leaves its port command as it was.
  XcvHandler own = RegisterXcvHandler(kTcpPortMonitorName, u"DeletePort", answering(ERROR_SUCCESS));
  ASSERT_TRUE(own);
  EXPECT_TRUE(RegisterXcvHandler(kTcpPortMonitorName, u"DeletePort", std::move(own)));
}

}  // namespace
}  // namespace qvk::spool
