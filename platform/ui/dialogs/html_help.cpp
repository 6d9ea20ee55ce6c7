/*
 * Turns help calls into lines of a host root file and reads them back as HelpCall values.
 * HtmlHelpW and HostHelpCalls must agree on the order of the four fields, as the numbers are
 * stored as decimal text without names.
 */
#include "platform/ui/dialogs/html_help.h"

#include <cstdlib>

#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/host_records.h"

namespace qvk::ui {
namespace {

constexpr size_t kHelpFields = 4;  // command, data, process id, file

std::filesystem::path HelpCallsFile() { return HostRecordFolder() / "help" / "calls"; }

// Reads the leading digits; a field without any gives 0.
uint64_t NumberOf(const std::u16string& field) {
  return std::strtoull(text::ToUtf8(field).c_str(), nullptr, 10);
}

}  // namespace

HWND HtmlHelpW(HWND, std::u16string_view file, uint32_t command, uintptr_t data) {
  sys::OutputDebugStringW(u"[help] " + std::u16string(file) + u"\n");
  const std::string record =
      JoinRecord({text::FormatW(u"%u", command), text::ToUtf16(std::to_string(data)),
                  text::FormatW(u"%u", sys::GetCurrentProcessId()), std::u16string(file)});
  // The result is dropped: the caller gets null whether or not the record was written. The
  // existing lines do not matter, as help calls are not numbered or answered.
  AppendRecordLine(HelpCallsFile(), [&](const std::vector<std::string>&) { return record; });
  return nullptr;
}

std::vector<HelpCall> HostHelpCalls() {
  std::vector<HelpCall> calls;
  for (const std::string& line : ReadRecordLines(HelpCallsFile())) {
    const auto fields = SplitRecord(line, kHelpFields);
    // Lines with too few fields are left out, so later calls move up in the result.
    if (fields.size() != kHelpFields) continue;
    calls.push_back({fields[3], static_cast<uint32_t>(NumberOf(fields[0])),
                     static_cast<uintptr_t>(NumberOf(fields[1])),
                     static_cast<uint32_t>(NumberOf(fields[2]))});
  }
  return calls;
}

}  // namespace qvk::ui
