/*
 * Fills the job record of one flush from four sources: the public DEVMODE, the private settings,
 * the plug-in's running state and the queue's printer information. BuildJobRecord clears and
 * frames the record before it looks for them, so an early return still leaves a defined result.
 * Later steps lean on earlier ones: the device name stands in as printer name until the queue's
 * name replaces it, and the duplex value decides which side's settings are copied. Small helpers
 * bound the reading and writing of text fields.
 */
#include "driver/render/job_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "driver/render/oem_pdev.h"
#include "driver/shared/helpers/system_helpers.h"
#include "platform/files/paths.h"

namespace qvk::driver {

namespace {

constexpr uint8_t kColorLetter = 'C', kMonoLetter = 'M';
constexpr uint16_t kColorMode = 2;
// The one duplex value without a back side; with any other value, 0 included, the sides alternate
// by page number.
constexpr uint32_t kOneSided = 1;
// Field limits of the document record, in characters.
constexpr size_t kDocumentRecordNameChars = 63;
constexpr size_t kUserNameChars = 255;

// A zero-terminated UTF-16 field read at most `limit` characters.
std::u16string_view FieldText(const char16_t* field, size_t limit) {
  // The limit is tested before the character, so a full field without a terminator is not read
  // past its end.
  size_t n = 0;
  while (n < limit && field[n] != 0) ++n;
  return {field, n};
}

// Copies at most `limit` characters (and at most the field less its terminator).
template <size_t N>
void PutText(char16_t (&field)[N], std::u16string_view text, size_t limit) {
  // N - 1 keeps the last element zero, so the stored text is always terminated: a field of 4 takes
  // 3 characters of a longer text.
  const size_t n = std::min({text.size(), limit, N - 1});
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), n, field);
}

uint32_t DuplexValue(const spool::DevMode& dm, const settings::PrivateDevmode& priv) {
  // The cast comes before the widening to 32 bits, so a dmDuplex of -1 gives 65535 and not
  // 4294967295.
  return priv.DuplexOverride != 0 ? priv.DuplexValue : static_cast<uint16_t>(dm.dmDuplex);
}

}  // namespace

int32_t PaperDotsOf(int16_t tenths_of_mm) {
  // The sum is in thousandths of a dot, so adding 500 and cutting off the fraction rounds to the
  // nearest dot: 540 gives 1275590.6, then 1276090.6, hence 1276.
  return static_cast<int32_t>((static_cast<double>(tenths_of_mm) * 1000.0 / 254.0 * 600.0 + 500.0) /
                              1000.0);
}

void BuildJobRecord(settings::JobRecord* out, com::DEVOBJ* devobj) {
  if (!out) return;
  // Also clears the bytes between the fields, which nothing below writes.
  std::memset(out, 0, sizeof(*out));
  out->HeadMagic = settings::kJobRecordMagic;
  out->TailMagic = settings::kJobRecordMagic;
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  const OemPdev* pdev = PdevOf(devobj);
  if (!priv || !pdev || !devobj->pPublicDM) return;
  const spool::DevMode& dm = *devobj->pPublicDM;
  const RunningState& state = pdev->state;
  settings::DocumentRecord& doc = out->Document;

  const std::u16string_view device_name = FieldText(dm.dmDeviceName, kDeviceNameChars);
  WideToAnsi(out->DeviceNameA, device_name);
  if (!device_name.empty()) WideToAnsi(out->PrinterNameA, device_name);

  out->JobId = state.jobId;
  const uint32_t duplex = DuplexValue(dm, *priv);
  doc.Duplex = static_cast<uint16_t>(duplex);
  doc.UseBack = priv->UseBack;
  doc.TotalPages = state.jobTotalPages;
  out->SegmentCount = static_cast<uint16_t>(state.pages.segmentRecords.size());

  // The printer's own information: the manual eject belongs to one driver,
  // and the queue's name replaces the device name.
  std::unique_ptr<spool::PrinterInfo2> printer;
  if (LoadPrinterInfo2(devobj->hPrinter, printer)) {
    if (printer->driverName == kManualEjectDriverName) doc.IsMnlEjectCrd = priv->IsMnlEjectCrd;
    WideToAnsi(out->PrinterNameA, printer->printerName);
  }

  out->Landscape = dm.dmOrientation != spool::DMORIENT_PORTRAIT ? 1 : 0;
  out->Collate = dm.dmCollate;
  out->Copies = dm.dmCopies;
  doc.Collate = dm.dmCollate;
  doc.Copies = static_cast<uint16_t>(dm.dmCopies);
  out->PaperWidthDots = PaperDotsOf(dm.dmPaperWidth);
  out->PaperLengthDots = PaperDotsOf(dm.dmPaperLength);

  const std::u16string_view document_name = FieldText(state.documentName, kDocumentNameChars);
  PutText(doc.DocName, document_name, kDocumentNameChars);
  PutText(doc.DeviceName, device_name, kDocumentRecordNameChars);
  const std::u16string user = files::UserName();
  // Counted on the stored copy, so the length fits the text in the record even where the copy was
  // cut.
  out->DocNameLength = static_cast<uint32_t>(FieldText(doc.DocName, kDocumentNameChars).size());
  if (!user.empty()) PutText(doc.UserName, user, kUserNameChars);

  // Odd pages are fronts: with duplex 2, page 2 takes the back block, while with duplex 1 it still
  // takes the front one.
  const bool front = duplex == kOneSided || state.pageCounter % 2 == 1;
  out->Graphic = priv->Graphic[front ? settings::kFrontSide : settings::kBackSide];
  out->Rotate180 = out->Graphic.rotate180 != 0 ? 1 : 0;

  const bool color = priv->ColorMode == kColorMode;
  out->IsColor = doc.IsColor = color ? 1 : 0;
  out->ColorLetter = color ? kColorLetter : kMonoLetter;

  doc.PrinterWord1 = priv->PrinterWord1;
  doc.LaminatorSides = priv->LaminatorSides;
  doc.LaminatorPresent = priv->LaminatorPresent;
  doc.ParallelMode = priv->ParallelMode;
  doc.PrintResolution = priv->PrintResolution;
  doc.CompressMode = priv->CompressMode;
  doc.CardType = priv->CardType;
  doc.CardIn = priv->CardIn;
  doc.Ribbon = priv->Ribbon;
  doc.RibbonMode = priv->RibbonMode;
  doc.RibbonHVal = priv->RibbonHVal;
  doc.PanelDataExtra = priv->PanelDataExtra;
  doc.BlankPageTransfer = priv->BlankPageTransfer;
  // Any non-zero ColorManagement sends the code, not only the value at which the pipeline converts
  // pixels.
  doc.ProfileCode =
      priv->ColorManagement != 0 ? priv->PrinterProfileCode : settings::kProfileCodeNone;
}

}  // namespace qvk::driver
