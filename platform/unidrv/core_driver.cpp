/*
 * Prints a document by drawing its pages band by band into a 24-bit surface and sending each
 * finished band through a plug-in to a spool job. PrintDocument runs the job: it opens the printer
 * and the plug-in, fills a table of entry points, enables a device, then has RenderPage drive each
 * page through that table. The core driver's own entries receive just a surface, and find their
 * Device through the surface's dhpdev and the DEVOBJ's hEngine. The position in the page lives in
 * Device::bandTop, which the banding entries move. The table must be filled and the device enabled
 * before the first call through it.
 */
#include "platform/unidrv/core_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/com/print_oem.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/surface.h"
#include "platform/process/module.h"
#include "platform/spool/error_text.h"
#include "platform/spool/jobs.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "platform/unidrv/drawing.h"

namespace qvk::unidrv {

namespace {

using namespace gdi;
using com::DEVOBJ;

constexpr uint32_t kBand24Bit = 5;  // ImageProcessing's callback id of 24-bit bands

// The core driver's helper: spool writes go into the job of the device's printer.
class CoreHelper final : public com::IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == com::IID_IUnknown || riid == com::IID_IPrintOemDriverUni) {
      *ppv = static_cast<com::IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the job; counts only to check that the plug-in lets go.
  com::ULONG AddRef() override { return refs_.Increment(); }
  com::ULONG Release() override { return refs_.Decrement(); }
  com::ULONG References() const { return refs_.Value(); }

  HRESULT DrvGetDriverSetting(void*, const char*, void*, uint32_t, uint32_t*, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvWriteSpoolBuf(DEVOBJ* devobj, const void* buffer, uint32_t size,
                           uint32_t* written) override {
    // The count is cleared before the arguments are checked, so a rejected call also leaves 0
    // there.
    if (written) *written = 0;
    // A null buffer is accepted only with size 0, and that case then succeeds without reaching the
    // spooler.
    if (!devobj || !written || (!buffer && size)) return E_INVALIDARG;
    if (size == 0) return S_OK;
    return spool::WritePrinter(devobj->hPrinter, buffer, size, written) ? S_OK : E_FAIL;
  }
  HRESULT DrvXMoveTo(DEVOBJ*, int32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(DEVOBJ*, int32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(DEVOBJ*, uint32_t, void*, uint32_t, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvGetGPDData(DEVOBJ*, uint32_t, void*, void*, uint32_t, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                        POINTL*, MIX) override {
    return E_NOTIMPL;
  }
  // Same path as DrvWriteSpoolBuf. The local count is needed because that method rejects a null
  // `written`; the last argument is not used.
  HRESULT DrvWriteAbortBuf(DEVOBJ* devobj, const void* buffer, uint32_t size, uint32_t) override {
    uint32_t written = 0;
    return DrvWriteSpoolBuf(devobj, buffer, size, &written);
  }

 private:
  com::RefCount refs_;
};

struct Job;

// One device context: its DEVOBJ, settings, capabilities and the band being drawn.
struct Device {
  // Not owned: the job must outlive its devices.
  Job* job = nullptr;
  // Once enabled, this holds raw pointers to this Device, its publicDm and the storage of
  // privateDm. A Device therefore must not be moved or copied after EnableDevice, which is why
  // PrintDocument keeps it behind a unique_ptr and moves only that.
  DEVOBJ devobj;
  spool::DevMode publicDm{};
  std::vector<uint64_t> privateDm;    // 8-byte aligned storage of the private settings
  std::vector<uint8_t> devModeBytes;  // as the application gave them, to notice changes
  GDIINFO gdiInfo;
  DEVINFO devInfo;
  // In device pixels; EnableDevice first sets the full card page, then narrows it to the printable
  // area.
  int32_t pageWidth = 0, pageHeight = 0;
  Surface band;
  // Page line on which the current band begins. It equals or exceeds pageHeight between a page's
  // last band and the next DrvStartBanding.
  int32_t bandTop = 0;
  // Set only after the plug-in's EnablePDEV succeeded, so that DisablePDEV is not called without
  // it.
  bool enabled = false;

  SURFOBJ* surface() { return band.so(); }
};

// Walks back from a surface to its Device: MakeBand stores the DEVOBJ in dhpdev, EnableDevice
// stores the Device in hEngine. Gives null for a null surface or one without a DEVOBJ.
Device* DeviceOf(const SURFOBJ* surface) {
  const auto* devobj = surface ? static_cast<const DEVOBJ*>(surface->dhpdev) : nullptr;
  return devobj ? static_cast<Device*>(devobj->hEngine) : nullptr;
}

// What the devices of one document share. The options and the plug-in are borrowed:
// PrintDocument's caller and its PluginSession hold them.
struct Job {
  const PrintOptions* options = nullptr;
  com::IPrintOemUni2* plugin = nullptr;
  std::array<PFN, INDEX_LAST + 1> ddi{};  // the plug-in's hook where it has one, else ours
  // Size in bytes of the private settings, as the plug-in reported it; PrintDocument refuses 0.
  uint32_t privateSize = 0;
  // Set by UnidrvNextBand so that RenderPage can tell a failed ImageProcessing from another
  // failure of DrvNextBand.
  bool bandFailed = false;

  // The table stores untyped entries, so `Function` must be the true signature of the entry at
  // `index`, and the entry must not be null. Neither is checked here.
  template <typename Function, typename... Args>
  auto Call(uint32_t index, Args... args) {
    return reinterpret_cast<Function*>(ddi[index])(args...);
  }
};

// ---- the core driver's own entry points ----

BOOL UnidrvStartDoc(SURFOBJ*, const char16_t*, uint32_t) { return 1; }
BOOL UnidrvEndDoc(SURFOBJ*, uint32_t) { return 1; }
// Fills the whole buffer with 0xFF, which is white at 24 bits per pixel. A surface without pixels
// is left alone and still counts as success.
BOOL UnidrvStartPage(SURFOBJ* s) {
  if (HasPixels(s)) std::memset(s->pvBits, 0xFF, s->cjBits);
  return 1;
}
BOOL UnidrvSendPage(SURFOBJ*) { return 1; }

// Readies a white band that starts at bandTop. With a page of 2112 lines and bandLines 1000, the
// tops 0, 1000 and 2000 give bands of 1000, 1000 and 112 lines. bandTop must be below pageHeight,
// or the height would not be positive. The surface may be replaced here, so callers fetch
// device.surface() again afterwards.
void MakeBand(Device& device) {
  const int32_t lines =
      std::min(device.job->options->bandLines, device.pageHeight - device.bandTop);
  // The bands of a page share one surface: only the last may be shorter.
  if (device.band.width() == device.pageWidth && device.band.height() == lines) {
    // The reused surface still holds the band before; without this fill its drawing would show
    // through.
    std::fill(device.band.bytes().begin(), device.band.bytes().end(), uint8_t{0xFF});
  } else {
    device.band = Surface::Create(device.pageWidth, lines, BMF_24BPP, 0xFF);
  }
  // Surface::Create is not told of the device, so the link DeviceOf relies on is set here for
  // every band.
  device.band.so()->dhpdev = &device.devobj;
}

// Goes back to the top of the page and makes its first band. After a page with a short last band,
// such as 112 lines, this creates a full-height surface again, so `s` need not be the current band
// afterwards.
BOOL UnidrvStartBanding(SURFOBJ* s, POINTL* origin) {
  Device* device = DeviceOf(s);
  if (!device || !origin) return 0;
  device->bandTop = 0;
  MakeBand(*device);
  *origin = {0, 0};
  return 1;
}

// The band is complete: the plug-in processes it, then the next band starts
// (origin.x −1 after the last).
BOOL UnidrvNextBand(SURFOBJ* s, POINTL* origin) {
  Device* device = DeviceOf(s);
  if (!device || !origin) return 0;
  // The band is taken from the device, not from `s`.
  SURFOBJ* band = device->surface();
  BitmapInfoHeader header;
  header.biWidth = band->sizlBitmap.cx;
  header.biHeight = band->sizlBitmap.cy;
  header.biBitCount = 24;
  header.biSizeImage = band->cjBits;
  com::IPPARAMS params;
  // Tells the plug-in where the band lies on the page: the second of the 1000-line bands has the
  // offset {0, 1000}.
  params.ptOffset = {0, device->bandTop};
  params.bBanding = 1;
  uint8_t* result = nullptr;
  com::IPrintOemUni2* plugin = device->job->plugin;
  const HRESULT hr = plugin->ImageProcessing(&device->devobj, static_cast<uint8_t*>(band->pvBits),
                                             &header, nullptr, kBand24Bit, &params, &result);
  if (FAILED(hr)) {
    // Recorded before returning 0, since the return value alone does not say which step failed.
    device->job->bandFailed = true;
    return 0;
  }
  if (!result)
    plugin->FilterGraphics(&device->devobj, static_cast<uint8_t*>(band->pvBits), band->cjBits);
  // Advances by the height the band really had. On a 1324-line page with 1000-line bands, bandTop
  // goes 0, 1000, 1324, and the last value ends the page.
  device->bandTop += band->sizlBitmap.cy;
  if (device->bandTop >= device->pageHeight) {
    *origin = {-1, -1};
    // The end of the page is a success too: only origin.x tells it from another band, while 0
    // means failure.
    return 1;
  }
  MakeBand(*device);
  *origin = {0, device->bandTop};
  return 1;
}

// The brush is realized for the target's pixel format; without a target, the 24-bit format of the
// bands is assumed. The mask surface and the hatch argument are not used.
BOOL UnidrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*,
                        XLATEOBJ* xlate, uint32_t) {
  return EngRealizeBrush(brush, pattern, xlate, target ? target->iBitmapFormat : BMF_24BPP) ? 1 : 0;
}
// This and the drawing entries below, down to UnidrvTransparentBlt, pass their arguments unchanged
// to the engine and return its result. They exist so that the table has a core entry where the
// plug-in hooks none.
BOOL UnidrvStrokePath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* o,
                      LINEATTRS* l, MIX m) {
  return EngStrokePath(s, p, c, x, b, o, l, m);
}
BOOL UnidrvFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX m, uint32_t f) {
  return EngFillPath(s, p, c, b, o, m, f);
}
BOOL UnidrvStrokeAndFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs,
                             LINEATTRS* l, BRUSHOBJ* bf, POINTL* o, MIX m, uint32_t f) {
  return EngStrokeAndFillPath(s, p, c, x, bs, l, bf, o, m, f);
}
BOOL UnidrvBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
                  POINTL* pm, BRUSHOBJ* b, POINTL* o, ROP4 rop) {
  return EngBitBlt(t, s, m, c, x, r, ps, pm, b, o, rop);
}
BOOL UnidrvCopyBits(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
  return EngCopyBits(t, s, c, x, r, p);
}
BOOL UnidrvStretchBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x,
                      COLORADJUSTMENT* a, POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm,
                      uint32_t mode) {
  return EngStretchBlt(t, s, m, c, x, a, h, rt, rs, pm, mode);
}
BOOL UnidrvStretchBltROP(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x,
                         COLORADJUSTMENT* a, POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm,
                         uint32_t mode, BRUSHOBJ* b, ROP4 rop) {
  return EngStretchBltROP(t, s, m, c, x, a, h, rt, rs, pm, mode, b, rop);
}
BOOL UnidrvTextOut(SURFOBJ* s, STROBJ* t, FONTOBJ* f, CLIPOBJ* c, RECTL* e, RECTL* o, BRUSHOBJ* bf,
                   BRUSHOBJ* bo, POINTL* p, MIX m) {
  return EngTextOut(s, t, f, c, e, o, bf, bo, p, m);
}
BOOL UnidrvLineTo(SURFOBJ* s, CLIPOBJ* c, BRUSHOBJ* b, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, RECTL* r, MIX m) {
  return EngLineTo(s, c, b, x1, y1, x2, y2, r, m);
}
BOOL UnidrvAlphaBlend(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rt, RECTL* rs,
                      BLENDOBJ* b) {
  return EngAlphaBlend(t, s, c, x, rt, rs, b);
}
BOOL UnidrvTransparentBlt(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rt, RECTL* rs,
                          uint32_t color, uint32_t reserved) {
  return EngTransparentBlt(t, s, c, x, rt, rs, color, reserved);
}
// Asks for glyphs as bitmaps rather than outlines.
uint32_t UnidrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
// Answers with the DDI's error value: no glyph data or metrics come from the driver.
int32_t UnidrvQueryFontData(DHPDEV, FONTOBJ*, uint32_t, HGLYPH, GLYPHDATA*, void*, uint32_t) {
  return -1;
}
// Null means that no transform was made, so UnidrvIcmDeleteColorTransform has none to delete and
// returns 0.
void* UnidrvIcmCreateColorTransform(DHPDEV, void*, void*, uint32_t, void*, uint32_t, void*,
                                    uint32_t, uint32_t) {
  return nullptr;
}
BOOL UnidrvIcmDeleteColorTransform(DHPDEV, void*) { return 0; }
BOOL UnidrvQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, uint32_t, uint32_t, void*, uint32_t,
                              void*) {
  return 0;
}

// Serves twice: PrintDocument fills the job's table from it, and EnableDevice offers it to the
// plug-in. It is static so that its rows stay in place after EnablePDEV returns. Every index that
// RenderPage and PrintDocument call needs a row here, or Job::Call could meet a null entry.
const std::vector<DRVFN>& UnidrvTable() {
  static const std::vector<DRVFN> table = {
      Row(INDEX_DrvRealizeBrush, &UnidrvRealizeBrush),
      Row(INDEX_DrvStrokePath, &UnidrvStrokePath),
      Row(INDEX_DrvFillPath, &UnidrvFillPath),
      Row(INDEX_DrvStrokeAndFillPath, &UnidrvStrokeAndFillPath),
      Row(INDEX_DrvBitBlt, &UnidrvBitBlt),
      Row(INDEX_DrvCopyBits, &UnidrvCopyBits),
      Row(INDEX_DrvStretchBlt, &UnidrvStretchBlt),
      Row(INDEX_DrvTextOut, &UnidrvTextOut),
      Row(INDEX_DrvQueryFontData, &UnidrvQueryFontData),
      Row(INDEX_DrvLineTo, &UnidrvLineTo),
      Row(INDEX_DrvSendPage, &UnidrvSendPage),
      Row(INDEX_DrvStartPage, &UnidrvStartPage),
      Row(INDEX_DrvEndDoc, &UnidrvEndDoc),
      Row(INDEX_DrvStartDoc, &UnidrvStartDoc),
      Row(INDEX_DrvGetGlyphMode, &UnidrvGetGlyphMode),
      Row(INDEX_DrvStartBanding, &UnidrvStartBanding),
      Row(INDEX_DrvNextBand, &UnidrvNextBand),
      Row(INDEX_DrvIcmCreateColorTransform, &UnidrvIcmCreateColorTransform),
      Row(INDEX_DrvIcmDeleteColorTransform, &UnidrvIcmDeleteColorTransform),
      Row(INDEX_DrvStretchBltROP, &UnidrvStretchBltROP),
      Row(INDEX_DrvAlphaBlend, &UnidrvAlphaBlend),
      Row(INDEX_DrvTransparentBlt, &UnidrvTransparentBlt),
      Row(INDEX_DrvQueryDeviceSupport, &UnidrvQueryDeviceSupport),
  };
  return table;
}

// ---- the job ----

// The loaded plug-in module, its object and the helper it holds.
class PluginSession {
 public:
  // Covers the early returns of PrintDocument. Close clears plugin_, so running after an explicit
  // Close does not release the plug-in a second time.
  ~PluginSession() { Close(); }

  // Goes from module to class factory to object to IPrintOemUni2, dropping each intermediate
  // reference on the way. A failure leaves what was already obtained in module_ and plugin_, for
  // Close to undo. `error` must not be null.
  bool Open(const PrintOptions& options, CoreHelper* helper, std::string* error) {
    const std::filesystem::path folder =
        options.pluginFolder.empty() ? process::OwnModuleFolder() : options.pluginFolder;
    module_ = process::LoadLibraryFrom(options.pluginFile, folder);
    if (!module_)
      return Fail(
          error, "the rendering plug-in " + text::ToUtf8(options.pluginFile) + " cannot be loaded");
    // An exported DllMain gets its attach call before the class object is asked for, with the
    // module handle found from the address of DllGetClassObject.
    if (auto* dll_main = module_.Proc<com::DllMainFn>(com::kDllMain)) {
      dll_main(process::ModuleHandleOfAddress(module_.GetProcAddress(com::kDllGetClassObject)),
               com::DLL_PROCESS_ATTACH, nullptr);
    }
    auto* get_class = module_.Proc<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    if (!get_class) return Fail(error, "the rendering plug-in has no DllGetClassObject");
    void* factory = nullptr;
    if (FAILED(get_class(kRenderPluginClass, com::IID_IClassFactory, &factory)) || !factory) {
      return Fail(error, "the rendering plug-in has no class object for its class id");
    }
    void* unknown = nullptr;
    const HRESULT created = static_cast<com::IClassFactory*>(factory)->CreateInstance(
        nullptr, com::IID_IUnknown, &unknown);
    // Released before the result is looked at, so that success and failure both give the factory
    // back.
    static_cast<com::IClassFactory*>(factory)->Release();
    if (FAILED(created) || !unknown)
      return Fail(error, "the rendering plug-in's object cannot be created");
    void* plugin = nullptr;
    const HRESULT queried =
        static_cast<com::IUnknown*>(unknown)->QueryInterface(com::IID_IPrintOemUni2, &plugin);
    // QueryInterface took a reference of its own for `plugin`, so this one can go whatever the
    // outcome.
    static_cast<com::IUnknown*>(unknown)->Release();
    if (FAILED(queried) || !plugin)
      return Fail(error, "the rendering plug-in does not answer IPrintOemUni2");
    // Stored before the helper is published: if the plug-in refuses the helper, Close still finds
    // the object and releases it.
    plugin_ = static_cast<com::IPrintOemUni2*>(plugin);
    if (FAILED(plugin_->PublishDriverInterface(helper)))
      return Fail(error, "the plug-in refused the helper");
    return true;
  }

  com::IPrintOemUni2* plugin() const { return plugin_; }

  // The object goes before the module is asked whether it can unload, since a live object would
  // keep it in use. A module without DllCanUnloadNow is freed without asking.
  void Close() {
    if (plugin_) {
      plugin_->DisableDriver();
      plugin_->Release();
      plugin_ = nullptr;
    }
    if (!module_) return;
    auto* can_unload = module_.Proc<com::DllCanUnloadNowFn>(com::kDllCanUnloadNow);
    if (can_unload && can_unload() != S_OK) return;  // still in use: it stays loaded
    // The detach call has to come while the module's code is still loaded, so before Free.
    if (auto* dll_main = module_.Proc<com::DllMainFn>(com::kDllMain)) {
      dll_main(nullptr, com::DLL_PROCESS_DETACH, nullptr);
    }
    module_.Free();
  }

  // The class id is fixed, so the plug-in is chosen by folder and file name alone.
  static constexpr com::CLSID kRenderPluginClass =
      com::Guid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");

 private:
  static bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
  }
  process::Module module_;
  com::IPrintOemUni2* plugin_ = nullptr;
};

// The device's DEVMODE as one block: the public part, then the private part.
std::vector<uint8_t> DevModeBytesOf(const Job& job, const Device& device) {
  // Sized by the exact privateSize, not by the storage of privateDm, which is rounded up to whole
  // 8-byte words.
  std::vector<uint8_t> bytes(sizeof(spool::DevMode) + job.privateSize);
  std::memcpy(bytes.data(), &device.publicDm, sizeof(spool::DevMode));
  std::memcpy(bytes.data() + sizeof(spool::DevMode), device.privateDm.data(), job.privateSize);
  return bytes;
}

// Fills the device's settings from DEVMODE bytes (public part, private part);
// the parts the bytes lack come from the plug-in's defaults.
bool LoadSettings(Job& job, Device& device, const std::vector<uint8_t>& bytes, std::string* error) {
  // Kept exactly as given, before defaults are mixed in: PrintDocument compares a later page's
  // bytes with these to decide whether a new device is needed.
  device.devModeBytes = bytes;
  // Rounds up to whole 8-byte words: 13 bytes give (13 + 7) / 8 = 2 words, or 16 bytes.
  device.privateDm.assign((job.privateSize + 7) / 8, 0);
  spool::OemDmParam param;
  param.publicOut = &device.publicDm;
  param.oemOut = device.privateDm.data();
  param.bufSize = job.privateSize;
  // The defaults are loaded first and then overwritten, so whatever the bytes do not cover keeps a
  // valid value.
  if (FAILED(job.plugin->DevMode(spool::OEMDM_DEFAULT, &param))) {
    *error = "the plug-in gives no default settings";
    return false;
  }
  // Empty bytes keep all the defaults, and fewer bytes than the public part are an error. A
  // private part shorter than privateSize is ignored as a whole, not copied in part; of a longer
  // one, the excess is dropped.
  if (bytes.size() >= sizeof(spool::DevMode)) {
    std::memcpy(&device.publicDm, bytes.data(), sizeof(spool::DevMode));
    const size_t extra = bytes.size() - sizeof(spool::DevMode);
    if (extra >= job.privateSize)
      std::memcpy(device.privateDm.data(), bytes.data() + sizeof(spool::DevMode), job.privateSize);
  } else if (!bytes.empty()) {
    *error = "the DEVMODE is shorter than its public part";
    return false;
  }
  // The copied bytes may carry other sizes; these two fields must match the block that
  // DevModeBytesOf builds.
  device.publicDm.dmSize = sizeof(spool::DevMode);
  device.publicDm.dmDriverExtra = static_cast<uint16_t>(job.privateSize);
  return true;
}

// Loads the settings, derives the page size from them, links the DEVOBJ, and only then calls the
// plug-in's EnablePDEV, which receives all of this. On false the device stays disabled and needs
// no DisableDevice.
bool EnableDevice(Job& job, Device& device, const std::vector<uint8_t>& dev_mode,
                  spool::PrinterHandle printer, const std::u16string& printer_name,
                  std::string* error) {
  device.job = &job;
  if (!LoadSettings(job, device, dev_mode, error)) return false;
  // Any orientation other than landscape, including an unset one, gives the portrait page size.
  const bool landscape = device.publicDm.dmOrientation == spool::DMORIENT_LANDSCAPE;
  device.pageWidth = landscape ? kPageLongSide : kPageShortSide;
  device.pageHeight = landscape ? kPageShortSide : kPageLongSide;
  const PrintOptions& options = *job.options;
  device.gdiInfo.cBitsPixel = 24;
  device.gdiInfo.ulLogPixelsX = device.gdiInfo.ulLogPixelsY = kDeviceDpi;
  // Each axis is limited on its own: a printableWidth of 1300 with a printableHeight of 0 gives
  // 1300 x 2112 in portrait. The two values are not swapped for landscape.
  device.gdiInfo.szlPhysSize = {
      options.printableWidth > 0 ? options.printableWidth : device.pageWidth,
      options.printableHeight > 0 ? options.printableHeight : device.pageHeight};
  device.gdiInfo.ulHorzRes = static_cast<uint32_t>(device.gdiInfo.szlPhysSize.cx);
  device.gdiInfo.ulVertRes = static_cast<uint32_t>(device.gdiInfo.szlPhysSize.cy);
  // The page the application draws on is the printable area.
  device.pageWidth = device.gdiInfo.szlPhysSize.cx;
  // The page size is settled before EnablePDEV, so a change the plug-in makes to gdiInfo does not
  // alter the bands.
  device.pageHeight = device.gdiInfo.szlPhysSize.cy;
  device.devobj.hEngine = &device;
  device.devobj.hPrinter = printer;
  device.devobj.pPublicDM = &device.publicDm;
  device.devobj.pOEMDM = device.privateDm.data();
  // EnablePDEV takes a writable name, hence a copy that lives for the call.
  std::u16string name = printer_name;
  const DRVENABLEDATA unidrv{com::PRINTER_OEMINTF_VERSION,
                             static_cast<uint32_t>(UnidrvTable().size()), UnidrvTable().data()};
  void* pdev = nullptr;
  if (FAILED(job.plugin->EnablePDEV(&device.devobj, name.data(), 0, nullptr, sizeof(GDIINFO),
                                    &device.gdiInfo, sizeof(DEVINFO), &device.devInfo,
                                    const_cast<DRVENABLEDATA*>(&unidrv), &pdev))) {
    *error = "the plug-in could not enable the device";
    return false;
  }
  // Later calls pass only the DEVOBJ or a surface that leads to it, so the plug-in's per-device
  // state must be stored there before the first of them.
  device.devobj.pdevOEM = pdev;
  device.enabled = true;
  device.bandTop = 0;
  MakeBand(device);  // a surface exists before the first page
  return true;
}

// Does nothing for a device that was not enabled or is already disabled. The palette is deleted
// after DisablePDEV and its handle cleared.
void DisableDevice(Job& job, Device& device) {
  if (!device.enabled) return;
  job.plugin->DisablePDEV(&device.devobj);
  EngDeletePalette(device.devInfo.hpalDefault);  // the engine's device palette
  device.devInfo.hpalDefault = nullptr;
  device.enabled = false;
}

// False with `error`, and with `failed_item` when an item's drawing call failed.
bool RenderPage(Job& job, Device& device, const Page& page, const PageSources& sources,
                std::string* error, std::optional<size_t>* failed_item) {
  // Each call below fetches device.surface() anew, because starting a band may have replaced it.
  if (!job.Call<DrvStartPageFn>(INDEX_DrvStartPage, device.surface())) {
    *error = "DrvStartPage failed";
    return false;
  }
  POINTL origin;
  if (!job.Call<DrvStartBandingFn>(INDEX_DrvStartBanding, device.surface(), &origin)) {
    *error = "DrvStartBanding failed";
    return false;
  }
  // The drawing code gets these instead of the engine's functions, so that each call goes through
  // the job's table and reaches the plug-in's hook where there is one.
  const DrawCalls calls{
      [&](auto... args) { return job.Call<DrvBitBltFn>(INDEX_DrvBitBlt, args...); },
      [&](auto... args) { return job.Call<DrvStretchBltFn>(INDEX_DrvStretchBlt, args...); },
      [&](auto... args) { return job.Call<DrvCopyBitsFn>(INDEX_DrvCopyBits, args...); },
      [&](auto... args) { return job.Call<DrvLineToFn>(INDEX_DrvLineTo, args...); },
      [&](auto... args) { return job.Call<DrvStrokePathFn>(INDEX_DrvStrokePath, args...); },
      [&](auto... args) { return job.Call<DrvTextOutFn>(INDEX_DrvTextOut, args...); },
  };
  // The whole page is offered to DrawBand once per band, with bandTop saying which part is wanted.
  // Since bandTop, not `origin`, sets the position, a hook of DrvNextBand has to reach
  // UnidrvNextBand for the page to advance.
  for (;;) {
    if (const auto failed = DrawBand(calls, page, sources, device.surface(), device.pageWidth,
                                     device.pageHeight, device.bandTop)) {
      *failed_item = *failed;
      *error = *failed == kBackgroundItem ? "the background could not be drawn"
                                          : "a drawing item could not be drawn";
      return false;
    }
    if (!job.Call<DrvNextBandFn>(INDEX_DrvNextBand, device.surface(), &origin)) {
      *error = job.bandFailed ? "the plug-in's ImageProcessing failed" : "DrvNextBand failed";
      return false;
    }
    // UnidrvNextBand sets -1 after the last band, which has by then been processed.
    if (origin.x == -1) break;
  }
  if (!job.Call<DrvSendPageFn>(INDEX_DrvSendPage, device.surface())) {
    *error = "DrvSendPage failed";
    return false;
  }
  return true;
}

PrintResult Failed(std::string message) {
  PrintResult result;
  result.error = std::move(message);
  return result;
}

// Closes the printer handle whatever way the job ends.
struct PrinterGuard {
  // Stays null when OpenPrinter fails, and then there is nothing to close.
  spool::PrinterHandle handle = nullptr;
  ~PrinterGuard() {
    if (handle) spool::ClosePrinter(handle);
  }
};

// The pictures of a drawn page; those a later page shows stay with that
// page and its sources.
void LetPicturesGo(Page& page) {
  // Drops just this page's references: a picture that another page or the prepared sources share
  // lives on until they let it go too.
  page.background.reset();
  for (DrawItem& item : page.items) {
    if (auto* image = std::get_if<DrawImage>(&item)) image->image.reset();
  }
}

}  // namespace

// Failures before the spool job exists return at once and leave cleanup to the destructors. Once
// StartDocPrinter has succeeded, failures set `ok` and `error` and run on to the common end, where
// the job is ended or aborted, the device disabled and the session closed.
PrintResult PrintDocument(Document document, const PrintOptions& options) {
  if (document.pages.empty()) return Failed("the document has no pages");
  if (options.bandLines < 1) return Failed("the band height must be at least one line");
  // Declared first and so destroyed last: the helper writes through this handle for as long as the
  // plug-in may call it.
  PrinterGuard printer;
  if (!spool::OpenPrinter(document.printer, &printer.handle)) {
    return Failed("no printer named \"" + text::ToUtf8(document.printer) + "\"");
  }
  // Declared before the session, so that it outlives the plug-in that was given a pointer to it.
  CoreHelper helper;
  PluginSession session;
  std::string error;
  if (!session.Open(options, &helper, &error)) return Failed(error);

  Job job;
  job.options = &options;
  job.plugin = session.plugin();
  // Only the success of the two GetInfo calls matters; the values are not compared with anything.
  uint32_t signature = 0, version = 0, needed = 0;
  if (FAILED(
          job.plugin->GetInfo(com::OEMGI_GETSIGNATURE, &signature, sizeof(signature), &needed)) ||
      FAILED(job.plugin->GetInfo(com::OEMGI_GETVERSION, &version, sizeof(version), &needed))) {
    return Failed("the plug-in gives no signature or version");
  }
  spool::OemDmParam size_param;
  if (FAILED(job.plugin->DevMode(spool::OEMDM_SIZE, &size_param)) || size_param.bufSize == 0) {
    return Failed("the plug-in gives no size of its settings");
  }
  job.privateSize = size_param.bufSize;
  DRVENABLEDATA hooks;
  if (FAILED(job.plugin->EnableDriver(com::PRINTER_OEMINTF_VERSION, sizeof(hooks), &hooks))) {
    return Failed("the plug-in's EnableDriver failed");
  }
  // The core entries go in first and the hooks over them, so a row with a null function or an
  // index above INDEX_LAST leaves the core entry in place. If the plug-in lists an index twice,
  // the later row wins.
  for (const DRVFN& row : UnidrvTable()) job.ddi[row.iFunc] = row.pfn;
  for (uint32_t i = 0; i < hooks.c && hooks.pdrvfn; ++i) {
    if (hooks.pdrvfn[i].iFunc <= INDEX_LAST && hooks.pdrvfn[i].pfn)
      job.ddi[hooks.pdrvfn[i].iFunc] = hooks.pdrvfn[i].pfn;
  }

  // The first page's own settings take precedence over the document's; with neither, LoadSettings
  // uses the plug-in's defaults.
  auto device = std::make_unique<Device>();
  const std::vector<uint8_t>& first_settings =
      document.pages.front().devMode.empty() ? document.devMode : document.pages.front().devMode;
  if (!EnableDevice(job, *device, first_settings, printer.handle, document.printer, &error))
    return Failed(error);

  spool::DocInfo info;
  info.docName = document.name;
  const uint32_t job_id = spool::StartDocPrinter(printer.handle, info);
  if (job_id == 0) {
    // There is no job to abort yet, only the device to disable.
    DisableDevice(job, *device);
    return Failed("the print queue refused the document");
  }
  if (options.jobStarted) options.jobStarted(job_id);
  // As GDI does, the job keeps the device context's DEVMODE.
  spool::SetJobDevMode(printer.handle, job_id, DevModeBytesOf(job, *device));
  // Cleared so that an error read after a failed call is not left over from earlier work; it is
  // read right after the call, before anything else can change it.
  sys::SetLastError(ERROR_SUCCESS);
  bool ok =
      job.Call<DrvStartDocFn>(INDEX_DrvStartDoc, device->surface(), document.name.c_str(), job_id);
  uint32_t start_doc_error = ok ? ERROR_SUCCESS : sys::GetLastError();
  if (!ok) error = "DrvStartDoc failed";
  std::optional<ItemPlace> failed_item;
  PageSources sources;
  for (size_t i = 0; ok && i < document.pages.size(); ++i) {
    const Page& page = document.pages[i];
    // A page without settings keeps the device of the page before it; it does not go back to the
    // document's settings. Equal bytes keep the device as well.
    if (!page.devMode.empty() && page.devMode != device->devModeBytes) {
      // New settings between pages: a new device takes the running state over.
      auto next = std::make_unique<Device>();
      // The old device stays enabled meanwhile, because ResetPDEV needs both. If this fails,
      // `device` is still the old one and is disabled at the common end.
      ok = EnableDevice(job, *next, page.devMode, printer.handle, document.printer, &error);
      if (!ok) break;
      job.plugin->ResetPDEV(&device->devobj, &next->devobj);
      DisableDevice(job, *device);
      device = std::move(next);
      sys::SetLastError(ERROR_SUCCESS);
      // The new device needs its own DrvStartDoc, but the spool job goes on under the same id.
      ok = job.Call<DrvStartDocFn>(INDEX_DrvStartDoc, device->surface(), document.name.c_str(),
                                   job_id);
      if (!ok) {
        start_doc_error = sys::GetLastError();
        error = "DrvStartDoc failed after the reset";
      }
    }
    if (ok) {
      std::optional<size_t> item;
      // The sources of the page before are passed in and then replaced, and only afterwards do
      // that page's pictures go. A picture on pages 1 and 2 thus survives the start of page 2 and
      // is let go when page 3 starts.
      sources = PrepareSources(page, &sources);
      // The page before is flushed when this one starts: what this page
      // does not show goes first.
      if (i > 0) LetPicturesGo(document.pages[i - 1]);
      ok = RenderPage(job, *device, page, sources, &error, &item);
      // A failed background is reported as the page with no item; failures outside the drawing
      // calls leave failed_item empty.
      if (!ok && item) failed_item = ItemPlace{i, *item == kBackgroundItem ? std::nullopt : item};
    }
  }
  uint32_t end_doc_error = ERROR_SUCCESS;
  sources = {};  // the last page is flushed at the document's end
  LetPicturesGo(document.pages.back());
  if (ok) {
    sys::SetLastError(ERROR_SUCCESS);
    if (!job.Call<DrvEndDocFn>(INDEX_DrvEndDoc, device->surface(), 0u)) {
      ok = false;
      end_doc_error = sys::GetLastError();
      error = "DrvEndDoc failed";
    }
  }
  std::string copy_error;
  if (ok && !options.jobCopy.empty()) {
    // A failed copy does not fail the job: its reason is returned in jobCopyError.
    spool::CopyJobData(document.printer, job_id, options.jobCopy, &copy_error);
  }
  uint32_t job_status = 0;
  if (ok) {
    // The spooler may refuse the job's end (it stopped meanwhile): the job
    // was then not printed, and stays for the spooler to keep in error.
    if (spool::EndDocPrinter(printer.handle)) {
      job_status = spool::EndedJobStatus(printer.handle);
    } else {
      ok = false;
      error = "the spooler did not take the end of job " + std::to_string(job_id) + " (" +
              spool::DescribeError(sys::GetLastError()) + ")";
    }
  } else {
    // Reached when rendering or DrvEndDoc failed. A refused EndDocPrinter does not come here, so
    // that job is not aborted.
    spool::AbortPrinter(printer.handle);
  }
  // The device goes before the session, since DisablePDEV needs the plug-in; after Close,
  // job.plugin must not be used.
  DisableDevice(job, *device);
  session.Close();
  if (!ok) {
    // The job's id is not filled in here, so jobId stays 0 in a failed result.
    PrintResult failed = Failed(error);
    failed.startDocError = start_doc_error;
    failed.endDocError = end_doc_error;
    failed.failedItem = failed_item;
    return failed;
  }
  PrintResult result;
  result.ok = true;
  result.jobId = job_id;
  result.jobStatus = job_status;
  result.jobCopyError = std::move(copy_error);
  return result;
}

}  // namespace qvk::unidrv
