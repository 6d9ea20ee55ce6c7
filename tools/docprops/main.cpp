// docprops: opens a print queue's printing preferences as an application's
// Print dialog would: the core-driver stand-in loads QVK7100UI, the plug-in
// adds its pages, and the sheet stays open (visible to uiview) until a user
// closes it.
//   docprops PRINTER [--device] [--apply] [--close]
// --device opens the printer's device properties instead; --apply applies
// the sheet once at once; --close closes it then instead of waiting. It
// prints the pages added and, at the end, the core options the plug-in set.
// Exit code 1 when the queue or the plug-in cannot be opened.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/window_directory.h"
#include "platform/unidrv/core_ui.h"
#include "tools/cli/command_line.h"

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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A print queue's properties through the UI plug-in (QVK_HOST_ROOT)"};
  std::string printer;
  bool device = false, apply = false, close = false;
  app.add_option("printer", printer, "the print queue's name")->required();
  app.add_flag("--device", device, "the device properties instead of the printing preferences");
  app.add_flag("--apply", apply, "apply the sheet once as soon as it is open");
  app.add_flag("--close", close, "close the sheet then instead of waiting for a user");
  if (const auto code = qvk::cli::ParseCommandLine(app, argc, argv)) return *code;

  const ui::WindowDirectoryServer directory;
  unidrv::UiPluginSession session;
  std::string error;
  if (!session.Open({}, unidrv::kUiPluginFile, unidrv::DefaultCoreFeatures(), &error))
    return Fail(error);
  auto run = unidrv::PropertySheetRun::Open(
      session, text::ToUtf16(printer),
      device ? unidrv::SheetKind::Device : unidrv::SheetKind::Document, &error);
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
  return 0;
}
