/*
 * Gives the core driver its way into the rendering plug-in: PluginGetClassObject hands out the
 * class object, CreateInstance makes a RenderPlugin, and the driver calls that through
 * IPrintOemUni2. PublishDriverInterface has to come before FilterGraphics, because the bytes go
 * out through the helper it stores. DisableDriver or the last Release gives the helper back.
 * PluginCanUnloadNow goes by the shared counts to tell whether the module may be unloaded.
 */
#pragma once
// The rendering plug-in's COM objects: the class factory and the plug-in
// object with its answers to every IPrintOemUni2 method, and the module's
// state (its handle, the live-object and lock counts) that the exports read.
#include <cstdint>

#include "platform/com/com.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}
inline constexpr com::CLSID CLSID_RenderPlugin =
    com::Guid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
// GetInfo returns it for OEMGI_GETVERSION as a 4-byte value.
inline constexpr uint32_t kPluginVersion = 21150;

// Plug-in objects and locks are counted, but a held class object is not: PluginCanUnloadNow can
// answer S_OK while a caller still has a factory.
struct ModuleState {
  const void* module = nullptr;  // kept by DllMain
  com::ServerCounts counts;
};
ModuleState& PluginModule();

// The methods of IPrintOemUni2 that the plug-in implements, by the names
// GetImplementedMethod answers S_OK for.
inline constexpr const char* kImplementedMethods[] = {"CommandCallback", "FilterGraphics",
                                                      "ImageProcessing"};

class RenderPlugin final : public com::IPrintOemUni2 {
 public:
  RenderPlugin();
  // A copy would hold helper_ without a reference of its own, and the helper would be released
  // once too often.
  RenderPlugin(const RenderPlugin&) = delete;
  RenderPlugin& operator=(const RenderPlugin&) = delete;

  HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  // A short buffer gives E_FAIL, ERROR_INSUFFICIENT_BUFFER and 4 in needed; a null needed or an
  // unsupported mode sets ERROR_INVALID_PARAMETER instead.
  HRESULT GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) override;
  HRESULT DevMode(uint32_t mode, spool::OemDmParam* param) override;
  HRESULT EnableDriver(uint32_t version, uint32_t size, gdi::DRVENABLEDATA* ded) override;
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(com::DEVOBJ* devobj, char16_t* printer_name, uint32_t patterns,
                     void** pattern_handles, uint32_t gdi_info_size, gdi::GDIINFO* gdi_info,
                     uint32_t dev_info_size, gdi::DEVINFO* dev_info, gdi::DRVENABLEDATA* ded,
                     void** pdev_oem) override;
  HRESULT DisablePDEV(com::DEVOBJ* devobj) override;
  HRESULT ResetPDEV(com::DEVOBJ* old_devobj, com::DEVOBJ* new_devobj) override;
  // Takes a reference on the first helper. While one is held, a further call returns S_OK even for
  // null; with none held, null gives E_FAIL.
  HRESULT PublishDriverInterface(com::IUnknown* helper) override;
  HRESULT GetImplementedMethod(const char* name) override;
  HRESULT DriverDMS(void* devobj, void* buffer, uint32_t size, uint32_t* needed) override;
  HRESULT CommandCallback(com::DEVOBJ* devobj, uint32_t callback_id, uint32_t count,
                          int32_t* params, int32_t* result) override;
  HRESULT ImageProcessing(com::DEVOBJ* devobj, uint8_t* band, gdi::BitmapInfoHeader* header,
                          uint8_t* color_table, uint32_t callback_id, com::IPPARAMS* params,
                          uint8_t** result) override;
  // S_OK when the helper took the whole buffer, S_FALSE when it took less, such as 2 of 4 bytes.
  HRESULT FilterGraphics(com::DEVOBJ* devobj, uint8_t* buffer, uint32_t length) override;
  HRESULT Compression(com::DEVOBJ*, uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t*) override;
  HRESULT HalftonePattern(com::DEVOBJ*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                          uint32_t) override;
  HRESULT MemoryUsage(com::DEVOBJ*, void*) override;
  HRESULT DownloadFontHeader(com::DEVOBJ*, void*, uint32_t*) override;
  HRESULT DownloadCharGlyph(com::DEVOBJ*, void*, uint32_t, uint32_t*, uint32_t*) override;
  HRESULT TTDownloadMethod(com::DEVOBJ*, void*, uint32_t*) override;
  HRESULT OutputCharStr(com::DEVOBJ*, void*, uint32_t, uint32_t, void*) override;
  HRESULT SendFontCmd(com::DEVOBJ*, void*, void*) override;
  HRESULT TextOutAsBitmap(gdi::SURFOBJ*, gdi::STROBJ*, gdi::FONTOBJ*, gdi::CLIPOBJ*, gdi::RECTL*,
                          gdi::RECTL*, gdi::BRUSHOBJ*, gdi::BRUSHOBJ*, gdi::POINTL*,
                          gdi::MIX) override;
  HRESULT TTYGetInfo(com::DEVOBJ*, uint32_t, void*, uint32_t, uint32_t*) override;
  HRESULT GetPDEVAdjustment(com::DEVOBJ*, uint32_t, void*, uint32_t, gdi::BOOL*) override;
  // Reported absent by GetImplementedMethod; never called.
  HRESULT WritePrinter(com::DEVOBJ*, void*, uint32_t, uint32_t*) override;

  // Borrowed: no reference is added for the caller, and it is null until a helper is published.
  com::IPrintOemDriverUni* helper() const { return helper_; }

 private:
  // Private, so that the object ends through Release and cannot be a local variable or be deleted
  // from outside.
  ~RenderPlugin();
  void ReleaseHelper();
  com::RefCount refs_;
  com::IPrintOemDriverUni* helper_ = nullptr;
};

// The class object's creator (CreateInstance).
HRESULT CreateRenderPlugin(com::IUnknown* outer, com::REFIID riid, void** ppv);

// The bodies of the module's exports.
HRESULT PluginGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv);
HRESULT PluginCanUnloadNow();

}  // namespace qvk::driver
