#pragma once
// A print queue of the simulated spooler whose status windows speak the
// given language (its "PresetLangID" printer data), for the status tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"

namespace qvk::testing {

inline void AddPrinterWithLanguage(std::u16string_view name, uint32_t language) {
  spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = u"USB001";
  ASSERT_TRUE(spool::AddPrinter(info));
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(name, &printer));
  spool::SetPrinterDataEx(printer, u"Monitor", u"PresetLangID", reg::REG_DWORD,
                          {reinterpret_cast<const uint8_t*>(&language), sizeof language});
  spool::ClosePrinter(printer);
}

}  // namespace qvk::testing
