// The plug-in's answers to DeviceCapabilities.
#include "driver/settings/private_devmode.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/system/system.h"

namespace qvk::driver {
namespace {

using namespace com;

constexpr uint32_t kPublicFields = 0x281BD03;
constexpr uint32_t kPublicSize = sizeof(spool::DevMode);
constexpr uint32_t kSpecVersion = 0x401;
// Card extents in 0.1 mm: width in the low word, length in the high word.
constexpr uint32_t kMinExtent = 500 | (800u << 16);
// The extents unpack by word: the minimum, 500 by 800, is 0x032001F4, with 0x0320 (800) in the
// high word and 0x01F4 (500) in the low word.
constexpr uint32_t kMaxExtent = 600 | (950u << 16);
constexpr uint32_t kLandscapeAngle = 90;
constexpr uint32_t kMostCopies = 250;
constexpr uint32_t kNotSupported = 0xFFFFFFFF;  // -1
constexpr HRESULT kNupOnNewerSystems = 0x0004DC01;
constexpr uint32_t kNewerSystemMajor = 5;

// The capabilities whose answer reads the resource library.
bool NeedsResources(uint16_t capability) {
  return capability == DC_PAPERNAMES || capability == DC_MEDIAREADY || capability == DC_BINNAMES;
}

uint32_t Answer(uint16_t capability, void* output, uint32_t old) {
  switch (capability) {
    case DC_FIELDS:
      return kPublicFields;
    case DC_PAPERS:
    case DC_PAPERSIZE:
      // The incoming answer passes through, except that 0xFFFFFFFF becomes 0, so the caller sees a
      // count of zero instead of a failure.
      return old == kNotSupported ? 0 : old;
    case DC_MINEXTENT:
      return kMinExtent;
    case DC_MAXEXTENT:
      return kMaxExtent;
    case DC_BINS:
    case DC_BINNAMES:
    case DC_FILEDEPENDENCIES:
    case DC_BINADJUST:
    case DC_EMF_COMPLIANT:
    case DC_DATATYPE_PRODUCED:
    case DC_MANUFACTURER:
      return kNotSupported;
    case DC_DUPLEX:
    case DC_ENUMRESOLUTIONS:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
      return old;
    case DC_SIZE:
      return kPublicSize;
    case DC_EXTRA:
      return settings::kPrivateDevmodeSize;
    case DC_VERSION:
      return kSpecVersion;
    case DC_DRIVER:
      return kUiPluginVersion;
    case DC_TRUETYPE:
    case DC_COLLATE:
    case DC_PRINTRATEUNIT:
    case DC_COLORDEVICE:
      return 1;
    case DC_ORIENTATION:
      return kLandscapeAngle;
    case DC_COPIES:
      return kMostCopies;
    case DC_NUP:
      // A null output asks for the count alone. Otherwise one 32-bit entry is written, so the
      // buffer must hold at least four bytes.
      if (output) *static_cast<uint32_t*>(output) = 1;
      return 1;
    case DC_MEDIATYPES:
      if (output) *static_cast<uint32_t*>(output) = 0;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

HRESULT AnswerDeviceCapabilities(uint16_t capability, void* output, uint32_t old,
                                 uint32_t* result) {
  process::Module resources;
  if (NeedsResources(capability) && output) {
    resources = process::LoadLibraryW(kResourceLibraryFile, text::ToUtf8(UiModule().folder));
    // A failed load ends the call with S_OK and *result untouched, so the result variable needs a
    // sensible value before the call. With a null output the library is not loaded and Answer runs
    // directly.
    if (!resources) return S_OK;
  }
  const uint32_t answer = Answer(capability, output, old);
  if (result) *result = answer;
  // DC_NUP has its answer of 1 in *result by now; above major version 5 only the status differs.
  // Its top bit is clear, so SUCCEEDED still holds, but a comparison with S_OK does not.
  if (capability == DC_NUP && sys::GetOsVersion().major > kNewerSystemMajor)
    return kNupOnNewerSystems;
  return S_OK;
}

}  // namespace qvk::driver
