#pragma once
// A print queue of the simulated spooler whose status windows speak the
// given language (its "PresetLangID" printer data), for the status tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"

namespace qvk::test {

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

// Submits a small job to the queue (USB001 has no device, so it stays
// queued) and gives its spooler id; 0 when it could not be submitted.
inline uint32_t SubmitQueuedJob(std::u16string_view printer_name,
                                std::u16string document = u"card") {
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer)) return 0;
  const uint32_t job = spool::StartDocPrinter(printer, {std::move(document), u"", u"RAW"});
  uint32_t written = 0;
  const bool done =
      job != 0 && spool::WritePrinter(printer, "ab", 2, &written) && spool::EndDocPrinter(printer);
  spool::ClosePrinter(printer);
  return done ? job : 0;
}

}  // namespace qvk::test
