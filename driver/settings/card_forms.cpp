/*
 * Translates between a form's name, its 1-based place in the printer's spooler list, and the paper
 * fields of a DEVMODE. FindFormIndex and GetFormName are the two directions of the lookup, and
 * each reads the list afresh, so an index holds only while the list stays the same. SelectForm
 * writes a form into a DEVMODE, and EnsurePrinterForm calls it when the driver does not offer the
 * current form.
 */
#include "driver/settings/card_forms.h"

#include <algorithm>
#include <cstring>

#include "driver/settings/settings.h"
#include "platform/text/text.h"

namespace qvk::settings {

namespace {

constexpr uint32_t kCr80Width = 54000;
constexpr uint32_t kCr80Height = 85600;

FormDesc DescOf(const spool::FormInfo1& form) {
  FormDesc desc{};
  desc.flags = form.flags;
  // A name of 32 characters or more fills the array without a terminator; a shorter one is
  // followed by the zeros of desc{}.
  std::copy_n(form.name.begin(), std::min(form.name.size(), std::size(desc.name)), desc.name);
  desc.width = static_cast<uint32_t>(form.size.cx);
  desc.height = static_cast<uint32_t>(form.size.cy);
  desc.left = form.imageableArea.left;
  desc.top = form.imageableArea.top;
  desc.right = form.imageableArea.right;
  desc.bottom = form.imageableArea.bottom;
  return desc;
}

// Size in 0.001 mm as a DEVMODE paper size in 0.1 mm.
int16_t TenthsOfMm(uint32_t thousandths) { return static_cast<int16_t>(thousandths / 100); }

}  // namespace

FormDesc NoPrinterFormDesc() {
  FormDesc desc{};
  desc.width = kCr80Width;
  desc.height = kCr80Height;
  desc.right = static_cast<int32_t>(kCr80Width);
  desc.bottom = static_cast<int32_t>(kCr80Height);
  return desc;
}

int FindFormIndex(spool::PrinterHandle printer, std::u16string_view name, FormDesc* desc) {
  if (!desc) return kCustomFormIndex;
  // Tests data(), not empty(): an empty string that has data goes on to the search and leaves desc
  // alone when nothing matches.
  if (!printer || !name.data()) {
    *desc = NoPrinterFormDesc();
    return kCustomFormIndex;
  }
  const auto forms = spool::EnumForms(printer);
  if (!forms) return kCustomFormIndex;
  for (size_t i = 0; i < forms->size(); ++i) {
    if ((*forms)[i].name == name) {
      *desc = DescOf((*forms)[i]);
      return static_cast<int>(i + 1);
    }
  }
  return kCustomFormIndex;
}

bool GetFormName(spool::PrinterHandle printer, char16_t* name, int index, spool::FormInfo1* info) {
  if (!name) return false;
  // Answered before printer and info are checked, so both may be null here, and info is not
  // written.
  if (index == 0 || index == kCustomFormIndex) {
    text::CopyBounded(name, kFormNameBuffer, kUserDefinedFormName);
    return true;
  }
  if (!printer || !info || index < 0) return false;
  const auto forms = spool::EnumForms(printer);
  // With two forms, indexes 1 and 2 pass and 3 is refused.
  if (!forms || static_cast<size_t>(index) > forms->size()) return false;
  const auto& form = (*forms)[static_cast<size_t>(index) - 1];
  text::CopyBounded(name, kFormNameBuffer, form.name);
  *info = form;
  return true;
}

bool SelectForm(spool::PrinterHandle printer, std::u16string_view name, spool::DevMode* dm) {
  if (!printer || !name.data() || !dm) return false;
  text::CopyBounded(dm->dmFormName, name);
  // Must start zeroed: when the form is not listed, FindFormIndex leaves desc as it is, and the
  // width and length below become 0.
  FormDesc desc{};
  dm->dmPaperSize = static_cast<int16_t>(FindFormIndex(printer, name, &desc));
  dm->dmPaperWidth = TenthsOfMm(desc.width);
  dm->dmPaperLength = TenthsOfMm(desc.height);
  return true;
}

bool EnsurePrinterForm(spool::PrinterHandle printer, spool::DevMode* dm) {
  if (!dm) return false;
  char16_t form_name[kFormNameBuffer];
  spool::FormInfo1 info;
  // The form is taken from dmPaperSize; dmFormName is not looked at.
  if (!GetFormName(printer, form_name, dm->dmPaperSize, &info)) return false;
  const auto printer_info = spool::GetPrinter2(printer);
  if (!printer_info) return false;
  const auto papers = spool::DevicePaperNames(printer_info->printerName);
  if (!papers) return false;
  const std::u16string_view wanted = text::View(form_name);
  if (std::find(papers->begin(), papers->end(), wanted) != papers->end()) return true;
  // Returns true even when the spooler list lacks the default form; dmPaperSize is then 256 and
  // the sizes are 0.
  return SelectForm(printer, kDefaultFormName, dm);
}

}  // namespace qvk::settings
