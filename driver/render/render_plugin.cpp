/*
 * Presents the render side of the driver to the print host as a reference-counted COM object. The
 * class object creates plug-ins through CreateRenderPlugin; the host then publishes its helper,
 * which FilterGraphics needs for writing to the spool until DisableDriver or destruction drops it.
 * Settings, device and band calls are forwarded to functions elsewhere in the driver. Counts
 * shared by the whole module follow each plug-in from creation to deletion and answer whether the
 * module may unload.
 */
#include "driver/render/render_plugin.h"

#include <cstring>
#include <new>

#include "driver/render/hooks.h"
#include "driver/render/oem_pdev.h"
#include "driver/settings/oem_devmode.h"
#include "driver/settings/private_devmode.h"
#include "platform/com/class_factory.h"
#include "platform/system/system.h"

namespace qvk::driver {

// The local static is built once, on first use, so creation, deletion and the unload query all
// work on the same counts.
ModuleState& PluginModule() {
  static ModuleState state;
  return state;
}

// ---- RenderPlugin ----

RenderPlugin::RenderPlugin() = default;

// Covers a host that drops the plug-in without calling DisableDriver first.
RenderPlugin::~RenderPlugin() { ReleaseHelper(); }

void RenderPlugin::ReleaseHelper() {
  if (helper_) helper_->Release();
  // Clearing the pointer makes a second call harmless: DisableDriver followed by the destructor
  // releases the helper once.
  helper_ = nullptr;
}

HRESULT RenderPlugin::QueryInterface(com::REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == com::IID_IUnknown || riid == com::IID_IPrintOemUni2) {
    *ppv = static_cast<com::IPrintOemUni2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

com::ULONG RenderPlugin::AddRef() { return refs_.Increment(); }

com::ULONG RenderPlugin::Release() {
  // Kept in a local because refs_ is gone once the object has deleted itself.
  const com::ULONG count = refs_.Decrement();
  if (count == 0) {
    delete this;
    // Comes after the delete, so the helper is already released when the count drops; it touches
    // module state only, no member.
    PluginModule().counts.ObjectDestroyed();
  }
  return count;
}

// Allows a size probe: *needed is set before the buffer is checked, so a call with a null buffer
// fails with ERROR_INSUFFICIENT_BUFFER yet reports 4, and a second call with 4 bytes succeeds. An
// unknown mode leaves *needed untouched.
HRESULT RenderPlugin::GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) {
  if (!needed || (mode != com::OEMGI_GETSIGNATURE && mode != com::OEMGI_GETVERSION)) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *needed = sizeof(uint32_t);
  if (size < sizeof(uint32_t) || !buffer) {
    sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  const uint32_t value =
      mode == com::OEMGI_GETSIGNATURE ? settings::kPrivateSignature : kPluginVersion;
  // Copied bytewise, so the caller's buffer need not be aligned for a uint32_t.
  std::memcpy(buffer, &value, sizeof(value));
  return S_OK;
}

HRESULT RenderPlugin::DevMode(uint32_t mode, spool::OemDmParam* param) {
  return settings::OemDevMode(mode, param);
}

HRESULT RenderPlugin::EnableDriver(uint32_t, uint32_t, gdi::DRVENABLEDATA* ded) {
  if (!ded) return E_POINTER;
  ded->iDriverVersion = com::PRINTER_OEMINTF_VERSION;
  // The host reads this many entries from pdrvfn, so the count must agree with the table, and the
  // table must outlive this call.
  ded->c = kHookCount;
  ded->pdrvfn = HookTable().data();
  return S_OK;
}

HRESULT RenderPlugin::DisableDriver() {
  ReleaseHelper();
  return S_OK;
}

HRESULT RenderPlugin::EnablePDEV(com::DEVOBJ* devobj, char16_t* printer_name, uint32_t, void**,
                                 uint32_t, gdi::GDIINFO* gdi_info, uint32_t, gdi::DEVINFO* dev_info,
                                 gdi::DRVENABLEDATA* ded, void** pdev_oem) {
  if (!pdev_oem) return E_POINTER;
  *pdev_oem = OemEnablePdev(devobj, printer_name, gdi_info, dev_info, ded);
  // A null result is the only failure signal from OemEnablePdev, and the caller's pointer is then
  // null too.
  return *pdev_oem ? S_OK : E_FAIL;
}

HRESULT RenderPlugin::DisablePDEV(com::DEVOBJ* devobj) {
  OemDisablePdev(devobj);
  return S_OK;
}

HRESULT RenderPlugin::ResetPDEV(com::DEVOBJ* old_devobj, com::DEVOBJ* new_devobj) {
  OemResetPdev(old_devobj, new_devobj);
  return S_OK;
}

HRESULT RenderPlugin::PublishDriverInterface(com::IUnknown* helper) {
  // The first helper is kept; later calls succeed without taking another reference.
  if (helper_) return S_OK;
  void* found = nullptr;
  // A successful query hands over a reference, which helper_ then owns and ReleaseHelper gives
  // back, so no extra AddRef belongs here. On failure helper_ stays null, and a later call may
  // still supply one.
  if (!helper || FAILED(helper->QueryInterface(com::IID_IPrintOemDriverUni, &found)) || !found)
    return E_FAIL;
  helper_ = static_cast<com::IPrintOemDriverUni*>(found);
  return S_OK;
}

// Compares the exact, case-sensitive name with kImplementedMethods. A callback given a real body
// must also be listed there, or the host is told that it is not implemented.
HRESULT RenderPlugin::GetImplementedMethod(const char* name) {
  if (!name) return S_FALSE;
  for (const char* method : kImplementedMethods) {
    if (std::strcmp(name, method) == 0) return S_OK;
  }
  return S_FALSE;
}

HRESULT RenderPlugin::DriverDMS(void*, void*, uint32_t, uint32_t*) { return E_NOTIMPL; }

HRESULT RenderPlugin::CommandCallback(com::DEVOBJ*, uint32_t, uint32_t, int32_t*, int32_t* result) {
  if (result) *result = 0;
  return S_OK;
}

// The unnamed arguments, IPPARAMS among them, are not passed on to StoreBand.
HRESULT RenderPlugin::ImageProcessing(com::DEVOBJ* devobj, uint8_t* band,
                                      gdi::BitmapInfoHeader* header, uint8_t*, uint32_t callback_id,
                                      com::IPPARAMS*, uint8_t** result) {
  return StoreBand(devobj, band, header, callback_id, result);
}

// Succeeds only if the helper takes the whole buffer. If it accepts 4 of 10 bytes, the result is
// S_FALSE and the remaining 6 are not retried; without a published helper nothing is written.
HRESULT RenderPlugin::FilterGraphics(com::DEVOBJ* devobj, uint8_t* buffer, uint32_t length) {
  uint32_t written = 0;
  if (!helper_ || FAILED(helper_->DrvWriteSpoolBuf(devobj, buffer, length, &written)))
    return S_FALSE;
  return written == length ? S_OK : S_FALSE;
}

// This callback and those below it decline with E_NOTIMPL and leave their output arguments
// untouched.
HRESULT RenderPlugin::Compression(com::DEVOBJ*, uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t*) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::HalftonePattern(com::DEVOBJ*, uint8_t*, uint32_t, uint32_t, uint32_t,
                                      uint32_t, void*, uint32_t) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::MemoryUsage(com::DEVOBJ*, void*) { return E_NOTIMPL; }
HRESULT RenderPlugin::DownloadFontHeader(com::DEVOBJ*, void*, uint32_t*) { return E_NOTIMPL; }
HRESULT RenderPlugin::DownloadCharGlyph(com::DEVOBJ*, void*, uint32_t, uint32_t*, uint32_t*) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::TTDownloadMethod(com::DEVOBJ*, void*, uint32_t*) { return E_NOTIMPL; }
HRESULT RenderPlugin::OutputCharStr(com::DEVOBJ*, void*, uint32_t, uint32_t, void*) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::SendFontCmd(com::DEVOBJ*, void*, void*) { return E_NOTIMPL; }
HRESULT RenderPlugin::TextOutAsBitmap(gdi::SURFOBJ*, gdi::STROBJ*, gdi::FONTOBJ*, gdi::CLIPOBJ*,
                                      gdi::RECTL*, gdi::RECTL*, gdi::BRUSHOBJ*, gdi::BRUSHOBJ*,
                                      gdi::POINTL*, gdi::MIX) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::TTYGetInfo(com::DEVOBJ*, uint32_t, void*, uint32_t, uint32_t*) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::GetPDEVAdjustment(com::DEVOBJ*, uint32_t, void*, uint32_t, gdi::BOOL*) {
  return E_NOTIMPL;
}
HRESULT RenderPlugin::WritePrinter(com::DEVOBJ*, void*, uint32_t, uint32_t*) { return E_NOTIMPL; }

// ---- class object ----

HRESULT CreateRenderPlugin(com::IUnknown* outer, com::REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The result pointer is already cleared, so this and the later failure paths do not leave a
  // stale value with the caller.
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* plugin = new (std::nothrow) RenderPlugin;
  if (!plugin) return E_OUTOFMEMORY;
  // Must precede the Release below, which may delete the plug-in and call ObjectDestroyed.
  PluginModule().counts.ObjectCreated();
  // On success the query adds the caller's reference, taking the count from 1 to 2, and the
  // Release leaves 1.
  const HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();  // the creation reference; a failed query frees the object
  return hr;
}

// ---- exports ----

HRESULT PluginGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv) {
  return com::GetClassObject(clsid, CLSID_RenderPlugin, &CreateRenderPlugin, PluginModule().counts,
                             riid, ppv);
}

// Depends on creations and deletions being counted in pairs; a missed ObjectDestroyed would leave
// the count too high.
HRESULT PluginCanUnloadNow() { return PluginModule().counts.CanUnloadNow(); }

}  // namespace qvk::driver
