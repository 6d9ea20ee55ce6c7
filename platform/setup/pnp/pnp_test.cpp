/*
 * Runs the Plug and Play layer against a simulated machine with served USB printers and a small
 * staged package, then looks at the results, the spooler's queues and the devices bound to the
 * package. Attach makes a printer present, and Stage puts the package into the store without
 * installing anything, so each test chooses what triggers the install: a direct run, a rescan or a
 * driver update.
 */
#include "platform/setup/pnp/pnp.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/devices/devices.h"
#include "platform/setup/pnp/pnp_testing.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::setup {
namespace {

// Ignores all traffic: these tests need the device to be served, not to answer.
class Silent : public devices::DeviceHandler {
 public:
  void OnWrite(devices::DeviceLink&, std::span<const uint8_t>) override {}
  void OnControl(devices::DeviceLink&, const devices::ControlRequest&) override {}
};

class PnpTest : public test::PackageTest {
 protected:
  void Attach(const std::u16string& name, uint32_t port_number, std::u16string hardware_id) {
    // The instance id is derived from this path: `sim1` comes back as USB\VID_0471&PID_0055\SIM1,
    // which the tests compare.
    const std::u16string path =
        u"\\\\?\\usb#vid_0471&pid_0055#" + name + u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const devices::DeviceParameter port[] = {{u"Port Number", port_number}};
    ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, port, {std::move(hardware_id)}),
              ERROR_SUCCESS);
    // The server is kept in servers_ because the printer must stay served for the whole test to
    // count as present.
    servers_.push_back(devices::DeviceServer::Start(path, handler_));
    ASSERT_TRUE(servers_.back());
  }
  void TearDown() override {
    // The device servers go before the base fixture takes its machine down.
    servers_.clear();
    PackageTest::TearDown();
  }
  std::u16string Stage() {
    PutPackage();
    std::u16string published;
    EXPECT_EQ(StageDriverPackage(test::kPackageInf, &published), ERROR_SUCCESS);
    return published;
  }
  // Declared before servers_, so on destruction the servers go before the handler they were
  // started with.
  Silent handler_;
  std::vector<std::unique_ptr<devices::DeviceServer>> servers_;
};

TEST_F(PnpTest, AnAttachedPrinterOfTheStagedPackageGetsItsDriverAndOneQueue) {
  Attach(u"sim1", 3, u"USBPRINT\\ORBANEQVK7100FP01");
  // No model in the INF lists this id, so the device must be reported without a model.
  Attach(u"sim2", 4, u"USBPRINT\\OTHER");
  const std::u16string published = Stage();
  const auto installs = InstallPresentUsbPrinters(published);
  ASSERT_EQ(installs.size(), 2u);
  // The order of the two entries is not assumed: the one with a model is the matched printer.
  const DeviceInstall& fp = installs[0].model.empty() ? installs[1] : installs[0];
  EXPECT_EQ(fp.instanceId, u"USB\\VID_0471&PID_0055\\SIM1");
  EXPECT_EQ(fp.model, u"ORBANE QVK7100 FP");
  EXPECT_EQ(fp.port, u"USB003");
  EXPECT_EQ(fp.queue, u"ORBANE QVK7100 FP");
  EXPECT_EQ(fp.error, 0u);
  const auto queue = Queue(u"ORBANE QVK7100 FP");
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->portName, u"USB003");
  EXPECT_EQ(spool::FindPort(u"USB003")->monitorName, spool::kUsbPortMonitorName);
  EXPECT_EQ(FindStagedPackage(published)->devices,
            (std::vector<std::u16string>{u"USB\\VID_0471&PID_0055\\SIM1"}));
  // Both models share one install section, but only the attached printer's model may be installed.
  EXPECT_FALSE(spool::FindInstalledDriver(u"ORBANE QVK7100", spool::kEnvironmentX64));

  // Again, and at a rescan: the port has its queue already.
  for (const DeviceInstall& again : InstallPresentUsbPrinters(published)) {
    // Holds for both devices: one already has its queue, the other has no model.
    EXPECT_TRUE(again.queue.empty());
  }
  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  EXPECT_EQ(RescanCount(), 1u);
  // Neither the second run nor the rescan may add a "(Copy 1)" queue.
  EXPECT_EQ(spool::EnumPrinters().size(), 1u);
}

TEST_F(PnpTest, AQueueHeldBackComesAtTheNextRescan) {
  Attach(u"sim1", 1, u"USBPRINT\\ORBANEQVK7100ABCD");
  // One run is held: the direct install below uses it up, so the rescan after it is free to make
  // the queue.
  HoldQueuesBackForTesting(1);
  const std::u16string published = Stage();
  EXPECT_TRUE(InstallPresentUsbPrinters(published)[0].queue.empty());
  EXPECT_FALSE(Queue(u"ORBANE QVK7100"));
  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  ASSERT_TRUE(Queue(u"ORBANE QVK7100"));
  EXPECT_EQ(Queue(u"ORBANE QVK7100")->portName, u"USB001");
}

TEST_F(PnpTest, ADriverUpdateBindsTheDevicesOfTheHardwareId) {
  Attach(u"sim1", 2, u"USBPRINT\\ORBANEQVK7100ABCD");
  // Only writes the files; the update itself has to stage the package.
  PutPackage();
  // Starts as true so that the check below proves the call wrote false.
  bool reboot = true;
  // Must exist before the first update, since calls made without a recorder are not kept.
  DriverUpdateRecorder updates;
  // The id is given in lower case while the device has it in upper case, so the match must ignore
  // case.
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"usbprint\\orbaneqvk7100abcd",
                                                 test::kPackageInf, INSTALLFLAG_FORCE,
                                                 &reboot));
  EXPECT_FALSE(reboot);
  const auto staged = StagedPackages();
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].devices, (std::vector<std::u16string>{u"USB\\VID_0471&PID_0055\\SIM1"}));
  EXPECT_TRUE(Queue(u"ORBANE QVK7100"));
  // The INF is in the store by now, so this call gets past staging and fails only because no
  // present device has the id.
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USBPRINT\\NONE",
                                                  test::kPackageInf, 0, &reboot));
  EXPECT_EQ(sys::GetLastError(), ERROR_NO_SUCH_DEVINST);
  // Both calls are listed in order, the failed one too, with the ids exactly as passed.
  EXPECT_EQ(updates.Calls(),
            (std::vector<DriverUpdateCall>{
                {u"usbprint\\orbaneqvk7100abcd", test::kPackageInf, INSTALLFLAG_FORCE},
                {u"USBPRINT\\NONE", test::kPackageInf, 0}}));
}

TEST_F(PnpTest, OnlyTheRootNodeIsFoundAndReenumerated) {
  DEVINST node = 0;
  EXPECT_EQ(CM_Locate_DevNodeW(&node, u"USB\\VID_0471", CM_LOCATE_DEVNODE_NORMAL),
            CR_NO_SUCH_DEVNODE);
  // 7 is not the root node; the call is refused before counting, so RescanCount stays 0.
  EXPECT_EQ(CM_Reenumerate_DevNode(7, 0), CR_NO_SUCH_DEVNODE);
  EXPECT_EQ(RescanCount(), 0u);
}

}  // namespace
}  // namespace qvk::setup
