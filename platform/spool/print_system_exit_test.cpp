// The print system stays usable while the process exits: a static object
// made before the spooler's first use is destroyed after the spooler's own
// function-level state would be, and its destructor still opens a queue,
// lists its jobs, asks its port's monitor for the port's configuration and
// closes both (the sanitizer build reports a use after free here when that
// state is destroyed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr char16_t kQueue[] = u"Card Printer";
constexpr char16_t kPort[] = u"IP_127.0.0.9";

// The queue's port configuration through its monitor; false when it cannot be read.
bool ReadPortConfig() {
  PrinterHandle xcv = nullptr;
  if (!OpenPrinter(std::u16string(kXcvPortPrefix) + kPort, &xcv)) return false;
  TcpPortConfig config{};
  uint32_t needed = 0, status = 0;
  const bool read = XcvData(xcv, u"GetConfig", {},
                            {reinterpret_cast<uint8_t*>(&config), sizeof config}, &needed, &status);
  return ClosePrinter(xcv) && read && status == ERROR_SUCCESS;
}

class LooksAtAQueueAtExit {
 public:
  ~LooksAtAQueueAtExit() {
    if (root_.empty()) return;
    PrinterHandle printer = nullptr;
    if (!OpenPrinter(kQueue, &printer)) std::abort();
    EnumJobs(printer, 0, 1);
    if (!ClosePrinter(printer) || !ReadPortConfig()) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void Arm(const std::filesystem::path& root) { root_ = root; }

 private:
  std::filesystem::path root_;
};

LooksAtAQueueAtExit g_looks_at_a_queue_at_exit;

TEST(PrintSystemAtExit, AStaticObjectLooksAtAQueueAfterTheTestsEnd) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("qvk-print-system-exit-test-" + std::to_string(::getpid()));
  ASSERT_EQ(::setenv("QVK_HOST_ROOT", root.c_str(), 1), 0);
  TcpPortConfig config{};
  text::CopyBounded(config.portName, kPort);
  text::CopyBounded(config.printerAddress, u"127.0.0.9");
  ASSERT_TRUE(AddConfiguredPort(kTcpPortMonitorName, kPort,
                                {reinterpret_cast<const uint8_t*>(&config), sizeof config}));
  PrinterInfo2 queue;
  queue.printerName = kQueue;
  queue.portName = kPort;
  ASSERT_TRUE(AddPrinter(queue));
  g_looks_at_a_queue_at_exit.Arm(root);
  PrinterHandle printer = nullptr;
  ASSERT_TRUE(OpenPrinter(kQueue, &printer));
  EXPECT_TRUE(EnumJobs(printer, 0, 1).empty());
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_TRUE(ReadPortConfig());
}

}  // namespace
}  // namespace qvk::spool
