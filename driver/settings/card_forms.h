#pragma once
// Card forms: the spooler forms of a printer by name and by index (the public
// DEVMODE's dmPaperSize is a form's 1-based position in the printer's list,
// 256 the custom size "User Defined"), and keeping a DEVMODE on a form that
// the printer's driver offers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/spool/devmode.h"
#include "platform/spool/forms.h"
#include "platform/spool/printers.h"

namespace qvk::settings {

inline constexpr int kCustomFormIndex = spool::DMPAPER_USER;
// Capacity of a form name buffer of GetFormName, terminator included.
inline constexpr size_t kFormNameBuffer = 64;

// A form as the card routines keep it; sizes in 0.001 mm.
struct FormDesc {
  uint32_t flags;
  char16_t name[32];  // not terminated when all 32 are used
  uint32_t width;
  uint32_t height;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The description used without a printer: a CR80 card, no name.
FormDesc NoPrinterFormDesc();

// The 1-based index of the printer's first form named exactly `name`, with
// its description in `desc`. 256 when no form has that name or the forms
// cannot be read (desc unchanged), and when the printer or name is missing
// (desc then holds NoPrinterFormDesc()) or `desc` is null. A missing name is
// a view without data.
int FindFormIndex(spool::PrinterHandle printer, std::u16string_view name, FormDesc* desc);

// The name of form `index` into `name` (kFormNameBuffer characters, at most
// 63 and a terminator) and a copy of the form into `info`. Index 0 and 256
// give "User Defined" without asking the spooler. False without a buffer, or
// (for other indexes) without a printer or `info`, when the forms cannot be
// read or when the index is outside the list.
bool GetFormName(spool::PrinterHandle printer, char16_t* name, int index, spool::FormInfo1* info);

// Puts the DEVMODE on the form `name`: dmFormName (at most 31 characters),
// dmPaperSize = FindFormIndex, dmPaperWidth/Length = the form's size in
// 0.1 mm (0 when the form is not listed). False on a missing argument.
bool SelectForm(spool::PrinterHandle printer, std::u16string_view name, spool::DevMode* dm);

// Keeps the DEVMODE's form when the printer's driver lists its name among
// its paper names; otherwise selects the default card form. False, with the
// DEVMODE unchanged, when the form name cannot be had or the printer or its
// paper names cannot be read.
bool EnsurePrinterForm(spool::PrinterHandle printer, spool::DevMode* dm);

}  // namespace qvk::settings
