// docprops: opens a print queue's printing preferences as an application's
// Print dialog would: the core-driver stand-in loads QVK7100UI, the plug-in
// adds its pages, and the sheet stays open (visible to uiview) until a user
// closes it. OK stores the edited settings as the queue's own; Cancel
// stores nothing.
//   docprops PRINTER [--device] [--no-permission] [--apply] [--close]
//   docprops PRINTER --fields | --bytes OFFSET:LENGTH
// --device opens the printer's device properties instead; --no-permission
// opens it as for a user who may not change the settings; --apply applies
// the sheet once at once; --close closes it then instead of waiting. It
// prints the pages added and, at the end, the core options the plug-in set
// and how the sheet ended. --fields prints the queue's stored settings, the
// plug-in record's named fields and the public fields, one "name=value" a
// line; --bytes the stored record's bytes in hex.
// Exit code 1 when the queue or the plug-in cannot be opened.
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "driver/settings/private_devmode.h"
#include "platform/com/print_oem_ui.h"
#include "platform/spool/printers.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "platform/unidrv/ui/core_ui.h"

namespace {

using namespace qvk;
constexpr int kFailed = 1;

int Fail(const std::string& error) {
  std::fprintf(stderr, "docprops: %s\n", error.c_str());
  return kFailed;
}

void RunUntilClosed(unidrv::PropertySheetRun& run) {
  ui::MSG msg;
  while (!run.Closed() && ui::GetMessageW(&msg)) {
    if (!ui::IsDialogMessageW(run.sheet(), msg)) ui::DispatchMessageW(msg);
  }
}

// The queue's stored settings: the public part and the plug-in's record
// right after it, as the printing preferences store them.
struct StoredSettings {
  spool::DevMode publicDm{};
  std::vector<uint8_t> record;
};

std::optional<StoredSettings> LoadStoredSettings(const std::string& printer, std::string* error) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(text::ToUtf16(printer), &handle)) {
    *error = "no printer named \"" + printer + "\"";
    return std::nullopt;
  }
  const auto info = spool::GetPrinter2(handle);
  spool::ClosePrinter(handle);
  StoredSettings stored;
  const size_t record_at = sizeof(spool::DevMode);
  if (!info || info->devMode.size() < record_at + settings::kPrivateDevmodeSize) {
    *error = "the queue \"" + printer + "\" holds no settings of the plug-in";
    return std::nullopt;
  }
  std::memcpy(&stored.publicDm, info->devMode.data(), sizeof(stored.publicDm));
  stored.record.assign(info->devMode.begin() + record_at,
                       info->devMode.begin() + record_at + settings::kPrivateDevmodeSize);
  spool::OemDmExtraHeader header;
  std::memcpy(&header, stored.record.data(), sizeof(header));
  if (header.dwSize != settings::kPrivateDevmodeSize ||
      header.dwSignature != settings::kPrivateSignature) {
    *error = "the queue \"" + printer + "\" holds no settings of the plug-in";
    return std::nullopt;
  }
  return stored;
}

// A named field's value: the number of a 1-, 2-, 4- or 8-byte field, the
// hex bytes of a short one, the size of a long one (--bytes shows those).
constexpr uint32_t kHexFieldMax = 16;
std::string FieldValue(const uint8_t* bytes, uint32_t size) {
  uint64_t value = 0;
  if (size == 1 || size == 2 || size == 4 || size == 8) {
    std::memcpy(&value, bytes, size);  // little-endian, as the record is
    return std::to_string(value);
  }
  if (size > kHexFieldMax) return "<" + std::to_string(size) + " bytes>";
  std::string hex;
  char pair[4];
  for (uint32_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    hex += pair;
  }
  return hex;
}

void PrintFields(const StoredSettings& stored) {
  settings::PrivateFieldTable table{};
  settings::BuildPrivateFieldTable(&table);
  for (const auto& slot : table.slots) {
    if (slot.name[0] == 0 || slot.offset + uint64_t{slot.size} > stored.record.size()) continue;
    const std::string name(slot.name, strnlen(slot.name, sizeof slot.name));
    std::printf("%s=%s\n", name.c_str(),
                FieldValue(stored.record.data() + slot.offset, slot.size).c_str());
  }
  const spool::DevMode& dm = stored.publicDm;
  const std::pair<const char*, int16_t> numbers[] = {
      {"dmOrientation", dm.dmOrientation},
      {"dmPaperSize", dm.dmPaperSize},
      {"dmPaperLength", dm.dmPaperLength},
      {"dmPaperWidth", dm.dmPaperWidth},
      {"dmScale", dm.dmScale},
      {"dmCopies", dm.dmCopies},
      {"dmDefaultSource", dm.dmDefaultSource},
      {"dmPrintQuality", dm.dmPrintQuality},
      {"dmColor", dm.dmColor},
      {"dmDuplex", dm.dmDuplex},
      {"dmYResolution", dm.dmYResolution},
      {"dmCollate", dm.dmCollate},
  };
  for (const auto& [name, value] : numbers) std::printf("%s=%d\n", name, value);
  std::printf("dmFormName=%s\n", text::ToUtf8(std::u16string(text::View(dm.dmFormName))).c_str());
}

// OFFSET:LENGTH, both decimal.
std::optional<std::pair<size_t, size_t>> ParseRange(const std::string& text) {
  size_t offset = 0, length = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%zu:%zu%n", &offset, &length, &used) != 2 ||
      used != static_cast<int>(text.size())) {
    return std::nullopt;
  }
  return std::make_pair(offset, length);
}

int PrintStored(const std::string& printer, bool fields, const std::string& range_text) {
  std::string error;
  const auto stored = LoadStoredSettings(printer, &error);
  if (!stored) return Fail(error);
  if (fields) {
    PrintFields(*stored);
    return 0;
  }
  const auto range = ParseRange(range_text);
  if (!range || range->first > stored->record.size() ||
      range->second > stored->record.size() - range->first) {
    return Fail("--bytes " + range_text + " lies outside the " +
                std::to_string(stored->record.size()) + "-byte record");
  }
  std::string hex;
  char pair[4];
  for (size_t i = 0; i < range->second; ++i) {
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", stored->record[range->first + i]);
    hex += pair;
  }
  std::printf("%s\n", hex.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A print queue's properties through the UI plug-in (QVK_HOST_ROOT)"};
  std::string printer, bytes;
  bool device = false, no_permission = false, apply = false, close = false, fields = false;
  app.add_option("printer", printer, "the print queue's name")->required();
  app.add_flag("--device", device, "the device properties instead of the printing preferences");
  app.add_flag("--no-permission", no_permission,
               "as for a user who may not change the settings (DM_NOPERMISSION)");
  app.add_flag("--apply", apply, "apply the sheet once as soon as it is open");
  app.add_flag("--close", close, "close the sheet then instead of waiting for a user");
  auto* fields_option =
      app.add_flag("--fields", fields, "print the queue's stored settings, one field a line");
  app.add_option("--bytes", bytes, "print bytes of the stored record in hex")
      ->type_name("OFFSET:LENGTH")
      ->check([](const std::string& text) {
        return ParseRange(text) ? std::string() : std::string("takes OFFSET:LENGTH in decimal");
      })
      ->excludes(fields_option);
  if (const auto code = qvk::cli::ParsePosixArguments(app, argc, argv)) return *code;
  if (const auto code = qvk::cli::RefuseUnreadableMachine("docprops")) return *code;
  if (fields || !bytes.empty()) return PrintStored(printer, fields, bytes);

  const ui::WindowDirectoryServer directory;
  const ui::DesktopDisplay desktop;  // the sheet on the desktop, when there is one
  unidrv::UiPluginSession session;
  std::string error;
  if (!session.Open({}, unidrv::kUiPluginFile, unidrv::DefaultCoreFeatures(), &error))
    return Fail(error);
  auto run = unidrv::PropertySheetRun::Open(
      session, text::ToUtf16(printer),
      device ? unidrv::SheetKind::Device : unidrv::SheetKind::Document, &error,
      no_permission ? com::DM_NOPERMISSION : 0);
  if (!run) return Fail(error);
  std::printf("sheet: %s\n", text::ToUtf8(ui::GetWindowTextW(run->sheet())).c_str());
  for (const auto& page : run->pages()) {
    std::printf("page: %u %s\n", page.templateId, text::ToUtf8(page.title).c_str());
  }
  std::fflush(stdout);
  if (apply && !ui::PropertySheetApply(run->sheet())) return Fail("a page refused the apply");
  if (!close) RunUntilClosed(*run);
  run->Close();
  for (const auto& call : session.SetOptionsCalls()) {
    std::string line = "options:";
    for (const auto& [feature, option] : call.pairs) line += " " + feature + "=" + option;
    std::printf("%s\n", line.c_str());
  }
  if (!device) {
    std::printf("result: %s\n", !run->Accepted() ? "cancel, nothing stored"
                                : run->Stored()  ? "OK, settings stored"
                                                 : "OK, the settings could not be stored");
  }
  if (run->Accepted() && !run->Stored()) return Fail("cannot store the settings of " + printer);
  return 0;
}
