// A format engine for the document flow's tests: the nine Z exports record
// every call in order and accept it (unless a test makes a side's stream or
// the job's end fail: FailEndPage, FailEndJob). The test reads the record through the
// same loaded module (RecordedEngineCalls) and learns the module's handle
// (RecordingEngineHandle), so that a plug-in state can be told this module's
// folder is its own. With QVK_RECORDED_MASKS naming a file, every strip's
// mask is appended to it as u32 line width, u32 lines, then the mask bytes
// (for tests that run the plug-in in another process).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/cardfm/module/exports.h"
#include "driver/settings/job_records.h"
#include "platform/process/module.h"
#include "platform/text/text.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvk;

// Byte counts the engine reports, distinct per call so that sums can be checked.
constexpr int kStartDocBytes = 100, kEndPageBytes = 10, kEndDocBytes = 1000;

std::string& Log() {
  static std::string log;
  return log;
}
void Record(const std::string& call) { Log() += call + ";"; }

uint32_t g_strip_width = 0;  // of the side started last
int g_failing_end_page = 0;  // the ZEndPage (from 1) whose stream is cut; 0: none
int g_end_pages = 0;
int g_last_error = 0;
bool g_fail_end_job = false;
// Bytes per pixel of the strips to sum (SetStripBytesPerPixel); 0: none.
uint32_t g_strip_pixel_bytes = 0;
std::string& StripSums() {
  static std::string sums;
  return sums;
}

// FNV-1a over the strip, so that tests can tell equal sides from changed ones.
void SumStrip(const uint8_t* strip, uint32_t lines) {
  if (!strip || g_strip_pixel_bytes == 0) return;
  uint64_t sum = 1469598103934665603ull;
  const size_t bytes = size_t{g_strip_width} * lines * g_strip_pixel_bytes;
  for (size_t i = 0; i < bytes; ++i) sum = (sum ^ strip[i]) * 1099511628211ull;
  StripSums() += std::to_string(sum) + ";";
}

void AppendMask(const uint8_t* mask, uint32_t lines) {
  const char* file = std::getenv("QVK_RECORDED_MASKS");
  if (!file || !mask) return;
  if (std::FILE* out = std::fopen(file, "ab")) {
    const uint32_t header[2] = {g_strip_width, lines};
    std::fwrite(header, sizeof header, 1, out);
    std::fwrite(mask, 1, size_t{g_strip_width} * lines, out);
    std::fclose(out);
  }
}

}  // namespace

QVK_EXPORT int ZStartJob() {
  Record("ZStartJob");
  return 1;
}
QVK_EXPORT int ZStartDoc(const settings::DocumentRecord* document, spool::PrinterHandle printer,
                         uint64_t) {
  Record("ZStartDoc(" + (document ? text::ToUtf8(text::View(document->DocName)) : std::string()) +
         (printer ? ",printer" : ",no printer") + ")");
  return kStartDocBytes;
}
// The page's settings block shows by its optionLevel, which the tests set per side.
QVK_EXPORT int ZStartPage(const settings::PageRecord* page) {
  Record("ZStartPage(" + (page ? std::to_string(page->Graphic.optionLevel) : std::string()) + ")");
  g_strip_width = page ? page->StripWidth : 0;
  return 1;
}
// How the page output cuts and turns the side is its own tests' concern.
QVK_EXPORT int ZOutputStrip(const uint8_t* strip, int, uint32_t line_count, uint8_t* mask_strip) {
  Record("ZOutputStrip");
  SumStrip(strip, line_count);
  AppendMask(mask_strip, line_count);
  return 1;
}
QVK_EXPORT int ZEndPage(int last_side) {
  Record("ZEndPage(" + std::to_string(last_side) + ")");
  if (++g_end_pages == g_failing_end_page) g_last_error = cardfm::kSideNotSentError;
  return kEndPageBytes;
}
QVK_EXPORT int ZEndDoc() {
  Record("ZEndDoc");
  return kEndDocBytes;
}
QVK_EXPORT int ZEndJob() {
  Record("ZEndJob");
  return g_fail_end_job ? 0 : 1;
}
QVK_EXPORT int ZAbortJob() {
  Record("ZAbortJob");
  return 1;
}
QVK_EXPORT int ZGetLastError() { return g_last_error; }

QVK_EXPORT const char* RecordedEngineCalls() { return Log().c_str(); }
QVK_EXPORT void ClearRecordedEngineCalls() {
  Log().clear();
  StripSums().clear();
  g_failing_end_page = g_end_pages = g_last_error = 0;
  g_fail_end_job = false;
}
// The `side`-th ZEndPage from now (from 1) leaves kSideNotSentError as the last error.
QVK_EXPORT void FailEndPage(int side) {
  g_end_pages = 0;
  g_failing_end_page = side;
}
// ZEndJob answers 0, as when the job's extra copies could not be sent.
QVK_EXPORT void FailEndJob() { g_fail_end_job = true; }
// The strips' sums, one per strip; only strips of `bytes` per pixel are summed.
QVK_EXPORT const char* RecordedStripSums() { return StripSums().c_str(); }
QVK_EXPORT void SetStripBytesPerPixel(uint32_t bytes) { g_strip_pixel_bytes = bytes; }
QVK_EXPORT const void* RecordingEngineHandle() { return process::OwnModuleHandle(); }
