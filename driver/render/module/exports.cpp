// The exports of zp380, with C linkage, as the core driver looks them up.
#include "driver/render/icc_transform.h"
#include "driver/render/render_plugin.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace qvk;

QVK_EXPORT int DllMain(const void* module, uint32_t reason, void*) {
  if (reason == com::DLL_PROCESS_ATTACH || reason == com::DLL_THREAD_ATTACH)
    driver::PluginModule().module = module;
  if (reason == com::DLL_PROCESS_DETACH) driver::ReleaseIccTransforms();
  return 1;
}

QVK_EXPORT HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv) {
  return driver::PluginGetClassObject(clsid, riid, ppv);
}

QVK_EXPORT HRESULT DllCanUnloadNow() { return driver::PluginCanUnloadNow(); }
