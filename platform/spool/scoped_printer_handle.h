#pragma once
// A printer or XcvData handle closed with ClosePrinter when it leaves scope;
// a null handle is not closed.
#include <utility>

#include "platform/spool/printers.h"

namespace qvk::spool {

class ScopedPrinterHandle {
 public:
  ScopedPrinterHandle() = default;
  explicit ScopedPrinterHandle(PrinterHandle handle) : handle_(handle) {}
  ~ScopedPrinterHandle() { reset(); }
  ScopedPrinterHandle(ScopedPrinterHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedPrinterHandle& operator=(ScopedPrinterHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ScopedPrinterHandle(const ScopedPrinterHandle&) = delete;
  ScopedPrinterHandle& operator=(const ScopedPrinterHandle&) = delete;

  PrinterHandle get() const { return handle_; }
  // Where OpenPrinter puts a new handle; the one held before is closed.
  PrinterHandle* put() {
    reset();
    return &handle_;
  }
  void reset(PrinterHandle handle = nullptr) {
    if (handle_ != nullptr) ClosePrinter(handle_);
    handle_ = handle;
  }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  PrinterHandle handle_ = nullptr;
};

// OpenPrinter with no data type, no DEVMODE and `access`; an empty handle
// (the last error set) when it fails.
inline ScopedPrinterHandle OpenPrinterWithAccess(std::u16string_view name, uint32_t access) {
  PrinterDefaults defaults;
  defaults.desiredAccess = access;
  ScopedPrinterHandle handle;
  OpenPrinter(name, handle.put(), &defaults);
  return handle;
}

}  // namespace qvk::spool
