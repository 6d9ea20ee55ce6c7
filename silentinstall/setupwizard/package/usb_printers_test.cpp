#include "silentinstall/setupwizard/package/usb_printers.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/devices/devices.h"
#include "platform/devices/devices_testing.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/setup/pnp/pnp_testing.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/printers.h"
#include "platform/system/byte_order.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/package/usb_device_fixture.h"

namespace qvk::setup {
namespace {

using test::IdDevice;
using test::WithLength;

class UsbPrintersTest : public test::PackageTest {
 protected:
  void SetUp() override {
    test::PackageTest::SetUp();
    state_.installerFolder = test::kInstallerFolder;
    PutPackage(test::PackageInfText(), test::kInstallerPackageFolder);
  }
  // A present USB printer; its interface path.
  std::u16string Attach(std::optional<std::vector<uint8_t>> reply,
                        std::optional<uint32_t> port_number = std::nullopt,
                        std::u16string name = u"") {
    if (name.empty()) name = text::FormatW(u"dev%zu", devices_.size());
    const std::u16string path = u"\\\\?\\usb#vid_0471&pid_0055#" + name +
                                u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    std::vector<devices::DeviceParameter> parameters;
    if (port_number) parameters.push_back({u"Port Number", *port_number});
    EXPECT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, parameters,
                                          {u"USBPRINT\\ORBANEQVK7100ABCD"}),
              ERROR_SUCCESS);
    handlers_.push_back(std::make_unique<IdDevice>(std::move(reply)));
    devices_.push_back(devices::DeviceServer::Start(path, *handlers_.back()));
    EXPECT_TRUE(devices_.back());
    return path;
  }
  void TearDown() override {
    devices_.clear();
    test::PackageTest::TearDown();
  }
  InstallerState state_;
  std::vector<std::unique_ptr<IdDevice>> handlers_;
  std::vector<std::unique_ptr<devices::DeviceServer>> devices_;
};

TEST(DeviceIdText, ALengthEqualToTheReplyIsSkippedAndTheTextEndsWithTheReply) {
  const std::string id = "MFG:ORBANE;MDL:QVK7100";  // the model field last, without ";"
  EXPECT_EQ(DeviceIdText(WithLength(id)), text::ToUtf16(id));
  const std::vector<uint8_t> bare(id.begin(), id.end());
  EXPECT_EQ(DeviceIdText(bare), text::ToUtf16(id));
  std::vector<uint8_t> other_length = {'A', 'B'};  // 0x4142 is not the reply's size: text
  other_length.insert(other_length.end(), id.begin(), id.end());
  EXPECT_EQ(DeviceIdText(other_length), u"AB" + text::ToUtf16(id));
  const std::vector<uint8_t> with_zero = {'M', 'F', 'G', 0, 'X'};
  EXPECT_EQ(DeviceIdText(with_zero), u"MFG");
  EXPECT_EQ(DeviceIdText({}), u"");
}

TEST_F(UsbPrintersTest, TheDeviceIdMatchesTheInfModelOfItsMakerAndModel) {
  struct Case {
    std::u16string_view id;
    bool matches;
  };
  const Case cases[] = {
      {u"MFG:ORBANE;MDL:QVK 7100;CLS:PRINTER;", true},
      {u"MANUFACTURER:ORBANE;MODEL:QVK7100;", true},
      {u"MFG:ORBANE;MODEL:QVK7100;MANUFACTURER:OTHER;", true},  // MFG: first
      {u"CLS:PRINTER;MDL:QVK7100;MFG:ORBANE;", true},
      {u"MFG:ORBANE;MDL:QVK7100", false},  // no ";" after the model: empty
      {u"MFG:ORBANE;", false},
      {u"MDL:QVK7100;", false},
      {u"MFG:orbane;MDL:QVK7100;", false},
      {u"MFG:ORBANE;MDL:QVK7101;", false},
  };
  for (const Case& c : cases) {
    state_.driverModel.clear();
    EXPECT_EQ(MatchInfModel(state_, c.id), c.matches) << text::ToUtf8(c.id);
    EXPECT_EQ(state_.driverModel, c.matches ? u"ORBANE QVK7100" : u"") << text::ToUtf8(c.id);
  }
  // The model named with " FP" matches too; the first in INF order is taken.
  std::string fp_first = test::PackageInfText();
  const std::string fp_line = "\"ORBANE QVK7100 FP\" = QVK7100.Install,ORBANEQVK7100FP01,USBPRINT\\ORBANEQVK7100FP01\r\n";
  fp_first.erase(fp_first.find(fp_line), fp_line.size());
  fp_first.insert(fp_first.find("\"ORBANE QVK7100\""), fp_line);
  PutPackage(fp_first, test::kInstallerPackageFolder);
  EXPECT_TRUE(MatchInfModel(state_, u"MFG:ORBANE;MDL:QVK 7100;CLS:PRINTER;"));
  EXPECT_EQ(state_.driverModel, u"ORBANE QVK7100 FP");
}

TEST_F(UsbPrintersTest, TheTableKeepsTwentyMatchingPrintersWithTheirIds) {
  for (int i = 0; i < 21; ++i) Attach(WithLength("MFG:ORBANE;MDL:QVK7100;CLS:PRINTER;"));
  EnumerateUsbPrinters(state_);
  ASSERT_EQ(state_.usbPrinterCount, 20u);
  for (uint32_t row = 0; row < 20; ++row) {
    EXPECT_EQ(state_.usbPrinters[row].index, row);
    EXPECT_EQ(text::View(state_.usbPrinters[row].deviceId), u"MFG:ORBANE;MDL:QVK7100;CLS:PRINTER;");
  }
  const std::u16string_view instance = text::View(state_.usbPrinters[0].instanceId);
  EXPECT_TRUE(instance.starts_with(u"USB\\VID_0471&PID_0055\\DEV")) << text::ToUtf8(instance);
  EXPECT_TRUE(text::View(state_.usbPrinters[0].interfacePath).starts_with(u"\\\\?\\usb#vid_0471"));
}

TEST_F(UsbPrintersTest, OnlyMatchingAnsweringPrintersEnterAndTheLastGivesTheModel) {
  std::string inf = test::PackageInfText();
  inf.insert(inf.find("[QVK7100.Install]"),
             "\"ORBANE QVK8200\" = QVK7100.Install,ORBANEQVK8200,USBPRINT\\ORBANEQVK8200\r\n");
  PutPackage(inf, test::kInstallerPackageFolder);
  Attach(WithLength("MFG:ORBANE;MDL:QVK7100;"), 1, u"a");
  Attach(std::nullopt, 2, u"b");                        // does not answer the ID request
  Attach(WithLength("MFG:OTHER;MDL:X;"), 3, u"c");      // another maker's
  Attach(WithLength("MFG:ORBANE;MDL:QVK8200;"), 4, u"d");
  EnumerateUsbPrinters(state_);
  ASSERT_EQ(state_.usbPrinterCount, 2u);
  EXPECT_EQ(state_.driverModel, u"ORBANE QVK8200");
  EXPECT_EQ(state_.usbPrinters[1].index, 1u);
  EXPECT_EQ(text::View(state_.usbPrinters[1].deviceId), u"MFG:ORBANE;MDL:QVK8200;");
}

TEST_F(UsbPrintersTest, ATooLongPathOrNoDeviceSetCountsAsNoPrinterAndTheRunGoesOn) {
  Attach(WithLength("MFG:ORBANE;MDL:QVK7100;"), 1, std::u16string(1100, u'x'));
  Attach(WithLength("MFG:ORBANE;MDL:QVK7100;"), 2, u"short");
  EnumerateUsbPrinters(state_);
  EXPECT_EQ(state_.usbPrinterCount, 1u);
  EXPECT_EQ(state_.log.Lines(),
            (std::vector<std::string>{"2>Install: Searching - Usb device path too long\n"}));

  state_.usbPrinterCount = 0;
  devices::FailInterfaceSetsForTesting(true);
  EnumerateUsbPrinters(state_);
  devices::FailInterfaceSetsForTesting(false);
  EXPECT_EQ(state_.usbPrinterCount, 0u);
  EXPECT_EQ(state_.log.Lines().back(), "2>Error: Unexpected exception: 0x1f\n");
}

TEST_F(UsbPrintersTest, ThePortNameComesFromThePortNumber) {
  const std::u16string numbered = Attach(std::nullopt, 1);
  const std::u16string plain = Attach(std::nullopt);
  std::u16string port = u"unchanged";
  ASSERT_TRUE(GetUsbPortName(&port, numbered));
  EXPECT_EQ(port, u"USB001");
  EXPECT_FALSE(GetUsbPortName(&port, plain));
  EXPECT_FALSE(GetUsbPortName(&port, u""));
  char16_t text[kPortNumberChars];
  ASSERT_TRUE(ReadUsbInterfaceValue(kValueSymbolicLink, text, kPortNumberChars, numbered));
  EXPECT_EQ(std::u16string_view(text), numbered);
  ASSERT_TRUE(ReadUsbInterfaceValue(kValueDeviceInstance, text, kPortNumberChars, numbered));
  EXPECT_EQ(std::u16string_view(text), u"USB\\VID_0471&PID_0055\\DEV0");
  char16_t small[4];
  EXPECT_FALSE(ReadUsbInterfaceValue(kValueSymbolicLink, small, 4, numbered));  // larger than it
  EXPECT_TRUE(ReadUsbInterfaceValue(kValuePortNumber, small, 4, numbered));
  EXPECT_FALSE(ReadUsbInterfaceValue(kValueLinked, text, kPortNumberChars, numbered));
}

TEST_F(UsbPrintersTest, AKeyPathOpensNameByName) {
  reg::Key machine;
  ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, u"SOFTWARE\\A\\B", &machine), ERROR_SUCCESS);
  reg::Key software;
  ASSERT_EQ(reg::OpenKey(reg::Hive::LocalMachine, u"SOFTWARE", &software), ERROR_SUCCESS);
  EXPECT_TRUE(OpenKeyPath(software, std::u16string_view(u"A\0B\0\0", 5)));
  EXPECT_FALSE(OpenKeyPath(software, std::u16string_view(u"A\0C\0\0", 5)));
  EXPECT_FALSE(OpenKeyPath(software, std::u16string_view(u"\0", 1)));
}

TEST_F(UsbPrintersTest, TheHardwareIdIsBetweenTheFirstTwoCommasOfTheModelsLine) {
  std::u16string id = u"unchanged";
  ASSERT_TRUE(ReadInfHardwareId(test::kInstallerInf, u"ORBANE QVK7100", &id));
  EXPECT_EQ(id, u"USBPRINT\\ORBANEQVK7100ABCD");
  ASSERT_TRUE(ReadInfHardwareId(test::kInstallerInf, u"Orbane QVK7100 FP", &id));
  EXPECT_EQ(id, u"USBPRINT\\ORBANEQVK7100FP01");
  PutPackage("[ORB]\r\n\"ORBANE QVK7100\" = QVK7100.Install, ORBANEQVK7100ABCD\r\n",
             test::kInstallerPackageFolder);
  id = u"unchanged";
  EXPECT_FALSE(ReadInfHardwareId(test::kInstallerInf, u"ORBANE QVK7100", &id));
  EXPECT_FALSE(ReadInfHardwareId(test::kInstallerInf, u"ORBANE QVK9", &id));
  EXPECT_EQ(id, u"unchanged");
}

TEST_F(UsbPrintersTest, ARescanReenumeratesAndAFailureIsPrinted) {
  EXPECT_TRUE(RescanDevices());
  EXPECT_EQ(RescanCount(), 1u);
  const std::pair<bool, std::string> cases[] = {{true, "CM_Locate_DevNode failed: 13\n"},
                                                {false, "CM_Reenumerate_DevNode failed: 13\n"}};
  for (const auto& [locate, printed] : cases) {
    (locate ? FailLocateForTesting : FailReenumerateForTesting)(0x13);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RescanDevices());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), printed);
    (locate ? FailLocateForTesting : FailReenumerateForTesting)(0);
  }
  EXPECT_EQ(RescanCount(), 1u);
}

TEST_F(UsbPrintersTest, AScanForHardwareChangesRunsPnputilAndIsLogged) {
  PutSystemProgram("pnputil");
  ScanForHardwareChanges(state_);
  EXPECT_EQ(RescanCount(), 1u);
  EXPECT_EQ(state_.log.Lines(), (std::vector<std::string>{"0>Install: Scan for hardware changes.\n"}));
  files::DeleteFileW(u"C:\\Windows\\System32\\pnputil");
  ScanForHardwareChanges(state_);  // the outcome is ignored
  EXPECT_EQ(state_.log.Lines().size(), 2u);
}

// With the simulated printer on USB: pnputil installs it and makes its queue.
class AttachedPrinterTest : public UsbPrintersTest {
 protected:
  void SetUp() override {
    UsbPrintersTest::SetUp();
    PutSystemProgram("pnputil");
    printer_ = std::make_unique<qvk::test::ChildProcess>(
        std::vector<std::string>{"printersim", "serve", "--addr", "auto", "--usb", "1"});
    const std::string ready = printer_->ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  }
  void TearDown() override {
    printer_->Terminate();
    printer_->Wait();
    UsbPrintersTest::TearDown();
  }
  std::unique_ptr<qvk::test::ChildProcess> printer_;
};

TEST_F(AttachedPrinterTest, AUsbAddSeesTheNewQueueOfTheAttachedPrinter) {
  sys::TestClock clock;
  std::vector<std::u16string> queues;
  uint32_t error = 0;
  EXPECT_EQ(AddDriverPackage(state_, &queues, &error), kPackageAddedWithQueues);
  EXPECT_EQ(queues, (std::vector<std::u16string>{u"ORBANE QVK7100"}));
  const auto queue = Queue(u"ORBANE QVK7100");
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->portName, u"USB001");
  EXPECT_EQ(queue->driverName, u"ORBANE QVK7100");
  // The printer is found, with its device ID and port.
  EnumerateUsbPrinters(state_);
  ASSERT_EQ(state_.usbPrinterCount, 1u);
  EXPECT_EQ(text::View(state_.usbPrinters[0].deviceId), u"MFG:ORBANE;MDL:QVK7100;CLS:PRINTER;");
  std::u16string port;
  ASSERT_TRUE(GetUsbPortName(&port, text::View(state_.usbPrinters[0].interfacePath)));
  EXPECT_EQ(port, u"USB001");
}

TEST_F(AttachedPrinterTest, AQueueHeldBackComesWithTheDriverOnlyRunsSecondTry) {
  HoldQueuesBackForTesting(1);
  PutSystemProgram("rundll32");
  sys::TestClock clock;
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  const auto lines = state_.log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0>Install: Adding - Fail:  remaining retries: 1\n"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "0>Install: Adding - Success to add driver by pnputil\n"),
            lines.end());
  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(Queue(u"ORBANE QVK7100"));
}

}  // namespace
}  // namespace qvk::setup
