// QVK7100RC: the UI resource library. It carries the property pages'
// templates, strings, pictures and font as resources (resources/); its only
// code is the entry point, which answers TRUE for every reason.
#include <cstdint>

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

QVK_EXPORT int DllMain(void* /*instance*/, uint32_t /*reason*/, void* /*reserved*/) { return 1; }
