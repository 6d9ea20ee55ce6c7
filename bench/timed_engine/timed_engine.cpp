// A format engine that forwards every call to the real one (QVK7100FM.so of
// the folder above its own) and counts the CPU time spent inside the calls,
// so that road_bench times the engine on the road directly. The real engine
// is loaded with this module, outside the timed calls, as the plug-in loads
// it, and stays loaded with it.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "driver/cardfm/module/exports.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fm = qvk::cardfm;

std::atomic<uint64_t> g_nanoseconds{0};

void* LoadRealEngine() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&LoadRealEngine), &info);
  const auto path =
      std::filesystem::path(info.dli_fname).parent_path().parent_path() / "QVK7100FM.so";
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* const g_engine = LoadRealEngine();

uint64_t ThreadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

// Calls the real engine's export `name`, timed; 0 when it is missing.
template <typename Fn, typename... Args>
int Timed(const char* name, Args... args) {
  const auto call = g_engine ? reinterpret_cast<Fn>(dlsym(g_engine, name)) : nullptr;
  if (!call) return 0;
  const uint64_t start = ThreadNanoseconds();
  const int result = call(args...);
  g_nanoseconds += ThreadNanoseconds() - start;
  return result;
}

}  // namespace

// The CPU time spent in the engine's calls so far, in nanoseconds.
QVK_EXPORT uint64_t TimedEngineNanoseconds() { return g_nanoseconds.load(); }

QVK_EXPORT int ZStartJob() { return Timed<fm::ZStartJobFn>("ZStartJob"); }
QVK_EXPORT int ZStartDoc(const qvk::settings::DocumentRecord* document,
                         qvk::spool::PrinterHandle printer, uint64_t value) {
  return Timed<fm::ZStartDocFn>("ZStartDoc", document, printer, value);
}
QVK_EXPORT int ZStartPage(const qvk::settings::PageRecord* page) {
  return Timed<fm::ZStartPageFn>("ZStartPage", page);
}
QVK_EXPORT int ZOutputStrip(const uint8_t* strip, int first_line, uint32_t line_count,
                            uint8_t* mask_strip) {
  return Timed<fm::ZOutputStripFn>("ZOutputStrip", strip, first_line, line_count, mask_strip);
}
QVK_EXPORT int ZEndPage(int last_side) { return Timed<fm::ZEndPageFn>("ZEndPage", last_side); }
QVK_EXPORT int ZEndDoc() { return Timed<fm::ZEndDocFn>("ZEndDoc"); }
QVK_EXPORT int ZEndJob() { return Timed<fm::ZEndJobFn>("ZEndJob"); }
QVK_EXPORT int ZAbortJob() { return Timed<fm::ZAbortJobFn>("ZAbortJob"); }
QVK_EXPORT int ZGetLastError() { return Timed<fm::ZGetLastErrorFn>("ZGetLastError"); }
