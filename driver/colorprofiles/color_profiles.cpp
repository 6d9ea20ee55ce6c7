#include "driver/colorprofiles/color_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "driver/colorprofiles/printer_measurements.h"
#include "platform/system/byte_order.h"

namespace qvk::colorprofiles {

namespace {

using Vector3 = std::array<double, 3>;
using qvk::colorprofiles::kMeasuredPatches;
using qvk::colorprofiles::kMeasuredSteps;
using qvk::colorprofiles::MeasuredLab;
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

// The printer the package drives by default, from its measurements.
constexpr const char* kMeasuredPrinterName = "QVK7100CMS.dat";
constexpr const char* kMeasuredPrinterDescription = "QVK7100 YMC ribbon, standard film";
constexpr MeasuredLab kMeasured[] = {
#include "driver/colorprofiles/printer_measurements.inc"
};
static_assert(std::size(kMeasured) == size_t(kMeasuredPatches));
// Grid points per channel of the Lab-to-device table, which the measured
// profile finds by inverting the measurements.
constexpr int kInverseGridPoints = 33;
constexpr int kInverseIterations = 40;
constexpr double kInverseTolerance = 1e-4;  // Lab units
constexpr double kJacobianStep = 1e-4;      // device units
// Every sixth level of the target (and its last): where the inversion starts.
constexpr int kStartStride = 6;

// Models of the other films the package offers profiles for.
constexpr PrinterModel kPrinters[] = {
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

// The measured printer: device RGB (0..1) to Lab, between the target's patches
// by trilinear interpolation.
Vector3 MeasuredLabOf(const Vector3& device) {
  int low[3];
  double part[3];
  for (int c = 0; c < 3; ++c) {
    const double at = std::clamp(device[c], 0.0, 1.0) * (kMeasuredSteps - 1);
    low[c] = std::min(int(at), kMeasuredSteps - 2);
    part[c] = at - low[c];
  }
  Vector3 lab{};
  for (int corner = 0; corner < 8; ++corner) {
    double weight = 1;
    int index = 0;
    for (int c = 0; c < 3; ++c) {
      const int up = (corner >> (2 - c)) & 1;
      weight *= up ? part[c] : 1 - part[c];
      index = index * kMeasuredSteps + low[c] + up;
    }
    lab[0] += weight * kMeasured[index].L;
    lab[1] += weight * kMeasured[index].a;
    lab[2] += weight * kMeasured[index].b;
  }
  return lab;
}

double Distance(const Vector3& a, const Vector3& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

Vector3 Clamped(Vector3 device) {
  for (double& v : device) v = std::clamp(v, 0.0, 1.0);
  return device;
}

// The measured patch nearest to `lab` among every sixth level (and the last): where the
// inversion starts.
Vector3 NearestStart(const Vector3& lab) {
  Vector3 best{};
  double best_distance = INFINITY;
  const auto level = [](int i) {
    return std::min(i, kMeasuredSteps - 1) / double(kMeasuredSteps - 1);
  };
  for (int r = 0; r < kMeasuredSteps + kStartStride - 1; r += kStartStride) {
    for (int g = 0; g < kMeasuredSteps + kStartStride - 1; g += kStartStride) {
      for (int b = 0; b < kMeasuredSteps + kStartStride - 1; b += kStartStride) {
        const Vector3 device{level(r), level(g), level(b)};
        const double distance = Distance(MeasuredLabOf(device), lab);
        if (distance < best_distance) best_distance = distance, best = device;
      }
    }
  }
  return best;
}

// The device RGB that prints `lab` on the measured printer: Newton's method
// on the interpolated measurements, each step shortened until it comes
// closer. A colour the printer cannot print ends at the edge of what it can.
Vector3 MeasuredDeviceOf(const Vector3& lab) {
  Vector3 device = NearestStart(lab);
  double error = Distance(MeasuredLabOf(device), lab);
  for (int i = 0; i < kInverseIterations && error > kInverseTolerance; ++i) {
    const Vector3 at = MeasuredLabOf(device);
    Matrix3 jacobian{};
    for (int c = 0; c < 3; ++c) {
      Vector3 moved = device;
      const double step = device[c] + kJacobianStep <= 1.0 ? kJacobianStep : -kJacobianStep;
      moved[c] += step;
      const Vector3 lab_moved = MeasuredLabOf(moved);
      for (int r = 0; r < 3; ++r) jacobian[r][c] = (lab_moved[r] - at[r]) / step;
    }
    const Vector3 residual{lab[0] - at[0], lab[1] - at[1], lab[2] - at[2]};
    const Vector3 step = Apply(Inverse(jacobian), residual);
    bool closer = false;
    for (double t = 1.0; t > 1e-3 && !closer; t /= 2) {
      const Vector3 tried =
          Clamped({device[0] + t * step[0], device[1] + t * step[1], device[2] + t * step[2]});
      const double tried_error = Distance(MeasuredLabOf(tried), lab);
      if (std::isfinite(tried_error) && tried_error < error) {
        device = tried, error = tried_error, closer = true;
      }
    }
    if (!closer) break;
  }
  return device;
}

int MeasuredDeviceToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const Vector3 lab = MeasuredLabOf({in[0] / kMaxWord, in[1] / kMaxWord, in[2] / kMaxWord});
  const cmsCIELab encoded = {lab[0], lab[1], lab[2]};
  cmsFloat2LabEncoded(out, &encoded);
  return 1;
}

int MeasuredLabToDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  const Vector3 device = MeasuredDeviceOf({lab.L, lab.a, lab.b});
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<cmsUInt16Number>(std::lround(device[i] * kMaxWord));
  return 1;
}

// Identity curves around a sampled table: the shape ICC v4 LUT tags take.
bool WriteTable(cmsHPROFILE profile, cmsTagSignature tag, cmsSAMPLER16 sampler, const void* cargo,
                int grid_points = kGridPoints) {
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, grid_points, 3, 3, nullptr);
  bool ok =
      pipeline && table && cmsStageSampleCLut16bit(table, sampler, const_cast<void*>(cargo), 0) &&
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

// An ICC v4 output profile of device RGB with Lab tables, open for its tags.
cmsHPROFILE NewPrinterProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  if (!profile) return nullptr;
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  return profile;
}

std::vector<uint8_t> Finished(cmsHPROFILE profile, bool ok) {
  if (!ok) {
    cmsCloseProfile(profile);
    return {};
  }
  return Saved(profile);
}

std::vector<uint8_t> PrinterProfile(const PrinterModel& model) {
  cmsHPROFILE profile = NewPrinterProfile();
  if (!profile) return {};
  const Vector3 white = Apply(kBandsToXyz, model.filmWhite);
  const cmsCIEXYZ media_white = {white[0], white[1], white[2]};
  const bool ok = Describe(profile, model.description) &&
                  cmsWriteTag(profile, cmsSigMediaWhitePointTag, &media_white) &&
                  WriteTable(profile, cmsSigAToB0Tag, DeviceToLab, &model) &&
                  WriteTable(profile, cmsSigBToA0Tag, LabToDevice, &model);
  return Finished(profile, ok);
}

// The profile of the measured printer: the measurements themselves device to
// Lab (the target's levels are the table's grid points), their inverse Lab
// to device. The tables are relative to the card's white, which the media
// white point gives.
std::vector<uint8_t> MeasuredPrinterProfile() {
  cmsHPROFILE profile = NewPrinterProfile();
  if (!profile) return {};
  const MeasuredLab& white_lab = kMeasured[kMeasuredPatches - 1];
  const cmsCIELab white_in_lab = {white_lab.L, white_lab.a, white_lab.b};
  cmsCIEXYZ media_white;
  cmsLab2XYZ(cmsD50_XYZ(), &media_white, &white_in_lab);
  const bool ok =
      Describe(profile, kMeasuredPrinterDescription) &&
      cmsWriteTag(profile, cmsSigMediaWhitePointTag, &media_white) &&
      WriteTable(profile, cmsSigAToB0Tag, MeasuredDeviceToLab, nullptr, kMeasuredSteps) &&
      WriteTable(profile, cmsSigBToA0Tag, MeasuredLabToDevice, nullptr, kInverseGridPoints);
  return Finished(profile, ok);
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
  std::vector<ProfileFile> files = {{kMeasuredPrinterName, MeasuredPrinterProfile()}};
  for (const PrinterModel& model : kPrinters) files.push_back({model.name, PrinterProfile(model)});
  for (const PictureSpace& space : kPictures) files.push_back({space.name, PictureProfile(space)});
  const bool failed =
      std::any_of(files.begin(), files.end(), [](const ProfileFile& f) { return f.bytes.empty(); });
  return failed ? std::vector<ProfileFile>{} : files;
}

}  // namespace qvk::colorprofiles
