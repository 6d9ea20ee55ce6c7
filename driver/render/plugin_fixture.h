/*
 * Gives tests the two things a render call needs: a DEVOBJ whose pointers lead to settings held by
 * the same struct, and a COM object standing in for the host's IPrintOemDriverUni. A test passes
 * the first as the device argument, publishes the second to the plug-in, and then reads the bytes
 * gathered across writes. Only the spool write does real work; the other Drv calls answer
 * E_NOTIMPL.
 */
#pragma once
// What the plug-in's tests share: a device object over default settings, and
// a helper double that records what the plug-in writes to the spool.
#include <memory>
#include <vector>

#include "driver/settings/private_devmode.h"
#include "driver/settings/settings.h"
#include "platform/com/print_oem.h"

namespace qvk::test {

// A device object with the default public and private settings at `orientation`.
struct TestDevice {
  explicit TestDevice(int16_t orientation = spool::DMORIENT_LANDSCAPE) {
    settings::SetPublicDefaults(nullptr, &publicDm);
    // Set after the defaults, so that filling them in cannot overwrite the requested orientation.
    publicDm.dmOrientation = orientation;
    settings::SetPrivateDefaults(nullptr, privateDm.get());
    // Points into this very struct, so it must stay in place while devobj is in use.
    devobj.pPublicDM = &publicDm;
    devobj.pOEMDM = privateDm.get();
  }
  spool::DevMode publicDm{};
  std::unique_ptr<settings::PrivateDevmode> privateDm =
      std::make_unique<settings::PrivateDevmode>();
  com::DEVOBJ devobj;
};

// Records the spool writes; writes at most `accept` bytes per call.
class RecordingHelper final : public com::IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (riid == com::IID_IUnknown || riid == com::IID_IPrintOemDriverUni) {
      *ppv = static_cast<com::IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return ++refs; }
  // Never deletes, so a test can keep the helper on the stack and read refs afterwards.
  com::ULONG Release() override { return --refs; }
  HRESULT DrvGetDriverSetting(void*, const char*, void*, uint32_t, uint32_t*, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvWriteSpoolBuf(com::DEVOBJ*, const void* buffer, uint32_t size,
                           uint32_t* written) override {
    // With accept = 4 and size = 10, four bytes are stored and reported, still with S_OK; the
    // caller sees the short write only in *written.
    const uint32_t n = size < accept ? size : accept;
    spooled.insert(spooled.end(), static_cast<const uint8_t*>(buffer),
                   static_cast<const uint8_t*>(buffer) + n);
    *written = n;
    return S_OK;
  }
  HRESULT DrvXMoveTo(com::DEVOBJ*, int32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(com::DEVOBJ*, int32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(com::DEVOBJ*, uint32_t, void*, uint32_t, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvGetGPDData(com::DEVOBJ*, uint32_t, void*, void*, uint32_t, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT DrvUniTextOut(gdi::SURFOBJ*, gdi::STROBJ*, gdi::FONTOBJ*, gdi::CLIPOBJ*, gdi::RECTL*,
                        gdi::RECTL*, gdi::BRUSHOBJ*, gdi::BRUSHOBJ*, gdi::POINTL*,
                        gdi::MIX) override {
    return E_NOTIMPL;
  }
  HRESULT DrvWriteAbortBuf(com::DEVOBJ*, const void*, uint32_t, uint32_t) override {
    return E_NOTIMPL;
  }

  // Starts with the test's own reference: publishing raises it to 2, and DisableDriver brings it
  // back to 1.
  com::ULONG refs = 1;
  uint32_t accept = UINT32_MAX;
  std::vector<uint8_t> spooled;
};

}  // namespace qvk::test
