/*
 * Checks how a print queue's port name is turned into a PortKind and what opening does for ports
 * that have no device behind them. Each test registers queues, and ports where needed, with the
 * spooler layer and then asks a PrinterPort about them by queue name. A port that is not listed is
 * Unknown and still opens with result 1, while a listed port that matches nothing has no kind and
 * fails the open.
 */
#include <gtest/gtest.h>

#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::printerport {
namespace {

using test::AnsweringPrinterSettings;

class PortKindTest : public test::PortTest {
 protected:
  // Adds the queue only. Its port stays unlisted until a test calls AddPort, which is what
  // separates Unknown from no kind at all.
  void Queue(std::u16string_view printer, std::u16string_view port) {
    spool::PrinterInfo2 info;
    info.printerName = std::u16string(printer);
    info.portName = std::u16string(port);
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  PrinterPort port_{AnsweringPrinterSettings()};
};

TEST_F(PortKindTest, KindFollowsThePrefixTheMonitorOrTheDescription) {
  struct Case {
    const char16_t* port;
    const char16_t* monitor;  // null: the port is not listed
    const char16_t* description;
    // Empty means the port is listed but neither its monitor nor its description matches exactly;
    // a trailing space or a shortened text is enough for that.
    std::optional<PortKind> kind;
  } cases[] = {
      {u"USB001", nullptr, nullptr, PortKind::Usb},
      {u"USB1", nullptr, nullptr, PortKind::Usb},
      {u"LPT1:", u"Local Port", u"Local Port", PortKind::Lpt},
      {u"COM3:", nullptr, nullptr, PortKind::Com},
      {u"usb002", u"USB Monitor", u"Virtual printer port for USB", std::nullopt},  // case-sensitive
      {u"usb003", nullptr, nullptr, PortKind::Unknown},
      {u"IP_10.0.0.1", u"QVK7100 TCP/IP Port Monitor", u"Another text", PortKind::TcpIp},
      {u"NET1", u"Other Monitor", u"QVK7100 TCP/IP Port", PortKind::TcpIp},
      {u"HID1", u"K930 HID Port Monitor", u"", PortKind::Hid},
      {u"HID2", u"Other Monitor", u"K930 HID Port", PortKind::Hid},
      {u"NET2", u"QVK7100 TCP/IP Port Monitor ", u"QVK7100 TCP/IP Port ", std::nullopt},
      {u"NET3", u"", u"QVK7100 TCP/IP", std::nullopt},
      {u"FILE:", u"Local Port", u"Print to File", std::nullopt},
      {u"Nowhere", nullptr, nullptr, PortKind::Unknown},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.monitor) {
      ASSERT_TRUE(spool::AddPort({c.port, c.monitor, c.description}));
    }
    // Gives each row a queue of its own, from "Queue A" to "Queue N" for the 14 rows, so that no
    // row finds the port of an earlier one.
    const std::u16string printer = u"Queue " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    Queue(printer, c.port);
    std::u16string port_name;
    EXPECT_EQ(port_.FindPortKind(printer, &port_name), c.kind) << text::ToUtf8(c.port);
    // The port name is filled in even where no kind was found, as for FILE:.
    EXPECT_EQ(port_name, c.port);
  }
}

TEST_F(PortKindTest, OpeningLptComAndUnknownPorts) {
  Queue(u"Parallel", u"LPT1:");
  Queue(u"Serial", u"COM1:");
  Queue(u"Elsewhere", u"Nowhere");
  struct Case {
    const char16_t* printer;
    int32_t result;
    PortHandle handle;
    PortKind kind;
    const char16_t* port;
  } cases[] = {
      {u"Parallel", 0, kInvalidPortHandle, PortKind::Unknown, u"LPT1:"},
      {u"Serial", 0, kInvalidPortHandle, PortKind::Unknown, u"COM1:"},
      {u"Elsewhere", 1, 1234, PortKind::Unknown, u"Nowhere"},  // the handle is left as it was
  };
  for (const auto& c : cases) {
    // The handle and the kind start with values the open would not produce here, so a result left
    // untouched can be told from one that was set.
    PortHandle handle = 1234;
    PortKind kind = PortKind::Hid;
    std::u16string name;
    EXPECT_EQ(port_.OpenPrinterPort(c.printer, handle, kind, &name), c.result);
    EXPECT_EQ(handle, c.handle);
    // A failed open of LPT or COM leaves the kind as it was, so it is compared only on success.
    if (c.result) {
      EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(name, c.port);
  }
  for (const PortKind kind : {PortKind::Unknown, PortKind::Lpt, PortKind::Com}) {
    PortHandle handle = 1234;
    const uint8_t byte[] = {1};
    int32_t written = 7;
    auto reply = PortReply::Allocate();
    EXPECT_EQ(port_.PortWrite(handle, kind, byte, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(port_.PortRead(handle, kind, reply), 0);
    EXPECT_EQ(port_.PortExchange(handle, kind, byte, reply, 0), 0);
    // Comes last in the loop because closing sets the handle to invalid, though it reports 0 for
    // these kinds.
    EXPECT_EQ(port_.PortClose(handle, kind), 0);
  }
}

TEST_F(PortKindTest, QueuesThatCannotBeReadFailTheOpen) {
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  EXPECT_EQ(port_.OpenPrinterPort(u"", handle, kind), 0);
  EXPECT_EQ(port_.OpenPrinterPort(u"No Such Queue", handle, kind), 0);
  Queue(u"Card", u"Nowhere");
  // The failure hits the next GetPrinter call, so it has to be set right before the open that
  // should meet it.
  spool::FailNextCall("GetPrinter", qvk::ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(port_.OpenPrinterPort(u"Card", handle, kind), 0);
  ASSERT_TRUE(spool::AddPort({u"FILE:", u"Local Port", u"Print to File"}));
  Queue(u"File", u"FILE:");
  EXPECT_EQ(port_.OpenPrinterPort(u"File", handle, kind), 0);
}

// Only the copy for the caller is cut; the lookup uses all 300 characters. The name has no known
// prefix and is not listed, which makes it Unknown.
TEST_F(PortKindTest, ThePortNameIsCutTo259Characters) {
  const std::u16string long_name(300, u'P');
  Queue(u"Long", long_name);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Usb;
  std::u16string name;
  EXPECT_EQ(port_.OpenPrinterPort(u"Long", handle, kind, &name), 1);
  EXPECT_EQ(kind, PortKind::Unknown);
  EXPECT_EQ(name, long_name.substr(0, 259));
}

}  // namespace
}  // namespace qvk::printerport
