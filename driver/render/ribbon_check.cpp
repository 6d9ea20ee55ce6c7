// The ribbon check at the start of a document: working copies of the job's
// settings are brought up to date by the printer information query and
// taken over into the job's settings as the check decides.
#include "driver/render/ribbon_check.h"

#include <memory>
#include <string>

#include "driver/render/oem_pdev.h"
#include "driver/settings/ribbons.h"
#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_words.h"
#include "driver/shared/printerinfo/printer_info.h"
#include "platform/spool/jobs.h"
#include "platform/system/system.h"

namespace qvk::driver {
namespace {

// The status monitor's messages are formatted into this many characters.
constexpr size_t kStatusMessageChars = 1024;

// "<word>/<printer>/", cut to the message buffer as the format would cut it.
bool AskStatusMonitor(std::u16string_view word, std::u16string_view printer) {
  std::u16string message = std::u16string(word) + u"/" + std::u16string(printer) + u"/";
  if (message.size() > kStatusMessageChars - 1) message.resize(kStatusMessageChars - 1);
  return SendStatusMonitorMessage(message, true);
}

// Deletes the job; the last error says why (what the application's StartDoc reports).
bool RefuseJob(OemPdev* pdev, spool::PrinterHandle printer, uint32_t job_id, uint32_t reason) {
  spool::SetJob(printer, job_id, spool::JOB_CONTROL_DELETE);
  pdev->state.jobTotalPages = 0;
  sys::SetLastError(reason);
  return false;
}

// What the printer reports, from the working copy into the job's settings.
void TakePrinterValues(const settings::PrivateDevmode& copy, settings::PrivateDevmode* job) {
  job->DuplexUnitPresent = copy.DuplexUnitPresent;
  job->PrinterRibbonMask = copy.PrinterRibbonMask;
  job->LaminatorSides = copy.LaminatorSides;
  job->PrinterWord1 = copy.PrinterWord1;
  job->LaminatorPresent = copy.LaminatorPresent;
  job->ParallelMode = copy.ParallelMode;
}

}  // namespace

uint64_t RibbonCodeToMask(int32_t code) {
  const int16_t signed_code = static_cast<int16_t>(code);
  return signed_code >= 0 && signed_code < settings::kRibbonCount ? uint64_t{1} << signed_code : 0;
}

bool CheckRibbonAtJobStart(com::DEVOBJ* devobj, uint32_t job_id) {
  return CheckRibbonAtJobStart(devobj, job_id, printerport::PortSettings::RenderingPlugin());
}

bool CheckRibbonAtJobStart(com::DEVOBJ* devobj, uint32_t job_id,
                           const printerport::PortSettings& port_settings) {
  OemPdev* pdev = PdevOf(devobj);
  auto* job_private = devobj ? static_cast<settings::PrivateDevmode*>(devobj->pOEMDM) : nullptr;
  spool::DevMode* job_public = devobj ? devobj->pPublicDM : nullptr;
  if (!pdev || !job_private || !job_public) return true;  // nothing to check against

  spool::DevMode public_copy = *job_public;
  auto private_copy = std::make_unique<settings::PrivateDevmode>(*job_private);

  const auto job = spool::GetJob2(devobj->hPrinter, job_id);
  if (!job) return true;  // the spooler cannot describe the job: it goes on unchecked
  const std::u16string printer = job->printerName;
  const auto query = [&] {
    return QueryPrinterInfo(private_copy.get(), &public_copy, printer, devobj->hPrinter, nullptr,
                            port_settings) == 1;
  };

  if (job_private->AutoRbCheck == 1) {
    // Adapt silently to the installed ribbon.
    if (query() && private_copy->Ribbon != job_private->Ribbon) {
      if (private_copy->Ribbon == settings::kRibbonYmckk) private_copy->RibbonMode = 1;
      // The rules only test the job's DEVMODE for presence; without one from
      // the spooler the device's own stands in, so the new ribbon never goes
      // without its rules.
      const void* job_devmode = job->devMode.size() >= sizeof(spool::DevMode)
                                    ? static_cast<const void*>(job->devMode.data())
                                    : static_cast<const void*>(job_public);
      settings::ApplyRibbonRules(&public_copy, job_devmode, private_copy.get(), job_private);
      *job_private = *private_copy;
    }
    job_public->dmDuplex = public_copy.dmDuplex;
    TakePrinterValues(*private_copy, job_private);
  } else {
    // Ask the user until the installed ribbon is the job's, or the user gives up.
    for (;;) {
      private_copy->AutoRbCheck = 1;  // so that the query reports the installed ribbon
      if (!query()) break;
      job_public->dmDuplex = public_copy.dmDuplex;
      job_private->DuplexUnitPresent = private_copy->DuplexUnitPresent;
      if (private_copy->Ribbon == job_private->Ribbon) break;
      if (!AskStatusMonitor(kRibbonMismatchWord, printer))
        return RefuseJob(pdev, devobj->hPrinter, job_id, kRibbonMismatchRefused);
    }
  }

  if ((RibbonCodeToMask(private_copy->Ribbon) & job_private->SupportedRibbonMask) == 0 &&
      AskStatusMonitor(kUnknownRibbonWord, printer)) {
    return RefuseJob(pdev, devobj->hPrinter, job_id, kUnsupportedRibbonRefused);
  }
  pdev->state.jobTotalPages = job->totalPages;
  return true;
}

}  // namespace qvk::driver
