#pragma once
// What the engine's tests share: a fresh machine with one printer whose
// spool job receives the engine's output, and records to feed the engine.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/settings/job_records.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"

namespace qvk::test {

class PrinterJobTest : public PrintQueueTest {
 protected:
  void SetUp() override;
  // Ends the spool job (once) and returns every byte it received.
  std::vector<uint8_t> JobData();

  uint32_t job_id_ = 0;
};

settings::DocumentRecord MakeDocument(uint16_t duplex = 1, uint16_t copies = 1,
                                      int16_t collate = 0);
// A small side: planes of `width` x `height`, its settings block filled with `mark`.
settings::PageRecord MakePage(uint16_t width = 16, uint16_t height = 8, uint8_t mark = 0);

// Host paths of the files in the simulated machine's temporary folder.
std::vector<std::filesystem::path> TempFolderFiles();
std::filesystem::path TempFolder();
// Unix permission bits of a file.
unsigned Permissions(const std::filesystem::path& path);

std::vector<uint8_t> Bytes(std::string_view text);
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& block, int times);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace qvk::test
