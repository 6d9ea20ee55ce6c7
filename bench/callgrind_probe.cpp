// The small runs that bench/cardprint_callgrind.sh counts under callgrind,
// each in the simulated machine that QVK_HOST_ROOT names:
//   callgrind_probe sample-bmp FILE   writes the built-in sample side (1324 x 2112)
//                                     as a 24-bit BMP, the photo-like input of cardprint
//   callgrind_probe sample-png FILE   writes the sample side drawn landscape (2112 x 1324)
//                                     as a PNG, the photo side of appprint's card
//   callgrind_probe read-file MB      writes a file of MB megabytes on C: and reads it
//                                     back through the file service (ReadFileBytes)
//   callgrind_probe read-job MB       spools a job of MB megabytes and reads its data
//                                     back (ReadJobData)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "tools/cardprint/sample_card.h"

namespace {

using namespace qvk;

constexpr uint32_t kSideWidth = 1324;
constexpr uint32_t kSideHeight = 2112;
constexpr char16_t kQueue[] = u"Probe Printer";

std::vector<uint8_t> Pattern(size_t megabytes) {
  std::vector<uint8_t> data(megabytes << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  return data;
}

int SampleImage(const char* file, bool landscape) {
  const cardprint::CardSide side =
      landscape ? cardprint::MakeSampleSide(kSideHeight, kSideWidth, "QVK7100 SAMPLE")
                : cardprint::MakeSampleSide(kSideWidth, kSideHeight, "QVK7100 SAMPLE");
  const gdi::Image image{side.width, side.height, 3, side.bgr};
  std::string error;
  const bool written =
      landscape ? gdi::WritePng(file, image, &error) : gdi::WriteBmp(file, image, &error);
  if (!written) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  return 0;
}

int ReadFile(size_t megabytes) {
  const auto data = Pattern(megabytes);
  const std::u16string path = u"C:\\probe.bin";
  if (!files::WriteFileBytes(path, data)) return std::fprintf(stderr, "cannot write\n"), 1;
  const auto back = files::ReadFileBytes(path);
  return back && *back == data ? 0 : (std::fprintf(stderr, "read back differs\n"), 1);
}

int ReadJob(size_t megabytes) {
  const auto data = Pattern(megabytes);
  spool::PrinterInfo2 info;
  info.printerName = kQueue;
  info.portName = u"USB001";
  spool::PrinterHandle printer = nullptr;
  if (!spool::AddPrinter(info) || !spool::OpenPrinter(kQueue, &printer)) return 1;
  const uint32_t job = spool::StartDocPrinter(printer, {u"probe", u"", u"RAW"});
  uint32_t written = 0;
  const bool spooled =
      job != 0 &&
      spool::WritePrinter(printer, data.data(), static_cast<uint32_t>(data.size()), &written) &&
      spool::EndDocPrinter(printer);
  const auto back = spooled ? spool::ReadJobData(kQueue, job) : std::nullopt;
  spool::ClosePrinter(printer);
  return back && *back == data ? 0 : (std::fprintf(stderr, "job data differs\n"), 1);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: callgrind_probe sample-bmp FILE | sample-png FILE | read-file MB | read-job MB\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = argc > 2 ? argv[1] : "";
  if (command == "sample-bmp") return SampleImage(argv[2], false);
  if (command == "sample-png") return SampleImage(argv[2], true);
  if (command == "read-file") return ReadFile(std::strtoul(argv[2], nullptr, 10));
  if (command == "read-job") return ReadJob(std::strtoul(argv[2], nullptr, 10));
  std::fprintf(stderr, "callgrind_probe: %s\n%s",
               argc > 1 ? ("unknown command " + std::string(argv[1])).c_str() : "no command",
               kUsage);
  return 2;
}
