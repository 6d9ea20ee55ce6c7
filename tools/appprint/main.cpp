// appprint: prints a card description as an application would: through the
// core driver and the rendering plug-in zp380 into a print queue's job, and
// writes the job's data to a file.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "driver/render/document_flow.h"
#include "driver/render/ribbon_check.h"
#include "platform/gdi/font.h"
#include "platform/process/module.h"
#include "platform/spool/error_text.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/unidrv/core_driver.h"
#include "tools/appprint/card_description.h"
#include "tools/appprint/hold_notice.h"
#include "tools/appprint/job_outcome.h"
#include "tools/appprint/page_fit.h"

namespace {

using namespace qvk;

using appprint::kExitFailed;

int Fail(const std::string& message) {
  std::fprintf(stderr, "appprint: %s\n", message.c_str());
  return kExitFailed;
}

// What failed, in the words of the description and of the job.
std::string PrintFailure(const unidrv::PrintResult& result, const std::string& card) {
  if (result.startDocError == driver::kUnsupportedRibbonRefused)
    return "the printer's ribbon is not one this driver supports: the job was cancelled";
  if (result.startDocError == driver::kRibbonMismatchRefused)
    return "the printer's ribbon is not the job's: the job was cancelled";
  if (result.endDocError == driver::kSideNotSentRefused)
    return "a card side did not reach the print job whole: the job was cancelled";
  if (result.failedItem) {
    const auto& place = *result.failedItem;
    const std::string side = "/sides/" + std::to_string(place.page);
    return card + ": " +
           (place.item ? side + "/items/" + std::to_string(*place.item) : side + "/background") +
           ": could not be drawn";
  }
  return "printing failed: " + result.error;
}

// One warning for each font of the description that the host does not have.
void WarnOfSubstitutedFonts(const appprint::CardDescription& description) {
  std::set<std::u16string> warned;
  for (const auto& side : description.sides) {
    for (const auto& item : side.items) {
      const auto* text = std::get_if<unidrv::DrawText>(&item);
      if (!text || !gdi::IsSubstitutedFace(text->face) || !warned.insert(text->face).second)
        continue;
      std::fprintf(stderr, "appprint: warning: font \"%s\" is not installed: \"%s\" is used\n",
                   text::ToUtf8(text->face).c_str(),
                   text::ToUtf8(gdi::HostFamilyFor(text->face)).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine command_line{
      "Prints a card description through the core driver and zp380 into a print job."};
  std::string card, printer_name, out, plugin_folder;
  int band_lines = unidrv::kDefaultBandLines;
  command_line.Add("CARD", card, "the card description (JSON)").Required();
  command_line.Add("--printer", printer_name,
                   "the print queue (default: the description's \"printer\")");
  command_line.Add("--out", out, "the file that receives the job's data");
  command_line.Add("--band-lines", band_lines, "lines per band").InRange(1, 4096);
  command_line
      .Add("--plugin-folder", plugin_folder,
           "the folder of zp380 and the libraries it loads beside itself (default: appprint's own)")
      .ExistingDirectory();
  if (const auto code = command_line.Parse(argc, argv)) return *code;
  if (const auto code = cli::RefuseUnreadableMachine("appprint")) return *code;

  std::string error;
  auto description = appprint::ReadCardDescription(card, &error);
  if (!description) return Fail(error);
  WarnOfSubstitutedFonts(*description);
  if (!printer_name.empty()) description->printer = text::ToUtf16(printer_name);
  if (description->printer.empty())
    return Fail("no printer: give --printer or \"printer\" in the description");

  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(description->printer, &printer)) {
    return Fail(
        spool::DescribeOpenFailure(text::ToUtf8(description->printer), sys::GetLastError()));
  }
  const std::vector<uint8_t> base = appprint::QueueDevMode(printer);
  spool::ClosePrinter(printer);

  auto document = appprint::BuildDocument(*description, base,
                                          std::filesystem::path(card).parent_path(), &error);
  if (!document) return Fail(card + ": " + error);
  const appprint::PageFit fit = appprint::CheckPageFit(*document);
  for (const auto& outside : fit.outside)
    std::fprintf(stderr, "appprint: warning: %s: %s\n", card.c_str(),
                 appprint::Describe(outside).c_str());
  // A blank card is printed as asked, and the job's line says why it is blank.
  const std::string blank = fit.sidesWithoutInk.empty()
                                ? std::string()
                                : "; " + appprint::DescribeSidesWithoutInk(fit.sidesWithoutInk);
  document->name = text::ToUtf16(std::filesystem::path(card).filename().string());

  unidrv::PrintOptions options;
  options.pluginFolder =
      plugin_folder.empty() ? process::OwnModuleFolder() : std::filesystem::path(plugin_folder);
  options.bandLines = band_lines;
  // The job's data is copied before the job ends: once it went to the
  // printer, a queue that keeps no printed jobs has let it go.
  options.jobCopy = out;
  // A job held for the printer's error says so while appprint waits.
  appprint::HoldNotice hold_notice(description->printer, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  options.jobStarted = [&](uint32_t job_id) { hold_notice.Watch(job_id); };
  const unidrv::PrintResult result = unidrv::PrintDocument(std::move(*document), options);
  hold_notice.Stop();  // its line comes before the job's last
  if (!result.ok) return Fail(PrintFailure(result, card));
  if (!result.jobCopyError.empty()) return Fail(out + ": " + result.jobCopyError);
  // The spooler has offered the ended job to its port before EndDocPrinter
  // returned, and said how it ended: sent only when it went to the printer.
  const appprint::JobOutcome outcome =
      appprint::DescribeEndedJob(description->printer, result.jobId, result.jobStatus, blank);
  if (outcome.exitCode == kExitFailed) return Fail(outcome.words);
  std::printf("%s\n", outcome.words.c_str());
  return outcome.exitCode;
}
