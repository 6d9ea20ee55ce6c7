#include "driver/cardfm/frame/color_library.h"

namespace qvk::cardfm {

ColorLibrary::ColorLibrary(std::u16string_view path) : module_(process::LoadLibraryW(path, {})) {}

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
