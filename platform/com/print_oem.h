#pragma once
// The contract between the core printer driver and its rendering plug-in:
// the device object the core driver hands every call, the plug-in's
// interface IPrintOemUni2 and the core driver's helper IPrintOemDriverUni,
// declared in their slot order, with the values the calls use.
//
// As on Windows: the core driver asks the plug-in's class object for
// IPrintOemUni2, publishes its helper, reads GetInfo's signature and
// version, takes the hook table from EnableDriver and a per-device state from
// EnablePDEV; a surface's dhpdev is the DEVOBJ. Here: the font download
// methods take the core driver's font object as an opaque pointer.
#include <cstdint>

#include "platform/com/com.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/dib.h"
#include "platform/spool/devmode.h"
#include "platform/spool/printers.h"

namespace qvk::com {

inline constexpr IID IID_IPrintOemUni2 = Guid("{B91220AC-15CC-4E7A-A21E-9591F34D6F6C}");
inline constexpr IID IID_IPrintOemDriverUni = Guid("{D67EBBF1-78BF-11D1-9480-00A0C90640B8}");

inline constexpr uint32_t OEMGI_GETSIGNATURE = 1;
inline constexpr uint32_t OEMGI_GETINTERFACEVERSION = 2;
inline constexpr uint32_t OEMGI_GETVERSION = 3;
inline constexpr uint32_t PRINTER_OEMINTF_VERSION = 0x00010000;

// The core driver's device object, one per device context.
struct DEVOBJ {
  uint32_t dwSize = sizeof(DEVOBJ);
  void* pdevOEM = nullptr;  // the plug-in's state of this device (EnablePDEV's answer)
  void* hEngine = nullptr;  // the graphics engine's device
  spool::PrinterHandle hPrinter = nullptr;
  const void* hOEM = nullptr;  // the plug-in's module
  spool::DevMode* pPublicDM = nullptr;
  void* pOEMDM = nullptr;  // the plug-in's private settings behind the public DEVMODE
  void* pDrvProcs = nullptr;
};

// What ImageProcessing learns about the band beside its bitmap.
struct IPPARAMS {
  uint32_t dwSize = sizeof(IPPARAMS);
  gdi::POINTL ptOffset;  // the band's position on the page
  const char* pHalftoneOption = nullptr;
  gdi::BOOL bBanding = 0;
  gdi::BOOL bBlankBand = 0;
};

// ImageProcessing's answer when the plug-in has taken the band itself.
inline uint8_t* const kBandTaken = reinterpret_cast<uint8_t*>(1);

class IPrintOemDriverUni : public IUnknown {
 public:
  virtual HRESULT DrvGetDriverSetting(void* driver_object, const char* feature, void* output,
                                      uint32_t size, uint32_t* needed, uint32_t* options) = 0;
  virtual HRESULT DrvWriteSpoolBuf(DEVOBJ* devobj, const void* buffer, uint32_t size,
                                   uint32_t* written) = 0;
  virtual HRESULT DrvXMoveTo(DEVOBJ* devobj, int32_t x, uint32_t flags, int32_t* result) = 0;
  virtual HRESULT DrvYMoveTo(DEVOBJ* devobj, int32_t y, uint32_t flags, int32_t* result) = 0;
  virtual HRESULT DrvGetStandardVariable(DEVOBJ* devobj, uint32_t index, void* buffer,
                                         uint32_t size, uint32_t* needed) = 0;
  virtual HRESULT DrvGetGPDData(DEVOBJ* devobj, uint32_t type, void* input, void* buffer,
                                uint32_t size, uint32_t* needed) = 0;
  virtual HRESULT DrvUniTextOut(gdi::SURFOBJ*, gdi::STROBJ*, gdi::FONTOBJ*, gdi::CLIPOBJ*,
                                gdi::RECTL* extra, gdi::RECTL* opaque, gdi::BRUSHOBJ* fore,
                                gdi::BRUSHOBJ* opaque_brush, gdi::POINTL* origin, gdi::MIX mix) = 0;
  virtual HRESULT DrvWriteAbortBuf(DEVOBJ* devobj, const void* buffer, uint32_t size,
                                   uint32_t wait) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};

class IPrintOemUni2 : public IUnknown {
 public:
  virtual HRESULT GetInfo(uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) = 0;
  virtual HRESULT DevMode(uint32_t mode, spool::OemDmParam* param) = 0;
  virtual HRESULT EnableDriver(uint32_t version, uint32_t size, gdi::DRVENABLEDATA* ded) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(DEVOBJ* devobj, char16_t* printer_name, uint32_t patterns,
                             void** pattern_handles, uint32_t gdi_info_size, gdi::GDIINFO* gdi_info,
                             uint32_t dev_info_size, gdi::DEVINFO* dev_info,
                             gdi::DRVENABLEDATA* ded, void** pdev_oem) = 0;
  virtual HRESULT DisablePDEV(DEVOBJ* devobj) = 0;
  virtual HRESULT ResetPDEV(DEVOBJ* old_devobj, DEVOBJ* new_devobj) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* helper) = 0;
  virtual HRESULT GetImplementedMethod(const char* name) = 0;
  virtual HRESULT DriverDMS(void* devobj, void* buffer, uint32_t size, uint32_t* needed) = 0;
  virtual HRESULT CommandCallback(DEVOBJ* devobj, uint32_t callback_id, uint32_t count,
                                  int32_t* params, int32_t* result) = 0;
  virtual HRESULT ImageProcessing(DEVOBJ* devobj, uint8_t* band, gdi::BitmapInfoHeader* header,
                                  uint8_t* color_table, uint32_t callback_id, IPPARAMS* params,
                                  uint8_t** result) = 0;
  virtual HRESULT FilterGraphics(DEVOBJ* devobj, uint8_t* buffer, uint32_t length) = 0;
  virtual HRESULT Compression(DEVOBJ* devobj, uint8_t* in, uint8_t* out, uint32_t in_length,
                              uint32_t out_length, int32_t* result) = 0;
  virtual HRESULT HalftonePattern(DEVOBJ* devobj, uint8_t* pattern, uint32_t cx, uint32_t cy,
                                  uint32_t patterns, uint32_t resource_id, void* resource,
                                  uint32_t resource_size) = 0;
  virtual HRESULT MemoryUsage(DEVOBJ* devobj, void* usage) = 0;
  virtual HRESULT DownloadFontHeader(DEVOBJ* devobj, void* font, uint32_t* result) = 0;
  virtual HRESULT DownloadCharGlyph(DEVOBJ* devobj, void* font, uint32_t glyph, uint32_t* width,
                                    uint32_t* result) = 0;
  virtual HRESULT TTDownloadMethod(DEVOBJ* devobj, void* font, uint32_t* result) = 0;
  virtual HRESULT OutputCharStr(DEVOBJ* devobj, void* font, uint32_t type, uint32_t count,
                                void* glyphs) = 0;
  virtual HRESULT SendFontCmd(DEVOBJ* devobj, void* font, void* command) = 0;
  virtual HRESULT TextOutAsBitmap(gdi::SURFOBJ*, gdi::STROBJ*, gdi::FONTOBJ*, gdi::CLIPOBJ*,
                                  gdi::RECTL* extra, gdi::RECTL* opaque, gdi::BRUSHOBJ* fore,
                                  gdi::BRUSHOBJ* opaque_brush, gdi::POINTL* origin,
                                  gdi::MIX mix) = 0;
  virtual HRESULT TTYGetInfo(DEVOBJ* devobj, uint32_t mode, void* buffer, uint32_t size,
                             uint32_t* needed) = 0;
  virtual HRESULT GetPDEVAdjustment(DEVOBJ* devobj, uint32_t adjustment, void* buffer,
                                    uint32_t size, gdi::BOOL* adjusted) = 0;
  // Called only when GetImplementedMethod("WritePrinter") gives S_OK.
  virtual HRESULT WritePrinter(DEVOBJ* devobj, void* buffer, uint32_t size, uint32_t* written) = 0;

 protected:
  ~IPrintOemUni2() = default;
};

}  // namespace qvk::com
