// A rendering plug-in for the core driver's tests: it records every call it
// receives, in order, passes the framing and drawing calls on to the core
// driver's own entry points, and leaves the first band of every page to the
// core driver (ImageProcessing answers no bitmap), so that its raster
// reaches the spool through FilterGraphics and the helper. A fill of
// kFailingFillColor fails.
#include <cstring>
#include <string>

#include "platform/com/print_oem.h"
#include "platform/gdi/driver_entry_points.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qvk;
using namespace qvk::gdi;

constexpr com::CLSID kClass = com::Guid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
constexpr uint32_t kPrivateSize = 16;

std::string& Log() {
  static std::string log;
  return log;
}
void Record(const std::string& call) { Log() += call + ";"; }

DRVENABLEDATA g_unidrv;
com::IPrintOemDriverUni* g_helper = nullptr;
bool g_first_band = true;

BOOL StartDoc(SURFOBJ* s, const char16_t* name, uint32_t job) {
  Record("DrvStartDoc");
  return Find<DrvStartDocFn>(g_unidrv, INDEX_DrvStartDoc)(s, name, job);
}
BOOL StartPage(SURFOBJ* s) {
  Record("DrvStartPage");
  g_first_band = true;
  return Find<DrvStartPageFn>(g_unidrv, INDEX_DrvStartPage)(s);
}
BOOL SendPage(SURFOBJ* s) {
  Record("DrvSendPage");
  return Find<DrvSendPageFn>(g_unidrv, INDEX_DrvSendPage)(s);
}
BOOL EndDoc(SURFOBJ* s, uint32_t flags) {
  Record("DrvEndDoc");
  return Find<DrvEndDocFn>(g_unidrv, INDEX_DrvEndDoc)(s, flags);
}
BOOL StartBanding(SURFOBJ* s, POINTL* p) {
  Record("DrvStartBanding");
  return Find<DrvStartBandingFn>(g_unidrv, INDEX_DrvStartBanding)(s, p);
}
BOOL NextBand(SURFOBJ* s, POINTL* p) {
  Record("DrvNextBand");
  return Find<DrvNextBandFn>(g_unidrv, INDEX_DrvNextBand)(s, p);
}
// A fill in this colour fails, as a driver's drawing call may.
constexpr uint32_t kFailingFillColor = 0x0BAD0B;

BOOL BitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
            POINTL* pm, BRUSHOBJ* b, POINTL* o, ROP4 rop) {
  Record("DrvBitBlt(" + std::to_string(r->top) + ")");
  if (b && b->iSolidColor == kFailingFillColor) return 0;
  return Find<DrvBitBltFn>(g_unidrv, INDEX_DrvBitBlt)(t, s, m, c, x, r, ps, pm, b, o, rop);
}

const DRVFN kHooks[] = {Row(INDEX_DrvStartDoc, &StartDoc),
                        Row(INDEX_DrvStartPage, &StartPage),
                        Row(INDEX_DrvSendPage, &SendPage),
                        Row(INDEX_DrvEndDoc, &EndDoc),
                        Row(INDEX_DrvStartBanding, &StartBanding),
                        Row(INDEX_DrvNextBand, &NextBand),
                        Row(INDEX_DrvBitBlt, &BitBlt)};

class Plugin final : public com::IPrintOemUni2 {
 public:
  HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (riid == com::IID_IUnknown || riid == com::IID_IPrintOemUni2) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return ++refs_; }
  com::ULONG Release() override {
    if (--refs_ == 0) {
      Record("Release");
      delete this;
      return 0;
    }
    return refs_;
  }
  HRESULT GetInfo(uint32_t mode, void* buffer, uint32_t, uint32_t* needed) override {
    Record("GetInfo(" + std::to_string(mode) + ")");
    const uint32_t value = mode == com::OEMGI_GETVERSION ? 1 : 0x54455354;
    std::memcpy(buffer, &value, 4);
    *needed = 4;
    return S_OK;
  }
  HRESULT DevMode(uint32_t mode, spool::OemDmParam* param) override {
    Record("DevMode(" + std::to_string(mode) + ")");
    if (mode == spool::OEMDM_SIZE) param->bufSize = kPrivateSize;
    if (mode == spool::OEMDM_DEFAULT) std::memset(param->oemOut, 0, kPrivateSize);
    return S_OK;
  }
  HRESULT EnableDriver(uint32_t, uint32_t, DRVENABLEDATA* ded) override {
    Record("EnableDriver");
    ded->iDriverVersion = com::PRINTER_OEMINTF_VERSION;
    ded->c = sizeof(kHooks) / sizeof(kHooks[0]);
    ded->pdrvfn = kHooks;
    return S_OK;
  }
  HRESULT DisableDriver() override {
    Record("DisableDriver");
    if (g_helper) g_helper->Release();
    g_helper = nullptr;
    return S_OK;
  }
  HRESULT EnablePDEV(com::DEVOBJ*, char16_t*, uint32_t, void**, uint32_t, GDIINFO*, uint32_t,
                     DEVINFO*, DRVENABLEDATA* ded, void** pdev) override {
    Record("EnablePDEV");
    g_unidrv = *ded;
    *pdev = this;
    return S_OK;
  }
  HRESULT DisablePDEV(com::DEVOBJ*) override {
    Record("DisablePDEV");
    return S_OK;
  }
  HRESULT ResetPDEV(com::DEVOBJ*, com::DEVOBJ*) override {
    Record("ResetPDEV");
    return S_OK;
  }
  HRESULT PublishDriverInterface(com::IUnknown* helper) override {
    Record("PublishDriverInterface");
    void* found = nullptr;
    if (FAILED(helper->QueryInterface(com::IID_IPrintOemDriverUni, &found))) return E_FAIL;
    g_helper = static_cast<com::IPrintOemDriverUni*>(found);
    return S_OK;
  }
  HRESULT GetImplementedMethod(const char*) override { return S_FALSE; }
  HRESULT DriverDMS(void*, void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT CommandCallback(com::DEVOBJ*, uint32_t, uint32_t, int32_t*, int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ImageProcessing(com::DEVOBJ*, uint8_t*, BitmapInfoHeader* header, uint8_t*, uint32_t,
                          com::IPPARAMS* params, uint8_t** result) override {
    Record("ImageProcessing(" + std::to_string(params->ptOffset.y) + "+" +
           std::to_string(header->biHeight) + ")");
    *result = g_first_band ? nullptr : com::kBandTaken;
    g_first_band = false;
    return S_OK;
  }
  HRESULT FilterGraphics(com::DEVOBJ* devobj, uint8_t* buffer, uint32_t length) override {
    Record("FilterGraphics(" + std::to_string(length) + ")");
    uint32_t written = 0;
    return g_helper->DrvWriteSpoolBuf(devobj, buffer, length, &written);
  }
  HRESULT Compression(com::DEVOBJ*, uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT HalftonePattern(com::DEVOBJ*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                          uint32_t) override {
    return E_NOTIMPL;
  }
  HRESULT MemoryUsage(com::DEVOBJ*, void*) override { return E_NOTIMPL; }
  HRESULT DownloadFontHeader(com::DEVOBJ*, void*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT DownloadCharGlyph(com::DEVOBJ*, void*, uint32_t, uint32_t*, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT TTDownloadMethod(com::DEVOBJ*, void*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT OutputCharStr(com::DEVOBJ*, void*, uint32_t, uint32_t, void*) override {
    return E_NOTIMPL;
  }
  HRESULT SendFontCmd(com::DEVOBJ*, void*, void*) override { return E_NOTIMPL; }
  HRESULT TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                          BRUSHOBJ*, POINTL*, MIX) override {
    return E_NOTIMPL;
  }
  HRESULT TTYGetInfo(com::DEVOBJ*, uint32_t, void*, uint32_t, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPDEVAdjustment(com::DEVOBJ*, uint32_t, void*, uint32_t, BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT WritePrinter(com::DEVOBJ*, void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }

 private:
  ~Plugin() = default;
  com::ULONG refs_ = 1;
};

class Factory final : public com::IClassFactory {
 public:
  HRESULT QueryInterface(com::REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  com::ULONG AddRef() override { return 1; }
  com::ULONG Release() override { return 1; }
  HRESULT CreateInstance(com::IUnknown*, com::REFIID riid, void** ppv) override {
    Record("CreateInstance");
    auto* plugin = new Plugin;
    const HRESULT hr = plugin->QueryInterface(riid, ppv);
    plugin->Release();
    return hr;
  }
  HRESULT LockServer(int) override { return S_OK; }
};

}  // namespace

QVK_EXPORT int DllMain(const void*, uint32_t reason, void*) {
  Record("DllMain(" + std::to_string(reason) + ")");
  return 1;
}

QVK_EXPORT HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID, void** ppv) {
  Record("DllGetClassObject");
  static Factory factory;
  *ppv = nullptr;
  if (!(clsid == kClass)) return CLASS_E_CLASSNOTAVAILABLE;
  *ppv = &factory;
  return S_OK;
}

QVK_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }

// The calls so far, each followed by ";"; emptied by reading.
QVK_EXPORT const char* TakeRecordedCalls() {
  static std::string taken;
  taken = Log();
  Log().clear();
  return taken.c_str();
}
