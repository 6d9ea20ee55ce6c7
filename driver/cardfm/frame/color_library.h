#pragma once
// The printer family's colour library "zp380cl.dll", found beside the engine.
// It may be missing: every call then answers -1 and the engine goes on.
#include <string_view>

#include "platform/process/module.h"

namespace qvk::cardfm {

class ColorLibrary {
 public:
  // Loads the library from its path; a failed load still makes the holder.
  explicit ColorLibrary(std::u16string_view path);

  bool IsLoaded() const { return static_cast<bool>(module_); }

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
  process::Module module_;
};

}  // namespace qvk::cardfm
