#include "driver/colorprofiles/color_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/system/byte_order.h"

namespace qvk::colorprofiles {

namespace {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

// Grid points per input channel of the printer profiles' tables.
constexpr int kGridPoints = 17;
// The header's creation date (bytes 24..35): fixed, so a build makes the same bytes.
constexpr size_t kDateOffset = 24;
constexpr uint16_t kFixedDate[6] = {2026, 1, 1, 0, 0, 0};
constexpr double kMinReflectance = 1e-4;
constexpr double kMaxWord = 65535.0;

// The three reflectance bands (red, green, blue) of the film as D50 XYZ.
constexpr Matrix3 kBandsToXyz = {{{0.4360747, 0.3850649, 0.1430804},
                                  {0.2225045, 0.7168786, 0.0606169},
                                  {0.0139322, 0.0971045, 0.7141733}}};

struct PrinterModel {
  const char* name;
  const char* description;
  Vector3 dmax;       // cyan, magenta, yellow density at full coverage
  Vector3 tone;       // coverage exponent per dye: below 1 darkens the middle tones
  Matrix3 bands;      // density of each band (row) per unit density of each dye (column)
  Vector3 filmWhite;  // band reflectance of the unprinted film
};

constexpr PrinterModel kPrinters[] = {
    {"QVK7100CMS.dat",
     "QVK7100 YMC ribbon, standard film",
     {1.75, 1.70, 1.55},
     {0.86, 0.84, 0.90},
     {{{1.00, 0.10, 0.02}, {0.22, 1.00, 0.07}, {0.08, 0.30, 1.00}}},
     {0.905, 0.915, 0.935}},
    {"QVK7100CMS1.dat",
     "QVK7100 YMC ribbon, high-density film",
     {1.95, 1.90, 1.70},
     {0.82, 0.80, 0.88},
     {{{1.00, 0.12, 0.03}, {0.25, 1.00, 0.08}, {0.09, 0.33, 1.00}}},
     {0.895, 0.905, 0.920}},
    {"QVK7100CMSS1.dat",
     "QVK7100 YMC ribbon, S1 film",
     {1.65, 1.62, 1.50},
     {0.90, 0.88, 0.92},
     {{{1.00, 0.09, 0.02}, {0.20, 1.00, 0.06}, {0.07, 0.28, 1.00}}},
     {0.915, 0.920, 0.925}},
};

struct PictureSpace {
  const char* name;
  const char* description;
  cmsCIExyYTRIPLE primaries;
  bool srgbCurve;  // the sRGB curve, else a pure power
  double gamma;
};

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
const PictureSpace kPictures[] = {
    {"QVK7100CMSS2.dat",
     "QVK7100 picture: sRGB primaries, gamma 2.2",
     {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}},
     false,
     2.2},
    {"QVK7100CMSA.dat",
     "QVK7100 picture: wide-gamut RGB, gamma 2.2",
     {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
     false,
     563.0 / 256.0},
    {"QVK7100CMSD.dat",
     "QVK7100 picture: display P3",
     {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
     true,
     2.4},
};

Vector3 Apply(const Matrix3& m, const Vector3& v) {
  Vector3 out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  return out;
}

Matrix3 Inverse(const Matrix3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix3 inv{};
  inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return inv;
}

// Device RGB (0..1; the engine prints 1 - value of each as cyan, magenta,
// yellow) to media-relative D50 XYZ.
Vector3 PrintedXyz(const PrinterModel& model, const Vector3& device) {
  Vector3 dye{};
  for (int i = 0; i < 3; ++i)
    dye[i] = model.dmax[i] * std::pow(std::clamp(1.0 - device[i], 0.0, 1.0), model.tone[i]);
  const Vector3 density = Apply(model.bands, dye);
  Vector3 reflectance{};
  for (int b = 0; b < 3; ++b) reflectance[b] = std::pow(10.0, -density[b]);
  return Apply(kBandsToXyz, reflectance);
}

// The inverse: the dye amounts that print an XYZ, limited to what the ribbon holds.
Vector3 DeviceOfXyz(const PrinterModel& model, const Vector3& xyz) {
  const Vector3 reflectance = Apply(Inverse(kBandsToXyz), xyz);
  Vector3 density{};
  for (int b = 0; b < 3; ++b)
    density[b] = -std::log10(std::clamp(reflectance[b], kMinReflectance, 1.0));
  const Vector3 dye = Apply(Inverse(model.bands), density);
  Vector3 device{};
  for (int i = 0; i < 3; ++i) {
    const double coverage = std::clamp(dye[i] / model.dmax[i], 0.0, 1.0);
    device[i] = 1.0 - std::pow(coverage, 1.0 / model.tone[i]);
  }
  return device;
}

int DeviceToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& model = *static_cast<const PrinterModel*>(cargo);
  const Vector3 xyz = PrintedXyz(model, {in[0] / kMaxWord, in[1] / kMaxWord, in[2] / kMaxWord});
  const cmsCIEXYZ point = {xyz[0], xyz[1], xyz[2]};
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &point);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

int LabToDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& model = *static_cast<const PrinterModel*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  cmsCIEXYZ xyz;
  cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
  const Vector3 device = DeviceOfXyz(model, {xyz.X, xyz.Y, xyz.Z});
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<cmsUInt16Number>(std::lround(device[i] * kMaxWord));
  return 1;
}

// Identity curves around a sampled table: the shape ICC v4 LUT tags take.
bool WriteTable(cmsHPROFILE profile, cmsTagSignature tag, cmsSAMPLER16 sampler,
                const PrinterModel& model) {
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, kGridPoints, 3, 3, nullptr);
  bool ok =
      pipeline && table &&
      cmsStageSampleCLut16bit(table, sampler, const_cast<PrinterModel*>(&model), 0) &&
      cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
      cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  if (!ok && table) cmsStageFree(table);
  ok = ok &&
       cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
       cmsWriteTag(profile, tag, pipeline);
  if (pipeline) cmsPipelineFree(pipeline);
  return ok;
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  const bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
  if (mlu) cmsMLUfree(mlu);
  return ok;
}

bool Describe(cmsHPROFILE profile, const char* description) {
  return WriteText(profile, cmsSigProfileDescriptionTag, description) &&
         WriteText(profile, cmsSigCopyrightTag, "No copyright, use freely");
}

// The profile's bytes with the fixed creation date; empty on failure.
std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > kDateOffset + sizeof(kFixedDate)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  for (size_t i = 0; i < std::size(kFixedDate) && !bytes.empty(); ++i) {
    sys::StoreBE16(&bytes[kDateOffset + 2 * i], kFixedDate[i]);  // ICC numbers are big-endian
  }
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> PrinterProfile(const PrinterModel& model) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  if (!profile) return {};
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  const Vector3 white = Apply(kBandsToXyz, model.filmWhite);
  const cmsCIEXYZ media_white = {white[0], white[1], white[2]};
  const bool ok = Describe(profile, model.description) &&
                  cmsWriteTag(profile, cmsSigMediaWhitePointTag, &media_white) &&
                  WriteTable(profile, cmsSigAToB0Tag, DeviceToLab, model) &&
                  WriteTable(profile, cmsSigBToA0Tag, LabToDevice, model);
  if (!ok) {
    cmsCloseProfile(profile);
    return {};
  }
  return Saved(profile);
}

std::vector<uint8_t> PictureProfile(const PictureSpace& space) {
  cmsToneCurve* curve = nullptr;
  if (space.srgbCurve) {
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  } else {
    curve = cmsBuildGamma(nullptr, space.gamma);
  }
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &space.primaries, curves);
  cmsFreeToneCurve(curve);
  if (!profile) return {};
  if (!Describe(profile, space.description)) {
    cmsCloseProfile(profile);
    return {};
  }
  return Saved(profile);
}

}  // namespace

std::vector<ProfileFile> MakePackageProfiles() {
  std::vector<ProfileFile> files;
  for (const PrinterModel& model : kPrinters) files.push_back({model.name, PrinterProfile(model)});
  for (const PictureSpace& space : kPictures) files.push_back({space.name, PictureProfile(space)});
  const bool failed =
      std::any_of(files.begin(), files.end(), [](const ProfileFile& f) { return f.bytes.empty(); });
  return failed ? std::vector<ProfileFile>{} : files;
}

}  // namespace qvk::colorprofiles
