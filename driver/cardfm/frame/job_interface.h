#pragma once
// The job interface behind the engine's exports: one job per calling thread.
// Every call other than StartJob answers 0 and changes nothing when the
// calling thread has no job; a refused call answers 0 and leaves its reason
// in the job's last error.
#include <cstdint>

#include "driver/settings/job_records.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm {

int StartJob();
int StartDoc(const settings::DocumentRecord* document, spool::PrinterHandle printer,
             uint64_t value);
int StartPage(const settings::PageRecord* page);
int OutputStrip(const uint8_t* strip, int first_line, uint32_t line_count, uint8_t* mask_strip);
int EndPage(int last_side);
int EndDoc();
int EndJob();
int AbortJob();
int LastEngineError();

// The library's application object: made when the library is loaded, its
// exit runs when the library is unloaded, on the unloading thread.
class CQ47FMTERApp {
 public:
  CQ47FMTERApp() { InitInstance(); }
  ~CQ47FMTERApp() { ExitInstance(); }
  CQ47FMTERApp(const CQ47FMTERApp&) = delete;
  CQ47FMTERApp& operator=(const CQ47FMTERApp&) = delete;

  bool InitInstance();
  // Drops the unloading thread's job with all its files.
  int ExitInstance();
};

}  // namespace qvk::cardfm
