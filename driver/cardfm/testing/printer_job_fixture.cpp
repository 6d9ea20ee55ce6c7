#include "driver/cardfm/testing/printer_job_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/files/paths.h"

namespace qvk::test {

void PrinterJobTest::SetUp() {
  PrintQueueTest::SetUp();
  job_id_ = spool::StartDocPrinter(printer_, {u"card"});
  ASSERT_NE(job_id_, 0u);
}

std::vector<uint8_t> PrinterJobTest::JobData() {
  spool::EndDocPrinter(printer_);
  return spool::ReadJobData(u"Card Printer", job_id_).value_or(std::vector<uint8_t>{});
}

settings::DocumentRecord MakeDocument(uint16_t duplex, uint16_t copies, int16_t collate) {
  settings::DocumentRecord document{};
  const char16_t name[] = u"card.doc";
  std::memcpy(document.DocName, name, sizeof name);
  document.Duplex = duplex;
  document.Copies = copies;
  document.Collate = collate;
  return document;
}

settings::PageRecord MakePage(uint16_t width, uint16_t height, uint8_t mark) {
  settings::PageRecord page{};
  page.Width = page.PlaneWidth = page.StripWidth = width;
  page.Height = page.PlaneHeight = height;
  std::memset(&page.Graphic, mark, sizeof page.Graphic);
  return page;
}

std::filesystem::path TempFolder() {
  return *files::HostPath(files::KnownFolderPath(files::KnownFolder::Temp));
}

std::vector<std::filesystem::path> TempFolderFiles() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), ec)) {
    found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

unsigned Permissions(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& block, int times) {
  std::vector<uint8_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace qvk::test
