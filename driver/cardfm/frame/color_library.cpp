#include "driver/cardfm/frame/color_library.h"

#include <map>
#include <mutex>
#include <string>

namespace qvk::cardfm {
namespace {

// Mapping the library in and out for every job cost about a millisecond a
// job. The engine takes one load of its own of each library path at the first
// job that loads it and keeps it until the engine unloads: a job's own load
// (ZStartJob) and free (ZEndJob) then only count, and the job sees the library
// as before.
void KeepLoaded(std::u16string_view path) {
  static std::mutex mutex;
  static std::map<std::u16string, process::Module, std::less<>> kept;
  std::lock_guard lock(mutex);
  if (kept.find(path) == kept.end()) kept.emplace(path, process::LoadLibraryW(path, {}));
}

}  // namespace

ColorLibrary::ColorLibrary(std::u16string_view path) : module_(process::LoadLibraryW(path, {})) {
  if (module_) KeepLoaded(path);
}

template <typename... Args>
int ColorLibrary::Call(const char* name, Args... args) {
  if (!module_) return -1;
  const auto function = module_.Proc<int(Args...)>(name);
  return function ? function(args...) : -1;
}

int ColorLibrary::StartNTDCMS(void* data) { return Call("StartNTDCMS", data); }
int ColorLibrary::StartColorAdjust(void* data) { return Call("StartColorAdjust", data); }
int ColorLibrary::EndNTDCMS(int value) { return Call("EndNTDCMS", value); }
int ColorLibrary::InitNTDCMS(void* data) { return Call("InitNTDCMS", data); }
int ColorLibrary::CreateNTDCMS(int value) { return Call("CreateNTDCMS", value); }
int ColorLibrary::StartAdjustJob(int value, void* data) {
  return Call("StartAdjustJob", value, data);
}
int ColorLibrary::NTDCMS(int value, void* source, void* destination, int width, int height) {
  return Call("NTDCMS", value, source, destination, width, height);
}

}  // namespace qvk::cardfm
