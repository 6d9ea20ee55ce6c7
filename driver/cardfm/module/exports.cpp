// The engine's flat job interface, C linkage. No exception crosses it: a call
// that cannot complete answers 0.
#include "driver/cardfm/module/exports.h"

#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/frame/job_interface.h"

// Gives the engine's job functions unmangled, visible names that a caller can look up after
// loading the module. Each export passes its arguments unchanged through Guarded to the function
// of the same purpose in qvk::cardfm. The exports keep no state here; job, document, sides and
// strips are followed behind them.
#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename Call>
int Guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return 0;
  }
}

qvk::cardfm::CQ47FMTERApp theApp;

}  // namespace

namespace fm = qvk::cardfm;

// Callers see the plain number in exports.h, the engine sets the enum value; the build stops if
// the two drift apart.
static_assert(static_cast<int>(fm::EngineError::SideNotSent) == fm::kSideNotSentError);

QVK_EXPORT int ZStartJob() {
  return Guarded([] { return fm::StartJob(); });
}

// The answer is 0 for an accepted document too, so a caller tells a refusal by ZGetLastError.
QVK_EXPORT int ZStartDoc(const qvk::settings::DocumentRecord* document,
                         qvk::spool::PrinterHandle printer, uint64_t value) {
  return Guarded([&] { return fm::StartDoc(document, printer, value); });
}

QVK_EXPORT int ZStartPage(const qvk::settings::PageRecord* page) {
  return Guarded([&] { return fm::StartPage(page); });
}

QVK_EXPORT int ZOutputStrip(const uint8_t* strip, int first_line, uint32_t line_count,
                            uint8_t* mask_strip) {
  return Guarded([&] { return fm::OutputStrip(strip, first_line, line_count, mask_strip); });
}

QVK_EXPORT int ZEndPage(int last_side) {
  return Guarded([&] { return fm::EndPage(last_side); });
}
QVK_EXPORT int ZEndDoc() {
  return Guarded([] { return fm::EndDoc(); });
}
QVK_EXPORT int ZEndJob() {
  return Guarded([] { return fm::EndJob(); });
}
QVK_EXPORT int ZAbortJob() {
  return Guarded([] { return fm::AbortJob(); });
}
QVK_EXPORT int ZGetLastError() {
  return Guarded([] { return fm::LastEngineError(); });
}
