#include "driver/settings/oem_devmode.h"

#include <cstring>

#include "driver/settings/card_forms.h"
#include "driver/settings/private_devmode.h"
#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::settings {

namespace {

using spool::DevMode;

void ApplyOrientationLock(const PrivateDevmode& record, DevMode& dm) {
  if (record.OrientationLocked) dm.dmOrientation = static_cast<int16_t>(record.LockedOrientation);
}

// `record` when it is a whole record of this layout, else null. Its stated
// size is read first, on its own: nothing past a shorter record is touched.
PrivateDevmode* WholeRecord(PrivateDevmode* record) {
  if (!record) return nullptr;
  uint32_t stated = 0;
  std::memcpy(&stated, record, sizeof stated);
  return stated == kPrivateDevmodeSize && IsCurrentRecord(*record) ? record : nullptr;
}

// The record in becomes the record out after the ribbon rules. A record in
// that is not a whole record of this layout (another signature, an older
// size; `whole_in` null) is not copied: the converted record out stands, and
// the rules run on it alone.
void MergeRecords(const DevMode& pub_in, const DevMode& pub_out, PrivateDevmode* whole_in,
                  PrivateDevmode& out) {
  if (!whole_in) {
    ApplyRibbonRules(&pub_in, &pub_out, &out, &out);
    return;
  }
  ApplyRibbonRules(&pub_in, &pub_out, whole_in, &out);
  if (whole_in != &out) std::memcpy(&out, whole_in, sizeof(out));
}

// A changed paper size travels as a form (listed form) or as a custom size.
void MarkPaperFields(DevMode& in, const DevMode& out) {
  if (in.dmPaperWidth == out.dmPaperWidth && in.dmPaperLength == out.dmPaperLength) return;
  if (in.dmPaperSize != spool::DMPAPER_USER) {
    in.dmFields &= ~(spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH);
    in.dmFields |= spool::DM_FORMNAME | spool::DM_PAPERSIZE;
  } else {
    in.dmFields &= ~spool::DM_FORMNAME;
    in.dmFields |= spool::DM_PAPERSIZE | spool::DM_PAPERLENGTH | spool::DM_PAPERWIDTH;
  }
}

template <typename T>
void CopyIfSet(uint32_t bit, T DevMode::*field, const DevMode& in, DevMode& out) {
  if (!(in.dmFields & bit)) return;
  out.*field = in.*field;
  out.dmFields |= bit;
}

// A paper extent is copied with its bit; without the bit a different value
// is copied all the same and the bit cleared in out.
void CopyPaperExtent(uint32_t bit, int16_t DevMode::*field, const DevMode& in, DevMode& out) {
  if (in.dmFields & bit) {
    out.*field = in.*field;
    out.dmFields |= bit;
  } else if (out.*field != in.*field) {
    out.*field = in.*field;
    out.dmFields &= ~bit;
  }
}

void MergePublicFields(const DevMode& in, DevMode& out) {
  CopyIfSet(spool::DM_COPIES, &DevMode::dmCopies, in, out);
  CopyIfSet(spool::DM_ORIENTATION, &DevMode::dmOrientation, in, out);
  if (in.dmFields & spool::DM_FORMNAME) {
    std::memcpy(out.dmFormName, in.dmFormName, sizeof(out.dmFormName));
    out.dmFields |= spool::DM_FORMNAME;
  }
  CopyIfSet(spool::DM_PAPERSIZE, &DevMode::dmPaperSize, in, out);
  CopyPaperExtent(spool::DM_PAPERWIDTH, &DevMode::dmPaperWidth, in, out);
  CopyPaperExtent(spool::DM_PAPERLENGTH, &DevMode::dmPaperLength, in, out);
  out.dmFields &= ~spool::DM_COLLATE;
  out.dmCollate = 0;
  CopyIfSet(spool::DM_ICMMETHOD, &DevMode::dmICMMethod, in, out);
  CopyIfSet(spool::DM_DUPLEX, &DevMode::dmDuplex, in, out);
}

// The custom size of the DEVMODE when it is in range, else the record's,
// else the default; the record and the DEVMODE end up agreeing.
void SyncCustomSize(PrivateDevmode& record, DevMode& dm) {
  if (IsCustomSizeInRange(dm.dmPaperWidth, dm.dmPaperLength)) {
    record.CustomWidth = static_cast<uint32_t>(dm.dmPaperWidth);
    record.CustomLength = static_cast<uint32_t>(dm.dmPaperLength);
    return;
  }
  if (!IsCustomSizeInRange(record.CustomWidth, record.CustomLength)) {
    record.CustomWidth = kDefaultCustomWidth;
    record.CustomLength = kDefaultCustomLength;
  }
  dm.dmPaperWidth = static_cast<int16_t>(record.CustomWidth);
  dm.dmPaperLength = static_cast<int16_t>(record.CustomLength);
}

void SyncPublicWithRecord(PrivateDevmode& record, DevMode& dm) {
  record.PrintResolution = static_cast<uint16_t>(dm.dmYResolution);
  const bool listed_form = dm.dmPaperSize != 0 && dm.dmPaperSize != spool::DMPAPER_USER;
  if (!listed_form) {
    SyncCustomSize(record, dm);
    if (text::View(dm.dmFormName) != kUserDefinedFormName) {
      text::CopyBounded(dm.dmFormName, kUserDefinedFormName);
    }
  }
  ApplyOrientationLock(record, dm);
}

}  // namespace

HRESULT OemDevMode(uint32_t mode, spool::OemDmParam* param) {
  if (!param || mode < spool::OEMDM_SIZE || mode > spool::OEMDM_MERGE) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  const spool::PrinterHandle printer = param->printer;
  auto* rec_in = static_cast<PrivateDevmode*>(param->oemIn);
  auto* rec_out = static_cast<PrivateDevmode*>(param->oemOut);
  DevMode* pub_in = param->publicIn;
  DevMode* pub_out = param->publicOut;

  switch (mode) {
    case spool::OEMDM_SIZE:
      param->bufSize = kPrivateDevmodeSize;
      break;
    case spool::OEMDM_DEFAULT:
      if (rec_out) {
        SetPrivateDefaults(printer, rec_out);
        param->bufSize = kPrivateDevmodeSize;
      }
      if (!pub_in) return S_OK;
      SetPublicDefaults(printer, pub_in);
      break;
    case spool::OEMDM_CONVERT:
      ConvertPrivateDevmode(printer, rec_in, rec_out);
      break;
    case spool::OEMDM_MERGE:
      ConvertPrivateDevmode(printer, rec_in, rec_out);
      // Repairs in place, over the whole layout: only a whole record of it
      // (only a whole one is merged into the record out below).
      if (PrivateDevmode* whole_in = WholeRecord(rec_in)) ValidatePrivateDevmode(whole_in, pub_in);
      if (rec_out && pub_out) ApplyOrientationLock(*rec_out, *pub_out);
      break;
  }

  if (!pub_in || !pub_out) return S_OK;
  if (rec_in && rec_out) MergeRecords(*pub_in, *pub_out, WholeRecord(rec_in), *rec_out);
  MarkPaperFields(*pub_in, *pub_out);
  MergePublicFields(*pub_in, *pub_out);
  if (rec_out) SyncPublicWithRecord(*rec_out, *pub_out);
  return S_OK;
}

}  // namespace qvk::settings
