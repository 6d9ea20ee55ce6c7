/*
 * Maps SDL2 at run time and fills one table of function pointers that all callers share. A mutex
 * covers the whole load, so two threads cannot both build the table; a failed load stores none,
 * and the next call tries again.
 */
#include "platform/ui/display/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace qvk::ui::display {
const char kSdlLibrary[] = "libSDL2-2.0.so.0";

const SdlApi* LoadSdl(std::string* error) {
  static std::mutex mutex;
  static SdlApi* loaded = nullptr;
  std::lock_guard lock(mutex);
  if (loaded) return loaded;
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    if (error) *error = dlerror();
    return nullptr;
  }
  auto api = new SdlApi;  // lives as long as the library: for good
#define QVK_SDL_FIND(name)                                                \
  api->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (!api->name) {                                                       \
    if (error) *error = std::string(kSdlLibrary) + " has no " + #name;    \
    delete api;                                                           \
    return nullptr;                                                       \
  }
  QVK_SDL_FUNCTIONS(QVK_SDL_FIND)
#undef QVK_SDL_FIND
  loaded = api;
  return loaded;
}

bool SdlLoaded() {
  // RTLD_NOLOAD maps nothing: it gives a handle only if the library is already there, and dlclose
  // returns that extra reference.
  void* library = dlopen(kSdlLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

}  // namespace qvk::ui::display
