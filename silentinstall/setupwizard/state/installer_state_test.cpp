/*
 * Checks the installer state from its defaults through the options that switch on its two outputs,
 * the marks file and the setup log. A test fills the options table, calls ApplyLogOptions and then
 * writes a mark or a log line, looking on disk for the result. The order matters: the options must
 * be in place before ApplyLogOptions. The fixture makes the folder that both outputs go to.
 */
#include "silentinstall/setupwizard/state/installer_state.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"
#include "silentinstall/setupwizard/log/marks.h"

namespace qvk::setup {
namespace {

class InstallerStateTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(files::EnsureWindowsFolder(kFolder));
  }
  static constexpr char16_t kFolder[] = u"C:\\Logs";
  static constexpr char16_t kMarks[] = u"C:\\Logs\\marks";
};

TEST_F(InstallerStateTest, StartsAsANewInstallation) {
  InstallerState state;
  EXPECT_EQ(state.connectionType, kConnectionUsb);
  EXPECT_EQ(state.mode, kModeInstall);
  EXPECT_EQ(state.selectedUsbPrinter, -1);
  EXPECT_EQ(state.options[Option::Mode], u"/i");
  EXPECT_EQ(state.options[Option::Quiet], u"");
  EXPECT_FALSE(state.done.IsSet());
  EXPECT_EQ(state.usbPrinterCount, 0u);
  EXPECT_EQ(state.packageDriverVersion, 0u);
}

TEST_F(InstallerStateTest, TheMarksFileNeedsBothMarkAndDir) {
  {
    InstallerState state;
    state.options[Option::Mark] = u"/mark";
    state.ApplyLogOptions();
    EXPECT_FALSE(state.SetMarkIfEnabled(kMarkPrinterExists));
    EXPECT_FALSE(files::FileExists(kMarks));
  }
  {
    InstallerState state;
    state.options[Option::Dir] = kFolder;
    state.ApplyLogOptions();
    EXPECT_FALSE(state.SetMarkIfEnabled(kMarkPrinterExists));
    EXPECT_FALSE(files::FileExists(kMarks));
  }
  InstallerState state;
  state.options[Option::Dir] = kFolder;
  state.options[Option::Mark] = u"/mark";
  state.ApplyLogOptions();
  EXPECT_TRUE(state.SetMarkIfEnabled(kMarkRemovalFinished));
  const auto bytes = files::ReadFileBytes(kMarks);
  ASSERT_TRUE(bytes);
  // A single mark gives two lines, the first of them zero. Order, digit count and CR LF endings
  // are all compared.
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0x00000000\r\n0x00040000\r\n");
}

TEST_F(InstallerStateTest, TheLogGoesToTheDirFolder) {
  InstallerState state;
  state.options[Option::Dir] = kFolder;
  state.ApplyLogOptions();
  state.WriteLog(u"Install: Start time: x", kLogInfo);
  state.log.SaveLogFile();
  EXPECT_TRUE(files::FileExists(u"C:\\Logs\\SetupLog.txt"));
}

}  // namespace
}  // namespace qvk::setup
