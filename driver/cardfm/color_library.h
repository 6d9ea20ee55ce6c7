#pragma once
// The printer family's colour library "zp380cl.dll", found beside the engine.
// It may be missing: every call then answers -1 and the engine goes on.
#include <filesystem>

#include "driver/cardfm/stopgap_platform.h"

namespace qvk::cardfm {

class ColorLibrary {
 public:
  // Loads the library from `folder`; a failed load still makes the holder.
  explicit ColorLibrary(const std::filesystem::path& folder);
  ~ColorLibrary();
  ColorLibrary(const ColorLibrary&) = delete;
  ColorLibrary& operator=(const ColorLibrary&) = delete;

  bool IsLoaded() const { return module_ != nullptr; }

  // Each export is looked up at the time of the call; -1 when the library or
  // the export is missing.
  int StartNTDCMS(void* data);
  int StartColorAdjust(void* data);
  int EndNTDCMS(int value);
  int InitNTDCMS(void* data);
  int CreateNTDCMS(int value);
  int StartAdjustJob(int value, void* data);
  int NTDCMS(int value, void* source, void* destination, int width, int height);

 private:
  template <typename... Args>
  int Call(const char* name, Args... args);
  stopgap::ModuleHandle module_ = nullptr;
};

}  // namespace qvk::cardfm
