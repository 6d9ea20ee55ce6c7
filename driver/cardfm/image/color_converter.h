#pragma once
// Colour-space helpers kept in the engine: the CIE lightness of an sRGB
// colour as a byte, and CIE L*a*b* back to linear RGB. Nothing in the print
// path uses them.
#include <array>
#include <cstdint>

namespace qvk::cardfm {

using Triple = std::array<double, 3>;

// The white point the converter works against.
inline constexpr Triple kConverterWhite = {1.0985, 1.0, 0.35585};

class ColorConverter {
 public:
  void SetColor(uint8_t red, uint8_t green, uint8_t blue);
  // Adaptation passes XYZ through an adaptation matrix; it is the identity.
  void SetAdaptation(bool on) { adaptation_ = on ? 1 : 0; }

  // L* of the colour scaled to 0..255 (integer part of L*/100 × 255 + 0.55);
  // black and white give 0 and 255 directly.
  uint8_t Lightness();

  // L*, a*, b* to linear (uncompanded) RGB.
  static Triple LabToLinearRgb(const Triple& lab);

 private:
  Triple color_{};    // the colour, each channel 0..1
  Triple working_{};  // the working copy the conversion runs on
  uint32_t adaptation_ = 0;
};

// sRGB companding, to linear and back.
double SrgbToLinear(double c);
double LinearToSrgb(double c);

// Linear RGB to L*a*b* against kConverterWhite.
Triple LinearRgbToLab(const Triple& rgb, bool adaptation);

}  // namespace qvk::cardfm
