// The exports of QVK7100UI, with C linkage, as the core driver looks them up.
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/process/module.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace qvk;

QVK_EXPORT int DllMain(const void* module, uint32_t reason, void*) {
  if (reason == com::DLL_PROCESS_ATTACH)
    driver::AttachUiModule(module, process::OwnModuleFileNameW());
  if (reason == com::DLL_PROCESS_DETACH) driver::DetachUiModule();
  return 1;
}

QVK_EXPORT HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv) {
  return driver::UiPluginGetClassObject(clsid, riid, ppv);
}

QVK_EXPORT HRESULT DllCanUnloadNow() { return driver::UiPluginCanUnloadNow(); }
