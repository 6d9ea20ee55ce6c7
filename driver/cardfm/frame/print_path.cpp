/*
 * Keeps the current print path in one atomic pointer that installing swaps and each lookup reads
 * afresh; a null pointer selects a stateless fallback whose strip and side calls report success.
 */
#include "driver/cardfm/frame/print_path.h"

#include <atomic>

namespace qvk::cardfm {
namespace {

class InertPrintPath final : public PrintPath {
 public:
  bool TakeStrip(JobContext&, const uint8_t*, int, uint32_t, uint8_t*) override { return true; }
  bool SendSide(JobContext&, int) override { return true; }
  void EndDocument(JobContext&) override {}
};

constinit InertPrintPath g_inert;
constinit std::atomic<PrintPath*> g_installed{nullptr};

}  // namespace

PrintPath& ActivePrintPath() {
  PrintPath* path = g_installed.load();
  return path ? *path : g_inert;
}

void InstallPrintPath(PrintPath* path) { g_installed.store(path); }

}  // namespace qvk::cardfm
