#pragma once
// Test hooks of the spooler: failures injected into its functions, and
// actions run before one of their calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"

namespace qvk::spool {

// Makes the next `times` calls of `function` (e.g. "GetPrinter",
// "WritePrinter") on this process fail with `error`, after letting `after`
// calls succeed, so tests can reach the callers' failure paths.
void FailNextCall(std::string_view function, uint32_t error, int times = 1, int after = 0);
// Runs `action` once, on the calling thread, just before the call of
// `function` that follows `after` calls of it on this process, so tests can
// change the spooler between two calls a caller makes (a job that leaves the
// queue between the reading of its count and of its jobs). The action may
// call the spooler itself.
void RunBeforeNextCall(std::string_view function, std::function<void()> action, int after = 0);
// Also drops the actions of RunBeforeNextCall that have not run.
void ClearInjectedFailures();

// Handles of this process that OpenPrinter gave and ClosePrinter has not closed.
size_t OpenPrinterHandleCountForTesting();

// Records every OpenPrinter of this process while it lives: the name and the
// access asked (0 without defaults).
struct OpenPrinterCall {
  std::u16string name;
  uint32_t desiredAccess = 0;
  bool operator==(const OpenPrinterCall&) const = default;
};
class OpenPrinterRecorder {
 public:
  OpenPrinterRecorder();
  ~OpenPrinterRecorder();
  OpenPrinterRecorder(const OpenPrinterRecorder&) = delete;
  OpenPrinterRecorder& operator=(const OpenPrinterRecorder&) = delete;
  std::vector<OpenPrinterCall> Calls() const;

 private:
  friend bool OpenPrinter(std::u16string_view, PrinterHandle*, const PrinterDefaults*);
  mutable std::mutex mutex_;
  std::vector<OpenPrinterCall> calls_;
};

}  // namespace qvk::spool
