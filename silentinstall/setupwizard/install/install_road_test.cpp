// A network printer installed as a quiet run installs it, with the package
// as the build makes it: the TCP/IP port set-up makes the port for
// printersim's address, the install thread makes and sets up the queue, and
// appprint prints a card through it with the driver's installed plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/spool/driver_directory.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/testing/child_process.h"
#include "silentinstall/setupwizard/install/install_thread.h"
#include "silentinstall/setupwizard/install/install_thread_fixture.h"
#include "silentinstall/setupwizard/port/tcp_port_setup.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStreamWaitMs = 30'000;

class InstallRoadTest : public test::InstallThreadTest {
 protected:
  // The base class goes first, since it provides the root that the package is copied into.
  void SetUp() override {
    InstallThreadTest::SetUp();
    fs::create_directories(root() / "drive_c");
    fs::copy(qvk::test::BinDir().parent_path() / "package", root() / "drive_c" / "QVK7100Setup",
             fs::copy_options::recursive);
    // The status monitor the thread starts only tells how it was started.
    const std::u16string monitor = std::u16string(test::kInstallerPackageFolder) + u"\\QVK7100SM";
    // The package copy brought the real monitor along; it is removed so that the script can take
    // its name.
    fs::remove(*files::HostPath(monitor));
    // Writes two lines to the log, the command line and then the working folder, which the test
    // compares at its end.
    PutScript(monitor, std::string("{ printf '%s\\n' \"$QVK_COMMAND_LINE\"; pwd; } > \"$") +
                           test::kMonitorLogVariable + "\"\n");
    PutSystemPrograms();
    std::string error;
    printer_ = printersim::SimServer::Start({}, &error);
    ASSERT_TRUE(printer_) << error;
  }
  // Undoes SetUp in reverse, with the base class last.
  void TearDown() override {
    state_.tcpMonitorUi.Free();
    printer_.reset();
    InstallThreadTest::TearDown();
  }

  std::unique_ptr<printersim::SimServer> printer_;
};

TEST_F(InstallRoadTest, ANetworkPrinterIsInstalledOnItsPortAndPrintsACard) {
  const std::u16string address = text::ToUtf16(printer_->addressText());
  state_.quiet = true;
  state_.options[Option::Port] = u"P1";
  state_.options[Option::Ip] = address;
  state_.options[Option::Printer] = u"Card";
  // The port has to exist before the thread runs: this step sets portName, which the thread hands
  // to the print UI as /r and compares with the new queue's port.
  ASSERT_TRUE(InstallTcpPortMonitor(state_, nullptr, false));
  ASSERT_EQ(state_.portName, u"P1");
  NetworkRun();
  state_.setDefaultFlag = true;

  // The thread returns 0 for failed runs too, so only the success flag below tells how it ended.
  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_TRUE(state_.success);
  ExpectCompleted();
  // The last rundll32 run is the one that made the queue. The line ends in a space because the
  // format's final field is filled with an empty string.
  EXPECT_EQ(RunsOf("rundll32").back(),
            "\"C:\\Windows\\System32\\rundll32.exe\" PRINTUI.DLL,PrintUIEntry /if /f "
            "\"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf\" /m \"ORBANE QVK7100\" /b \"Card\" "
            "/r \"P1\" ");
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
  EXPECT_EQ(spool::FindPort(u"P1")->monitorName, spool::kTcpPortMonitorName);
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  // The command line the monitor was started with, then the folder it was started in.
  EXPECT_EQ(WaitForMonitorStart(), (test::Lines{"\"C:\\Windows\\System32\\QVK7100SM.exe\"",
                                         HostSystemFolder().string()}));

  const fs::path description = root() / "card.json";
  std::ofstream(description) << R"({"printer": "Card", "sides": [{"items": [
      {"rect": [100, 100, 400, 300], "color": "#204080"}]}]})";
  // The plug-ins are taken from the version 3 folder of the spooler's driver directory, where the
  // installation put them, so the print also proves that the driver files arrived.
  const auto plugins = spool::PrinterDriverDirectory(spool::kEnvironmentX64);
  ASSERT_TRUE(plugins);
  const auto printed = qvk::test::RunChild(
      {"appprint", description.string(), "--plugin-folder",
       (*files::HostPath(*plugins + u"\\" + spool::kVersion3Folder)).string()},
      qvk::test::kRoadChildTimeout);
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_NE(printed.output.find("sent to the printer"), std::string::npos) << printed.output;
  // The stream may arrive after appprint has ended; without the wait, Streams()[0] could read an
  // empty list.
  ASSERT_TRUE(printer_->AwaitStreams(1, kStreamWaitMs));
  const auto decoded = printersim::DecodeStream(printer_->Streams()[0]);
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  // Decoding without an error is not enough: at least one panel must be in the stream, which shows
  // that the card's image data came through.
  EXPECT_TRUE(std::any_of(decoded.items.begin(), decoded.items.end(), [](const auto& item) {
    return item.kind == printersim::ItemKind::Panel;
  }));
}

}  // namespace
}  // namespace qvk::setup
